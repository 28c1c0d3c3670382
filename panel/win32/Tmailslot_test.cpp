// The single-instance channel between two real processes: this test owns the channel with a
// hidden top-level window, and a second start (mailslot_second_start.exe) hands over to it.
#include "Tmailslot.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ringdeck::panel::win32 {
namespace {

// A name of this run's own, so that a control panel running beside the test is not disturbed.
std::string testSlotName() {
  // The process id makes the name unique to this run. The same name is passed to the second start
  // on its command line, so both processes meet on one slot.
  return "MailSlot\\RingDeckTest" + std::to_string(GetCurrentProcessId());
}

// Maps a Unix path onto the Z: drive, e.g. "/tmp/s.exe" becomes "Z:\tmp\s.exe", so CreateProcessA
// can run the build's helper.
std::string windowsPath(std::string unixPath) {
  std::replace(unixPath.begin(), unixPath.end(), '/', '\\');
  return "Z:" + unixPath;
}

// processId stays 0 if the process could not be started. exitCode stays empty if it could not be
// started or was killed after the time-out.
struct SecondStart {
  DWORD processId = 0;
  std::optional<DWORD> exitCode;
};

// Runs the second start with the given command-line tail while this thread's messages are
// dispatched, until it has ended and done() holds.
SecondStart runSecondStart(const std::string& tail, const std::function<bool()>& done) {
  const std::string exe = windowsPath(RINGDECK_SECOND_START);
  // CreateProcessA may change the command-line buffer, so a writable std::string buffer is passed,
  // not a literal.
  std::string line = "\"" + exe + "\" " + tail;
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  SecondStart result;
  if (!CreateProcessA(exe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &info))
    return result;
  result.processId = info.dwProcessId;
  const DWORD start = GetTickCount();
  bool ended = false;
  // Waits 10 s at most. Unsigned subtraction keeps this right across a GetTickCount wrap.
  while (GetTickCount() - start < 10000) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    // Once the end has been seen it stays true, so the loop can keep dispatching until done()
    // holds.
    ended = ended || WaitForSingleObject(info.hProcess, 0) == WAIT_OBJECT_0;
    // Needs both conditions: the broadcast is posted before the child exits, and its delivery can
    // come after the exit.
    if (ended && done()) break;
    // Wakes when the process ends, when input arrives, or after 10 ms.
    MsgWaitForMultipleObjects(1, &info.hProcess, FALSE, 10, QS_ALLINPUT);
  }
  if (ended) {
    DWORD code = 0;
    GetExitCodeProcess(info.hProcess, &code);
    result.exitCode = code;
  } else {
    // A child that outlives the wait is killed and leaves exitCode empty, so the exit-code checks
    // fail.
    TerminateProcess(info.hProcess, 9);
  }
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return result;
}

// The running instance's hidden top-level window; what it does with the broadcast is the
// test's.
class HiddenWindow {
 public:
  using Handler = std::function<bool(HWND, UINT, WPARAM, LPARAM)>;
  // Later tests register the same class name again. That call fails, but the class from the first
  // registration still exists, so CreateWindowExA still succeeds.
  explicit HiddenWindow(Handler handler) : handler_(std::move(handler)) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "RingDeckChannelTestWindow";
    RegisterClassA(&wc);
    // Without WS_VISIBLE the window stays hidden, but as a top-level window it still gets the
    // broadcast.
    window_ = CreateWindowExA(0, wc.lpszClassName, "channel test", WS_OVERLAPPEDWINDOW, 0, 0,
                              100, 100, nullptr, nullptr, wc.hInstance, this);
  }
  ~HiddenWindow() { DestroyWindow(window_); }
  HWND handle() const { return window_; }

 private:
  static LRESULT CALLBACK proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Stores the this pointer passed through CreateWindowExA. Messages that arrive before
    // WM_NCCREATE find a null self and go to DefWindowProcA.
    if (message == WM_NCCREATE) {
      SetWindowLongPtrA(window, GWLP_USERDATA,
                        reinterpret_cast<LONG_PTR>(
                            reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams));
    }
    auto* self = reinterpret_cast<HiddenWindow*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    // A handler that takes the message returns 0; anything else gets default processing.
    if (self != nullptr && self->handler_(window, message, wParam, lParam)) return 0;
    return DefWindowProcA(window, message, wParam, lParam);
  }
  Handler handler_;
  HWND window_ = nullptr;
};

