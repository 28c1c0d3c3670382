/*
 * Implements the ServiceControl and SetupDesktop ports with Win32 calls for install and removal.
 * Win32ServiceControl keeps one manager handle and one service handle. openManager must succeed
 * before createService or openService, and start, stop, query and delete act on whichever service
 * handle was last created or opened. closeAll releases both handles, and the destructor calls it.
 * Failures are mostly logged with the failing call's name and returned as false, Unknown, Failed
 * or an empty list. Windows are found only through FindSuiteWindow, and engine processes are found
 * by this program's file name.
 */
#include "engine_setup_win32.h"

#include <tlhelp32.h>

#include <cstring>
#include <string>
#include <vector>

#include "desktop_start.h"
#include "peer_trust.h"
#include "stop_request.h"
#include "suite_window.h"
#include "win32_log.h"

namespace ringdeck::engine::win32 {

using ringdeck::win32::logLastError;

// Both createService and openService pass manager_, so neither can work unless this succeeded
// first.
bool Win32ServiceControl::openManager() {
  manager_ = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  if (!manager_) logLastError("OpenSCManagerA");
  return manager_ != nullptr;
}

bool Win32ServiceControl::createService(const std::string& command) {
  // Registers an auto-start service in its own process that may interact with the desktop, with
  // command as its whole command line. The account name is null, so it runs as LocalSystem.
  service_ = CreateServiceA(manager_, kServiceName, kServiceDisplayName, SERVICE_ALL_ACCESS,
                            SERVICE_WIN32_OWN_PROCESS | SERVICE_INTERACTIVE_PROCESS,
                            SERVICE_AUTO_START, SERVICE_ERROR_NORMAL, command.c_str(), nullptr,
                            nullptr, nullptr, nullptr, nullptr);
  if (!service_) logLastError("CreateServiceA");
  return service_ != nullptr;
}

bool Win32ServiceControl::openService() {
  service_ = OpenServiceA(manager_, kServiceName, SERVICE_ALL_ACCESS);
  if (!service_) logLastError("OpenServiceA");
  return service_ != nullptr;
}

bool Win32ServiceControl::startService() {
  if (StartServiceA(service_, 0, nullptr)) return true;
  logLastError("StartServiceA");
  return false;
}

bool Win32ServiceControl::requestStop() {
  SERVICE_STATUS status;
  if (ControlService(service_, SERVICE_CONTROL_STOP, &status)) return true;
  logLastError("ControlService");
  return false;
}

ServiceState Win32ServiceControl::queryState() {
  SERVICE_STATUS status;
  if (!QueryServiceStatus(service_, &status)) {
    logLastError("QueryServiceStatus");
    return ServiceState::Unknown;
  }
  return static_cast<ServiceState>(status.dwCurrentState);
}

bool Win32ServiceControl::deleteService() {
  if (DeleteService(service_)) return true;
  logLastError("DeleteService");
  return false;
}

void Win32ServiceControl::closeAll() {
  if (service_) CloseServiceHandle(service_);
  if (manager_) CloseServiceHandle(manager_);
  // Both handles are reset, so a later call, such as the destructor's, closes nothing twice.
  service_ = manager_ = nullptr;
}

bool Win32SetupDesktop::modulePath(std::size_t maxChars, std::string& path) {
  // Only maxChars is offered to GetModuleFileNameA, and a result that reaches maxChars counts as
  // cut short. With maxChars 260, a 259-character path passes and a 260-character one fails.
  std::vector<char> buffer(maxChars + 1);
  const DWORD n = GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(maxChars));
  if (n == 0 || n >= maxChars) {
    logLastError("GetModuleFileNameA");
    return false;
  }
  path.assign(buffer.data(), n);
  return true;
}

bool Win32SetupDesktop::setRunValue(const char* key, const std::string& command) {
  HKEY k;
  // The key under HKEY_LOCAL_MACHINE is created when absent. The value's size counts the
  // terminating NUL of the string.
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, key, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                      nullptr, &k, nullptr) != ERROR_SUCCESS) {
    return false;
  }
  const LONG r = RegSetValueExA(k, kRunValueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                                static_cast<DWORD>(command.size() + 1));
  RegCloseKey(k);
  return r == ERROR_SUCCESS;
}

SetupDesktop::Removal Win32SetupDesktop::deleteRunValue(const char* key) {
  HKEY k;
  const LONG opened = RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_SET_VALUE, &k);
  // A missing key and a missing value both give Missing, so nothing to remove is told apart from a
  // failed removal.
  if (opened == ERROR_FILE_NOT_FOUND) return Removal::Missing;
  if (opened != ERROR_SUCCESS) return Removal::Failed;
  const LONG r = RegDeleteValueA(k, kRunValueName);
  RegCloseKey(k);
  if (r == ERROR_FILE_NOT_FOUND) return Removal::Missing;
  return r == ERROR_SUCCESS ? Removal::Deleted : Removal::Failed;
}

