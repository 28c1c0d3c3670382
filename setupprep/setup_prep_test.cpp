/*
 * Tests runSetupPrep against in-memory fakes for the platform, the window lookup, the message
 * boxes and the file system. Each fixture test fills disk() and sets the fakes' fields, then calls
 * run(), which builds a SetupEnvironment from the four fakes and a silent flag. It then checks the
 * exit code (0 or -1), the bytes left at kTarget, the boxes shown and the paths removed.
 * settingsBytes builds files whose records can be told apart, so a test can see which record came
 * from which file. FaultyFile and the refuse set make opens, writes and reads fail on cue.
 */
#include "setup_prep.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <vector>

#include "memory_file.h"
#include "whole_file_save.h"
#include "settings_file.h"
#include "settings_io.h"

namespace ringdeck::setup {
namespace {

using Bytes = std::vector<std::uint8_t>;

// These match the paths runSetupPrep derives from FakePlatform's values: kTarget is the system
// directory plus the settings file name, and both default files sit in the program's folder.
const std::string kSystemDir = "C:\\WINDOWS\\system32";
const std::string kWindowsDir = "C:\\WINDOWS";
const std::string kProgram = "D:\\Setup Files\\setupprep.exe";
const std::string kTarget = "C:\\WINDOWS\\system32\\OrvanelRingDeck.pref";
const std::string kDefault2k = "D:\\Setup Files\\OrvanelRingDeck.pref2k";
const std::string kDefault98 = "D:\\Setup Files\\OrvanelRingDeck.pref98";

// A settings file whose records can be told apart: record i is filled with byte tag + i.
Bytes settingsBytes(int records, std::uint8_t tag, std::size_t tail = 0, bool goodMagic = true) {
  // Size is header plus whole records plus tail. For example, records 2 and tail 100 give
  // kHeaderSize + 2 * kRecordSize + 100 bytes, where the last 100 bytes are not a whole record.
  Bytes bytes(kHeaderSize + records * kRecordSize + tail, 0);
  const SettingsFileHeader header = standardHeader();
  std::memcpy(bytes.data(), &header, sizeof header);
  // Flipping one bit of byte 3 breaks only the magic; every other header byte stays standard.
  if (!goodMagic) bytes[3] ^= 0x01;
  for (int i = 0; i < records; ++i) {
    // The fill byte is tag + i converted to a byte, so tag 0x10 with three records gives records
    // of 0x10, 0x11 and 0x12.
    std::memset(bytes.data() + kHeaderSize + i * kRecordSize, tag + i, kRecordSize);
  }
  // Tail bytes are 0xEE so they never match a record's fill; with tail 0 this writes nothing.
  std::memset(bytes.data() + kHeaderSize + records * kRecordSize, 0xEE, tail);
  return bytes;
}

Bytes recordBytes(const Bytes& file, int index) {
  // The index must name a whole record inside the file, or the range runs past its end.
  const auto from = file.begin() + static_cast<std::ptrdiff_t>(kHeaderSize + index * kRecordSize);
  return Bytes(from, from + kRecordSize);
}

// a is taken by value so it can be extended and returned without touching the caller's copy.
Bytes concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class FakePlatform final : public PlatformInfo {
 public:
  // Public fields so a test can switch the platform family or clear a directory before run().
  bool nt = true;
  std::string systemDir = kSystemDir;
  std::string windowsDir = kWindowsDir;
  std::string program = kProgram;
  bool isNtFamily() override { return nt; }
  std::string systemDirectory() override { return systemDir; }
  std::string windowsDirectory() override { return windowsDir; }
  std::string programFile() override { return program; }
};

class FakeWindows final : public WindowFinder {
 public:
  // The transparent comparator lets contains() look up a string_view without building a string.
  std::set<std::string, std::less<>> classes;
  std::vector<std::string> asked;
  bool classExists(std::string_view c) override {
    // Every lookup is recorded in order, which lets a test check the order of the checks.
    asked.emplace_back(c);
    return classes.contains(c);
  }
};

struct Box {
  bool question;
  std::string text;
  std::string caption;
  // The defaulted equality lets whole vectors of boxes be compared in one expectation.
  bool operator==(const Box&) const = default;
};

class FakePrompts final : public UserPrompts {
 public:
  std::vector<Box> shown;
  // The answer confirm() returns; both kinds of box are recorded, whatever the answer.
  bool answerOk = true;
  void showError(std::string_view text, std::string_view caption) override {
    shown.push_back({false, std::string(text), std::string(caption)});
  }
  bool confirm(std::string_view text, std::string_view caption) override {
    shown.push_back({true, std::string(text), std::string(caption)});
    return answerOk;
  }
};

// A file whose writes or reads start failing after a number of calls; a failing write puts
// half of its bytes down first, as a full disk would.
class FaultyFile final : public FileAccess {
 public:
  // A negative count is decremented past zero and never equals it, so -1 means the calls never
  // fail.
  FaultyFile(std::unique_ptr<FileAccess> inner, int writesLeft, int readsLeft)
      : inner_(std::move(inner)), writesLeft_(writesLeft), readsLeft_(readsLeft) {}
  std::optional<std::uint64_t> size() override { return inner_->size(); }
  std::optional<std::size_t> readAt(std::uint64_t o, std::span<std::uint8_t> out) override {
    // Once the count is zero, each further read fails without reaching the inner file.
    if (readsLeft_ == 0) return std::nullopt;
    --readsLeft_;
    return inner_->readAt(o, out);
  }
  bool writeAt(std::uint64_t o, std::span<const std::uint8_t> d) override {
    if (writesLeft_ == 0) {
      // Half the bytes land before the failure is reported, so the code under test faces a partial
      // tail it has to cut back.
      inner_->writeAt(o, d.first(d.size() / 2));
      return false;
    }
    --writesLeft_;
    return inner_->writeAt(o, d);
  }
  // Size and truncate pass straight through, so cleaning up after a failed write can still
  // succeed.
  bool truncate(std::uint64_t s) override { return inner_->truncate(s); }

