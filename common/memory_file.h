// Files held in memory, for tests and fuzzing: a FileAccess over a byte vector, and a FileSystem
// of such files that can be told to fail.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "file_access.h"

namespace ringdeck {

class MemoryFile final : public FileAccess {
 public:
  explicit MemoryFile(std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}

  // Every write fails once this many bytes have been written through this file; nothing
  // beyond the limit reaches the bytes (a full disk or a crash halfway).
  void failWritesAfter(std::uint64_t limit) { writeLimit_ = limit; }
  void failReads() { failReads_ = true; }

  std::optional<std::uint64_t> size() override { return bytes_.size(); }
  std::optional<std::size_t> readAt(std::uint64_t offset, std::span<std::uint8_t> out) override;
  bool writeAt(std::uint64_t offset, std::span<const std::uint8_t> data) override;
  bool truncate(std::uint64_t size) override;

 private:
  std::vector<std::uint8_t>& bytes_;
  std::uint64_t written_ = 0;
  std::uint64_t writeLimit_ = UINT64_MAX;
  bool failReads_ = false;
};

// Files behave as the suite's programs open them on Windows: a file open anywhere cannot be
// deleted or replaced, and the right to rewrite (lockForUpdate) is held by one handle at a time
// until it is closed. Safe to use from several threads once they run (the public members are
// set up before).
class MemoryFileSystem final : public FileSystem {
 public:
  std::map<std::string, std::vector<std::uint8_t>> files;
  // Writes through files opened from now on fail after this many bytes (per file).
  std::uint64_t writeLimit = UINT64_MAX;
  // The same for the files named here only (and before writeLimit when lower).
  std::map<std::string, std::uint64_t> writeLimitFor;
  bool failOpen = false;
  // Files a standard user may read but not write: opening them for writing fails.
  std::set<std::string> readOnly;
  bool failReplace = false;
  // Files that cannot be deleted (a scanner holds them).
  std::set<std::string> undeletable;
  // How long lockForUpdate waits while another handle holds the right; 0: it fails at once.
  std::chrono::milliseconds lockWait{0};
  // Every call on a file lets other threads run first, so that they meet each other halfway.
  bool yieldEachCall = false;
  // Settings files of the size given, a valid header followed by zeros, that take no memory (a
  // sparse file on disk); written to, they fail.
  std::map<std::string, std::uint64_t> sparseSettings;
  // firstUseSource answers.
  std::map<std::string, std::string> firstUseSources;

  // The attributes each file was last opened for writing with (open: the settings file's).
  std::map<std::string, CreatedAttributes> attributes;

  std::unique_ptr<FileAccess> open(const std::string& path, OpenMode mode) override;
  std::unique_ptr<FileAccess> openWithAttributes(const std::string& path, OpenMode mode,
                                                 CreatedAttributes created) override;
  bool exists(const std::string& path) override;
  bool remove(const std::string& path) override;
  bool replace(const std::string& source, const std::string& target) override;
  bool placeNew(const std::string& source, const std::string& target) override;
  std::string firstUseSource(const std::string& path) override;

 private:
  friend class LockedMemoryFile;
  struct Use {
    int handles = 0;
    const void* lockedBy = nullptr;
  };
  // replace (overTarget) or placeNew, with mutex_ held.
  bool move(const std::string& source, const std::string& target, bool overTarget);
  std::mutex mutex_;
  std::condition_variable unlocked_;
  std::map<std::string, Use> uses_;
};

}  // namespace ringdeck
