/*
 * Implements the suite's file interface with Win32 ANSI calls and decides where the settings file,
 * its first-use source and recovery copies live. Win32FileSystem opens handles and wraps each in a
 * Win32File, which seeks the handle's single file pointer before every read, write or truncate and
 * can take an exclusive lock that other processes also see. Every path function goes through
 * settingsPlaceForThisProgram, which gathers the system family, whether the process runs as
 * LocalSystem, the system directory and the roaming profile folder, and passes them to
 * settingsPlaceFor. Nothing is cached, and creating the personal folder is a side effect of asking
 * for paths.
 */
#include "win32_file.h"

#include <windows.h>
#include <shlobj.h>

#include "settings_io.h"
#include "settings_place.h"
#include "win32_log.h"

namespace ringdeck::win32 {
namespace {

// Given to files this code creates for settings and to a replacement's source just before it is
// moved over the target.
constexpr DWORD kAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE;

class Win32File final : public FileAccess {
 public:
  Win32File(HANDLE h, DWORD lockWaitMs) : h_(h), lockWaitMs_(lockWaitMs) {}
  ~Win32File() override { CloseHandle(h_); }
  Win32File(const Win32File&) = delete;
  Win32File& operator=(const Win32File&) = delete;

  std::optional<std::uint64_t> size() override {
    LARGE_INTEGER s;
    if (!GetFileSizeEx(h_, &s)) {
      logLastError("GetFileSizeEx");
      return std::nullopt;
    }
    return static_cast<std::uint64_t>(s.QuadPart);
  }

  std::optional<std::size_t> readAt(std::uint64_t offset, std::span<std::uint8_t> out) override {
    if (!seek(offset)) return std::nullopt;
    std::size_t total = 0;
    while (total < out.size()) {
      DWORD got = 0;
      // Each call moves at most 1 GiB so the count fits a DWORD; a 3 GiB span takes three reads.
      const DWORD want = static_cast<DWORD>(std::min<std::size_t>(out.size() - total, 1u << 30));
      if (!ReadFile(h_, out.data() + total, want, &got, nullptr)) {
        logLastError("ReadFile");
        return std::nullopt;
      }
      // A short file ends the loop early, so the returned count can be less than out.size() and
      // callers must compare it.
      if (got == 0) break;  // end of file
      total += got;
    }
    return total;
  }

  bool writeAt(std::uint64_t offset, std::span<const std::uint8_t> data) override {
    if (!seek(offset)) return false;
    std::size_t total = 0;
    while (total < data.size()) {
      DWORD put = 0;
      const DWORD want = static_cast<DWORD>(std::min<std::size_t>(data.size() - total, 1u << 30));
      // A write that reports zero bytes is taken as failure, so the loop cannot spin without
      // progress.
      if (!WriteFile(h_, data.data() + total, want, &put, nullptr) || put == 0) {
        logLastError("WriteFile");
        return false;
      }
      total += put;
    }
    return true;
  }

  bool flush() override {
    if (!FlushFileBuffers(h_)) {
      logLastError("FlushFileBuffers");
      return false;
    }
    return true;
  }

  bool lockForUpdate() override {
    // One byte far beyond any settings file's end: no read or write of the file meets it, and
    // every handle that takes it (in any process) waits for the one that holds it. The system
    // lets it go when the handle is closed or its process ends.
    const ULONGLONG start = GetTickCount64();
    for (;;) {
      OVERLAPPED at{};
      at.Offset = 0;
      at.OffsetHigh = 0x40000000;
      if (LockFileEx(h_, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at))
        return true;
      const DWORD error = GetLastError();
      // Only lock contention is retried; any other error fails at once. With the default 10000 ms
      // and 10 ms sleeps that is about a thousand attempts.
      if ((error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING) ||
          GetTickCount64() - start > lockWaitMs_) {
        // Restores the lock error so logLastError reports LockFileEx's code and not anything set
        // while the timeout was checked.
        SetLastError(error);
        logLastError("LockFileEx");
        return false;
      }
      Sleep(10);
    }
  }

  bool truncate(std::uint64_t newSize) override {
    // SetEndOfFile cuts or extends the file at the current pointer, so the seek decides the new
    // size; the pointer is left at newSize.
    if (!seek(newSize)) return false;
    if (!SetEndOfFile(h_)) {
      logLastError("SetEndOfFile");
      return false;
    }
    return true;
  }