 private:
  std::unique_ptr<FileAccess> inner_;
  int writesLeft_;
  int readsLeft_;
};

class FakeFileSystem final : public FileSystem {
 public:
  MemoryFileSystem memory;
  // Only an open with exactly this path and mode fails, so a test can refuse one mode while others
  // still work.
  std::set<std::pair<std::string, OpenMode>> refuse;  // opens that fail
  std::string faultyPath;
  int writesLeft = -1;  // -1: never fail
  int readsLeft = -1;
  // Each remove attempt is recorded before it is tried, including removes of files that are not
  // there.
  std::vector<std::string> removed;

  std::unique_ptr<FileAccess> open(const std::string& path, OpenMode mode) override {
    if (refuse.contains({path, mode})) return nullptr;
    auto file = memory.open(path, mode);
    // Only faultyPath is wrapped, and only when the inner open succeeded; each open gets a new
    // FaultyFile starting from the full counts.
    if (file && path == faultyPath) {
      return std::make_unique<FaultyFile>(std::move(file), writesLeft, readsLeft);
    }
    return file;
  }
  bool exists(const std::string& path) override { return memory.exists(path); }
  bool remove(const std::string& path) override {
    removed.push_back(path);
    return memory.remove(path);
  }
  bool replace(const std::string& s, const std::string& t) override { return memory.replace(s, t); }
};

class SetupPrep : public testing::Test {
 protected:
  int run(bool silent = false) {
    // Passes the silent flag last; the default false lets prompts be shown.
    SetupEnvironment env{platform, windows, prompts, files, silent};
    return runSetupPrep(env);
  }
  // The map from path to bytes inside the in-memory file system, for direct set-up and checks.
  std::map<std::string, Bytes>& disk() { return files.memory.files; }
  // The box every failure with the default file or the target is expected to show.
  const Box kFailureBox{false, std::string(kDefaultFileErrorText),
                        std::string(kCannotContinueCaption)};