struct Received {
  std::uint32_t kind;
  std::uint32_t sender;
  std::string text;
};

TEST(TMailSlot, OnlyOneProcessOwnsTheChannelAndItBecomesFreeWhenClosed) {
  const std::string name = testSlotName();
  TMailSlot first(name);
  EXPECT_EQ(first.slotPath, "\\\\.\\mailslot\\Once\\" + name);
  EXPECT_EQ(first.processId, GetCurrentProcessId());
  EXPECT_EQ(first.messageId, RegisterWindowMessageA(first.slotPath.c_str()));
  ASSERT_TRUE(first.owner());
  {
    TMailSlot second(name);
    // The name is taken within one process too. The registered id is still shared.
    EXPECT_FALSE(second.owner());
    EXPECT_EQ(second.messageId, first.messageId);
    DWORD count = 9, nextSize = 9;
    // A non-owner answers false and zeroes both outputs.
    EXPECT_FALSE(second.PendingInfo(count, nextSize));
    EXPECT_EQ(count + nextSize, 0u);
  }
  // Another process finds the channel taken and hands over (0) ...
  EXPECT_EQ(runSecondStart("\"" + name + "\"", [] { return true; }).exitCode, 0u);
  // Closing frees the name. The next second start then creates the slot itself and exits with 3
  // instead of handing over.
  first.Close();
  EXPECT_FALSE(first.owner());
  // ... and once it is closed, the next start owns it (3).
  EXPECT_EQ(runSecondStart("\"" + name + "\"", [] { return true; }).exitCode, 3u);
  TMailSlot next(name);
  EXPECT_TRUE(next.owner());
}

TEST(TMailSlot, ASecondStartHandsOverItsArgumentsInOrder) {
  const std::string name = testSlotName();
  TMailSlot slot(name);
  ASSERT_TRUE(slot.owner());
  std::vector<Received> received;
  std::vector<std::pair<WPARAM, LPARAM>> wakeUps;
  HiddenWindow window([&](HWND, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != slot.messageId) return false;
    wakeUps.emplace_back(wParam, lParam);
    SlotMessage m{};
    // Reads until the slot is empty, so one wake-up collects all six messages even if the
    // broadcast arrives more than once.
    while (slot.ReadSlotMessage(m)) received.push_back({m.messageKind, m.senderProcessId,
                                                        std::string(slotText(m))});
    return true;
  });
  ASSERT_NE(window.handle(), nullptr);

  const std::string longArgument(300, 'L');
  const SecondStart second = runSecondStart(
      "\"" + name + "\" first \"C:\\My Clips\\take \\\"2\\\".mov\" " + longArgument,
      [&] { return received.size() >= 6; });
  ASSERT_EQ(second.exitCode, 0u);
  ASSERT_EQ(received.size(), 6u);
  const std::vector<std::pair<std::uint32_t, std::string>> expected = {
      {0, ""}, {1, ""}, {2, "first"}, {2, "C:\\My Clips\\take \"2\".mov"},
      {2, longArgument.substr(0, 260)}, {3, ""}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(received[i].kind, expected[i].first);
    EXPECT_EQ(received[i].text, expected[i].second);
    EXPECT_EQ(received[i].sender, second.processId);
  }
  ASSERT_FALSE(wakeUps.empty());
  // The broadcast carries no data in wParam and lParam; everything travels in the mailslot.
  EXPECT_EQ(wakeUps.front(), std::make_pair(WPARAM{0}, LPARAM{0}));
}

