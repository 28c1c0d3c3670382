#include "peer_trust.h"

#include <gtest/gtest.h>

namespace ringdeck {
namespace {

TEST(MessageFilter, OpenedOnlyAboveMedium) {
  struct Case {
    IntegrityReading own;
    bool opens;
  };
  const Case cases[] = {
      {std::nullopt, false},      // no levels (before Vista), or unreadable: nothing to open
      {kLowIntegrity, false},     // a sandboxed copy must not let anything in
      {kMediumIntegrity, false},  // started normally: its peers reach it without a filter
      {kMediumIntegrity + 0x100, true},
      {kHighIntegrity, true},     // started as administrator
      {kSystemIntegrity, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(opensMessageFilter(c.own), c.opens) << (c.own ? *c.own : 0);
  }
}

TEST(PeerTrust, OnlyProgramsInTheSuitesFoldersAndNotSandboxed) {
  struct Case {
    const char* what;
    PeerFacts peer;
    bool trusted;
  };
  const Case cases[] = {
      {"beside the asking program", {true, true, true, false, kMediumIntegrity}, true},
      {"in the installed folder", {true, true, false, true, kMediumIntegrity}, true},
      {"elevated, beside it", {true, true, true, false, kHighIntegrity}, true},
      {"level unreadable: above the asking program", {true, true, true, false, std::nullopt}, true},
      {"another folder", {true, true, false, false, kMediumIntegrity}, false},
      {"program file unreadable", {true, false, false, false, kMediumIntegrity}, false},
      {"the suite's own program, run sandboxed", {true, true, true, true, kLowIntegrity}, false},
      {"untrusted level", {true, true, false, true, 0}, false},
      {"a system that cannot name programs", {false, false, false, false, std::nullopt}, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(belongsToSuite(c.peer), c.trusted) << c.what;
  }
}

}  // namespace
}  // namespace ringdeck
