#include "settings_image.h"

#include <vector>

#include "memory_file.h"
#include "settings_io.h"
#include "whole_file_save.h"

namespace ringdeck::engine {
namespace {

class HeapSection final : public SharedSection {
 public:
  explicit HeapSection(std::size_t size) : bytes_(size) {}
  std::span<std::uint8_t> bytes() override { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

// The whole of a file opened for reading, as a file in memory that a repair may write.
std::unique_ptr<FileAccess> intoMemory(std::unique_ptr<FileAccess> file, std::vector<std::uint8_t>& out) {
  if (!file) return nullptr;
  const auto size = file->size();
  if (!size) return nullptr;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(*size));
  const auto got = file->readAt(0, bytes);
  if (!got) return nullptr;
  bytes.resize(*got);
  out = std::move(bytes);
  return std::make_unique<MemoryFile>(out);
}

}  // namespace

std::unique_ptr<SharedSection> HeapSectionFactory::create(std::size_t size) {
  return std::make_unique<HeapSection>(size);
}

bool SettingsImage::load() {
  close();
  // A save that was cut short is finished first, or read from its recovery copy.
  std::vector<std::uint8_t> inMemory;
  LoadOutcome outcome;
  auto file = openWholeSettings(files_, path_, OpenMode::ReadWriteOpenAlways, inMemory, &outcome);
  if (!file && outcome.problem == LoadProblem::CannotOpen) {
    // Started with the user's standard rights, the engine may only read a file that an
    // elevated setup made. It needs only to read it: it then works on a copy, and a damaged
    // file is repaired in that copy alone.
    file = intoMemory(openWholeSettings(files_, path_, OpenMode::ReadOnlyExisting, inMemory, &outcome),
                      inMemory);
  }
  if (!file && outcome.problem == LoadProblem::CutWithoutCopy) {
    // Cut by a save whose recovery copy is not at hand here: left as it is, so that the user
    // whose save it was gets it back at that user's next load; here it is one empty set.
    inMemory.clear();
    file = std::make_unique<MemoryFile>(inMemory);
  }
  problem_ = file ? LoadProblem::None : outcome.problem;
  if (!file) return false;
  if (repairSettingsFile(*file) == RepairResult::Failed) return false;
  const auto size = file->size();
  if (!size || *size < kExportedFileSize) return false;
  const std::uint32_t count = recordCountForSize(*size);
  auto section = sections_.create(static_cast<std::size_t>(*size - kHeaderSize));
  if (!section || section->bytes().size() < static_cast<std::size_t>(count) * kRecordSize) return false;
  auto* records = reinterpret_cast<SettingsRecord*>(section->bytes().data());
  if (!readSettingsRecords(*file, std::span(records, count))) return false;
  section_ = std::move(section);
  records_ = records;
  count_ = count;
  if (current_ >= count_) current_ = kGlobalSet;
  return true;
}

void SettingsImage::close() {
  records_ = nullptr;
  count_ = 0;
  section_.reset();
}

void SettingsImage::changeCurrent(std::uint32_t index) {
  current_ = index < count_ ? index : kGlobalSet;
}

bool SettingsImage::reload(std::uint32_t selected, std::uint32_t count) {
  if (count != count_) {
    if (selected == current_) {
      current_ = kGlobalSet;  // the set in use was removed
    } else if (count_ > 0 && current_ == count_ - 1) {
      current_ = selected;  // the last set was moved into the removed set's place
    }
  }
  return load();
}

}  // namespace ringdeck::engine