TEST(TMailSlot, TheHandlerBringsTheMainWindowToTheFrontOnce) {
  TMailSlot slot(testSlotName());
  ASSERT_TRUE(slot.owner());
  int fronts = 0;
  int otherMessages = 0;
  HWND main = nullptr;
  HiddenWindow window([&](HWND to, UINT message, WPARAM, LPARAM) {
    // main is captured by reference and is still null while the window is being created.
    // HandleMessage returns false for every message except the broadcast, so those early messages
    // pass through.
    if (slot.HandleMessage(message, to, main, nullptr, [&] { ++fronts; })) return true;
    if (message == WM_USER) ++otherMessages;
    return false;
  });
  main = window.handle();
  ASSERT_NE(main, nullptr);
  // Checks that a message other than the broadcast reaches the rest of the handler.
  SendMessageA(main, WM_USER, 0, 0);
  EXPECT_EQ(otherMessages, 1);

  const SecondStart second =
      runSecondStart("\"" + testSlotName() + "\" a b c", [&] { return fronts > 0; });
  EXPECT_EQ(second.exitCode, 0u);
  // Three arguments make six messages, yet the window comes to the front only once.
  EXPECT_EQ(fronts, 1);
  DWORD count = 9, nextSize = 9;
  EXPECT_FALSE(slot.PendingInfo(count, nextSize));
  EXPECT_EQ(count + nextSize, 0u);
}

// Another program's message of another size no longer stands before every hand-over: it is
// read and dropped, and the request behind it is served.
TEST(TMailSlot, AWaitingMessageOfTheWrongSizeIsDroppedAndTheRequestBehindItServed) {
  TMailSlot slot(testSlotName());
  ASSERT_TRUE(slot.owner());
  // Writes a raw 10-byte message straight into the slot, ahead of a proper one: nine characters
  // plus the terminating zero.
  HANDLE writer = CreateFileA(slot.slotPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  const char shortMessage[10] = "too short";
  DWORD put = 0;
  ASSERT_TRUE(WriteFile(writer, shortMessage, sizeof shortMessage, &put, nullptr));
  CloseHandle(writer);
  ASSERT_TRUE(slot.WriteSlotMessage(kSlotBringToFront, ""));

  DWORD count = 0, nextSize = 0;
  EXPECT_TRUE(slot.PendingInfo(count, nextSize));
  EXPECT_EQ(nextSize, sizeof shortMessage);
  int fronts = 0;
  // addressedTo is null, but activeForm equals the non-null mainWindow, so the request counts as
  // aimed.
  EXPECT_TRUE(slot.HandleMessage(slot.messageId, nullptr, GetDesktopWindow(),
                                 GetDesktopWindow(), [&] { ++fronts; }));
  EXPECT_EQ(fronts, 1);
  DWORD next = 0;
  ASSERT_TRUE(GetMailslotInfo(slot.slotHandle, nullptr, &next, nullptr, nullptr));
  // The short message was read and dropped, and the request behind it served, so the slot is
  // empty.
  EXPECT_EQ(next, MAILSLOT_NO_MESSAGE);
}

// The channel's access list names this user alone: no one else's program may write into it.
TEST(TMailSlot, OnlyItsOwnUserMayUseTheChannel) {
  OwnUserOnly security;
  ASSERT_NE(security.attributes(), nullptr);
  BOOL present = FALSE, defaulted = FALSE;
  PACL acl = nullptr;
  ASSERT_TRUE(GetSecurityDescriptorDacl(security.attributes()->lpSecurityDescriptor, &present, &acl, &defaulted));
  ASSERT_TRUE(present && acl);
  ASSERT_EQ(acl->AceCount, 1);
  void* ace = nullptr;
  ASSERT_TRUE(GetAce(acl, 0, &ace));
  const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(ace);
  EXPECT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
  HANDLE token = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
  // Large enough for TOKEN_USER plus the largest possible SID, and aligned for TOKEN_USER.
  alignas(TOKEN_USER) BYTE user[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
  DWORD size = 0;
  ASSERT_TRUE(GetTokenInformation(token, TokenUser, user, sizeof user, &size));
  CloseHandle(token);
  // SidStart is where the ACE's SID begins. The const_cast is needed because EqualSid takes a
  // non-const PSID.
  EXPECT_TRUE(EqualSid(const_cast<DWORD*>(&allowed->SidStart), reinterpret_cast<TOKEN_USER*>(user)->User.Sid));
}

}  // namespace
}  // namespace ringdeck::panel::win32
