/*
 * Decides whether a window belongs to one of the suite's programs by gathering facts about its
 * process and handing them to belongsToSuite. The facts are whether the system can name programs,
 * whether the program file lies in this program's folder or in the folder setup recorded, and the
 * process's integrity level. FindSuiteWindow and IsSuitePanelWindow build on IsSuiteWindow.
 * SendToPeer bounds every send by a timeout so that a slow or hung peer cannot stall the caller.
 */
#include "suite_window.h"

#include <string>
#include <vector>

#include "peer_trust.h"
#include "process_identity.h"
#include "protocol.h"
#include "win32_log.h"

namespace ringdeck::win32 {
namespace {

// Where setup records the folder it installed the suite into (HKLM: administrators only).
constexpr const wchar_t* kUninstallKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\OrvanelRingDeck";
constexpr const wchar_t* kInstallLocation = L"InstallLocation";

// Keeps everything before the last backslash, so "C:\Suite\engine.exe" gives "C:\Suite". A path
// without a backslash gives an empty string, which sameFolder never matches.
std::wstring folderOf(std::wstring path) {
  const auto cut = path.find_last_of(L'\\');
  path.resize(cut == std::wstring::npos ? 0 : cut);
  return path;
}

// A recorded "C:\Suite\" becomes "C:\Suite", so it compares equal to what folderOf produces.
std::wstring withoutTrailingSeparators(std::wstring folder) {
  while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
  return folder;
}

// Folder names compare as the file system does: without regard to case.
bool sameFolder(const std::wstring& a, const std::wstring& b) {
  // Empty never matches, so an unreadable path and a missing registry value cannot make two
  // unknown folders agree.
  if (a.empty() || b.empty()) return false;
  using CompareOrdinal = int(WINAPI*)(LPCWSTR, int, LPCWSTR, int, BOOL);
  // CompareStringOrdinal is looked up once; where it is absent, lstrcmpiW, a locale-based
  // comparison, is used instead.
  static const auto compare = reinterpret_cast<CompareOrdinal>(reinterpret_cast<void (*)()>(
      GetProcAddress(GetModuleHandleA("kernel32.dll"), "CompareStringOrdinal")));
  if (compare) return compare(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
  return lstrcmpiW(a.c_str(), b.c_str()) == 0;
}

const std::wstring& ownFolder() {
  // Computed once per process; it is empty when the own path cannot be read, and then nothing
  // matches it.
  static const std::wstring folder = folderOf(programPathOf(GetCurrentProcessId()));
  return folder;
}

// Read each time: setup may install or move the suite while its programs run.
std::wstring installedFolder() {
  HKEY key = nullptr;
  // KEY_WOW64_64KEY reads the 64-bit registry view even from a 32-bit build.
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kUninstallKey, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &key) !=
      ERROR_SUCCESS) {
    return {};
  }
  std::vector<wchar_t> value(1024, L'\0');
  DWORD type = 0;
  DWORD bytes = static_cast<DWORD>((value.size() - 1) * sizeof(wchar_t));
  const LONG r = RegQueryValueExW(key, kInstallLocation, nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &bytes);
  RegCloseKey(key);
  // A value of any other type, such as REG_EXPAND_SZ, counts as no recorded folder.
  if (r != ERROR_SUCCESS || type != REG_SZ) return {};
  return withoutTrailingSeparators(std::wstring(value.data()));  // the zero is in place: one spare
}

}  // namespace

bool IsSuiteWindow(HWND window) {
  DWORD processId = 0;
  if (!window || !GetWindowThreadProcessId(window, &processId) || processId == 0) return false;
  PeerFacts peer;
  peer.systemNamesPrograms = systemNamesPrograms();
  const std::wstring program = programPathOf(processId);
  peer.programNamed = !program.empty();
  if (peer.programNamed) {
    const std::wstring folder = folderOf(program);
    peer.inOwnFolder = sameFolder(folder, ownFolder());
    // The registry is read only when the own-folder test failed.
    peer.inInstalledFolder = !peer.inOwnFolder && sameFolder(folder, installedFolder());
  }
  peer.level = integrityLevelOf(processId);
  return belongsToSuite(peer);
}

bool IsSuitePanelWindow(HWND window) {
  char className[64] = {};
  if (!window || !GetClassNameA(window, className, sizeof className)) return false;
  // The class name is checked first, so the costlier process and registry checks run only for
  // windows of the panel class.
  return std::string(className) == kPanelWindowClass && IsSuiteWindow(window);
}

HWND FindSuiteWindow(const char* className) {
  // Bounded: windows may come and go while the list is walked.
  HWND window = nullptr;
  // Each search resumes after the previous window and passes over windows that are not the
  // suite's. After 256 such windows the result is null.
  for (int i = 0; i < 256; ++i) {
    window = FindWindowExA(nullptr, window, className, nullptr);
    if (!window || IsSuiteWindow(window)) return window;
  }
  return nullptr;
}

std::optional<LRESULT> SendToPeer(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT waitMs,
                                  WhileWaiting whileWaiting) {
  // With SMTO_BLOCK the calling thread handles no sent messages while it waits; with SMTO_NORMAL
  // it can answer sends from the peer.
  const UINT flags = SMTO_ABORTIFHUNG | (whileWaiting == WhileWaiting::TakeNothing ? SMTO_BLOCK : SMTO_NORMAL);
  DWORD_PTR reply = 0;
  if (!SendMessageTimeoutA(window, message, wParam, lParam, flags, waitMs, &reply)) {
    logLastError("SendMessageTimeoutA");
    return std::nullopt;
  }
  return static_cast<LRESULT>(reply);
}

}  // namespace ringdeck::win32