 private:
  // Every positioned call moves this one pointer first, so calls interleaved on one object from
  // two threads would move each other's position.
  bool seek(std::uint64_t offset) {
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(h_, to, nullptr, FILE_BEGIN)) {
      logLastError("SetFilePointerEx");
      return false;
    }
    return true;
  }

  HANDLE h_;
  DWORD lockWaitMs_;
};

}  // namespace

std::unique_ptr<FileAccess> Win32FileSystem::open(const std::string& path, OpenMode mode) {
  return openWithAttributes(path, mode, CreatedAttributes::SettingsFile);
}

std::unique_ptr<FileAccess> Win32FileSystem::openWithAttributes(const std::string& path, OpenMode mode,
                                                                CreatedAttributes attributes) {
  // The attributes matter only when the file is created; OPEN_EXISTING opens it as it is.
  const DWORD created = attributes == CreatedAttributes::Archive ? FILE_ATTRIBUTE_ARCHIVE : kAttributes;
  DWORD access = GENERIC_READ | GENERIC_WRITE;
  DWORD creation = OPEN_ALWAYS;
  // ReadOnlyExisting fails when the file is missing, ReadWriteOpenAlways creates it empty or keeps
  // its content, and ReadWriteCreateNew empties an existing file.
  switch (mode) {
    case OpenMode::ReadOnlyExisting:
      access = GENERIC_READ;
      creation = OPEN_EXISTING;
      break;
    case OpenMode::ReadWriteOpenAlways:
      break;
    case OpenMode::ReadWriteCreateNew:
      creation = CREATE_ALWAYS;
      break;
  }
  HANDLE h = CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         creation, created | FILE_FLAG_RANDOM_ACCESS, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    logLastError("CreateFileA");
    return nullptr;
  }
  return std::make_unique<Win32File>(h, lockWaitMs_);
}

bool Win32FileSystem::exists(const std::string& path) {
  // Also true for a directory, and any failure, such as access denied, reads as missing.
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool Win32FileSystem::remove(const std::string& path) {
  // A hidden or read-only file must lose those attributes before it can be deleted.
  SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  if (!DeleteFileA(path.c_str())) {
    logLastError("DeleteFileA");
    return false;
  }
  return true;
}

bool Win32FileSystem::placeNew(const std::string& source, const std::string& target) {
  // Without MOVEFILE_REPLACE_EXISTING the move fails where a file is already.
  if (!MoveFileExA(source.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) {
    logLastError("MoveFileExA");
    return false;
  }
  return true;
}

bool Win32FileSystem::replace(const std::string& source, const std::string& target) {
  // Making the source hidden first keeps the target hidden after the swap; the result of this call
  // is ignored.
  SetFileAttributesA(source.c_str(), kAttributes);
  if (!MoveFileExA(source.c_str(), target.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    logLastError("MoveFileExA");
    return false;
  }
  return true;
}

std::string recoveryFolder() {
  char buffer[MAX_PATH + 1];
  const DWORD n = GetEnvironmentVariableA("LOCALAPPDATA", buffer, sizeof buffer);
  // A result above MAX_PATH is the buffer size needed, so a value too long for the buffer also
  // gives an empty folder.
  if (n == 0 || n > MAX_PATH) return {};
  std::string dir(buffer, n);
  // Dropping a trailing separator keeps "C:\Data\" from turning into "C:\Data\\RingDeck".
  if (!dir.empty() && (dir.back() == '\\' || dir.back() == '/')) dir.pop_back();
  return dir + "\\RingDeck";
}

namespace {

bool sameIgnoringCase(const std::string& a, const std::string& b) {
  // Lengths of -1 compare up to each string's first zero, ignoring case in the invariant locale.
  return CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, a.c_str(), -1, b.c_str(), -1) == CSTR_EQUAL;
}

std::string folderOf(const std::string& path) {
  const std::size_t cut = path.find_last_of("\\/");
  // "C:\a\b.pref" gives "C:\a"; a bare file name gives an empty string.
  return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

void makeFolder(const std::string& folder) {
  // Only the last level is created, so its parent must exist; a folder already there is not an
  // error, and other failures are only logged.
  if (!CreateDirectoryA(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
    logLastError("CreateDirectoryA");
}

SystemFamily thisSystem() {
  OSVERSIONINFOA v{};
  v.dwOSVersionInfoSize = sizeof v;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  // When the version cannot be read, the newest family and so the per-person settings file are
  // assumed.
  if (!GetVersionExA(&v)) return SystemFamily::VistaOrLater;
#pragma GCC diagnostic pop
  if (v.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS) return SystemFamily::Windows9x;
  return v.dwMajorVersion < 6 ? SystemFamily::NtBeforeVista : SystemFamily::VistaOrLater;
}

bool runsAsSystemAccount() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  // Room for the TOKEN_USER and the largest possible SID, aligned so the cast below is valid.
  alignas(TOKEN_USER) BYTE buffer[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
  DWORD size = 0;
  // False when either call fails; the token is closed on both paths once it was opened.
  const bool system = GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size) &&
                      IsWellKnownSid(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, WinLocalSystemSid);
  CloseHandle(token);
  return system;
}

// The person's roaming application data folder in the system's code page, as every path of the
// suite is; empty when there is none, or it cannot be written in that code page even by its
// short name.
std::string profileFolder() {
  wchar_t wide[MAX_PATH + 1] = {};
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, wide))) return {};
  const auto narrow = [](const wchar_t* text) -> std::string {
    char out[MAX_PATH + 1] = {};
    BOOL lossy = FALSE;
    // WC_NO_BEST_FIT_CHARS with the lossy flag rejects any name holding a character that the code
    // page cannot map exactly, instead of accepting a look-alike path.
    const int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text, -1, out, sizeof out, nullptr, &lossy);
    return n > 0 && !lossy ? std::string(out) : std::string();
  };
  std::string folder = narrow(wide);
  if (folder.empty()) {
    wchar_t shortName[MAX_PATH + 1] = {};
    const DWORD n = GetShortPathNameW(wide, shortName, MAX_PATH + 1);
    // A result above MAX_PATH is the size needed, not a name, so the folder stays empty.
    if (n > 0 && n <= MAX_PATH) folder = narrow(shortName);
  }
  return folder;
}

SettingsPlace settingsPlaceForThisProgram() {
  return settingsPlaceFor({thisSystem(), runsAsSystemAccount(), systemDirectory(), profileFolder()});
}

}  // namespace

