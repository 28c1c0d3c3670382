// "-install" and "-remove" end to end under Wine: the "Run" entry of current Windows, their
// silent answers, the stop request that reaches engines window messages do not reach, and the
// service of NT 5.x (Wine told to report XP to the engine).
#include <gtest/gtest.h>

#include <windows.h>

#include <aclapi.h>

#include "engine_setup.h"
#include "protocol.h"
#include "wine_support.h"

namespace ringdeck::wine {
namespace {

using namespace ringdeck::engine;

const std::string kEngine = windowsPath(RINGDECK_ENGINE_VIRTUAL);
const char* kExeName = "RingDeckEngineVirtual.exe";

std::optional<std::string> runValue() {
  char value[2048] = {};
  DWORD size = sizeof value;
  if (RegGetValueA(HKEY_LOCAL_MACHINE, kRunKey, kRunValueName, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  return std::string(value);
}

// The helper played by this program's window.
const StandInsTrusted standIns;

bool engineWindowExists() { return FindWindowA(kEngineWindowClass, nullptr) != nullptr; }

DWORD runSetup(const char* argument) {
  ChildProcess p;
  EXPECT_TRUE(p.start(kEngine, argument));
  // Generous: Wine starts a service slowly on a loaded machine.
  return p.wait(90000).value_or(0xDEAD);
}

class EngineSetup : public ::testing::Test {
 protected:
  void TearDown() override {
    // Whatever a failed test left behind must not outlive it.
    if (HWND w = FindWindowA(kEngineWindowClass, nullptr)) SendMessageA(w, WM_QUIT, 0, 0);
    HKEY k;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kRunKey, 0, KEY_SET_VALUE, &k) == ERROR_SUCCESS) {
      RegDeleteValueA(k, kRunValueName);
      RegCloseKey(k);
    }
  }
  MessageBoxWatcher boxes{kSetupCaption};
};

TEST_F(EngineSetup, RunEntryInstallStartsAndRemoveStopsWithoutAWord) {
  std::atomic<bool> helperQuit{false};
  {
    StandInWindow helper(kHelperWindowClass, "", [](UINT, WPARAM, LPARAM, LRESULT&) { return false; });
    EXPECT_EQ(runSetup("-install"), 0u);
    EXPECT_EQ(runValue(), "\"" + kEngine + "\" -run");
    EXPECT_TRUE(waitUntil(engineWindowExists, 10000));

    EXPECT_EQ(runSetup("-REMOVE"), 0u);
    EXPECT_FALSE(runValue());
    EXPECT_FALSE(engineWindowExists());
    // The helper was told to quit: its window's thread has ended, and the window with it.
    helperQuit = waitUntil([&] { return !IsWindow(helper.handle()); });
  }
  EXPECT_TRUE(helperQuit);
  Sleep(200);
  EXPECT_TRUE(boxes.texts().empty());
}

// Windows of the engine's and the helper's class made by a program outside the suite, which never
// answer: "-install" starts the engine all the same, and "-remove" stops it, leaves them alone and
// ends at once.
TEST_F(EngineSetup, WindowsOfTheSuitesClassesFromAnotherProgramAreNotTheSuites) {
  const std::string outsider = copyOutsideTheSuite(windowsPath(RINGDECK_PEER_STANDIN));
  ChildProcess hungEngine, hungHelper;
  ASSERT_TRUE(hungEngine.start(outsider, "hung-engine"));
  ASSERT_TRUE(hungHelper.start(outsider, "hung-helper"));
  ASSERT_TRUE(waitUntil([] {
    return FindWindowA(kEngineWindowClass, "hung") != nullptr && FindWindowA(kHelperWindowClass, "hung") != nullptr;
  }));
  const auto realEngine = [] { return FindWindowA(kEngineWindowClass, "RingDeck Engine") != nullptr; };
  EXPECT_EQ(runSetup("-install"), 0u);
  EXPECT_TRUE(waitUntil(realEngine, 10000)) << "the engine was not started";

  double start = nowMs();
  EXPECT_EQ(runSetup("-remove"), 0u);
  EXPECT_LT(nowMs() - start, 10000.0);
  EXPECT_FALSE(realEngine());
  EXPECT_TRUE(boxes.texts().empty());
  // With only their windows left: nothing of the suite to stop, and it says so at once.
  start = nowMs();
  EXPECT_EQ(runSetup("-remove"), 0u);
  EXPECT_LT(nowMs() - start, 10000.0);
  ASSERT_TRUE(boxes.waitForBoxes(2));
  EXPECT_EQ(boxes.texts(), (std::vector<std::string>{std::string(kMsgUnableToUnregister),
                                                     std::string(kMsgUnableToStop)}));
  EXPECT_TRUE(hungEngine.running() && hungHelper.running());
}

TEST_F(EngineSetup, RemoveWhenNothingIsThereSaysSo) {
  EXPECT_EQ(runSetup("x -remove"), 0u);
  ASSERT_TRUE(boxes.waitForBoxes(2));
  EXPECT_EQ(boxes.texts(), (std::vector<std::string>{std::string(kMsgUnableToUnregister),
                                                     std::string(kMsgUnableToStop)}));
}

TEST_F(EngineSetup, SilentInstallAndRemoveShowNothingAndTellByTheirExitStatus) {
  StandInWindow helper(kHelperWindowClass, "", [](UINT, WPARAM, LPARAM, LRESULT&) { return false; });
  EXPECT_EQ(runSetup("-install /S"), static_cast<DWORD>(kSilentDone));
  EXPECT_TRUE(waitUntil(engineWindowExists, 10000));
  EXPECT_EQ(runSetup("-remove /S"), static_cast<DWORD>(kSilentDone));
  EXPECT_FALSE(engineWindowExists());
  EXPECT_FALSE(runValue());
  EXPECT_TRUE(waitUntil([&] { return !IsWindow(helper.handle()); }));
  // Nothing left to remove is no failure of a silent run, and no box either.
  EXPECT_EQ(runSetup("-remove /S"), static_cast<DWORD>(kSilentDone));
  Sleep(200);
  EXPECT_TRUE(boxes.texts().empty());
}

// An engine started by this test with its own arguments, optionally on another desktop (where
// FindWindowA of this desktop does not see its window, as for an engine in another person's
// session) or held before its first instruction.
class EngineProcess {
 public:
  EngineProcess(const char* desktop, bool suspended) {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    std::string desktopName = desktop ? desktop : "";
    if (desktop) startup.lpDesktop = desktopName.data();
    std::string line = "\"" + kEngine + "\" -run";
    started_ = CreateProcessA(kEngine.c_str(), line.data(), nullptr, nullptr, FALSE,
                              suspended ? CREATE_SUSPENDED : 0, nullptr, nullptr, &startup, &info_) != FALSE;
  }
  ~EngineProcess() {
    if (!started_) return;
    if (WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(info_.hProcess, 9);
    CloseHandle(info_.hThread);
    CloseHandle(info_.hProcess);
  }
  bool started() const { return started_; }
  DWORD id() const { return info_.dwProcessId; }
  void resume() { ResumeThread(info_.hThread); }
  bool endsWithin(DWORD ms) { return WaitForSingleObject(info_.hProcess, ms) == WAIT_OBJECT_0; }

 private:
  bool started_ = false;
  PROCESS_INFORMATION info_{};
};

// Waits until the engine's stop request exists (the engine has made its window).
HANDLE waitForStopRequest(DWORD process, DWORD access) {
  HANDLE event = nullptr;
  waitUntil([&] { return (event = OpenEventA(access, FALSE, stopRequestName(process).c_str())) != nullptr; }, 10000);
  return event;
}

// The request as made: only the system and administrators may signal it (all rights), the owner
// gets no more than waiting on it, and nothing is inherited from elsewhere. Signalled, it stops
// the engine as "-remove" does.
TEST_F(EngineSetup, TheStopRequestAdmitsOnlyAdministratorsAndStopsTheEngine) {
  EngineProcess engine(nullptr, false);
  ASSERT_TRUE(engine.started());
  HANDLE request = waitForStopRequest(engine.id(), READ_CONTROL | EVENT_MODIFY_STATE);
  ASSERT_TRUE(request);

  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_EQ(GetSecurityInfo(request, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                            &descriptor),
            static_cast<DWORD>(ERROR_SUCCESS));
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  GetSecurityDescriptorControl(descriptor, &control, &revision);
  EXPECT_TRUE(control & SE_DACL_PROTECTED);
  ASSERT_TRUE(dacl);
  struct Entry {
    WELL_KNOWN_SID_TYPE who;
    ACCESS_MASK access;
  };
  const Entry expected[] = {{WinLocalSystemSid, EVENT_ALL_ACCESS},
                            {WinBuiltinAdministratorsSid, EVENT_ALL_ACCESS},
                            {WinCreatorOwnerRightsSid, SYNCHRONIZE}};
  ASSERT_EQ(dacl->AceCount, std::size(expected));
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    ASSERT_TRUE(GetAce(dacl, i, &ace));
    const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(ace);
    EXPECT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE) << i;
    EXPECT_EQ(allowed->Mask, expected[i].access) << i;
    BYTE sid[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof sid;
    ASSERT_TRUE(CreateWellKnownSid(expected[i].who, nullptr, sid, &size));
    EXPECT_TRUE(EqualSid(const_cast<DWORD*>(&allowed->SidStart), sid)) << i;
  }
  LocalFree(descriptor);

