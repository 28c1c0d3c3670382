/*
 * Tests SettingsStore against an in-memory file system and a peer messenger that only logs. Most
 * tests write a settings file directly, load it into the store, edit records in memory, save, and
 * then compare plain name lists read back from the file and from memory, along with the peers'
 * log. Faults come from switches on the fake file system: write limits, failed opens, a held
 * update lock, a save-in-progress marker and a sparse, oversized file. Each test gets a fresh
 * fixture, so its file, peers and store start empty.
 */
#include "settings_store.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "memory_file.h"

namespace ringdeck::panel {
namespace {

const std::string kPath = "C:\\windows\\system32\\OrvanelRingDeck.pref";

// Records what the store told the other programs, in order.
class RecordingPeers final : public PeerMessenger {
 public:
  // When one of these is false, that peer counts as absent: nothing is logged and the send returns
  // false.
  bool helperRunning = true;
  bool engineRunning = true;
  std::vector<std::string> log;

  // SaveSettingsFile uses the return value for the helper: false makes it call StartHelper. For
  // the engine the result is ignored, so an absent engine simply leaves no line.
  bool sendReloadAllPreferences(Peer peer, std::uint32_t currentSet,
                                std::uint32_t recordCount) override {
    const bool present = peer == Peer::Helper ? helperRunning : engineRunning;
    if (present) {
      std::ostringstream s;
      s << (peer == Peer::Helper ? "reload helper " : "reload engine ") << currentSet << ' '
        << recordCount;
      log.push_back(s.str());
    }
    return present;
  }
  void StartHelper() override { log.push_back("start helper"); }
};

// An empty name is enough for set 0, because LoadSettingsFile writes the caption over record 0's
// name anyway.
SettingsRecord namedSet(const char* name) {
  SettingsRecord r{};
  setName(r, name);
  return r;
}

class SettingsStoreTest : public ::testing::Test {
 protected:
  // Writes straight into the fake file system, bypassing the store, so the store meets the file as
  // another program left it. operator[] creates the file when it is missing.
  void writeFile(const std::vector<SettingsRecord>& sets) {
    MemoryFile file(fs.files[kPath]);
    ASSERT_TRUE(writeSettingsFile(file, sets));
  }
  // A failed read returns one "<unreadable>" entry rather than an empty list, so the failure shows
  // in the comparison.
  std::vector<std::string> namesInFile() {
    MemoryFile file(fs.files[kPath]);
    const auto records = readAllSettingsRecords(file);
    std::vector<std::string> names;
    if (!records) return {"<unreadable>"};
    for (const SettingsRecord& r : *records) names.emplace_back(fieldText(r.name));
    return names;
  }
  // Stops at recordCount, so the spare record after the sets is never listed.
  std::vector<std::string> namesInMemory() {
    std::vector<std::string> names;
    for (std::uint32_t i = 0; i < store.recordCount; ++i)
      names.emplace_back(fieldText(store.records[i].name));
    return names;
  }

