/*
 * Shared fixtures for the setup program's Wine tests. Fixed paths are built once from the build's
 * setup locations and the shell's known folders, and small helpers read back files, registry
 * values and windows. runSetup starts a program and waits a bounded time for it to end. uninstall
 * builds on runSetup, then polls until the installed folder and the uninstall entry have gone.
 */
#include "setup_wine_support.h"

#include <shlobj.h>

#include <fstream>
#include <iterator>

#include "settings_io.h"
#include "win32_file.h"
#include "wine_support.h"

namespace ringdeck::wine {
namespace {

std::string folder(int csidl) {
  char path[MAX_PATH] = {};
  SHGetFolderPathA(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path);
  return path;
}

}  // namespace

const std::string kSetup = windowsPath(RINGDECK_SETUP_EXE);
const std::string kNextSetup = windowsPath(RINGDECK_NEXT_SETUP_EXE);
// Keeps the trailing backslash so file names can be appended directly: C:\dist\setup.exe gives
// C:\dist\.
const std::string kDist = kSetup.substr(0, kSetup.find_last_of('\\') + 1);
const std::string kPanelName = RINGDECK_PANEL_EXE;
const std::string kInstallDir = folder(CSIDL_PROGRAM_FILES) + "\\Orvanel RingDeck";
const std::string kMenuDir = folder(CSIDL_COMMON_PROGRAMS) + "\\Orvanel RingDeck";
const std::string kLogFile = folder(CSIDL_COMMON_APPDATA) + "\\Orvanel RingDeck\\setup.log";

std::string machineSettings() { return settingsFilePath(ringdeck::win32::systemDirectory()); }

bool exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::optional<Bytes> readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  // nullopt only when the file cannot be opened; an existing empty file gives an empty vector.
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void writeBytes(const std::string& path, const Bytes& bytes) {
  // Clears a read-only attribute first, so the truncating open can also overwrite a file marked
  // that way.
  SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::optional<std::string> regValue(const char* key, const char* name) {
  char value[2048] = {};
  DWORD size = sizeof value;
  // A value of another type, or one too long for the 2048-byte buffer, reads as missing.
  if (RegGetValueA(HKEY_LOCAL_MACHINE, key, name, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  return std::string(value);
}

bool windowOf(const char* windowClass) { return FindWindowA(windowClass, nullptr) != nullptr; }

DWORD processOf(HWND window) {
  DWORD id = 0;
  GetWindowThreadProcessId(window, &id);
  return id;
}

std::string programOf(HWND window) {
  HANDLE p = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processOf(window));
  // An empty string when the owning process cannot be opened.
  if (!p) return {};
  char path[MAX_PATH] = {};
  DWORD size = MAX_PATH;
  QueryFullProcessImageNameA(p, 0, path, &size);
  CloseHandle(p);
  return std::string(path, size);
}

std::optional<DWORD> runSetup(const std::string& exe, const std::string& arguments, DWORD boundMs) {
  ChildProcess p;
  if (!p.start(exe, arguments)) return std::nullopt;
  return p.wait(boundMs);
}

bool uninstall(const std::string& folder) {
  const std::string uninstaller = folder + "\\Uninstall.exe";
  // With no uninstaller present, this counts as success only if the folder is gone too.
  if (!exists(uninstaller)) return !exists(folder);
  if (runSetup(uninstaller) != kSetupDone) return false;
  return waitUntil([&] { return !exists(folder) && !regValue(kUninstallKey, "DisplayName"); }, 60000);
}

}  // namespace ringdeck::wine
