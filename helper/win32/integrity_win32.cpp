/*
 * Gives the helper a process's integrity level, passed straight through, and its program's file
 * name, cut from the full path and converted from UTF-16 to the system's ANSI code page.
 */
#include "integrity_win32.h"

#include "process_identity.h"

namespace ringdeck::helper::win32 {

IntegrityReading readIntegrityLevel(DWORD processId) { return ringdeck::win32::integrityLevelOf(processId); }

std::string programFileName(DWORD processId) {
  const std::wstring path = ringdeck::win32::programPathOf(processId);
  // With no backslash, npos + 1 wraps to 0 and the whole path is taken.
  const std::wstring file = path.substr(path.find_last_of(L'\\') + 1);
  if (file.empty()) return {};
  // In the system's code page, as every other name the helper compares.
  const int size = WideCharToMultiByte(CP_ACP, 0, file.data(), static_cast<int>(file.size()), nullptr, 0,
                                       nullptr, nullptr);
  std::string name(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  if (size > 0) {
    WideCharToMultiByte(CP_ACP, 0, file.data(), static_cast<int>(file.size()), name.data(), size, nullptr,
                        nullptr);
  }
  return name;
}

}  // namespace ringdeck::helper::win32
