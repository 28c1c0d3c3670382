/*
 * Checks ReportTarget's replies to requests, the rule that only the suite's panel becomes the
 * target, how offer packs a report, and what each reply does to the target. ScriptedSender records
 * every send and returns a reply the test sets beforehand. The last test sends from inside the
 * sender to place a registration between offer's read of the target and its reply.
 */
#include "report_target.h"

#include <gtest/gtest.h>

#include <vector>

#include "protocol.h"

namespace ringdeck::engine {
namespace {

struct ScriptedSender : ReportSender {
  std::uintptr_t reply = kReportNotTaken;
  struct Sent {
    WindowId target;
    std::uint32_t low, high;
  };
  std::vector<Sent> sent;
  std::uintptr_t sendReportNotify(WindowId target, std::uint32_t low, std::uint32_t high) override {
    sent.push_back({target, low, high});
    return reply;
  }
};

constexpr RequestedWindow kPanel = RequestedWindow::SuitePanel;
constexpr std::array<std::uint8_t, 8> kReport{0x01, 0x03, 0xFE, 0x00, 0x01, 0x10, 0x00, 0x00};

TEST(ReportRequest, RepliesAsTheProtocolSays) {
  ReportTarget t;
  // With window 0 the kind check is skipped, and register answers 3 without looking at the target.
  EXPECT_EQ(t.handleRequest(1, 0, kPanel), 3u);  // no window given
  EXPECT_EQ(t.handleRequest(2, 0, kPanel), 2u);       // nothing to stop
  EXPECT_EQ(t.handleRequest(1, 0x100, kPanel), 0u);   // registered
  EXPECT_EQ(t.handleRequest(1, 0x200, kPanel), 2u);   // one is already there: it stays
  EXPECT_EQ(t.current(), 0x100u);
  // Exchange returns the previous target and stores the new one even when it is 0, so the next two
  // exchanges clear the target and then report that none was set.
  EXPECT_EQ(t.handleRequest(3, 0x300, kPanel), 0x100u);  // exchange replies the previous target
  EXPECT_EQ(t.handleRequest(3, 0, kPanel), 0x300u);
  EXPECT_EQ(t.handleRequest(3, 0, kPanel), 0u);
  EXPECT_EQ(t.handleRequest(1, 0x400, kPanel), 0u);
  EXPECT_EQ(t.handleRequest(2, 0, kPanel), 0u);
  EXPECT_EQ(t.current(), 0u);
  // Codes other than register, stop and exchange reach the default reply and leave the target
  // untouched.
  EXPECT_EQ(t.handleRequest(0, 0x500, kPanel), 1u);
  EXPECT_EQ(t.handleRequest(4, 0x500, kPanel), 1u);
  EXPECT_EQ(t.current(), 0u);
}

TEST(ReportRequest, OnlyTheSuitesPanelBecomesTheTarget) {
  constexpr auto other = RequestedWindow::Other;
  ReportTarget t;
  EXPECT_EQ(t.handleRequest(kReportRegister, 0x100, other), kReportRefused);
  EXPECT_EQ(t.handleRequest(kReportExchange, 0x100, other), kReportRefused);
  EXPECT_EQ(t.current(), 0u);
  ASSERT_EQ(t.handleRequest(kReportRegister, 0x200, kPanel), 0u);
  EXPECT_EQ(t.handleRequest(kReportExchange, 0x100, other), kReportRefused);
  EXPECT_EQ(t.current(), 0x200u);  // the panel keeps the reports
  // Giving the reports back to nobody, and stopping, are anyone's: they only let the device type.
  EXPECT_EQ(t.handleRequest(kReportExchange, 0, other), 0x200u);
  EXPECT_EQ(t.handleRequest(kReportRegister, 0x200, kPanel), 0u);
  EXPECT_EQ(t.handleRequest(kReportStop, 0, other), 0u);
  EXPECT_EQ(t.current(), 0u);
  EXPECT_EQ(t.handleRequest(kReportRegister, 0, other), 3u);  // no window given, as before
}

TEST(ReportNotify, CarriesTheReportAsTwoLittleEndianWords) {
  ReportTarget t;
  ScriptedSender s;
  t.handleRequest(1, 0x100, kPanel);
  // The sender's default reply is not-taken, so offer returns false, yet the send is still
  // recorded.
  EXPECT_FALSE(t.offer(s, kReport));
  ASSERT_EQ(s.sent.size(), 1u);
  EXPECT_EQ(s.sent[0].target, 0x100u);
  // Bytes 0 to 3 form the low word and bytes 4 to 7 the high one, each with its first byte lowest.
  EXPECT_EQ(s.sent[0].low, 0x00FE0301u);
  EXPECT_EQ(s.sent[0].high, 0x00001001u);
}

TEST(ReportNotify, ReplyDecidesTakenAndDropsABadTarget) {
  struct Case {
    std::uintptr_t reply;
    bool taken;
    bool kept;
  };
  // Replies 0 and 1 are neither of the two named values, so both leave the report untaken and drop
  // the target.
  for (const Case c : {Case{kReportTaken, true, true}, Case{kReportNotTaken, false, true},
                       Case{0, false, false}, Case{1, false, false}}) {
    ReportTarget t;
    ScriptedSender s;
    s.reply = c.reply;
    t.handleRequest(1, 0x100, kPanel);
    EXPECT_EQ(t.offer(s, kReport), c.taken) << c.reply;
    EXPECT_EQ(t.current() == 0x100u, c.kept) << c.reply;
  }
}

TEST(ReportNotify, NothingIsSentWithoutATarget) {
  ReportTarget t;
  ScriptedSender s;
  EXPECT_FALSE(t.offer(s, kReport));
  EXPECT_TRUE(s.sent.empty());
}

// A reader dropping a dead target must not drop one registered while it waited for the reply.
TEST(ReportNotify, BadReplyDoesNotDropATargetRegisteredMeanwhile) {
  ReportTarget t;
  struct Reregistering : ReportSender {
    ReportTarget* t;
    std::uintptr_t sendReportNotify(WindowId, std::uint32_t, std::uint32_t) override {
      // Exchanging to 0x999 inside the send moves the target before offer's compare-exchange runs,
      // so that exchange finds 0x100 gone and leaves 0x999.
      t->handleRequest(3, 0x999, kPanel);
      return 0;
    }
  } s;
  s.t = &t;
  t.handleRequest(1, 0x100, kPanel);
  EXPECT_FALSE(t.offer(s, kReport));
  EXPECT_EQ(t.current(), 0x999u);
}

}  // namespace
}  // namespace ringdeck::engine
