// Setup's own steps, run from the setup's temporary folder and never installed:
//   setupstep.exe start "<program>" [parameters...]
//       starts a program as the person logged on, through the desktop's shell (see
//       desktop_start.h): started by the elevated setup it would run with the setup's rights.
//       0 when the shell took the request, 1 when there is no shell to ask or it refused.
//   setupstep.exe close-panel [/S]
//       ends the control panel (see panel_close.h). 0 when none is left, 1 when it stays open.
//   setupstep.exe secure "<folder>"
//       gives the folder and what is in it the program folder's rights (administrators and the
//       system change, users read and run; owned by the administrators). 0 or 1.
//   setupstep.exe log "<file>" "<folder>"
//       appends the file, under a dated line, to setup.log in the folder, which is secured
//       first. 0 or 1.
// Exit code 2 for anything else.
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <cstdio>
#include <string>
#include <vector>

#include "desktop_start.h"
#include "panel_close.h"
#include "protocol.h"
#include "silent_switch.h"
#include "win32_log.h"

namespace {

using ringdeck::win32::logLastError;

// Splits off the first word of a command line, quoted or not.
std::string firstWord(const char*& c) {
  while (*c == ' ' || *c == '\t') ++c;
  std::string word;
  if (*c == '"') {
    ++c;
    while (*c && *c != '"') word += *c++;
    if (*c == '"') ++c;
  } else {
    while (*c && *c != ' ' && *c != '\t') word += *c++;
  }
  while (*c == ' ' || *c == '\t') ++c;
  return word;
}

class Win32PanelWindow final : public ringdeck::setup::PanelWindow {
 public:
  bool exists() override { return find() != nullptr; }
  void askToClose() override {
    if (HWND w = find()) PostMessageA(w, WM_CLOSE, 0, 0);
  }
  void endAtOnce() override {
    if (HWND w = find()) PostThreadMessageA(GetWindowThreadProcessId(w, nullptr), WM_QUIT, 0, 0);
  }
  bool questionShown() override {
    HWND main = find();
    if (!main) return false;
    Search search{main, 0, false};
    GetWindowThreadProcessId(main, &search.process);
    EnumWindows(findQuestion, reinterpret_cast<LPARAM>(&search));
    return search.found;
  }
  void sleepMs(std::uint32_t ms) override { Sleep(ms); }

 private:
  static HWND find() { return FindWindowA(ringdeck::kPanelWindowClass, nullptr); }
  struct Search {
    HWND main;
    DWORD process;
    bool found;
  };
  // A message box or dialog of the panel's program, shown.
  static BOOL CALLBACK findQuestion(HWND window, LPARAM param) {
    auto& s = *reinterpret_cast<Search*>(param);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    char cls[16] = {};
    GetClassNameA(window, cls, sizeof cls);
    if (window != s.main && process == s.process && IsWindowVisible(window) && lstrcmpA(cls, "#32770") == 0) {
      s.found = true;
      return FALSE;
    }
    return TRUE;
  }
};

// Owner, and access inherited by everything inside: what the program folder under Program Files
// gives (administrators and the system change, users read and run).
constexpr const char* kProgramFolderSecurity = "O:BAD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)";

bool isLink(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }

// What is inside takes the folder's access (its own entries are dropped) and the administrators
// as owner, so that no earlier owner may give itself rights again. Links are left alone: the
// rights would land on what they point to.
bool inheritBelow(const std::string& folder, PSID owner, PACL empty) {
  WIN32_FIND_DATAA entry;
  HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
  bool ok = true;
  do {
    const std::string name = entry.cFileName;
    if (name == "." || name == ".." || isLink(entry.dwFileAttributes)) continue;
    std::string path = folder + "\\" + name;
    const DWORD r = SetNamedSecurityInfoA(path.data(), SE_FILE_OBJECT,
                                          OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION |
                                              UNPROTECTED_DACL_SECURITY_INFORMATION,
                                          owner, nullptr, empty, nullptr);
    if (r != ERROR_SUCCESS) {
      std::fprintf(stderr, "SetNamedSecurityInfoA %s: %lu\n", path.c_str(), r);
      ok = false;
    }
    if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !inheritBelow(path, owner, empty)) ok = false;
  } while (FindNextFileA(find, &entry));
  FindClose(find);
  return ok;
}

