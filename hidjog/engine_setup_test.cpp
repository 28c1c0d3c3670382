/*
 * Tests installEngine, removeEngine and platformKind against two fakes that play the service
 * control manager and the desktop. FakeServices keeps whether the service exists and runs;
 * FakeDesktop keeps run values in a map, windows in a set and engine processes in a vector, and
 * records every start, quit, message and sleep asked of it. Sleeping only adds to a counter, so
 * each bounded wait is checked by its total milliseconds. Each test sets the fakes' fields, calls
 * one setup function, then compares the messages in order, the exit status and what the fakes hold
 * afterwards.
 */
#include "engine_setup.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "protocol.h"

namespace ringdeck::engine {
namespace {

// A single service: createService refuses when one already exists, so a second install fails as a
// real duplicate would.
struct FakeServices : ServiceControl {
  bool managerOk = true, exists = false, running = false, startOk = true, deleteOk = true;
  int stopPendingPolls = 0;  // queries answering stop-pending before stopped
  bool stopAccepted = true;
  std::string command;
  bool openManager() override { return managerOk; }
  bool createService(const std::string& c) override {
    if (exists) return false;
    exists = true;
    command = c;
    return true;
  }
  bool openService() override { return exists; }
  // The assignment is the result: running becomes startOk and that value is returned.
  bool startService() override { return running = startOk; }
  // A stop is accepted only while running, so a registered but stopped service skips
  // removeEngine's polling and goes straight to deletion.
  bool requestStop() override { return running && stopAccepted; }
  ServiceState queryState() override {
    // Post-decrement: with stopPendingPolls = 2 the first two queries answer StopPending and the
    // third answers Stopped and clears running.
    if (stopPendingPolls-- > 0) return ServiceState::StopPending;
    running = false;
    return ServiceState::Stopped;
  }
  bool deleteService() override {
    if (!deleteOk) return false;
    exists = false;
    return true;
  }
  void closeAll() override {}
};

// The registry is a map keyed by run key, so deleting an absent key reports Missing rather than
// Failed.
struct FakeDesktop : SetupDesktop {
  std::string path = "C:\\Program Files\\RingDeck\\RingDeckEngine.exe";
  bool pathOk = true, registryOk = true, startOk = true;
  std::map<std::string, std::string> runValues;
  std::set<std::string> windows;
  // sleepMs post-decrements this and removes the window only on the call that sees 1: with 3 it
  // goes on the third sleep, while 0 or -1 never reach 1, so the window stays.
  int engineQuitAfterWaits = 0;  // the engine window goes after this many waits
  std::vector<std::string> started, posted, sent;
  std::vector<std::pair<std::string, MessageIcon>> messages;
  std::uint32_t slept = 0;

