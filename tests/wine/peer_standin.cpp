// A stand-in for another program of the suite, run as a process of its own so that a test can
// kill it the hard way (TerminateProcess) and start it again:
//   peer_standin panel    a window of the control panel's class that registers as the engine's
//                         report target and takes every report it is offered
//   peer_standin helper   a window of the helper's class that asks the engine for its status
//                         at start, like the helper does
//   peer_standin hung-engine, peer_standin hung-helper
//                         a window of that class whose thread never takes a message: every
//                         message sent to it waits for ever
// Run from the test's own folder it passes for the suite's (StandInsTrusted); a copy in another
// folder plays a program outside the suite.
// Whatever the engine tells it is passed on to the test's listener window (class
// "RingDeckTestListener") as a posted WM_APP + 1 (a report offered, wParam/lParam = its two
// words) or WM_APP + 2 (a status, wParam = set index, lParam = device count).
#include <windows.h>

#include <string>

#include "peer_standin.h"
#include "protocol.h"

namespace {

using namespace ringdeck;
using ringdeck::wine::kPanelStandInRegistered;

constexpr const char* kListenerClass = "RingDeckTestListener";

UINT g_reportNotify = 0;
UINT g_statusNotify = 0;

void tellListener(UINT message, WPARAM w, LPARAM l) {
  if (HWND listener = FindWindowA(kListenerClass, nullptr)) PostMessageA(listener, message, w, l);
}

LRESULT CALLBACK proc(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == g_reportNotify && g_reportNotify != 0) {
    tellListener(WM_APP + 1, w, l);
    return kReportTaken;
  }
  if (message == g_statusNotify && g_statusNotify != 0) {
    tellListener(WM_APP + 2, w, l);
    return 0;
  }
  return DefWindowProcA(window, message, w, l);
}

}  // namespace

// A window that exists and never answers.
int hungWindow(const char* className) {
  WNDCLASSA cls{};
  cls.lpfnWndProc = DefWindowProcA;
  cls.hInstance = GetModuleHandleA(nullptr);
  cls.lpszClassName = className;
  if (!RegisterClassA(&cls)) return 3;
  if (!CreateWindowExA(0, className, "hung", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, cls.hInstance, nullptr))
    return 3;
  Sleep(INFINITE);
  return 0;
}

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "hung-engine") return hungWindow(kEngineWindowClass);
  if (mode == "hung-helper") return hungWindow(kHelperWindowClass);
  const bool panel = mode == "panel";
  const bool helper = mode == "helper";
  if (!panel && !helper) return 2;
  g_reportNotify = RegisterWindowMessageA(kMsgReportNotify);
  g_statusNotify = RegisterWindowMessageA(kMsgStatusNotify);

  WNDCLASSA cls{};
  cls.lpfnWndProc = proc;
  cls.hInstance = GetModuleHandleA(nullptr);
  cls.lpszClassName = panel ? kPanelWindowClass : kHelperWindowClass;
  if (!RegisterClassA(&cls)) return 3;
  HWND window = CreateWindowExA(0, cls.lpszClassName, "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                                cls.hInstance, nullptr);
  if (!window) return 3;
  HWND engine = FindWindowA(kEngineWindowClass, nullptr);
  if (!engine) return 4;
  if (panel) {
    if (SendMessageA(engine, RegisterWindowMessageA(kMsgReportRequest), kReportRegister,
                     reinterpret_cast<LPARAM>(window)) != 0) {
      return 5;
    }
    SetWindowTextA(window, kPanelStandInRegistered);  // what a test waits for
  } else {
    SendMessageA(engine, RegisterWindowMessageA(kMsgStatusRequest), 0, 0);
  }
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
  return 0;
}