bool Win32SetupDesktop::startProcess(const std::string& command) {
  // On Vista and later "-install" usually runs elevated (from the setup): started from here the
  // engine would run as administrator, and as the administrator whose password a standard user
  // typed. The desktop's shell starts it as the person logged on, as the Run entry will at every
  // logon. Without such a shell it is started from here, as before.
  if (currentPlatform() == PlatformKind::NtSession && command.size() > 2 && command.front() == '"') {
    // From "C:\dir\prog.exe" -run, the program is C:\dir\prog.exe and the rest, after its spaces,
    // is -run. With no closing quote, or when the shell does not start it, the whole command goes
    // to CreateProcessA.
    const auto close = command.find('"', 1);
    if (close != std::string::npos) {
      const std::string program = command.substr(1, close - 1);
      const auto rest = command.find_first_not_of(' ', close + 1);
      if (ringdeck::win32::startThroughDesktopShell(
              program, rest == std::string::npos ? std::string() : command.substr(rest))) {
        return true;
      }
    }
  }
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // CreateProcessA may write into its command line, so it gets a writable copy ending in NUL.
  std::vector<char> line(command.begin(), command.end());
  line.push_back('\0');
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr,
                      nullptr, &startup, &process)) {
    logLastError("CreateProcessA");
    return false;
  }
  // The started engine is not waited for: both handles are closed at once and it keeps running.
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

// Only the suite's own windows count: a window of the class that another program made neither
// keeps "-install" from starting the engine nor is told to quit, and one that does not answer
// holds "-remove" (and the uninstaller that runs it) up for a bounded time only.
bool Win32SetupDesktop::windowExists(const char* windowClass) {
  return ringdeck::win32::FindSuiteWindow(windowClass) != nullptr;
}

// Posted, so this returns at once without knowing whether the window acted. sendQuit instead waits
// up to kPeerReplyWaitMs.
void Win32SetupDesktop::postQuit(const char* windowClass) {
  if (HWND w = ringdeck::win32::FindSuiteWindow(windowClass)) PostMessageA(w, WM_QUIT, 0, 0);
}

void Win32SetupDesktop::sendQuit(const char* windowClass) {
  if (HWND w = ringdeck::win32::FindSuiteWindow(windowClass)) {
    ringdeck::win32::SendToPeer(w, WM_QUIT, 0, 0, kPeerReplyWaitMs);
  }
}

void Win32SetupDesktop::message(std::string_view text, MessageIcon icon) {
  UINT flags = MB_OK;
  switch (icon) {
    case MessageIcon::Exclamation: flags |= MB_ICONEXCLAMATION; break;
    case MessageIcon::Information: flags |= MB_ICONINFORMATION; break;
    case MessageIcon::Stop: flags |= MB_ICONSTOP; break;
  }
  MessageBoxA(nullptr, std::string(text).c_str(), kSetupCaption, flags);
}

// Other copies are matched by file name alone, without case. From C:\dir\prog.exe, prog.exe is
// compared with each snapshot entry, and the calling process is left out.
std::vector<std::uint32_t> Win32SetupDesktop::engineProcesses() {
  std::vector<std::uint32_t> found;
  char own[MAX_PATH] = {};
  const DWORD n = GetModuleFileNameA(nullptr, own, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) {
    logLastError("GetModuleFileNameA");
    return found;
  }
  const char* slash = std::strrchr(own, '\\');
  const char* ownName = slash ? slash + 1 : own;
  // The snapshot names the processes of every session.
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) {
    logLastError("CreateToolhelp32Snapshot");
    return found;
  }
  PROCESSENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
    if (entry.th32ProcessID != GetCurrentProcessId() && lstrcmpiA(entry.szExeFile, ownName) == 0) {
      found.push_back(entry.th32ProcessID);
    }
  }
  CloseHandle(snapshot);
  return found;
}

bool Win32SetupDesktop::requestEngineStop(std::uint32_t processId) { return signalStopRequest(processId); }

// A failed GetVersionExA gives Unknown; otherwise platformKind maps the platform id and major
// version.
PlatformKind currentPlatform() {
  OSVERSIONINFOA v{};
  v.dwOSVersionInfoSize = sizeof v;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  if (!GetVersionExA(&v)) return PlatformKind::Unknown;
#pragma GCC diagnostic pop
  return platformKind(v.dwPlatformId, v.dwMajorVersion);
}

}  // namespace ringdeck::engine::win32
