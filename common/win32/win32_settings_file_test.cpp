// The settings file rules on a real file in the system directory, opened the way the programs
// open it.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <vector>

#include "settings_io.h"
#include "win32_file.h"

namespace ringdeck::win32 {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Each test works on the real settings path. SetUp keeps any existing bytes and deletes the file
// so every test starts without one, and TearDown writes those bytes back.
class SystemSettingsFile : public testing::Test {
 protected:
  void SetUp() override {
    path_ = settingsPathForThisProgram();
    ASSERT_FALSE(path_.empty());
    // Keep whatever a previous program left there and put it back afterwards.
    if (auto f = fs_.open(path_, OpenMode::ReadOnlyExisting)) {
      // The size is assumed to be readable, and readAt's count is not checked.
      saved_.resize(*f->size());
      f->readAt(0, saved_);
      hadFile_ = true;
    }
    // When there was no file, remove returns false and that result is ignored.
    fs_.remove(path_);
  }
  void TearDown() override {
    fs_.remove(path_);
    if (hadFile_) {
      // The restored file is recreated with hidden and archive attributes, not whatever attributes
      // it had before.
      auto f = fs_.open(path_, OpenMode::ReadWriteCreateNew);
      f->writeAt(0, saved_);
    }
  }
  void writeRaw(const Bytes& bytes) {
    // CREATE_ALWAYS empties any existing file, so empty bytes leave a zero-length file.
    auto f = fs_.open(path_, OpenMode::ReadWriteCreateNew);
    ASSERT_TRUE(f);
    if (!bytes.empty()) {
      ASSERT_TRUE(f->writeAt(0, bytes));
    }
  }

  Win32FileSystem fs_;
  std::string path_;
  Bytes saved_;
  bool hadFile_ = false;
};

// Wine reports a Windows of today: the person's own file in their roaming application data,
// made from the machine's file in the system directory, its recovery copy beside it.
TEST_F(SystemSettingsFile, PathIsThePersonsOwnMadeFromTheMachinesFile) {
  char appData[MAX_PATH] = {};
  ASSERT_EQ(SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, appData), S_OK);
  // The folder checked below exists because settingsPathForThisProgram in SetUp made it.
  EXPECT_EQ(path_, std::string(appData) + "\\RingDeck\\OrvanelRingDeck.pref");
  const DWORD folder = GetFileAttributesA((std::string(appData) + "\\RingDeck").c_str());
  EXPECT_TRUE(folder != INVALID_FILE_ATTRIBUTES && (folder & FILE_ATTRIBUTE_DIRECTORY));
  char dir[MAX_PATH];
  GetSystemDirectoryA(dir, MAX_PATH);
  const std::string machine = std::string(dir) + "\\OrvanelRingDeck.pref";
  EXPECT_EQ(fs_.firstUseSource(path_), machine);
  // The machine's file is not the person's own path, so it has no first-use source.
  EXPECT_EQ(fs_.firstUseSource(machine), "");
  // The path lies in the personal folder, so its copy goes beside it rather than under
  // LOCALAPPDATA.
  EXPECT_EQ(fs_.recoveryCopyPath(path_), path_ + ".save");
}

TEST_F(SystemSettingsFile, MissingFileIsCreatedHiddenAndRepaired) {
  // SetUp removed the file, so opening it as an existing file fails; ReadWriteOpenAlways then
  // creates it empty with the settings attributes.
  EXPECT_FALSE(fs_.open(path_, OpenMode::ReadOnlyExisting));
  auto f = fs_.open(path_, OpenMode::ReadWriteOpenAlways);
  ASSERT_TRUE(f);
  EXPECT_EQ(repairSettingsFile(*f), RepairResult::Repaired);
  EXPECT_EQ(*f->size(), kExportedFileSize);
  const DWORD attributes = GetFileAttributesA(path_.c_str());
  EXPECT_TRUE(attributes & FILE_ATTRIBUTE_HIDDEN);
  EXPECT_TRUE(attributes & FILE_ATTRIBUTE_ARCHIVE);
}

TEST_F(SystemSettingsFile, FifteenBytesAreRepairedWhileAnotherReaderHasItOpen) {
  // Fifteen bytes, fewer than the sixteen header bytes read back at the end.
  writeRaw(Bytes(15, 0x73));
  auto reader = fs_.open(path_, OpenMode::ReadOnlyExisting);  // no program locks the file
  ASSERT_TRUE(reader);
  auto f = fs_.open(path_, OpenMode::ReadWriteOpenAlways);
  ASSERT_TRUE(f);
  EXPECT_EQ(repairSettingsFile(*f), RepairResult::Repaired);
  // The writer closes first; the reader's handle then sees the repaired size because the size
  // belongs to the file, not the handle.
  f.reset();
  EXPECT_EQ(*reader->size(), kExportedFileSize);
  Bytes header(16);
  ASSERT_EQ(reader->readAt(0, header), 16u);
  EXPECT_EQ(header, (Bytes{0x73, 0x26, 0x6A, 0x43, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(SystemSettingsFile, TwoRecordsWithTrailingBytesAreRead) {
  std::vector<SettingsRecord> records(2);
  setName(records[0], "Global Settings");
  setName(records[1], "Editor");
  setTargetApp(records[1], "EDITOR.EXE");
  {
    auto f = fs_.open(path_, OpenMode::ReadWriteCreateNew);
    ASSERT_TRUE(writeSettingsFile(*f, records));
    // A hundred bytes after the second record make a tail that is shorter than a whole record, so
    // the read below still finds only two records.
    ASSERT_TRUE(f->writeAt(kHeaderSize + 2 * kRecordSize, Bytes(100, 0xEE)));
  }
  auto f = fs_.open(path_, OpenMode::ReadOnlyExisting);
  ASSERT_TRUE(f);
  // The handle lacks write access, so writeAt fails.
  EXPECT_FALSE(f->writeAt(0, Bytes(1, 0)));  // read-only really is
  auto back = readAllSettingsRecords(*f);
  ASSERT_TRUE(back);
  ASSERT_EQ(back->size(), 2u);
  EXPECT_EQ(fieldText((*back)[1].targetApp), "EDITOR.EXE");
  EXPECT_FALSE(hasNoTargetApp((*back)[1]));
  // The first record never had a target application set.
  EXPECT_TRUE(hasNoTargetApp((*back)[0]));
}

TEST_F(SystemSettingsFile, ReplaceSwapsInTheNewFileKeepingItHidden) {
  // The old file is 20 bytes and the new one 30, so the size read afterwards shows which file is
  // in place.
  writeRaw(Bytes(20, 1));
  const std::string fresh = path_ + ".new";
  {
    auto f = fs_.open(fresh, OpenMode::ReadWriteCreateNew);
    ASSERT_TRUE(f);
    ASSERT_TRUE(f->writeAt(0, Bytes(30, 2)));
  }
  ASSERT_TRUE(fs_.replace(fresh, path_));
  // The move leaves nothing at the source path.
  EXPECT_FALSE(fs_.exists(fresh));
  auto f = fs_.open(path_, OpenMode::ReadOnlyExisting);
  EXPECT_EQ(*f->size(), 30u);
  EXPECT_TRUE(GetFileAttributesA(path_.c_str()) & FILE_ATTRIBUTE_HIDDEN);
}

}  // namespace
}  // namespace ringdeck::win32
