#include "whole_file_save.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <random>

#include "crc32.h"
#include "memory_file.h"
#include "settings_io.h"

namespace ringdeck {
namespace {

template <typename T>
std::span<const std::uint8_t> bytesOf(const T& value) {
  return {reinterpret_cast<const std::uint8_t*>(&value), sizeof(T)};
}

bool sameIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// A save's identity: unlike any other save's, of this or any other program (never 0, which no
// mark carries).
std::uint64_t newSaveIdentity() {
  static std::atomic<std::uint64_t> counter{0};
  std::uint64_t x = static_cast<std::uint64_t>(
      std::chrono::high_resolution_clock::now().time_since_epoch().count());
  x ^= (counter.fetch_add(1) + 1) * 0x9E3779B97F4A7C15ull;
  x ^= reinterpret_cast<std::uintptr_t>(&counter);  // differs between processes
  try {
    std::random_device random;
    x ^= (static_cast<std::uint64_t>(random()) << 32) ^ random();
  } catch (...) {
    // The clock, the counter and the address still make it unlike others.
  }
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  x ^= x >> 31;
  return x == 0 ? 1 : x;
}

std::uint64_t markIdentity(const SettingsFileHeader& header) {
  std::uint64_t id;
  std::memcpy(&id, header.reserved, sizeof id);
  return id;
}

// The file's header; a header of zeros (no magic of ours) when it cannot be read whole.
SettingsFileHeader readHeader(FileAccess& file) {
  SettingsFileHeader header{};
  std::uint8_t buffer[sizeof header];
  const auto got = file.readAt(0, buffer);
  if (got && *got == sizeof header) std::memcpy(&header, buffer, sizeof header);
  return header;
}

// Writes the records of a save through one file at offset, a few per call; crc (when given)
// takes every byte written.
class RecordWriter {
 public:
  RecordWriter(std::span<const SettingsRecord> records, std::span<const std::uint32_t> order)
      : records_(records), order_(order) {}
  std::size_t count() const { return order_.empty() ? records_.size() : order_.size(); }

  bool write(FileAccess& file, std::uint64_t offset, std::uint32_t* crc) {
    constexpr std::size_t kBatch = 64;
    std::vector<SettingsRecord> batch;
    batch.reserve(std::min(kBatch, count()));
    for (std::size_t i = 0; i < count(); i += kBatch) {
      batch.clear();
      for (std::size_t k = i; k < std::min(count(), i + kBatch); ++k)
        batch.push_back(records_[order_.empty() ? k : order_[k]]);
      const std::span<const std::uint8_t> bytes(
          reinterpret_cast<const std::uint8_t*>(batch.data()), batch.size() * kRecordSize);
      if (!file.writeAt(offset, bytes)) return false;
      if (crc) *crc = crc32Update(*crc, bytes.data(), bytes.size());
      offset += bytes.size();
    }
    return true;
  }