bool secureFolder(const std::string& folder) {
  const DWORD attributes = GetFileAttributesA(folder.c_str());
  // A link in place of the folder would carry the rights to wherever it points.
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) || isLink(attributes)) {
    std::fprintf(stderr, "secure: %s is no folder of its own\n", folder.c_str());
    return false;
  }
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(kProgramFolderSecurity, SDDL_REVISION_1, &descriptor,
                                                            nullptr)) {
    logLastError("ConvertStringSecurityDescriptorToSecurityDescriptorA");
    return false;
  }
  PSID owner = nullptr;
  PACL dacl = nullptr;
  BOOL defaulted = FALSE, present = FALSE;
  GetSecurityDescriptorOwner(descriptor, &owner, &defaulted);
  GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted);
  std::string path = folder;
  DWORD r = SetNamedSecurityInfoA(path.data(), SE_FILE_OBJECT,
                                  OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION |
                                      PROTECTED_DACL_SECURITY_INFORMATION,
                                  owner, nullptr, dacl, nullptr);
  bool ok = r == ERROR_SUCCESS;
  if (!ok) std::fprintf(stderr, "SetNamedSecurityInfoA %s: %lu\n", folder.c_str(), r);
  ACL empty;
  ok = InitializeAcl(&empty, sizeof empty, ACL_REVISION) && inheritBelow(folder, owner, &empty) && ok;
  LocalFree(descriptor);
  return ok;
}

std::vector<char> readWhole(const std::string& path) {
  std::vector<char> bytes;
  HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                         nullptr);
  if (f == INVALID_HANDLE_VALUE) return bytes;
  char chunk[4096];
  DWORD got = 0;
  while (ReadFile(f, chunk, sizeof chunk, &got, nullptr) && got > 0) bytes.insert(bytes.end(), chunk, chunk + got);
  CloseHandle(f);
  return bytes;
}

// Opens setup.log for appending, never through a link another program left in its place.
HANDLE openLog(const std::string& path) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    HANDLE f = CreateFileA(path.c_str(), FILE_APPEND_DATA | SYNCHRONIZE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (f == INVALID_HANDLE_VALUE) {
      logLastError("CreateFileA");
      return f;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(f, &info) && info.nNumberOfLinks <= 1 && !isLink(info.dwFileAttributes)) return f;
    CloseHandle(f);
    if (!DeleteFileA(path.c_str())) logLastError("DeleteFileA");
  }
  return INVALID_HANDLE_VALUE;
}

bool appendLog(const std::string& from, const std::string& folder) {
  CreateDirectoryA(folder.c_str(), nullptr);
  if (!secureFolder(folder)) return false;
  HANDLE log = openLog(folder + "\\setup.log");
  if (log == INVALID_HANDLE_VALUE) return false;
  SYSTEMTIME t;
  GetLocalTime(&t);
  char line[64];
  const int n = std::snprintf(line, sizeof line, "=== %04u-%02u-%02u %02u:%02u:%02u ===\r\n", t.wYear, t.wMonth,
                              t.wDay, t.wHour, t.wMinute, t.wSecond);
  std::vector<char> text(line, line + n);
  const std::vector<char> body = readWhole(from);
  text.insert(text.end(), body.begin(), body.end());
  DWORD written = 0;
  const bool ok = WriteFile(log, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
                  written == text.size();
  if (!ok) logLastError("WriteFile");
  CloseHandle(log);
  return ok;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  const char* c = GetCommandLineA();
  firstWord(c);  // this program
  const std::string step = firstWord(c);
  if (step == "start") {
    const std::string program = firstWord(c);
    if (program.empty()) return 2;
    return ringdeck::win32::startThroughDesktopShell(program, c) ? 0 : 1;
  }
  if (step == "close-panel") {
    Win32PanelWindow panel;
    return ringdeck::setup::closePanel(panel, ringdeck::silentSwitch(c)) == ringdeck::setup::PanelClose::Closed ? 0 : 1;
  }
  if (step == "secure") {
    const std::string folder = firstWord(c);
    return !folder.empty() && secureFolder(folder) ? 0 : 1;
  }
  if (step == "log") {
    const std::string from = firstWord(c);
    const std::string folder = firstWord(c);
    return !from.empty() && !folder.empty() && appendLog(from, folder) ? 0 : 1;
  }
  return 2;
}
