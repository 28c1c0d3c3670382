/*
 * Reads another process's integrity level and program path through advapi32 and kernel32 calls
 * found at run time, so the program still loads where they are missing. One Api object, built on
 * the first call to api(), holds the looked-up functions. integrityLevelOf needs all four token
 * calls (hasLevels); programPathOf needs only QueryFullProcessImageNameW. Both open the process
 * with openForQuery and release it with closeQuery, which leaves the own process's pseudo-handle
 * alone.
 */
#include "process_identity.h"

#include <vector>

namespace ringdeck::win32 {
namespace {

using OpenProcessTokenFn = BOOL(WINAPI*)(HANDLE, DWORD, PHANDLE);
using GetTokenInformationFn = BOOL(WINAPI*)(HANDLE, TOKEN_INFORMATION_CLASS, LPVOID, DWORD, PDWORD);
using GetSidSubAuthorityFn = PDWORD(WINAPI*)(PSID, DWORD);
using GetSidSubAuthorityCountFn = PUCHAR(WINAPI*)(PSID);
using QueryFullProcessImageNameFn = BOOL(WINAPI*)(HANDLE, DWORD, LPWSTR, PDWORD);

template <typename F>
F lookUp(HMODULE module, const char* name) {
  // A library that failed to load gives a null pointer here, so its members stay null and every
  // later check turns the call into "no answer".
  if (!module) return nullptr;
  // The cast through void(*)() is how a looked-up address becomes a typed function.
  return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

struct Api {
  OpenProcessTokenFn openProcessToken = nullptr;
  GetTokenInformationFn getTokenInformation = nullptr;
  GetSidSubAuthorityFn getSidSubAuthority = nullptr;
  GetSidSubAuthorityCountFn getSidSubAuthorityCount = nullptr;
  QueryFullProcessImageNameFn queryFullProcessImageName = nullptr;

  Api() {
    HMODULE advapi = LoadLibraryA("advapi32.dll");
    openProcessToken = lookUp<OpenProcessTokenFn>(advapi, "OpenProcessToken");
    getTokenInformation = lookUp<GetTokenInformationFn>(advapi, "GetTokenInformation");
    getSidSubAuthority = lookUp<GetSidSubAuthorityFn>(advapi, "GetSidSubAuthority");
    getSidSubAuthorityCount = lookUp<GetSidSubAuthorityCountFn>(advapi, "GetSidSubAuthorityCount");
    queryFullProcessImageName =
        lookUp<QueryFullProcessImageNameFn>(GetModuleHandleA("kernel32.dll"), "QueryFullProcessImageNameW");
  }
  bool hasLevels() const {
    return openProcessToken && getTokenInformation && getSidSubAuthority && getSidSubAuthorityCount;
  }
};

const Api& api() {
  // A function-local static: the library is loaded and its functions looked up once, on first use.
  // The module stays loaded for the rest of the process because the stored pointers point into it.
  static const Api loaded;
  return loaded;
}

// PROCESS_QUERY_LIMITED_INFORMATION is the one right a program started normally is granted on
// an elevated process of its own user; the program's own process needs no opening.
HANDLE openForQuery(DWORD processId) {
  // GetCurrentProcess returns a pseudo-handle that must not be closed, which is why closeQuery
  // compares against it.
  if (processId == GetCurrentProcessId()) return GetCurrentProcess();
  return OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
}
void closeQuery(HANDLE process) {
  if (process && process != GetCurrentProcess()) CloseHandle(process);
}

}  // namespace

IntegrityReading integrityLevelOf(DWORD processId) {
  const Api& a = api();
  if (!a.hasLevels() || processId == 0) return std::nullopt;
  HANDLE process = openForQuery(processId);
  if (!process) return std::nullopt;
  // The level starts empty, so any step that fails below leaves the result as nothing.
  IntegrityReading level;
  HANDLE token = nullptr;
  if (a.openProcessToken(process, TOKEN_QUERY, &token)) {
    DWORD size = 0;
    // This call passes no buffer and only asks for the size; where the class is known it fails
    // with ERROR_INSUFFICIENT_BUFFER and fills in size.
    a.getTokenInformation(token, TokenIntegrityLevel, nullptr, 0, &size);
    // Before Vista the class is unknown and the first call fails with another error.
    if (GetLastError() == ERROR_INSUFFICIENT_BUFFER && size >= sizeof(TOKEN_MANDATORY_LABEL)) {
      std::vector<unsigned char> buffer(size);
      if (a.getTokenInformation(token, TokenIntegrityLevel, buffer.data(), size, &size)) {
        PSID sid = reinterpret_cast<TOKEN_MANDATORY_LABEL*>(buffer.data())->Label.Sid;
        const UCHAR count = *a.getSidSubAuthorityCount(sid);
        // The level is the label SID's last sub-authority. For example, S-1-16-12288 has one
        // sub-authority, 12288 (0x3000, high).
        if (count > 0) level = *a.getSidSubAuthority(sid, count - 1u);
      }
    }
    CloseHandle(token);
  }
  // Reached on every path after a successful open, whether or not the token could be read.
  closeQuery(process);
  return level;
}

bool systemNamesPrograms() { return api().queryFullProcessImageName != nullptr; }

std::wstring programPathOf(DWORD processId) {
  const Api& a = api();
  if (!a.queryFullProcessImageName || processId == 0) return {};
  HANDLE process = openForQuery(processId);
  if (!process) return {};
  // Paths beyond MAX_PATH exist; 32767 is the longest the system makes.
  std::vector<wchar_t> path(32768);
  // One character is held back from the capacity. On success, size holds the length written
  // without the terminator, which the check below bounds before copying.
  DWORD size = static_cast<DWORD>(path.size() - 1);
  std::wstring result;
  if (a.queryFullProcessImageName(process, 0, path.data(), &size) && size < path.size()) {
    result.assign(path.data(), size);
  }
  closeQuery(process);
  return result;
}

}  // namespace ringdeck::win32
