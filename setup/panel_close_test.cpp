#include "panel_close.h"

#include <gtest/gtest.h>

namespace ringdeck::setup {
namespace {

// A panel on a clock of its own: it asks from `askFromMs` until `askUntilMs` (when asked to
// close) and is gone from `goneAtMs` on (-1: never), counted from the message that reached it.
struct FakePanel : PanelWindow {
  bool there = true;
  std::int64_t askFromMs = -1, askUntilMs = -1, goneAtMs = -1;
  std::uint32_t now = 0;
  int asked = 0, ended = 0;
  bool reached() const { return asked + ended > 0; }
  bool exists() override { return there && !(reached() && goneAtMs >= 0 && now >= goneAtMs); }
  void askToClose() override { ++asked; }
  void endAtOnce() override { ++ended; }
  bool questionShown() override { return asked > 0 && now >= askFromMs && now < askUntilMs; }
  void sleepMs(std::uint32_t ms) override { now += ms; }
};

TEST(PanelClose, EachWayOfEnding) {
  struct Case {
    const char* what;
    bool there, silent;
    std::int64_t askFrom, askUntil, gone;
    PanelClose expected;
    int asked, ended;
    std::uint32_t waitedAtMost;
  };
  const Case cases[] = {
      {"no panel", false, false, -1, -1, -1, PanelClose::Closed, 0, 0, 0},
      {"silent: the loop ends", true, true, -1, -1, 300, PanelClose::Closed, 0, 1, 300},
      {"silent: it does not end", true, true, -1, -1, -1, PanelClose::StillOpen, 0, 1, kPanelEndWaitMs},
      {"closes without a question", true, false, -1, -1, 100, PanelClose::Closed, 1, 0, 100},
      // The person takes ten minutes over the question, then drops the edits.
      {"asked, answered OK", true, false, 0, 600000, 600000, PanelClose::Closed, 1, 0, 600000},
      // The question appears a little late: not taken for a refusal.
      {"asked late, answered OK", true, false, 1500, 9000, 9000, PanelClose::Closed, 1, 0, 9000},
      {"asked, answered Cancel", true, false, 0, 5000, -1, PanelClose::StillOpen, 1, 0,
       5000 + kPanelAnswerWaitMs + kPanelPollMs},
      {"does not answer at all", true, false, -1, -1, -1, PanelClose::StillOpen, 1, 0,
       kPanelAnswerWaitMs + kPanelPollMs},
  };
  for (const Case& c : cases) {
    FakePanel panel;
    panel.there = c.there;
    panel.askFromMs = c.askFrom;
    panel.askUntilMs = c.askUntil;
    panel.goneAtMs = c.gone;
    EXPECT_EQ(closePanel(panel, c.silent), c.expected) << c.what;
    EXPECT_EQ(panel.asked, c.asked) << c.what;
    EXPECT_EQ(panel.ended, c.ended) << c.what;
    EXPECT_LE(panel.now, c.waitedAtMost) << c.what;
  }
}

}  // namespace
}  // namespace ringdeck::setup
