#include "win32_peer_messenger.h"

#include <windows.h>

#include <string>

#include "protocol.h"
#include "suite_window.h"
#include "win32_log.h"

namespace ringdeck::panel::win32 {

Win32PeerMessenger::Win32PeerMessenger()
    : reloadMessage_(RegisterWindowMessageA(kMsgReloadAllPreferences)) {
  if (reloadMessage_ == 0) ringdeck::win32::logLastError("RegisterWindowMessageA");
}

bool Win32PeerMessenger::sendReloadAllPreferences(Peer peer, std::uint32_t currentSet,
                                                  std::uint32_t recordCount) {
  // Only the suite's own windows: another program's window of the class counts as missing (the
  // helper is then started).
  HWND window = ringdeck::win32::FindSuiteWindow(peer == Peer::Helper ? kHelperWindowClass : kEngineWindowClass);
  if (window == nullptr) return false;
  // Synchronous: the helper has reread the file before the engine is asked to. Bounded: a
  // window that does not answer must not hang the control panel's save. Rereading a large
  // file takes longer than answering a request.
  constexpr UINT kReloadWaitMs = 5000;
  ringdeck::win32::SendToPeer(window, reloadMessage_, currentSet, static_cast<LPARAM>(recordCount), kReloadWaitMs);
  return true;
}

void Win32PeerMessenger::StartHelper() {
  char own[MAX_PATH + 1] = {};
  const DWORD n = GetModuleFileNameA(nullptr, own, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) {
    ringdeck::win32::logLastError("GetModuleFileNameA");
    return;
  }
  const std::string program = helperProgramPath(std::string_view(own, n));
  std::string commandLine = "\"" + program + "\"";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                      CREATE_NEW_PROCESS_GROUP, nullptr, nullptr, &startup, &process)) {
    // Not the user's concern: the helper reads the file whenever it does start.
    ringdeck::win32::logLastError("CreateProcessA");
    return;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
}

}  // namespace ringdeck::panel::win32