  bool modulePath(std::size_t maxChars, std::string& out) override {
    // 2048 less 2 for the quotes less 4 for "-run" gives 2042, the bound installEngine must ask
    // for.
    EXPECT_EQ(maxChars, 2042u);
    out = path;
    // The path is written even when pathOk is false; installEngine does not use it then.
    return pathOk;
  }
  bool setRunValue(const char* key, const std::string& command) override {
    if (!registryOk) return false;
    runValues[key] = command;
    return true;
  }
  Removal deleteRunValue(const char* key) override {
    if (!registryOk) return Removal::Failed;
    // erase returns the count removed, 1 only when the key was present.
    return runValues.erase(key) == 1 ? Removal::Deleted : Removal::Missing;
  }
  bool startProcess(const std::string& command) override {
    started.push_back(command);
    return startOk;
  }
  bool windowExists(const char* cls) override { return windows.count(cls) != 0; }
  void postQuit(const char* cls) override { posted.push_back(cls); }
  void sendQuit(const char* cls) override { sent.push_back(cls); }
  void sleepMs(std::uint32_t ms) override {
    slept += ms;
    if (engineQuitAfterWaits-- == 1) windows.erase(kEngineWindowClass);
  }
  void message(std::string_view text, MessageIcon icon) override { messages.emplace_back(text, icon); }
  // Engines found as processes; those in stoppable end when their stop request is signalled.
  std::vector<std::uint32_t> engines;
  // Only ids in stoppable leave engines when asked, so any other id keeps showing in
  // engineProcesses and makes removeEngine wait out kOtherEnginesWaitMs.
  std::set<std::uint32_t> stoppable;
  std::vector<std::uint32_t> requested;
  std::vector<std::uint32_t> engineProcesses() override { return engines; }
  bool requestEngineStop(std::uint32_t id) override {
    requested.push_back(id);
    if (!stoppable.count(id)) return false;
    // std::erase on a vector needs C++20.
    std::erase(engines, id);
    return true;
  }
};

using Messages = std::vector<std::pair<std::string, MessageIcon>>;
const auto kExcl = MessageIcon::Exclamation;
const auto kInfo = MessageIcon::Information;

TEST(Install, ServicePathRegistersAndStartsWithTheQuotedCommand) {
  FakeServices s;
  FakeDesktop d;
  EXPECT_EQ(installEngine(PlatformKind::NtService, s, d), 0);
  EXPECT_EQ(s.command, "\"C:\\Program Files\\RingDeck\\RingDeckEngine.exe\" -run");
  EXPECT_TRUE(s.running);
  EXPECT_EQ(d.messages, (Messages{{std::string(kMsgRegistered), kInfo}}));
}

// Each block uses fresh fakes, so one failure cannot leak state into the next.
TEST(Install, ServicePathFailures) {
  {
    FakeServices s;
    s.exists = true;  // already registered
    FakeDesktop d;
    installEngine(PlatformKind::NtService, s, d);
    EXPECT_EQ(d.messages, (Messages{{std::string(kMsgUnableToRegister), kExcl}}));
  }
  {
    FakeServices s;
    s.managerOk = false;
    FakeDesktop d;
    installEngine(PlatformKind::NtService, s, d);
    EXPECT_EQ(d.messages, (Messages{{std::string(kMsgUnableToRegister), kExcl}}));
  }
  {
    FakeServices s;
    s.startOk = false;
    FakeDesktop d;
    installEngine(PlatformKind::NtService, s, d);
    EXPECT_EQ(d.messages, (Messages{{std::string(kMsgRegistered), kInfo}, {std::string(kMsgUnableToStart), kExcl}}));
  }
  {
    FakeServices s;
    FakeDesktop d;
    d.pathOk = false;
    // In interactive mode the status is 0 even on failure; the message alone tells it, and
    // returning before openManager leaves no service created.
    EXPECT_EQ(installEngine(PlatformKind::NtService, s, d), 0);
    EXPECT_EQ(d.messages, (Messages{{std::string(kMsgUnableToRegister), kExcl}}));
    EXPECT_FALSE(s.exists);
  }
}

TEST(Install, OverlongPathEndsSilently) {
  FakeServices s;
  FakeDesktop d;
  d.path = std::string(2040, 'p');  // 2040 + 4 + 4 >= 2048
  // The overlong check only notes a failure, so nothing is shown even interactively.
  EXPECT_EQ(installEngine(PlatformKind::NtService, s, d), 0);
  EXPECT_TRUE(d.messages.empty());
  EXPECT_FALSE(s.exists);
  // 2039 + 4 + 4 = 2047, one under the limit, so the same fakes now get a service.
  d.path = std::string(2039, 'p');
  installEngine(PlatformKind::NtService, s, d);
  EXPECT_TRUE(s.exists);
}

TEST(Install, RunEntryPathsWriteTheirKeyAndStartAtOnceWithoutMessage) {
  struct Case {
    PlatformKind platform;
    const char* key;
  };
  // runKeyFor sends Windows9x to the RunServices key and every other non-service platform to the
  // Run key.
  for (const Case c : {Case{PlatformKind::Windows9x, kRunServicesKey}, Case{PlatformKind::NtSession, kRunKey}}) {
    FakeServices s;
    FakeDesktop d;
    EXPECT_EQ(installEngine(c.platform, s, d), 0);
    EXPECT_EQ(d.runValues[c.key], "\"C:\\Program Files\\RingDeck\\RingDeckEngine.exe\" -run");
    // With no engine window present, exactly the registered command is started, once.
    EXPECT_EQ(d.started, std::vector<std::string>{d.runValues[c.key]});
    EXPECT_TRUE(d.messages.empty());
    EXPECT_FALSE(s.exists);
  }
}

TEST(Install, RunEntryFailures) {
  {
    FakeServices s;
    FakeDesktop d;
    d.registryOk = false;
    installEngine(PlatformKind::NtSession, s, d);
    EXPECT_EQ(d.messages, (Messages{{std::string(kMsgUnableToRegister), kExcl}}));
    EXPECT_TRUE(d.started.empty());
  }
  {
    FakeServices s;
    FakeDesktop d;
    d.startOk = false;
    installEngine(PlatformKind::Windows9x, s, d);
    EXPECT_EQ(d.messages, (Messages{{std::string(kMsgUnableToStart), MessageIcon::Stop}}));
  }
}

TEST(Install, RunningEngineIsNotStartedTwice) {
  FakeServices s;
  FakeDesktop d;
  // A present engine window makes installEngine keep the new run value but skip startProcess.
  d.windows.insert(kEngineWindowClass);
  installEngine(PlatformKind::NtSession, s, d);
  EXPECT_EQ(d.runValues.size(), 1u);
  EXPECT_TRUE(d.started.empty());
  EXPECT_TRUE(d.messages.empty());
}

TEST(Remove, ServicePathStopsWaitsAndDeletes) {
  FakeServices s;
  s.exists = s.running = true;
  // One query before the loop answers pending, then two 1000 ms sleeps each followed by a query
  // reach Stopped: 2000 ms in all.
  s.stopPendingPolls = 2;
  FakeDesktop d;
  d.windows.insert(kHelperWindowClass);
  EXPECT_EQ(removeEngine(PlatformKind::NtService, s, d), 0);
  EXPECT_EQ(d.posted, std::vector<std::string>{kHelperWindowClass});  // the helper is ended
  EXPECT_EQ(d.slept, 2000u);
  EXPECT_FALSE(s.exists);
  EXPECT_EQ(d.messages, (Messages{{std::string(kMsgUnregistered), kInfo}}));
}

TEST(Remove, ServicePathCases) {
  struct Case {
    const char* what;
    bool managerOk, exists, running, deleteOk;
    int pendingPolls;
    Messages expected;
  };
  // "stuck stopping" never leaves StopPending, so the loop ends after kStopPolls sleeps of 1000
  // ms, 60000 ms, says it cannot unregister, and still deletes the service, giving both messages.
  const Case cases[] = {
      {"no manager", false, true, true, true, 0, {{std::string(kMsgNoServiceManager), kExcl}}},
      {"not registered", true, false, false, true, 0, {{std::string(kMsgRegistrationNotFound), kExcl}}},
      {"registered but stopped", true, true, false, true, 0, {{std::string(kMsgUnregistered), kInfo}}},
      {"delete fails", true, true, false, false, 0, {{std::string(kMsgUnableToUnregister), kExcl}}},
      {"stuck stopping", true, true, true, true, 1000,
       {{std::string(kMsgUnableToUnregister), kExcl}, {std::string(kMsgUnregistered), kInfo}}},
  };
  for (const Case& c : cases) {
    FakeServices s;
    s.managerOk = c.managerOk;
    s.exists = c.exists;
    s.running = c.running;
    s.deleteOk = c.deleteOk;
    s.stopPendingPolls = c.pendingPolls;
    FakeDesktop d;
    EXPECT_EQ(removeEngine(PlatformKind::NtService, s, d), 0) << c.what;
    EXPECT_EQ(d.messages, c.expected) << c.what;
    EXPECT_LE(d.slept, 60000u) << c.what;  // never waits for ever
  }
}

TEST(Remove, RunEntryPathDeletesTheValueAndQuitsTheEngineWindow) {
  FakeServices s;
  FakeDesktop d;
  d.runValues[kRunKey] = "x";
  d.windows.insert(kEngineWindowClass);
  // The engine window goes on the third 100 ms sleep, 300 ms; with no other engine processes the
  // other-session check ends without sleeping, so no message is shown.
  d.engineQuitAfterWaits = 3;
  EXPECT_EQ(removeEngine(PlatformKind::NtSession, s, d), 0);
  EXPECT_TRUE(d.runValues.empty());
  EXPECT_EQ(d.sent, std::vector<std::string>{kEngineWindowClass});
  EXPECT_EQ(d.slept, 300u);
  EXPECT_TRUE(d.messages.empty());
}

TEST(Remove, RunEntryPathCases) {
  {
    // Not running: the value goes, and the user is told the engine could not be stopped.
    FakeServices s;
    FakeDesktop d;
    // No engine window: removeEngine still deletes the value, then says it could not stop the
    // engine.
    d.runValues[kRunServicesKey] = "x";
    removeEngine(PlatformKind::Windows9x, s, d);
    EXPECT_TRUE(d.runValues.empty());
    EXPECT_EQ(d.messages, (Messages{{std::string(kMsgUnableToStop), kExcl}}));
  }
  {
    // No value and an engine that never goes: both failures are told, after 50 waits.
    FakeServices s;
    FakeDesktop d;
    d.windows.insert(kEngineWindowClass);
    // The window never goes, so sleeps run for waits 0 to 49 and the fiftieth check gives up: 50 ×
    // 100 = 5000 ms, after the message for the missing value.
    d.engineQuitAfterWaits = -1;
    removeEngine(PlatformKind::NtSession, s, d);
    EXPECT_EQ(d.slept, 5000u);
    EXPECT_EQ(d.messages, (Messages{{std::string(kMsgUnableToUnregister), kExcl},
                                     {std::string(kMsgUnableToStop), kExcl}}));
  }
}

// Engines of other sessions: each asked through its stop request, one bounded wait for all, and
// one that stays is told once (interactive) or is the exit status (silent).
TEST(Remove, EnginesOfOtherSessionsAreAskedThroughTheirStopRequest) {
  struct Case {
    const char* what;
    SetupMode mode;
    bool ownEngine;
    std::set<std::uint32_t> stoppable;
    Messages expected;
    int status;
  };
  const std::string stop(kMsgUnableToStop);
  // Both ids stoppable: none remains at the first check, so no wait. Only 7 stoppable: 9 stays,
  // and polling sleeps 100 ms until waited reaches 10000, plus the one sleep that ends the own
  // engine, 10100 ms. Without an own engine "Unable to stop" is already said, so the failure of
  // the others is only noted and the message appears once.
  const Case cases[] = {
      {"all end, silent", SetupMode::Silent, true, {7, 9}, {}, kSilentDone},
      {"all end, interactive", SetupMode::Interactive, true, {7, 9}, {}, 0},
      {"one stays, silent", SetupMode::Silent, true, {7}, {}, kSilentEngineNotSwitched},
      {"one stays, interactive", SetupMode::Interactive, true, {7}, {{stop, kExcl}}, 0},
      {"no own engine, one stays: told once", SetupMode::Interactive, false, {9}, {{stop, kExcl}}, 0},
      {"no own engine, one stays, silent", SetupMode::Silent, false, {9}, {}, kSilentEngineNotSwitched},
  };
  for (const Case& c : cases) {
    FakeServices s;
    FakeDesktop d;
    d.runValues[kRunKey] = "x";
    if (c.ownEngine) d.windows.insert(kEngineWindowClass);
    d.engineQuitAfterWaits = 1;
    d.engines = {7, 9};
    d.stoppable = c.stoppable;
    EXPECT_EQ(removeEngine(PlatformKind::NtSession, s, d, c.mode), c.status) << c.what;
    // Every engine found is asked, whether or not its stop request can be signalled.
    EXPECT_EQ(d.requested, (std::vector<std::uint32_t>{7, 9})) << c.what;
    EXPECT_EQ(d.messages, c.expected) << c.what;
    EXPECT_LE(d.slept, 100 + kOtherEnginesWaitMs) << c.what;  // one bounded wait, never for ever
  }
  // Windows 95/98/Me has one person at a time: nobody else's engine to look for.
  FakeServices s;
  FakeDesktop d;
  d.engines = {7};
  // stopOtherEngines is reached only for NtSession, so nothing is requested here.
  removeEngine(PlatformKind::Windows9x, s, d, SetupMode::Silent);
  EXPECT_TRUE(d.requested.empty());
}

// Silent: no message box ever, nothing already as wanted counts as failure, and the exit status
// tells what happened.
TEST(Silent, AnswersWithTheExitStatusInsteadOfMessages) {
  struct Case {
    const char* what;
    PlatformKind platform;
    bool install;
    std::function<void(FakeServices&, FakeDesktop&)> arrange;
    int status;
  };
  const auto nothing = [](FakeServices&, FakeDesktop&) {};
  // A later kSilentDone never replaces an earlier non-zero status, and kSilentFailed replaces
  // anything, which decides the mixed cases below.
  const Case cases[] = {
      {"install, run entry", PlatformKind::NtSession, true, nothing, kSilentDone},
      {"install, service", PlatformKind::NtService, true, nothing, kSilentDone},
      {"install, registry refused", PlatformKind::NtSession, true,
       [](FakeServices&, FakeDesktop& d) { d.registryOk = false; }, kSilentFailed},
      {"install, no module path", PlatformKind::NtSession, true,
       [](FakeServices&, FakeDesktop& d) { d.pathOk = false; }, kSilentFailed},
      {"install, path too long", PlatformKind::NtSession, true,
       [](FakeServices&, FakeDesktop& d) { d.path = std::string(2040, 'p'); }, kSilentFailed},
      {"install, not started", PlatformKind::Windows9x, true,
       [](FakeServices&, FakeDesktop& d) { d.startOk = false; }, kSilentEngineNotSwitched},
      {"install, service not started", PlatformKind::NtService, true,
       [](FakeServices& s, FakeDesktop&) { s.startOk = false; }, kSilentEngineNotSwitched},
      {"install, service exists", PlatformKind::NtService, true,
       [](FakeServices& s, FakeDesktop&) { s.exists = true; }, kSilentFailed},
      {"install, unknown system", PlatformKind::Unknown, true, nothing, kSilentFailed},
      {"remove, nothing installed or running", PlatformKind::NtSession, false, nothing, kSilentDone},
      {"remove, entry and engine", PlatformKind::NtSession, false,
       [](FakeServices&, FakeDesktop& d) {
         d.runValues[kRunKey] = "x";
         d.windows.insert(kEngineWindowClass);
         d.engineQuitAfterWaits = 2;
       },
       kSilentDone},
      {"remove, registry refused", PlatformKind::NtSession, false,
       [](FakeServices&, FakeDesktop& d) { d.registryOk = false; }, kSilentFailed},
      {"remove, engine that stays", PlatformKind::Windows9x, false,
       [](FakeServices&, FakeDesktop& d) {
         d.windows.insert(kEngineWindowClass);
         d.engineQuitAfterWaits = -1;
       },
       kSilentEngineNotSwitched},
      {"remove, service not registered", PlatformKind::NtService, false, nothing, kSilentDone},
      {"remove, no service manager", PlatformKind::NtService, false,
       [](FakeServices& s, FakeDesktop&) { s.managerOk = false; }, kSilentFailed},
      {"remove, service stuck stopping", PlatformKind::NtService, false,
       [](FakeServices& s, FakeDesktop&) {
         // The stuck stop notes 2; the successful delete afterwards reports kSilentDone, which
         // leaves 2 in place.
         s.exists = s.running = true;
         s.stopPendingPolls = 1000;
       },
       kSilentEngineNotSwitched},
      {"remove, service not deleted", PlatformKind::NtService, false,
       [](FakeServices& s, FakeDesktop&) {
         s.exists = true;
         s.deleteOk = false;
       },
       kSilentFailed},
  };
  for (const Case& c : cases) {
    FakeServices s;
    FakeDesktop d;
    c.arrange(s, d);
    const int status = c.install ? installEngine(c.platform, s, d, SetupMode::Silent)
                                 : removeEngine(c.platform, s, d, SetupMode::Silent);
    EXPECT_EQ(status, c.status) << c.what;
    EXPECT_TRUE(d.messages.empty()) << c.what;
  }
}

// Platform id 1 gives Windows9x whatever the version; id 2 splits at major version 6; any other id
// is Unknown.
TEST(Platform, KindFollowsPlatformAndVersion) {
  EXPECT_EQ(platformKind(1, 4), PlatformKind::Windows9x);
  EXPECT_EQ(platformKind(2, 5), PlatformKind::NtService);
  EXPECT_EQ(platformKind(2, 6), PlatformKind::NtSession);
  EXPECT_EQ(platformKind(2, 10), PlatformKind::NtSession);
  EXPECT_EQ(platformKind(0, 3), PlatformKind::Unknown);
}

}  // namespace
}  // namespace ringdeck::engine
