/*
 * Shows that "/S" counts only as a whole word, in either letter case and after a tab, and never as
 * a prefix, a suffix or a bare letter.
 */
#include "silent_switch.h"

#include <gtest/gtest.h>

namespace ringdeck {
namespace {

TEST(SilentSwitch, OnlyAsAWordOfItsOwn) {
  struct Case {
    const char* args;
    bool silent;
  };
  const Case cases[] = {
      {"-install /S", true},   {"-remove /s", true},   {"/S -remove", true},   {"-install\t/S", true},
      {"-install", false},     {"-install /Silent", false}, {"-install x/S", false}, {"-install S", false},
  };
  for (const Case& c : cases) EXPECT_EQ(silentSwitch(c.args), c.silent) << '"' << c.args << '"';
}

}  // namespace
}  // namespace ringdeck
