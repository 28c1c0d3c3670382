#include "stop_request.h"

#include <sddl.h>

#include "engine_setup.h"
#include "win32_log.h"

namespace ringdeck::engine::win32 {

using ringdeck::win32::logLastError;

StopRequestListener::StopRequestListener(HWND engineWindow) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(kStopRequestSecurity, SDDL_REVISION_1, &descriptor,
                                                            nullptr)) {
    logLastError("ConvertStringSecurityDescriptorToSecurityDescriptorA");
    return;
  }
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
  const std::string name = stopRequestName(GetCurrentProcessId());
  event_ = CreateEventA(&attributes, TRUE, FALSE, name.c_str());
  const DWORD created = GetLastError();
  LocalFree(descriptor);
  if (!event_) {
    logLastError("CreateEventA");
    return;
  }
  if (created == ERROR_ALREADY_EXISTS) {
    // Made by another program before this engine, with an access list of its choosing: whoever
    // made it could stop this engine at will. The engine goes without; setup then replaces its
    // files at the next start.
    SetLastError(created);
    logLastError("CreateEventA: the stop request's name is taken");
    CloseHandle(event_);
    event_ = nullptr;
    return;
  }
  if (!RegisterWaitForSingleObject(&wait_, event_, requested, engineWindow, INFINITE,
                                   WT_EXECUTEONLYONCE)) {
    logLastError("RegisterWaitForSingleObject");
    wait_ = nullptr;
  }
}

StopRequestListener::~StopRequestListener() {
  // Never waits for a stop under way: that one sends to this very thread.
  if (wait_ && !UnregisterWait(wait_) && GetLastError() != ERROR_IO_PENDING) logLastError("UnregisterWait");
  if (event_) CloseHandle(event_);
}

void CALLBACK StopRequestListener::requested(void* window, BOOLEAN) {
  SendMessageA(static_cast<HWND>(window), WM_QUIT, 0, 0);
}

bool signalStopRequest(std::uint32_t processId) {
  HANDLE event = OpenEventA(EVENT_MODIFY_STATE, FALSE, stopRequestName(processId).c_str());
  if (!event) return false;
  const bool signalled = SetEvent(event) != FALSE;
  if (!signalled) logLastError("SetEvent");
  CloseHandle(event);
  return signalled;
}

}  // namespace ringdeck::engine::win32