  MemoryFileSystem fs;
  RecordingPeers peers;
  SettingsStore store{fs, peers};
};

// A save cut short while the file was being rewritten: the next load finishes it from the
// recovery copy, and a file cut with no copy at hand is neither loaded nor repaired.
TEST_F(SettingsStoreTest, ASaveCutShortIsFinishedAtTheNextLoad) {
  writeFile({namedSet(""), namedSet("bravo"), namedSet("alpha")});
  ASSERT_TRUE(store.LoadSettingsFile(kPath));
  setName(store.records[1], "charlie");
  // The save stops partway through the rewrite and returns false, leaving a cut file and its
  // recovery copy behind.
  fs.writeLimitFor[kPath] = kHeaderSize + kRecordSize;  // the marker and half the sets, then a kill
  EXPECT_FALSE(store.SaveSettingsFile(kPath, store.recordCount));
  fs.writeLimitFor.clear();
  // A copy of the cut bytes, put back below after the next load has finished the save and removed
  // the copy.
  const auto cut = fs.files[kPath];

  SettingsStore next(fs, peers);
  ASSERT_TRUE(next.LoadSettingsFile(kPath));
  EXPECT_EQ(namesInFile(), (std::vector<std::string>{"Global Settings", "alpha", "charlie"}));
  EXPECT_FALSE(fs.exists(fs.recoveryCopyPath(kPath)));

  // With the cut bytes back and no recovery copy, the load must fail and leave the bytes as they
  // were instead of repairing them into one empty global set.
  fs.files[kPath] = cut;  // as another user finds it: the copy is in the saver's own folder
  SettingsStore other(fs, peers);
  EXPECT_FALSE(other.LoadSettingsFile(kPath));
  EXPECT_EQ(fs.files[kPath], cut);
}

TEST_F(SettingsStoreTest, MissingFileBecomesOneGlobalSet) {
  ASSERT_TRUE(store.LoadSettingsFile(kPath));
  const std::vector<std::uint8_t>& bytes = fs.files.at(kPath);
  ASSERT_EQ(bytes.size(), 6528u);
  const std::uint8_t header[16] = {0x73, 0x26, 0x6A, 0x43, 1};
  EXPECT_EQ(std::memcmp(bytes.data(), header, 16), 0);
  EXPECT_EQ(store.recordCount, 1u);
  EXPECT_EQ(store.currentSet, 0u);
  EXPECT_EQ(store.TargetAppBoxEntries(), std::vector<std::string>{"Global Settings"});
  EXPECT_EQ(fieldText(store.records[0].name), "Global Settings");
  ASSERT_EQ(store.records.size(), 2u);  // with the spare
  // The spare record is all zero, so its first slot has kind 0.
  EXPECT_EQ(store.records[1].slots[0].kind, 0);
}

TEST_F(SettingsStoreTest, DamagedFilesAreRepairedWithoutAWord) {
  // Every one of these, from an empty file to a header with no set, is rebuilt as a single global
  // set. The log stays empty because a load never tells the peers anything.
  const std::vector<std::uint8_t> damaged[] = {
      {},
      {0x73, 0x26, 0x6A},
      std::vector<std::uint8_t>(7000, 0xAB),                         // wrong magic
      {0x73, 0x26, 0x6A, 0x43, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},  // no set after it
  };
  for (const auto& bytes : damaged) {
    fs.files[kPath] = bytes;
    ASSERT_TRUE(store.LoadSettingsFile(kPath)) << bytes.size();
    EXPECT_EQ(fs.files[kPath].size(), 6528u) << bytes.size();
    EXPECT_EQ(store.recordCount, 1u);
  }
  EXPECT_TRUE(peers.log.empty());
}

TEST_F(SettingsStoreTest, LoadKeepsFileOrderAndNamesTheGlobalSet) {
  SettingsRecord global{};
  std::memcpy(global.name, "An old global set name ending..", 31);
  writeFile({global, namedSet("zed"), namedSet("Alpha")});
  // 100 bytes is less than one record, so the count covers only the three whole sets.
  fs.files[kPath].resize(fs.files[kPath].size() + 100, 0xEE);  // a partial record at the end
  // Set before the load to show that a successful load resets currentSet to 0.
  store.currentSet = 2;
  ASSERT_TRUE(store.LoadSettingsFile(kPath));
  EXPECT_EQ(store.recordCount, 3u);
  EXPECT_EQ(store.currentSet, 0u);
  EXPECT_EQ(store.TargetAppBoxEntries(), (std::vector<std::string>{"Global Settings", "zed", "Alpha"}));
  // "Global Settings" and its zero go over the start of the name; the rest stays.
  EXPECT_EQ(std::memcmp(store.records[0].name, "Global Settings\0t name ending..", 31), 0);
  // Three sets plus the spare.
  EXPECT_EQ(store.records.size(), 4u);
  EXPECT_EQ(fieldText(store.records[3].name), "");
}

TEST_F(SettingsStoreTest, FailedLoadKeepsTheStore) {
  writeFile({namedSet(""), namedSet("one")});
  ASSERT_TRUE(store.LoadSettingsFile(kPath));
  store.currentSet = 1;
  // The failed open returns before anything is swapped, so the records, recordCount and currentSet
  // from the earlier load all remain.
  fs.failOpen = true;
  EXPECT_FALSE(store.LoadSettingsFile(kPath));
  EXPECT_EQ(store.recordCount, 2u);
  EXPECT_EQ(store.currentSet, 1u);
  EXPECT_EQ(namesInMemory(), (std::vector<std::string>{"Global Settings", "one"}));
}

// The file could not be loaded when the control panel started (held by a scanner, the wait
// for another program's save ran out, cut by a save whose copy is elsewhere, too many sets):
// the window works on an empty global set, and no save of it goes over the file's sets unless
// the person chooses to replace them.
TEST_F(SettingsStoreTest, AFileThatCouldNotBeLoadedIsSavedOverOnlyWhenThePersonSaysSo) {
  struct Case {
    const char* name;
    LoadProblem problem;
  };
  // Each case uses its own file system and store, and produces exactly one LoadProblem.
  for (const Case c : {Case{"held by a scanner", LoadProblem::CannotOpen}, Case{"a save that never ends", LoadProblem::Busy},
                       Case{"cut, the copy elsewhere", LoadProblem::CutWithoutCopy},
                       Case{"too many sets", LoadProblem::TooManySets}}) {
    SCOPED_TRACE(c.name);
    MemoryFileSystem files;
    RecordingPeers log;
    SettingsStore panel(files, log);
    {
      MemoryFile file(files.files[kPath]);
      const std::vector<SettingsRecord> sets = {namedSet(""), namedSet("mine"), namedSet("yours")};
      ASSERT_TRUE(writeSettingsFile(file, sets));
    }
    std::unique_ptr<FileAccess> saver;
    switch (c.problem) {
      case LoadProblem::CannotOpen: files.failOpen = true; break;
      case LoadProblem::Busy:
        // A second handle holds the update lock, so the load gives up with Busy.
        saver = files.open(kPath, OpenMode::ReadWriteOpenAlways);
        ASSERT_TRUE(saver->lockForUpdate());
        break;
      case LoadProblem::CutWithoutCopy:
        // Only the first four bytes are marked; no recovery copy exists, so the load reports
        // CutWithoutCopy.
        std::memcpy(files.files[kPath].data(), &kSaveInProgressMagic, 4);
        break;
      // A sparse size one set past kMaxSettingsSets.
      default: files.sparseSettings[kPath] = kHeaderSize + (kMaxSettingsSets + 1ull) * kRecordSize; break;
    }
    ASSERT_FALSE(panel.LoadSettingsFile(kPath));
    EXPECT_EQ(panel.lastLoadProblem(), c.problem);
    panel.UseEmptyGlobalSet("Global Settings");
    // What made the load fail is over by the time of Apply.
    files.failOpen = false;
    saver.reset();
    files.sparseSettings.clear();
    const auto before = files.files[kPath];

    setComment(panel.records[0].slots[3], "an edit");
    int asked = 0;
    bool answer = false;
    panel.confirmReplacingUnreadFile = [&] { ++asked; return answer; };
    // A refusal asks exactly once, sets saveDeclined, leaves the file byte for byte as it was and
    // tells no peer.
    EXPECT_FALSE(panel.SaveSettingsFile(kPath, panel.recordCount));
    EXPECT_TRUE(panel.saveDeclined());
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(files.files[kPath], before) << "the sets of a file that could not be read were saved over";
    EXPECT_TRUE(log.log.empty());

    answer = true;
    // After agreement the save uses CutFile::Replace, so the file ends up holding the single
    // edited global set, and "mine" and "yours" are gone.
    ASSERT_TRUE(panel.SaveSettingsFile(kPath, panel.recordCount));
    EXPECT_FALSE(panel.saveDeclined());
    EXPECT_EQ(asked, 2);
    MemoryFile written(files.files[kPath]);
    const auto sets = readAllSettingsRecords(written);
    ASSERT_TRUE(sets);
    ASSERT_EQ(sets->size(), 1u);
    EXPECT_EQ(fieldText((*sets)[0].slots[3].comment), "an edit");
    // The file now holds what the window shows: later saves ask nothing.
    EXPECT_TRUE(panel.SaveSettingsFile(kPath, panel.recordCount));
    EXPECT_EQ(asked, 2);
  }
}

TEST_F(SettingsStoreTest, SaveSortsByNameAsUnsignedBytesAndKeepsMemoryOrder) {
  writeFile({namedSet(""), namedSet("beta"), namedSet("Alpha"), namedSet("\xE9t\xE9"),
             namedSet("alpha"), namedSet("Zulu")});
  ASSERT_TRUE(store.LoadSettingsFile(kPath));
  store.currentSet = 4;
  ASSERT_TRUE(store.SaveSettingsFile(kPath, store.recordCount));
  // In unsigned byte order 'A' and 'Z' come before 'a' and 'b', and 0xE9 comes after all of them.
  // Set 0 stays first whatever its name.
  EXPECT_EQ(namesInFile(), (std::vector<std::string>{"Global Settings", "Alpha", "Zulu", "alpha",
                                                     "beta", "\xE9t\xE9"}));
  EXPECT_EQ(namesInMemory(), (std::vector<std::string>{"Global Settings", "beta", "Alpha",
                                                       "\xE9t\xE9", "alpha", "Zulu"}));
  // The messages carry the memory index of the current set (4) and the count saved (6).
  EXPECT_EQ(peers.log, (std::vector<std::string>{"reload helper 4 6", "reload engine 4 6"}));
  EXPECT_FALSE(fs.exists(fs.recoveryCopyPath(kPath)));
  // Where each set of memory now stands in the file.
  const std::uint32_t expected[] = {0, 4, 1, 5, 3, 2};
  for (std::uint32_t i = 0; i < 6; ++i) EXPECT_EQ(store.savedPosition(i), expected[i]) << i;
}

TEST_F(SettingsStoreTest, ReloadGoesToTheHelperOrStartsItThenToTheEngine) {
  struct Case {
    bool helper, engine;
    std::vector<std::string> log;
  };
  const Case cases[] = {
      {true, true, {"reload helper 0 1", "reload engine 0 1"}},
      {false, true, {"start helper", "reload engine 0 1"}},
      {true, false, {"reload helper 0 1"}},
      {false, false, {"start helper"}},
  };
  for (const Case& c : cases) {
    // The file starts out missing, so each load creates one set, and every message reads "0 1".
    ASSERT_TRUE(store.LoadSettingsFile(kPath));
    peers.log.clear();
    peers.helperRunning = c.helper;
    peers.engineRunning = c.engine;
    ASSERT_TRUE(store.SaveSettingsFile(kPath, store.recordCount));
    EXPECT_EQ(peers.log, c.log);
  }
}

TEST_F(SettingsStoreTest, SaveWritesTheSpareRecordWhenAskedFor) {
  writeFile({namedSet(""), namedSet("beta")});
  ASSERT_TRUE(store.LoadSettingsFile(kPath));
  // Index 2 is the spare, since two sets were loaded. Saving with count recordCount+1 writes it,
  // and 'E' sorts before 'b'.
  setName(store.records[2], "Editor");
  store.records[2].newSetMarker = kNewSetMarker;
  store.currentSet = 2;
  ASSERT_TRUE(store.SaveSettingsFile(kPath, store.recordCount + 1));
  EXPECT_EQ(namesInFile(), (std::vector<std::string>{"Global Settings", "Editor", "beta"}));
  // The index sent is 2, the position in memory, not 1, where the set now stands in the file.
  EXPECT_EQ(peers.log.back(), "reload engine 2 3");
  ASSERT_TRUE(store.LoadSettingsFile(kPath));
  EXPECT_EQ(store.records[1].newSetMarker, kNewSetMarker);
}

TEST_F(SettingsStoreTest, SaveOfNoSetsOrMoreThanHeldWritesNothing) {
  writeFile({namedSet(""), namedSet("beta")});
  const auto before = fs.files[kPath];
  ASSERT_TRUE(store.LoadSettingsFile(kPath));
  EXPECT_FALSE(store.SaveSettingsFile(kPath, 0));
  // recordCount+2 is 4, which exceeds records.size() of 3 (two sets plus the spare), so it is
  // refused; recordCount+1 would be accepted.
  EXPECT_FALSE(store.SaveSettingsFile(kPath, store.recordCount + 2));
  EXPECT_EQ(fs.files[kPath], before);
  EXPECT_TRUE(peers.log.empty());
}

TEST_F(SettingsStoreTest, InterruptedSaveLeavesTheOldFileWhole) {
  std::vector<SettingsRecord> sets;
  for (const char* n : {"", "delta", "charlie", "bravo", "alpha"}) sets.push_back(namedSet(n));
  writeFile(sets);
  ASSERT_TRUE(store.LoadSettingsFile(kPath));
  ASSERT_TRUE(store.SaveSettingsFile(kPath, store.recordCount));
  const auto saved = fs.files[kPath];
  peers.log.clear();
  // Memory record 1 held "delta", which the save above wrote at file position 4.
  setName(store.records[1], "echo");

  // The disk fills (or the power goes) two and a half records into the new file.
  fs.writeLimit = kHeaderSize + 2 * kRecordSize + kRecordSize / 2;
  EXPECT_FALSE(store.SaveSettingsFile(kPath, store.recordCount));
  EXPECT_EQ(fs.files[kPath], saved);
  EXPECT_FALSE(fs.exists(fs.recoveryCopyPath(kPath)));
  EXPECT_TRUE(peers.log.empty());

  // Nor opened at all.
  fs.writeLimit = UINT64_MAX;
  fs.failOpen = true;
  EXPECT_FALSE(store.SaveSettingsFile(kPath, store.recordCount));
  EXPECT_EQ(fs.files[kPath], saved);
  EXPECT_TRUE(peers.log.empty());

  // The remembered positions still describe the file that is there.
  EXPECT_EQ(store.savedPosition(1), 4u);
  fs.failOpen = false;
  ASSERT_TRUE(store.SaveSettingsFile(kPath, store.recordCount));
  EXPECT_EQ(namesInFile(), (std::vector<std::string>{"Global Settings", "alpha", "bravo", "charlie",
                                                     "echo"}));
}

TEST_F(SettingsStoreTest, StatusOfTheCurrentSet) {
  SettingsRecord factory = namedSet("Editor");
  setComment(factory.slots[3], "as shipped");
  // A checksum computed from the record's own contents makes this set read as Factory until it is
  // edited.
  factory.factoryChecksum = computeFactoryChecksum(factory);
  writeFile({namedSet(""), factory, namedSet("mine")});
  ASSERT_TRUE(store.LoadSettingsFile(kPath));

  SettingsStatus s = RefreshSettingsStatus(store);
  EXPECT_FALSE(s.setLevelEntriesEnabled);
  EXPECT_EQ(s.indicator, FactoryState::NoInformation);

  store.currentSet = 1;
  s = RefreshSettingsStatus(store);
  EXPECT_TRUE(s.setLevelEntriesEnabled);
  EXPECT_EQ(s.indicator, FactoryState::Factory);

  // Changing the comment makes the record no longer match its stored checksum, so it reads as
  // Changed.
  setComment(store.records[1].slots[3], "mine now");
  EXPECT_EQ(RefreshSettingsStatus(store).indicator, FactoryState::Changed);

  store.currentSet = 2;
  EXPECT_EQ(RefreshSettingsStatus(store).indicator, FactoryState::NoInformation);
  // current() returns a static all-zero record for an out-of-range index, and that record gives
  // NoInformation.
  store.currentSet = 99;  // never an out-of-range read
  EXPECT_EQ(RefreshSettingsStatus(store).indicator, FactoryState::NoInformation);
}

}  // namespace
}  // namespace ringdeck::panel
