#include "memory_file.h"

#include <algorithm>
#include <thread>

#include "settings_file.h"

namespace ringdeck {

std::optional<std::size_t> MemoryFile::readAt(std::uint64_t offset, std::span<std::uint8_t> out) {
  if (failReads_) return std::nullopt;
  if (offset >= bytes_.size()) return 0;
  const std::size_t n = std::min<std::uint64_t>(out.size(), bytes_.size() - offset);
  std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), n, out.begin());
  return n;
}

bool MemoryFile::writeAt(std::uint64_t offset, std::span<const std::uint8_t> data) {
  std::size_t allowed = data.size();
  if (written_ + data.size() > writeLimit_) allowed = static_cast<std::size_t>(writeLimit_ - written_);
  if (offset + allowed > bytes_.size()) bytes_.resize(offset + allowed);
  std::copy_n(data.begin(), allowed, bytes_.begin() + static_cast<std::ptrdiff_t>(offset));
  written_ += allowed;
  return allowed == data.size();
}

bool MemoryFile::truncate(std::uint64_t size) {
  if (written_ >= writeLimit_) return false;
  bytes_.resize(size);
  return true;
}

// Owns nothing: the bytes stay in the file system's map, like a file on disk. Every call holds
// the file system's mutex, so threads see whole calls of each other.
class LockedMemoryFile final : public FileAccess {
 public:
  LockedMemoryFile(MemoryFileSystem& fs, std::string path, std::uint64_t limit, bool readOnly)
      : fs_(fs), path_(std::move(path)), file_(fs.files[path_]), readOnly_(readOnly) {
    file_.failWritesAfter(limit);
    ++fs_.uses_[path_].handles;
  }
  ~LockedMemoryFile() override {
    std::lock_guard guard(fs_.mutex_);
    MemoryFileSystem::Use& use = fs_.uses_[path_];
    --use.handles;
    if (use.lockedBy == this) {
      use.lockedBy = nullptr;
      fs_.unlocked_.notify_all();
    }
  }
  LockedMemoryFile(const LockedMemoryFile&) = delete;
  LockedMemoryFile& operator=(const LockedMemoryFile&) = delete;

  std::optional<std::uint64_t> size() override {
    return call([&] { return file_.size(); });
  }
  std::optional<std::size_t> readAt(std::uint64_t o, std::span<std::uint8_t> out) override {
    return call([&] { return file_.readAt(o, out); });
  }
  bool writeAt(std::uint64_t o, std::span<const std::uint8_t> d) override {
    return call([&] { return !readOnly_ && file_.writeAt(o, d); });
  }
  bool truncate(std::uint64_t s) override {
    return call([&] { return !readOnly_ && file_.truncate(s); });
  }
  bool lockForUpdate() override {
    if (fs_.yieldEachCall) std::this_thread::yield();
    std::unique_lock guard(fs_.mutex_);
    MemoryFileSystem::Use& use = fs_.uses_[path_];
    if (!fs_.unlocked_.wait_for(guard, fs_.lockWait,
                                [&] { return use.lockedBy == nullptr || use.lockedBy == this; }))
      return false;
    use.lockedBy = this;
    return true;
  }

 private:
  template <typename F>
  auto call(F f) -> decltype(f()) {
    if (fs_.yieldEachCall) std::this_thread::yield();
    std::lock_guard guard(fs_.mutex_);
    return f();
  }

  MemoryFileSystem& fs_;
  std::string path_;
  MemoryFile file_;
  bool readOnly_;
};

namespace {

class SparseSettingsFile final : public FileAccess {
 public:
  explicit SparseSettingsFile(std::uint64_t size) : size_(size) {}
  std::optional<std::uint64_t> size() override { return size_; }
  std::optional<std::size_t> readAt(std::uint64_t o, std::span<std::uint8_t> out) override {
    if (o >= size_) return 0;
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), size_ - o));
    std::fill_n(out.begin(), n, 0);
    static constexpr SettingsFileHeader kHeader = standardHeader();
    for (std::size_t i = 0; i < n && o + i < kHeaderSize; ++i)
      out[i] = reinterpret_cast<const std::uint8_t*>(&kHeader)[o + i];
    return n;
  }
  bool writeAt(std::uint64_t, std::span<const std::uint8_t>) override { return false; }
  bool truncate(std::uint64_t) override { return false; }

 private:
  std::uint64_t size_;
};

}  // namespace

std::unique_ptr<FileAccess> MemoryFileSystem::open(const std::string& path, OpenMode mode) {
  return openWithAttributes(path, mode, CreatedAttributes::SettingsFile);
}

std::unique_ptr<FileAccess> MemoryFileSystem::openWithAttributes(const std::string& path, OpenMode mode,
                                                                 CreatedAttributes created) {
  std::lock_guard guard(mutex_);
  if (failOpen) return nullptr;
  if (mode != OpenMode::ReadOnlyExisting && !readOnly.count(path)) attributes[path] = created;
  const auto limitFor = writeLimitFor.find(path);
  const std::uint64_t limit =
      limitFor == writeLimitFor.end() ? writeLimit : std::min(writeLimit, limitFor->second);
  if (mode != OpenMode::ReadOnlyExisting && readOnly.count(path)) return nullptr;
  if (const auto sparse = sparseSettings.find(path); sparse != sparseSettings.end())
    return std::make_unique<SparseSettingsFile>(sparse->second);
  switch (mode) {
    case OpenMode::ReadOnlyExisting:
      if (!files.count(path)) return nullptr;
      return std::make_unique<LockedMemoryFile>(*this, path, limit, true);
    case OpenMode::ReadWriteOpenAlways:
      return std::make_unique<LockedMemoryFile>(*this, path, limit, false);
    case OpenMode::ReadWriteCreateNew:
      files[path].clear();
      return std::make_unique<LockedMemoryFile>(*this, path, limit, false);
  }
  return nullptr;
}

bool MemoryFileSystem::exists(const std::string& path) {
  std::lock_guard guard(mutex_);
  return files.count(path) != 0 || sparseSettings.count(path) != 0;
}

bool MemoryFileSystem::remove(const std::string& path) {
  std::lock_guard guard(mutex_);
  // Open files share no deleting.
  if (undeletable.count(path) || uses_[path].handles > 0) return false;
  return files.erase(path) != 0;
}

bool MemoryFileSystem::replace(const std::string& source, const std::string& target) {
  std::lock_guard guard(mutex_);
  return move(source, target, true);
}

bool MemoryFileSystem::placeNew(const std::string& source, const std::string& target) {
  std::lock_guard guard(mutex_);
  return move(source, target, false);
}

bool MemoryFileSystem::move(const std::string& source, const std::string& target, bool overTarget) {
  if (failReplace || uses_[source].handles > 0 || uses_[target].handles > 0) return false;
  if (!overTarget && files.count(target)) return false;
  auto it = files.find(source);
  if (it == files.end()) return false;
  auto bytes = std::move(it->second);
  files.erase(it);
  files[target] = std::move(bytes);
  return true;
}

std::string MemoryFileSystem::firstUseSource(const std::string& path) {
  std::lock_guard guard(mutex_);
  const auto it = firstUseSources.find(path);
  return it == firstUseSources.end() ? std::string() : it->second;
}

}  // namespace ringdeck