 private:
  std::span<const SettingsRecord> records_;
  std::span<const std::uint32_t> order_;
};

bool writeRecoveryCopy(FileAccess& copy, const std::string& path, std::uint64_t identity,
                       RecordWriter& records) {
  static constexpr SettingsFileHeader kHeader = standardHeader();
  RecoveryCopyHeader header{};
  std::memcpy(header.magic, kRecoveryCopyMagic, sizeof header.magic);
  header.contentSize = kHeaderSize + static_cast<std::uint64_t>(records.count()) * kRecordSize;
  header.pathSize = static_cast<std::uint32_t>(path.size());
  header.saveIdentity = identity;
  std::uint32_t crc = crc32Update(0, &header, sizeof header);
  crc = crc32Update(crc, path.data(), path.size());
  crc = crc32Update(crc, &kHeader, sizeof kHeader);
  const std::uint64_t contentAt = sizeof header + path.size();
  const std::span<const std::uint8_t> pathBytes(reinterpret_cast<const std::uint8_t*>(path.data()),
                                                path.size());
  if (!copy.writeAt(sizeof header, pathBytes) || !copy.writeAt(contentAt, bytesOf(kHeader)) ||
      !records.write(copy, contentAt + kHeaderSize, &crc) ||
      !copy.truncate(contentAt + header.contentSize))
    return false;
  // The header goes last: a copy cut short before it is never taken for a whole one.
  header.crc = crc;
  return copy.writeAt(0, bytesOf(header)) && copy.flush();
}

// Rewrites the file in place with content whose first kHeaderSize bytes are the header: marked
// as cut short by save `identity` first, records, size, and the header last.
template <typename WriteRecords>
bool rewriteInPlace(FileAccess& file, const SettingsFileHeader& header, std::uint64_t size,
                    std::uint64_t identity, WriteRecords writeRecords) {
  SettingsFileHeader marker = header;
  marker.magic = kSaveInProgressMagic;
  std::memcpy(marker.reserved, &identity, sizeof identity);
  return file.writeAt(0, bytesOf(marker)) && file.flush() && writeRecords() &&
         file.truncate(size) && file.flush() && file.writeAt(0, bytesOf(header)) && file.flush();
}

bool readWhole(FileAccess& file, std::vector<std::uint8_t>& out, std::uint64_t limit) {
  const auto size = file.size();
  if (!size || *size > limit) return false;
  try {
    out.resize(static_cast<std::size_t>(*size));
  } catch (const std::bad_alloc&) {
    return false;  // a copy that does not fit in memory is of no use
  }
  const auto got = file.readAt(0, out);
  if (!got || *got != out.size()) return false;
  return true;
}

struct ParsedCopy {
  std::span<const std::uint8_t> content;
  std::uint64_t identity = 0;
};

// parseRecoveryCopy, with the save identity; madeForAnother tells a whole copy of another file
// from one not whole.
std::optional<ParsedCopy> parseCopy(std::span<const std::uint8_t> copy, std::string_view path,
                                    bool& madeForAnother) {
  madeForAnother = false;
  RecoveryCopyHeader header;
  if (copy.size() < sizeof header) return std::nullopt;
  std::memcpy(&header, copy.data(), sizeof header);
  if (std::memcmp(header.magic, kRecoveryCopyMagic, sizeof header.magic) != 0) return std::nullopt;
  const std::uint64_t rest = copy.size() - sizeof header;
  if (header.pathSize > rest || header.contentSize != rest - header.pathSize) return std::nullopt;
  if (header.contentSize < kHeaderSize || header.contentSize > kMaxRecoveryContent) return std::nullopt;
  const auto pathBytes = copy.subspan(sizeof header, header.pathSize);
  const auto content = copy.subspan(sizeof header + header.pathSize);
  const std::string_view copyPath(reinterpret_cast<const char*>(pathBytes.data()), pathBytes.size());
  const std::uint32_t stored = header.crc;
  header.crc = 0;
  std::uint32_t crc = crc32Update(0, &header, sizeof header);
  crc = crc32Update(crc, pathBytes.data(), pathBytes.size());
  crc = crc32Update(crc, content.data(), content.size());
  if (crc != stored) return std::nullopt;
  SettingsFileHeader fileHeader;
  std::memcpy(&fileHeader, content.data(), sizeof fileHeader);
  if (fileHeader.magic != kSettingsMagic) return std::nullopt;
  if (!sameIgnoringAsciiCase(copyPath, path)) {
    madeForAnother = true;
    return std::nullopt;
  }
  return ParsedCopy{content, header.saveIdentity};
}

// Finishes a cut save of the file that `file` reads, whose right to rewrite the caller holds, so
// that no save is at work meanwhile. A recovery copy is put in place only when the file's mark
// carries the copy's identity; any other copy of this file is of no more use and is deleted
// (a whole copy of another file is that file's business). `file` may be opened for reading
// only: the rewrite then goes through a second handle, when this program may write the file.
Recovery finishCutSave(FileSystem& files, const std::string& path, FileAccess& file, bool readOnly,
                       std::vector<std::uint8_t>* inMemory) {
  const SettingsFileHeader header = readHeader(file);
  const bool marked = header.magic == kSaveInProgressMagic;
  const Recovery withoutCopy = marked ? Recovery::CutWithoutCopy : Recovery::None;
  const std::string copyPath = files.recoveryCopyPath(path);
  if (copyPath.empty() || !files.exists(copyPath)) return withoutCopy;

  std::vector<std::uint8_t> copyBytes;
  std::optional<ParsedCopy> copy;
  bool madeForAnother = false;
  {
    auto copyFile = files.open(copyPath, OpenMode::ReadOnlyExisting);
    if (copyFile &&
        readWhole(*copyFile, copyBytes, kMaxRecoveryContent + sizeof(RecoveryCopyHeader) + 65536))
      copy = parseCopy(copyBytes, path, madeForAnother);
  }
  if (!marked || !copy || copy->identity != markIdentity(header)) {
    if (!madeForAnother) files.remove(copyPath);
    return withoutCopy;
  }
  // The file is open here, so this opens it and creates nothing.
  std::unique_ptr<FileAccess> writer = readOnly ? files.open(path, OpenMode::ReadWriteOpenAlways) : nullptr;
  if (FileAccess* target = readOnly ? writer.get() : &file) {
    SettingsFileHeader whole;
    std::memcpy(&whole, copy->content.data(), sizeof whole);
    const auto records = copy->content.subspan(kHeaderSize);
    // Marked with the same identity, so that a rewrite cut short again still meets its copy.
    if (rewriteInPlace(*target, whole, copy->content.size(), copy->identity,
                       [&] { return records.empty() || target->writeAt(kHeaderSize, records); })) {
      writer.reset();
      files.remove(copyPath);
      return Recovery::Restored;
    }
  }
  if (inMemory) inMemory->assign(copy->content.begin(), copy->content.end());
  return Recovery::InMemory;
}

enum class FirstUse { Made, StartsEmpty, NotNow };

// Makes the missing settings file at path from the file `source` names, as it reads after its
// own cut save is finished: its header and whole records. Written beside path and put in place
// only where no file is yet, so that of several programs starting together one makes it and
// the others find it. A source that is missing or damaged gives nothing to copy: the file then
// starts as any missing file does. A source that cannot be read now (cut by a save whose copy
// is elsewhere, held by a saver, too large) makes nothing, and the load fails rather than
// starting an empty file in place of the sets it holds.
FirstUse makeOnFirstUse(FileSystem& files, const std::string& source, const std::string& path,
                        LoadProblem& problem) {
  std::vector<std::uint8_t> content;
  {
    std::vector<std::uint8_t> holder;
    LoadOutcome outcome;
    auto file = openWholeSettings(files, source, OpenMode::ReadOnlyExisting, holder, &outcome);
    if (!file) {
      if (outcome.problem == LoadProblem::CannotOpen && !files.exists(source))
        return FirstUse::StartsEmpty;
      problem = outcome.problem;
      return FirstUse::NotNow;
    }
    const auto size = file->size();
    if (!size || checkSettingsHeader(*file) != HeaderState::Valid) return FirstUse::StartsEmpty;
    const std::uint32_t count = recordCountForSize(*size);
    if (count == 0) return FirstUse::StartsEmpty;
    // The header and the whole records: bytes after the last whole record are nobody's.
    try {
      content.resize(kHeaderSize + static_cast<std::size_t>(count) * kRecordSize);
    } catch (const std::bad_alloc&) {
      problem = LoadProblem::CannotOpen;
      return FirstUse::NotNow;
    }
    const auto got = file->readAt(0, content);
    if (!got || *got != content.size()) {
      problem = LoadProblem::CannotOpen;
      return FirstUse::NotNow;
    }
  }
  char unique[24];
  std::snprintf(unique, sizeof unique, ".%016llx.new", static_cast<unsigned long long>(newSaveIdentity()));
  const std::string made = path + unique;
  bool written = false;
  {
    auto file = files.open(made, OpenMode::ReadWriteCreateNew);
    written = file && file->writeAt(0, content) && file->flush();
  }
  if (written && files.placeNew(made, path)) return FirstUse::Made;
  files.remove(made);
  if (files.exists(path)) return FirstUse::Made;  // another program made it meanwhile
  problem = LoadProblem::CannotOpen;
  return FirstUse::NotNow;
}

}  // namespace

std::optional<std::span<const std::uint8_t>> parseRecoveryCopy(std::span<const std::uint8_t> copy,
                                                               std::string_view path) {
  bool madeForAnother;
  const auto parsed = parseCopy(copy, path, madeForAnother);
  if (!parsed) return std::nullopt;
  return parsed->content;
}

bool saveSettingsInPlace(FileSystem& files, const std::string& path,
                         std::span<const SettingsRecord> records,
                         std::span<const std::uint32_t> order, CutFile cut) {
  RecordWriter writer(records, order);
  if (writer.count() > kMaxSettingsSets) return false;  // no program would read it again
  const std::string copyPath = files.recoveryCopyPath(path);
  if (copyPath.empty()) return false;
  // 1. The right to rewrite, until the end.
  auto file = files.open(path, OpenMode::ReadWriteOpenAlways);
  if (!file || !file->lockForUpdate()) return false;

  // 2. An earlier save cut short is finished first; its copy is kept until then.
  switch (finishCutSave(files, path, *file, false, nullptr)) {
    case Recovery::None:
    case Recovery::Restored:
      break;
    case Recovery::InMemory:
      return false;
    case Recovery::CutWithoutCopy:
      if (cut == CutFile::Keep) return false;
      break;
  }

  // 3. The whole new content in the recovery copy, under a new identity.
  const std::uint64_t identity = newSaveIdentity();
  {
    auto copy = files.open(copyPath, OpenMode::ReadWriteCreateNew);
    if (!copy) return false;
    if (!writeRecoveryCopy(*copy, path, identity, writer)) {
      copy.reset();
      files.remove(copyPath);  // the file itself is untouched
      return false;
    }
  }
  // 4 and 5. Marked, the records, the size, the true header.
  static constexpr SettingsFileHeader kHeader = standardHeader();
  const std::uint64_t size = kHeaderSize + static_cast<std::uint64_t>(writer.count()) * kRecordSize;
  if (!rewriteInPlace(*file, kHeader, size, identity,
                      [&] { return writer.write(*file, kHeaderSize, nullptr); }))
    return false;  // the recovery copy stays for the next load
  // 6. Removed while the right to rewrite is still held, so that no other saver's copy can be hit.
  files.remove(copyPath);
  return true;
}

std::unique_ptr<FileAccess> openWholeSettings(FileSystem& files, const std::string& path,
                                              OpenMode mode, std::vector<std::uint8_t>& holder,
                                              LoadOutcome* outcome) {
  LoadOutcome local;
  LoadOutcome& out = outcome ? *outcome : local;
  out = {};
  if (!files.exists(path)) {
    const std::string source = files.firstUseSource(path);
    if (!source.empty() && source != path && makeOnFirstUse(files, source, path, out.problem) == FirstUse::NotNow)
      return nullptr;
  }
  auto file = files.open(path, mode);
  if (!file) {
    out.problem = LoadProblem::CannotOpen;
    return nullptr;
  }
  // Held until the caller closes the file: no save runs while it reads and repairs.
  if (!file->lockForUpdate()) {
    out.problem = LoadProblem::Busy;
    return nullptr;
  }
  out.recovery = finishCutSave(files, path, *file, mode == OpenMode::ReadOnlyExisting, &holder);
  if (out.recovery == Recovery::CutWithoutCopy) {
    out.problem = LoadProblem::CutWithoutCopy;
    return nullptr;
  }
  if (out.recovery == Recovery::InMemory) file = std::make_unique<MemoryFile>(holder);
  const auto size = file->size();
  if (size && *size >= kHeaderSize &&
      (*size - kHeaderSize) / kRecordSize > std::uint64_t{kMaxSettingsSets}) {
    out.problem = LoadProblem::TooManySets;
    return nullptr;
  }
  return file;
}

Recovery recoverInterruptedSave(FileSystem& files, const std::string& path,
                                std::vector<std::uint8_t>* inMemory) {
  auto file = files.open(path, OpenMode::ReadOnlyExisting);
  if (!file) return Recovery::None;
  if (!file->lockForUpdate()) {
    // A save at work past the bounded wait: what it leaves is for a later load.
    return readHeader(*file).magic == kSaveInProgressMagic ? Recovery::CutWithoutCopy : Recovery::None;
  }
  return finishCutSave(files, path, *file, true, inMemory);
}

}  // namespace ringdeck