  FakePlatform platform;
  FakeWindows windows;
  FakePrompts prompts;
  FakeFileSystem files;
};

TEST_F(SetupPrep, RefusesWhileAnyProgramOfTheSuiteRuns) {
  for (const char* windowClass : {"RingDeck Engine", "RingDeck Helper", "TShuttleControlForm"}) {
    SCOPED_TRACE(windowClass);
    FakeWindows found;
    found.classes.insert(windowClass);
    FakePrompts seen;
    FakeFileSystem fs;
    fs.memory.files[kDefault98] = settingsBytes(3, 1);
    fs.memory.files[kWindowsDir + "\\wininit.ini"] = {'x'};
    platform.nt = false;
    SetupEnvironment env{platform, found, seen, fs};

    EXPECT_EQ(runSetupPrep(env), -1);
    const Box expected{false,
                       "A previous version of this software seems to be already running.\n"
                       "Please unininstall the old version before installing this one.",
                       "Setup Cannot Continue"};
    EXPECT_EQ(seen.shown, std::vector<Box>{expected});
    // Refused before anything was touched: no settings file, no clean-up.
    EXPECT_FALSE(fs.memory.exists(kTarget));
    EXPECT_TRUE(fs.removed.empty());
  }
}

TEST_F(SetupPrep, LooksForEngineThenHelperThenControlPanel) {
  // With no class found every check passes, so asked ends up holding the checks in the order they
  // are made.
  disk()[kDefault2k] = settingsBytes(1, 1);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(windows.asked,
            (std::vector<std::string>{"RingDeck Engine", "RingDeck Helper", "TShuttleControlForm"}));
}

TEST_F(SetupPrep, MissingOrTooShortTargetIsCreatedWithAllDefaultRecords) {
  // 0, 1 and 15 bytes are all shorter than the 16-byte header, so each counts as too short rather
  // than invalid.
  for (const std::size_t existing : {std::size_t{0}, std::size_t{1}, std::size_t{15}, std::size_t{99}}) {
    SCOPED_TRACE(existing);
    disk().clear();
    prompts.shown.clear();
    const Bytes defaults = settingsBytes(3, 0x10);
    disk()[kDefault2k] = defaults;
    if (existing != 99) disk()[kTarget] = Bytes(existing, 0x73);  // 99: no file at all

    EXPECT_EQ(run(), 0);
    EXPECT_EQ(disk()[kTarget], defaults);
    EXPECT_TRUE(prompts.shown.empty());
  }
}

TEST_F(SetupPrep, WrittenHeaderIsTheStandardOneWhateverTheDefaultHeaderSays) {
  Bytes defaults = settingsBytes(2, 0x10);
  // The default's header is altered, yet the target must still start with the standard header: the
  // header is written fresh, and only records are copied.
  defaults[4] = 7;     // formatVersion
  defaults[12] = 0xAB;  // reserved
  disk()[kDefault2k] = defaults;
  EXPECT_EQ(run(), 0);
  const Bytes& target = disk()[kTarget];
  EXPECT_EQ(Bytes(target.begin(), target.begin() + 16),
            (Bytes{0x73, 0x26, 0x6A, 0x43, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(target.size(), 16 + 2 * kRecordSize);
}

// Overwritten only when the user agrees, or in a silent run, which cannot ask; the damaged bytes
// are then kept aside beside it, never destroyed.
TEST_F(SetupPrep, InvalidTargetIsReplacedOnlyWhenTheUserAgreesAndKeptAside) {
  const Bytes defaults = settingsBytes(2, 0x10);
  const Bytes invalid = settingsBytes(4, 0x40, 0, /*goodMagic=*/false);
  const Box question{true,
                     "An invalid settings file was found. \n"
                     "Do you want to overwrite it with the default one?",
                     "Invalid settings file found."};
  struct Case {
    const char* what;
    bool silent, ok;
  };
  // OK replaces the file, Cancel keeps it, and a silent run replaces it without asking.
  for (const Case c : {Case{"OK", false, true}, Case{"Cancel", false, false}, Case{"silent", true, false}}) {
    SCOPED_TRACE(c.what);
    disk() = {{kDefault2k, defaults}, {kTarget, invalid}};
    prompts.shown.clear();
    prompts.answerOk = c.ok;
    EXPECT_EQ(run(c.silent), 0);
    EXPECT_EQ(prompts.shown, c.silent ? std::vector<Box>{} : std::vector<Box>{question});
    const bool replaced = c.silent || c.ok;
    EXPECT_EQ(disk()[kTarget], replaced ? defaults : invalid);
    // The .damaged copy appears only when the file was replaced.
    EXPECT_EQ(disk().contains(kTarget + ".damaged"), replaced);
    if (replaced) {
      EXPECT_EQ(disk()[kTarget + ".damaged"], invalid);
    }
  }
}

TEST_F(SetupPrep, DamagedFilesKeptEarlierAreNeverOverwritten) {
  const Bytes invalid = settingsBytes(1, 0x40, 3, false);
  disk() = {{kDefault2k, settingsBytes(2, 0x10)},
            {kTarget, invalid},
            {kTarget + ".damaged", {'1'}},
            {kTarget + ".damaged2", {'2'}}};
  // .damaged and .damaged2 are taken, so the copy goes to .damaged3; numbering continues from 2
  // after the plain name.
  EXPECT_EQ(run(true), 0);
  EXPECT_EQ(disk()[kTarget + ".damaged"], Bytes{'1'});
  EXPECT_EQ(disk()[kTarget + ".damaged2"], Bytes{'2'});
  EXPECT_EQ(disk()[kTarget + ".damaged3"], invalid);
}

// When the damaged file cannot be copied whole it stays as it is, and the run fails.
TEST_F(SetupPrep, ADamagedFileThatCannotBeKeptAsideIsNotReplaced) {
  const Bytes invalid = settingsBytes(3, 0x40, 0, false);
  struct Case {
    const char* what;
    std::function<void(FakeFileSystem&)> arrange;
  };
  // Three ways of failing to keep the damaged file: its creation is refused, its first write stops
  // halfway, or every name from .damaged to .damaged100 is taken.
  const Case cases[] = {
      {"aside cannot be created",
       [](FakeFileSystem& fs) { fs.refuse.insert({kTarget + ".damaged", OpenMode::ReadWriteCreateNew}); }},
      {"write fails halfway",
       [](FakeFileSystem& fs) {
         fs.faultyPath = kTarget + ".damaged";
         // With zero writes left, the very first write to the copy fails after putting down half
         // its bytes.
         fs.writesLeft = 0;
       }},
      {"every name taken",
       [&](FakeFileSystem& fs) {
         fs.memory.files[kTarget + ".damaged"] = {'x'};
         for (int n = 2; n <= 100; ++n) fs.memory.files[kTarget + ".damaged" + std::to_string(n)] = {'x'};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeFileSystem fs;
    fs.memory.files = {{kDefault2k, settingsBytes(2, 0x10)}, {kTarget, invalid}};
    c.arrange(fs);
    const auto before = fs.memory.files;
    FakePrompts seen;
    SetupEnvironment env{platform, windows, seen, fs, true};
    EXPECT_EQ(runSetupPrep(env), -1);
    // In the halfway case the half-written .damaged file is absent from before, so equality also
    // proves the partial copy was removed.
    EXPECT_EQ(fs.memory.files, before);
    // A silent run, so even the failure shows no box.
    EXPECT_TRUE(seen.shown.empty());
  }
}

// A silent run shows nothing: a refusal and a failure are its exit code alone.
TEST_F(SetupPrep, SilentRunShowsNoBox) {
  // The first run is refused because a helper window exists; the second fails on a default with
  // bad magic and no target.
  windows.classes.insert("RingDeck Helper");
  EXPECT_EQ(run(true), -1);
  windows.classes.clear();
  disk() = {{kDefault2k, settingsBytes(3, 0x10, 0, false)}};
  EXPECT_EQ(run(true), -1);
  EXPECT_TRUE(prompts.shown.empty());
}

TEST_F(SetupPrep, SingleTargetKeepsItsGlobalSetAndGainsTheOtherDefaultSets) {
  // A target with one record keeps it and gains default records 1 and 2 (fill 0x11 and 0x12);
  // default record 0 is not copied.
  const Bytes target = settingsBytes(1, 0x80);
  const Bytes defaults = settingsBytes(3, 0x10);
  disk() = {{kDefault2k, defaults}, {kTarget, target}};
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(disk()[kTarget],
            concat(concat(target, recordBytes(defaults, 1)), recordBytes(defaults, 2)));
  EXPECT_TRUE(prompts.shown.empty());
}

// A save of three sets cut short over a file of one set: setup sees the three sets that the
// save wrote (and keeps them) instead of asking to overwrite a file that is not whole.
TEST_F(SetupPrep, ASaveCutShortIsFinishedBeforeTheTargetIsJudged) {
  const Bytes defaults = settingsBytes(3, 0x10);
  const Bytes saved = settingsBytes(3, 0x40);
  disk() = {{kDefault2k, defaults}, {kTarget, settingsBytes(1, 0x80)}};
  // The saved file's records are viewed as SettingsRecord values to form the save's input.
  const std::vector<SettingsRecord> sets(reinterpret_cast<const SettingsRecord*>(saved.data() + kHeaderSize),
                                         reinterpret_cast<const SettingsRecord*>(saved.data() + saved.size()));
  // Capping writes at header plus one record makes saveSettingsInPlace stop short and return
  // false, which the next line asserts.
  files.memory.writeLimitFor[kTarget] = kHeaderSize + kRecordSize;
  ASSERT_FALSE(saveSettingsInPlace(files, kTarget, sets));
  files.memory.writeLimitFor.clear();
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(disk()[kTarget], saved);
  EXPECT_TRUE(prompts.shown.empty());
}

TEST_F(SetupPrep, PartialRecordBehindASingleSetIsCutSoAddedSetsStayOnTheGrid) {
  // The target has one record and 100 stray bytes; they are cut so the added record starts right
  // after the first one.
  disk() = {{kDefault2k, settingsBytes(2, 0x10)}, {kTarget, settingsBytes(1, 0x80, 100)}};
  EXPECT_EQ(run(), 0);
  const Bytes& result = disk()[kTarget];
  ASSERT_EQ(result.size(), 16 + 2 * kRecordSize);
  EXPECT_EQ(recordBytes(result, 0), Bytes(kRecordSize, 0x80));
  // Fill 0x11 is tag 0x10 + 1, that is, default record 1.
  EXPECT_EQ(recordBytes(result, 1), Bytes(kRecordSize, 0x11));
}

TEST_F(SetupPrep, SingleTargetWithOneRecordDefaultWritesNothing) {
  // The default's header is not even looked at when there is nothing to add.
  for (const bool goodMagic : {true, false}) {
    SCOPED_TRACE(goodMagic);
    const Bytes target = settingsBytes(1, 0x80, 100);
    disk() = {{kDefault2k, settingsBytes(1, 0x10, 50, goodMagic)}, {kTarget, target}};
    // Refusing the read-write open means any attempt to append would fail the run, so exit 0
    // proves no write was tried.
    files.refuse.insert({kTarget, OpenMode::ReadWriteOpenAlways});  // any write attempt fails
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(disk()[kTarget], target);
    EXPECT_TRUE(prompts.shown.empty());
  }
}

TEST_F(SetupPrep, TargetWithNoneOrSeveralRecordsIsLeftAlone) {
  // Record counts of 0, 2 and 5, with and without tails; none is exactly one, so each is kept byte
  // for byte.
  for (const Bytes& target : {settingsBytes(0, 0x80), settingsBytes(0, 0x80, 6511),
                              settingsBytes(2, 0x80), settingsBytes(2, 0x80, 6000),
                              settingsBytes(5, 0x80)}) {
    SCOPED_TRACE(target.size());
    disk() = {{kDefault2k, settingsBytes(3, 0x10)}, {kTarget, target}};
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(disk()[kTarget], target);
    EXPECT_TRUE(prompts.shown.empty());
  }
}

TEST_F(SetupPrep, DefaultFileTroubleFailsAfterCreatingLeavingTheHeaderAlone) {
  struct Case {
    const char* what;
    std::optional<Bytes> defaults;
  };
  // Dropping the last byte leaves the default with no whole record.
  Bytes oneRecordShort = settingsBytes(1, 0x10);
  oneRecordShort.pop_back();
  for (const Case& c : {Case{"missing", std::nullopt}, Case{"header only", settingsBytes(0, 1)},
                        Case{"one byte short of a record", oneRecordShort},
                        Case{"wrong magic", settingsBytes(3, 0x10, 0, false)}}) {
    SCOPED_TRACE(c.what);
    disk().clear();
    prompts.shown.clear();
    if (c.defaults) disk()[kDefault2k] = *c.defaults;
    EXPECT_EQ(run(), -1);
    // The missing target was created with a header only before the default was judged, and it
    // stays that way.
    EXPECT_EQ(disk()[kTarget], settingsBytes(0, 0));
    EXPECT_EQ(prompts.shown, std::vector<Box>{kFailureBox});
  }
}

TEST_F(SetupPrep, WrongMagicDefaultFailsForASingleTargetWithoutTouchingIt) {
  const Bytes target = settingsBytes(1, 0x80);
  disk() = {{kDefault2k, settingsBytes(3, 0x10, 0, false)}, {kTarget, target}};
  // Unlike a missing target, an existing single-record target is neither created nor altered.
  EXPECT_EQ(run(), -1);
  EXPECT_EQ(disk()[kTarget], target);
  EXPECT_EQ(prompts.shown, std::vector<Box>{kFailureBox});
}

TEST_F(SetupPrep, TargetThatCannotBeCreatedOrOpenedForAppendingFails) {
  // With no target, creating it and then opening it to append both happen, so refusing either mode
  // fails the run.
  for (const OpenMode mode : {OpenMode::ReadWriteCreateNew, OpenMode::ReadWriteOpenAlways}) {
    disk() = {{kDefault2k, settingsBytes(3, 0x10)}};
    prompts.shown.clear();
    files.refuse = {{kTarget, mode}};
    EXPECT_EQ(run(), -1);
    EXPECT_EQ(prompts.shown, std::vector<Box>{kFailureBox});
  }
}

TEST_F(SetupPrep, FailedWriteIsReportedAndLeavesNoPartOfTheCopy) {
  const Bytes target = settingsBytes(1, 0x80, 30);
  disk() = {{kDefault2k, settingsBytes(4, 0x10)}, {kTarget, target}};
  files.faultyPath = kTarget;
  files.writesLeft = 1;  // the first added record goes down, the second only half
  EXPECT_EQ(run(), -1);
  // The 30-byte tail and the one appended record are both gone: the file is back to its header and
  // single record.
  EXPECT_EQ(disk()[kTarget], settingsBytes(1, 0x80));
  EXPECT_EQ(prompts.shown, std::vector<Box>{kFailureBox});
}

TEST_F(SetupPrep, ReadErrorInTheDefaultFileIsReportedAndLeavesNoPartOfTheCopy) {
  disk() = {{kDefault2k, settingsBytes(4, 0x10)}};
  files.faultyPath = kDefault2k;
  files.readsLeft = 2;  // the header and the first record
  EXPECT_EQ(run(), -1);
  // The third read fails, so the target created for the copy is left with its header only.
  EXPECT_EQ(disk()[kTarget], settingsBytes(0, 0));
}

TEST_F(SetupPrep, TailOfTheDefaultFileBehindItsLastRecordIsNotCopied) {
  // The 6511 bytes after the default's last whole record are not copied.
  disk() = {{kDefault2k, settingsBytes(2, 0x10, 6511)}};
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(disk()[kTarget], settingsBytes(2, 0x10));
}

TEST_F(SetupPrep, PlatformChoosesTheDefaultFileAndTheCleanUp) {
  for (const bool nt : {true, false}) {
    SCOPED_TRACE(nt);
    disk() = {{kDefault2k, settingsBytes(2, 0x20)},
              {kDefault98, settingsBytes(2, 0x90)},
              {"C:\\WINDOWS\\wininit.ini", {'a'}},
              {"C:\\WINDOWS\\wininit.bak", {'b'}}};
    files.removed.clear();
    platform.nt = nt;
    EXPECT_EQ(run(), 0);
    // The NT family reads pref2k and keeps the wininit files; the other family reads pref98 and
    // removes both.
    EXPECT_EQ(disk()[kTarget], nt ? settingsBytes(2, 0x20) : settingsBytes(2, 0x90));
    EXPECT_EQ(disk().contains("C:\\WINDOWS\\wininit.ini"), nt);
    EXPECT_EQ(disk().contains("C:\\WINDOWS\\wininit.bak"), nt);
  }
}

TEST_F(SetupPrep, MissingWininitFilesDoNotMatter) {
  platform.nt = false;
  disk() = {{kDefault98, settingsBytes(1, 0x90)}};
  EXPECT_EQ(run(), 0);
  // Both removals are tried and fail, yet the run still ends with 0 and shows no box.
  EXPECT_EQ(files.removed,
            (std::vector<std::string>{"C:\\WINDOWS\\wininit.ini", "C:\\WINDOWS\\wininit.bak"}));
  EXPECT_TRUE(prompts.shown.empty());
}

TEST_F(SetupPrep, UnknownDirectoriesNeverPointAtTheDriveRoot) {
  platform.nt = false;
  // With no Windows directory, nothing is removed, not even a wininit.ini at the root of the
  // drive.
  platform.windowsDir.clear();
  disk() = {{kDefault98, settingsBytes(1, 0x90)}, {"\\wininit.ini", {'a'}}};
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(files.removed.empty());

  for (const bool noSystemDir : {true, false}) {
    SCOPED_TRACE(noSystemDir);
    FakePlatform p;
    (noSystemDir ? p.systemDir : p.program).clear();
    FakePrompts seen;
    FakeFileSystem fs;
    fs.memory.files[kDefault2k] = settingsBytes(1, 0x90);
    // A default at the bare name would be found if an empty folder were used as the prefix; the -1
    // shows it was not used.
    fs.memory.files["OrvanelRingDeck.pref2k"] = settingsBytes(1, 0x90);
    SetupEnvironment env{p, windows, seen, fs};
    EXPECT_EQ(runSetupPrep(env), -1);
    // Only the two files placed here remain, so no target was created anywhere.
    EXPECT_EQ(fs.memory.files.size(), 2u);  // nothing created anywhere
    EXPECT_EQ(seen.shown, std::vector<Box>{kFailureBox});
  }
}

TEST(SetupPrepNames, DefaultFileNameAndProgramFolder) {
  EXPECT_EQ(defaultFileName(true), "OrvanelRingDeck.pref2k");
  EXPECT_EQ(defaultFileName(false), "OrvanelRingDeck.pref98");
  // The folder keeps its trailing separator.
  EXPECT_EQ(folderOf("C:\\Program Files\\RingDeck\\setupprep.exe"), "C:\\Program Files\\RingDeck\\");
  EXPECT_EQ(folderOf("C:\\setupprep.exe"), "C:\\");
  // Forward slashes count as separators too.
  EXPECT_EQ(folderOf("Z:/tmp/x/setupprep.exe"), "Z:/tmp/x/");
  // A name with no separator has an empty folder.
  EXPECT_EQ(folderOf("setupprep.exe"), "");
}

}  // namespace
}  // namespace ringdeck::setup
