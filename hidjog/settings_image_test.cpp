/*
 * Tests SettingsImage against an in-memory file system whose switches make a file fail to open,
 * refuse writes, stop writing after a byte limit, or report a huge size. Each test writes named
 * records with writeSets, then loads or reloads the image. It then checks the record count, the
 * current index, the names read back, and whether the bytes on disk were left unchanged.
 */
#include "settings_image.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "memory_file.h"
#include "settings_io.h"
#include "whole_file_save.h"

namespace ringdeck::engine {
namespace {

constexpr const char* kPath = "C:\\windows\\system32\\OrvanelRingDeck.pref";

class ImageTest : public testing::Test {
 protected:
  void writeSets(std::initializer_list<const char*> names) {
    std::vector<SettingsRecord> records;
    for (const char* n : names) {
      // Each name becomes one zeroed record with only its name set; the first name is set 0, the
      // global set.
      SettingsRecord r{};
      setName(r, n);
      records.push_back(r);
    }
    auto f = files.open(kPath, OpenMode::ReadWriteCreateNew);
    ASSERT_TRUE(writeSettingsFile(*f, records));
  }
  std::string currentName() const { return std::string(fieldText(image.currentRecord().name)); }

  MemoryFileSystem files;
  HeapSectionFactory sections;
  SettingsImage image{files, sections, kPath};
};

TEST_F(ImageTest, MissingFileIsCreatedWithTheGlobalSet) {
  ASSERT_TRUE(image.load());
  EXPECT_EQ(image.recordCount(), 1u);
  EXPECT_EQ(image.currentIndex(), 0u);
  // A missing file is created with only the global set, so its size is kExportedFileSize, the
  // smallest size load accepts.
  EXPECT_EQ(files.files[kPath].size(), kExportedFileSize);
}

// A save cut short while the file was being rewritten: the image holds the new sets from the
// recovery copy, even where the engine may not write the file; with no copy at hand the cut
// file is used as one empty set in memory and left as it is for its saver.
TEST_F(ImageTest, ASaveCutShortGivesTheNewSets) {
  writeSets({"", "old"});
  std::vector<SettingsRecord> next(3);
  setName(next[2], "new");
  // Only the header and one record may reach the file, so the save stops partway and leaves a cut
  // file next to its recovery copy.
  files.writeLimitFor[kPath] = kHeaderSize + kRecordSize;
  ASSERT_FALSE(saveSettingsInPlace(files, kPath, next));
  files.writeLimitFor.clear();
  const auto cut = files.files[kPath];
  const auto copy = files.files[files.recoveryCopyPath(kPath)];

  // Read-only: load reads into a copy in memory, so the three sets come from the recovery copy
  // while the file keeps its cut bytes.
  files.readOnly.insert(kPath);
  ASSERT_TRUE(image.load());
  EXPECT_EQ(image.recordCount(), 3u);
  EXPECT_EQ(fieldText(image.record(2).name), "new");
  EXPECT_EQ(files.files[kPath], cut);

  files.readOnly.clear();
  // Without the copy the cut file becomes one empty set in memory, and the file is still left as
  // it is.
  files.remove(files.recoveryCopyPath(kPath));
  ASSERT_TRUE(image.load());
  EXPECT_EQ(image.recordCount(), 1u);
  EXPECT_EQ(files.files[kPath], cut);

  // With the copy back and the file writable, load finishes the save, and the recovery copy no
  // longer exists afterwards.
  files.files[files.recoveryCopyPath(kPath)] = copy;
  ASSERT_TRUE(image.load());
  EXPECT_EQ(image.recordCount(), 3u);
  EXPECT_EQ(fieldText(image.record(2).name), "new");
  EXPECT_FALSE(files.exists(files.recoveryCopyPath(kPath)));
}

// A sparse file of hundreds of gigabytes once made the engine ask for that much memory and end.
TEST_F(ImageTest, AFileOfTooManySetsIsRefusedAndTheEngineGoesOn) {
  // One set beyond kMaxSettingsSets, and a 300 GiB size, are both refused as TooManySets, and
  // nothing stays loaded.
  for (const std::uint64_t size : {kHeaderSize + (kMaxSettingsSets + 1ull) * kRecordSize, 300ull << 30}) {
    files.sparseSettings[kPath] = size;
    EXPECT_FALSE(image.load());
    EXPECT_FALSE(image.loaded());
    EXPECT_EQ(image.problem(), LoadProblem::TooManySets);
  }
  files.sparseSettings.clear();
  // A normal file loads again afterwards and clears the problem.
  writeSets({"", "back"});
  ASSERT_TRUE(image.load());
  EXPECT_EQ(image.problem(), LoadProblem::None);
}

TEST_F(ImageTest, UnopenableFileFails) {
  files.failOpen = true;
  EXPECT_FALSE(image.load());
  EXPECT_FALSE(image.loaded());
}

// A standard user may read the file an elevated setup made, but not write it.
TEST_F(ImageTest, AFileTheUserMayNotWriteIsUsedAndLeftAsItIs) {
  struct Case {
    const char* what;
    std::function<void(std::vector<std::uint8_t>&)> change;
    std::uint32_t sets;
    const char* lastName;
  };
  // Damage is repaired only in the in-memory copy: a file cut short or with a changed first byte
  // yields one empty global set, and extra bytes at the end are ignored.
  const Case cases[] = {
      {"intact", [](auto&) {}, 3, "B"},
      {"bytes behind the last set", [](auto& b) { b.resize(b.size() + 100, 0xCC); }, 3, "B"},
      {"cut inside the header", [](auto& b) { b.resize(15); }, 1, ""},
      {"cut inside the first set", [](auto& b) { b.resize(kExportedFileSize - 1); }, 1, ""},
      {"wrong magic", [](auto& b) { b[0] ^= 0xFF; }, 1, ""},
  };
  for (const Case& c : cases) {
    writeSets({"G", "A", "B"});
    c.change(files.files[kPath]);
    const std::vector<std::uint8_t> before = files.files[kPath];
    files.readOnly = {kPath};
    ASSERT_TRUE(image.load()) << c.what;
    EXPECT_EQ(image.recordCount(), c.sets) << c.what;
    EXPECT_EQ(std::string(fieldText(image.record(c.sets - 1).name)), c.lastName) << c.what;
    // A reload with the same count keeps the index and reads the read-only file again, still
    // without writing to it.
    ASSERT_TRUE(image.reload(0, c.sets)) << c.what;
    EXPECT_EQ(image.recordCount(), c.sets) << c.what;
    EXPECT_EQ(files.files[kPath], before) << c.what;
    files.readOnly.clear();
  }
}

TEST_F(ImageTest, AMissingFileThatCannotBeCreatedFails) {
  // Creating the file is refused, so load fails and no file appears.
  files.readOnly = {kPath};
  EXPECT_FALSE(image.load());
  EXPECT_FALSE(files.exists(kPath));
}

TEST_F(ImageTest, ChangeCurrentAndFallbackForAnIndexNotInTheImage) {
  writeSets({"G", "A", "B"});
  ASSERT_TRUE(image.load());
  image.changeCurrent(2);
  EXPECT_EQ(image.currentIndex(), 2u);
  EXPECT_EQ(currentName(), "B");
  // 3 is past the last index, 2, so changeCurrent falls back to the global set; the largest 32-bit
  // index does the same.
  image.changeCurrent(3);
  EXPECT_EQ(image.currentIndex(), 0u);
  image.changeCurrent(0xFFFFFFFF);
  EXPECT_EQ(currentName(), "G");
}

TEST_F(ImageTest, ReloadIndexRule) {
  struct Case {
    const char* what;
    std::uint32_t current;
    std::initializer_list<const char*> after;
    std::uint32_t selected, count;
    std::uint32_t expected;
  };
  // Traced through reload: with set 2 current out of 3 and a new count of 2, selected 1 differs
  // from current and current is the last index, so the index becomes 1. With an unchanged count
  // nothing moves. In the last case the index also becomes 1, and load then resets it to 0 because
  // it is not below the new count of 1.
  const Case cases[] = {
      {"same count keeps the index though sets moved", 2, {"G", "B", "A"}, 1, 3, 2},
      {"the current set was removed", 1, {"G", "B"}, 1, 2, 0},
      {"another set removed while the last is current", 2, {"G", "B"}, 1, 2, 1},
      {"another set removed, a middle one current", 1, {"G", "A", "B", "C"}, 3, 4, 1},
      {"a set added", 1, {"G", "A", "B", "C"}, 3, 4, 1},
      {"last set current and count grows", 2, {"G", "A", "B", "C"}, 3, 4, 3},
      {"index beyond the new file falls back", 2, {"G"}, 1, 1, 0},
  };
  for (const Case& c : cases) {
    writeSets({"G", "A", "B"});
    ASSERT_TRUE(image.load()) << c.what;
    image.changeCurrent(c.current);
    writeSets(c.after);
    ASSERT_TRUE(image.reload(c.selected, c.count)) << c.what;
    EXPECT_EQ(image.currentIndex(), c.expected) << c.what;
    EXPECT_EQ(image.recordCount(), c.after.size()) << c.what;
  }
}

TEST_F(ImageTest, ReloadRepairsADamagedFile) {
  writeSets({"G", "A"});
  ASSERT_TRUE(image.load());
  image.changeCurrent(1);
  // Cut inside the header: the count is unchanged, so reload keeps index 1, but the repair leaves
  // one empty set and load resets the index to 0.
  files.files[kPath].resize(15);
  ASSERT_TRUE(image.reload(0, 2));
  EXPECT_EQ(image.recordCount(), 1u);
  EXPECT_EQ(image.currentIndex(), 0u);
  EXPECT_EQ(currentName(), "");
}

TEST_F(ImageTest, TrailingBytesAreNotSets) {
  writeSets({"G", "A"});
  // 100 extra bytes after the last record do not add a set; the count stays at 2.
  files.files[kPath].resize(files.files[kPath].size() + 100, 0xCC);
  ASSERT_TRUE(image.load());
  EXPECT_EQ(image.recordCount(), 2u);
  EXPECT_EQ(std::string(fieldText(image.record(1).name)), "A");
}

}  // namespace
}  // namespace ringdeck::engine