  ASSERT_TRUE(SetEvent(request));
  CloseHandle(request);
  EXPECT_TRUE(engine.endsWithin(5000));
  EXPECT_FALSE(engineWindowExists());
}

// A name taken before the engine made it: whoever took it must not be able to stop the engine.
TEST_F(EngineSetup, AStopRequestNameTakenByAnotherProgramDoesNotStopTheEngine) {
  EngineProcess engine(nullptr, true);
  ASSERT_TRUE(engine.started());
  HANDLE squatted = CreateEventA(nullptr, TRUE, FALSE, stopRequestName(engine.id()).c_str());
  ASSERT_TRUE(squatted);
  engine.resume();
  ASSERT_TRUE(waitUntil(engineWindowExists, 10000));
  SetEvent(squatted);
  EXPECT_FALSE(engine.endsWithin(1000));
  CloseHandle(squatted);
  SendMessageA(FindWindowA(kEngineWindowClass, nullptr), WM_QUIT, 0, 0);
  EXPECT_TRUE(engine.endsWithin(5000));
}

// Another person's engine, in a session of its own, is out of reach of window messages:
// "-remove" ends it through its stop request.
TEST_F(EngineSetup, RemoveEndsAnEngineItsWindowMessagesDoNotReach) {
  HDESK other = CreateDesktopA("RingDeckOtherSession", nullptr, nullptr, 0, GENERIC_ALL, nullptr);
  ASSERT_TRUE(other);
  {
    EngineProcess engine("RingDeckOtherSession", false);
    ASSERT_TRUE(engine.started());
    HANDLE request = waitForStopRequest(engine.id(), SYNCHRONIZE);
    ASSERT_TRUE(request) << "the engine did not start";
    CloseHandle(request);
    ASSERT_FALSE(engineWindowExists()) << "its window is on this desktop after all";

    EXPECT_EQ(runSetup("-remove /S"), static_cast<DWORD>(kSilentDone));
    EXPECT_TRUE(engine.endsWithin(5000));
  }
  CloseDesktop(other);
  Sleep(200);
  EXPECT_TRUE(boxes.texts().empty());
}

// Wine reports Windows XP to the engine alone while this fixture lives.
class EngineServiceSetup : public EngineSetup {
 protected:
  void SetUp() override {
    const std::string key = std::string("Software\\Wine\\AppDefaults\\") + kExeName;
    ASSERT_EQ(RegSetKeyValueA(HKEY_CURRENT_USER, key.c_str(), "Version", REG_SZ, "winxp64", 8), ERROR_SUCCESS);
  }
  void TearDown() override {
    const std::string key = std::string("Software\\Wine\\AppDefaults\\") + kExeName;
    if (HWND w = FindWindowA(kEngineWindowClass, nullptr)) SendMessageA(w, WM_QUIT, 0, 0);
    SC_HANDLE m = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (SC_HANDLE s = OpenServiceA(m, kServiceName, SERVICE_ALL_ACCESS)) {
      SERVICE_STATUS st;
      ControlService(s, SERVICE_CONTROL_STOP, &st);
      DeleteService(s);
      CloseServiceHandle(s);
    }
    CloseServiceHandle(m);
    RegDeleteTreeA(HKEY_CURRENT_USER, key.c_str());
    EngineSetup::TearDown();
  }
};

TEST_F(EngineServiceSetup, ServiceInstallRunsTheEngineAndRemoveStopsAndDeletesIt) {
  EXPECT_EQ(runSetup("-install"), 0u);
  ASSERT_TRUE(boxes.waitForBoxes(1));
  EXPECT_EQ(boxes.texts()[0], kMsgRegistered);
  EXPECT_TRUE(waitUntil(engineWindowExists, 10000)) << "the service's window is not on this desktop";

  EXPECT_EQ(runSetup("-install"), 0u);  // already registered
  ASSERT_TRUE(boxes.waitForBoxes(2));
  EXPECT_EQ(boxes.texts()[1], kMsgUnableToRegister);

  EXPECT_EQ(runSetup("-remove"), 0u);
  ASSERT_TRUE(boxes.waitForBoxes(3));
  EXPECT_EQ(boxes.texts()[2], kMsgUnregistered);
  EXPECT_TRUE(waitUntil([] { return !engineWindowExists(); }, 5000));

  EXPECT_EQ(runSetup("-remove"), 0u);
  ASSERT_TRUE(boxes.waitForBoxes(4));
  EXPECT_EQ(boxes.texts()[3], kMsgRegistrationNotFound);
}

TEST_F(EngineServiceSetup, RunOutsideTheServiceControllerEndsWithZero) {
  // The dispatcher fails (error 1063) and the engine reports it to the event log.
  EXPECT_EQ(runSetup("-run"), 0u);
  EXPECT_FALSE(engineWindowExists());
}

}  // namespace
}  // namespace ringdeck::wine
