// The windows of the suite's other programs, found by class and checked before anything is sent
// to them (peer_trust.h says which windows count), and sends to them that never wait for ever.
#pragma once

#include <windows.h>

#include <optional>

namespace ringdeck::win32 {

// True when the program behind the window is one of the suite's.
bool IsSuiteWindow(HWND window);

// True when the window is a control panel main window of the suite.
bool IsSuitePanelWindow(HWND window);

// The first top-level window of the class whose program is the suite's; windows of the class
// made by other programs are passed over. Null when there is none.
HWND FindSuiteWindow(const char* className);

enum class WhileWaiting {
  TakeSentMessages,  // the peer may send back while it handles this one (Status.Notify)
  TakeNothing,       // a reader thread: nothing of its own must run meanwhile
};

// SendMessage that waits at most waitMs, and not at all for a window the system already knows
// as hung. The reply, or nothing when there was none in time.
std::optional<LRESULT> SendToPeer(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT waitMs,
                                  WhileWaiting whileWaiting = WhileWaiting::TakeSentMessages);

}  // namespace ringdeck::win32
