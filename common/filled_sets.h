// Sets for the file tests: named as given, with bytes all through their slots so that a record
// written in part never passes for whole, and the settings file that holds them.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "memory_file.h"
#include "settings_file.h"
#include "settings_io.h"

namespace ringdeck::testing {

inline std::vector<SettingsRecord> filledSets(std::initializer_list<const char*> names) {
  std::vector<SettingsRecord> out;
  for (const char* n : names) {
    SettingsRecord r{};
    setName(r, n);
    std::memset(r.slots, static_cast<int>(std::strlen(n) * 7 + 1), sizeof r.slots);
    out.push_back(r);
  }
  return out;
}

// Empty when it cannot be written (a file in memory always can).
inline std::vector<std::uint8_t> settingsFileOf(const std::vector<SettingsRecord>& records) {
  std::vector<std::uint8_t> bytes;
  MemoryFile file(bytes);
  if (!writeSettingsFile(file, records)) bytes.clear();
  return bytes;
}

}  // namespace ringdeck::testing