std::string Win32FileSystem::recoveryCopyPath(const std::string& path) {
  const SettingsPlace place = settingsPlaceForThisProgram();
  // The folder is compared, not the full path, so any file in the personal folder gets its copy
  // beside it, as "<folder>\OrvanelRingDeck.pref.save".
  if (!place.personalFolder.empty() && sameIgnoringCase(folderOf(path), place.personalFolder))
    return path + ".save";
  const std::string folder = recoveryFolder();
  if (folder.empty()) return {};
  makeFolder(folder);
  const std::size_t cut = path.find_last_of("\\/");
  // Any other file, such as "C:\W\S\X.pref", becomes "<LOCALAPPDATA>\RingDeck\X.pref.save"; an
  // empty result means no copy path at all.
  return folder + "\\" + (cut == std::string::npos ? path : path.substr(cut + 1)) + ".save";
}

std::string Win32FileSystem::firstUseSource(const std::string& path) {
  const SettingsPlace place = settingsPlaceForThisProgram();
  // Only the person's own settings path, matched ignoring case, has a source; the machine's file
  // itself gets an empty string.
  if (place.personalFolder.empty() || !sameIgnoringCase(path, place.path)) return {};
  makeFolder(place.personalFolder);
  return place.machinePath;
}

std::string systemDirectory() {
  char buffer[MAX_PATH + 1];
  const UINT n = GetSystemDirectoryA(buffer, sizeof buffer);
  // GetSystemDirectoryA returns the length without the terminator, or the size needed when the
  // buffer is too small.
  if (n == 0 || n > MAX_PATH) {
    logLastError("GetSystemDirectoryA");
    return {};
  }
  std::string dir(buffer, n);
  if (!dir.empty() && (dir.back() == '\\' || dir.back() == '/')) dir.pop_back();
  return dir;
}

std::string settingsPathForThisProgram() {
  const SettingsPlace place = settingsPlaceForThisProgram();
  // The folder is made here so that a first open with ReadWriteOpenAlways can create the file in
  // it.
  if (!place.personalFolder.empty()) makeFolder(place.personalFolder);
  return place.path;
}

}  // namespace ringdeck::win32
