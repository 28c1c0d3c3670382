/*
 * Tests the set operations on a SettingsStore built over an in-memory file system and a peer
 * messenger that logs reload messages instead of sending them. The fixture writes the given sets
 * as the settings file, loads the store from it and clears the log, so a test sees only the
 * messages of the operation it calls. The tests cover set names from program file names, creating,
 * removing, importing and exporting sets, and check that a refused or failed operation leaves the
 * file bytes, the records in memory, the selection and the log as they were.
 */
#include "set_operations.h"

#include <gtest/gtest.h>

#include <sstream>

#include "memory_file.h"
#include "settings_io.h"

namespace ringdeck::panel {
namespace {

const std::string kPath = "C:\\windows\\system32\\OrvanelRingDeck.pref";
const std::string kExport = "C:\\Users\\me\\Desktop\\Editor.pref";

// Logs each reload as "helper" or "engine", the current-set argument and the count, and always
// reports success; StartHelper is logged too, so an unexpected start shows up in the log.
class RecordingPeers final : public PeerMessenger {
 public:
  std::vector<std::string> log;
  bool sendReloadAllPreferences(Peer peer, std::uint32_t currentSet, std::uint32_t count) override {
    std::ostringstream s;
    s << (peer == Peer::Helper ? "helper " : "engine ") << currentSet << ' ' << count;
    log.push_back(s.str());
    return true;
  }
  void StartHelper() override { log.push_back("start helper"); }
};

// A set whose button 0 slot holds a keystroke; the key code tells copies apart, e.g. a copy of
// "Alpha" made with key 'A' carries 'A'. The key is narrowed to uint8_t.
SettingsRecord set(const char* name, const char* target = "", int key = 0) {
  SettingsRecord r{};
  setName(r, name);
  setTargetApp(r, target);
  r.slots[SlotIndex::button(0)].kind = static_cast<std::uint16_t>(ActionKind::Keystroke);
  r.slots[SlotIndex::button(0)].keyCode = static_cast<std::uint8_t>(key);
  return r;
}

class SetOperationsTest : public ::testing::Test {
 protected:
  // Writes the sets to the bytes held at kPath, loads the store from that file and points it at
  // the same path; an ASSERT failing here returns from this helper only, gtest still marks the
  // test as failed.
  void load(const std::vector<SettingsRecord>& sets) {
    MemoryFile file(fs.files[kPath]);
    ASSERT_TRUE(writeSettingsFile(file, sets));
    ASSERT_TRUE(store.LoadSettingsFile(kPath));
    store.settingsPath = kPath;
    peers.log.clear();
  }
  // Reads the records back from the file bytes; an unreadable file gives an empty list, so
  // comparisons fail instead of crashing.
  std::vector<SettingsRecord> file() {
    MemoryFile f(fs.files[kPath]);
    return readAllSettingsRecords(f).value_or(std::vector<SettingsRecord>{});
  }
  std::vector<std::string> namesInFile() {
    std::vector<std::string> names;
    for (const SettingsRecord& r : file()) names.emplace_back(fieldText(r.name));
    return names;
  }
  // Only the first recordCount entries count as sets; records can hold a spare entry beyond them.
  std::vector<std::string> namesInMemory() {
    std::vector<std::string> names;
    for (std::uint32_t i = 0; i < store.recordCount; ++i) names.emplace_back(fieldText(store.records[i].name));
    return names;
  }

  MemoryFileSystem fs;
  RecordingPeers peers;
  // Declared after fs and peers, so both are already constructed when the store is built with
  // references to them.
  SettingsStore store{fs, peers};
};

TEST(SetNames, FromTheProgramFileName) {
  const std::pair<const char*, const char*> cases[] = {
      {"Editor.exe", "Editor"},
      {"my.tool.exe", "my.tool"},
      {"Makefile", "Makefile"},  // no "." at all: the whole name
      {".exe", ""},
      {"1234567890123456789012345678901234567890.exe", "1234567890123456789012345678901"},
  };
  // The name is cut at the last ".", so "my.tool.exe" keeps "my.tool", and cut to 31 characters,
  // as the 40-character case shows.
  for (const auto& [file, name] : cases) EXPECT_EQ(NewSetName(file), name) << file;
  EXPECT_EQ(FileNameOf("C:\\Program Files\\Tools\\Editor.exe"), "Editor.exe");
  EXPECT_EQ(FileNameOf("Editor.exe"), "Editor.exe");
}

TEST(SetNames, AProgramNameLongerThan32CharactersIsRefusedAndChangesNothing) {
  SettingsRecord r = set("Mine", "old.exe");
  // "C:\x\" is stripped and only the file name is stored: 28 + 4 = 32 characters is accepted, 33
  // is refused and the field keeps its earlier value.
  EXPECT_TRUE(SetTargetApplication(r, "C:\\x\\" + std::string(28, 'a') + ".exe"));  // 32
  EXPECT_EQ(fieldText(r.targetApp), std::string(28, 'a') + ".exe");
  EXPECT_FALSE(SetTargetApplication(r, "C:\\x\\" + std::string(29, 'b') + ".exe"));  // 33
  EXPECT_EQ(fieldText(r.targetApp), std::string(28, 'a') + ".exe");
}

TEST_F(SetOperationsTest, CreateFromEditorExeGivesASelectedSetInItsSortedPlace) {
  load({set("Global Settings", "", 'G'), set("Zed", "zed.exe"), set("Alpha", "alpha.exe", 'A')});
  store.currentSet = 2;
  // Expected key in button 0: Empty gives 0, CopyOfGlobal the 'G' of set 0, CopyOfCurrent the 'A'
  // of "Alpha", which is set 2 in load order.
  const std::pair<CopyMode, int> modes[] = {
      {CopyMode::Empty, 0}, {CopyMode::CopyOfGlobal, 'G'}, {CopyMode::CopyOfCurrent, 'A'}};
  for (const auto& [mode, key] : modes) {
    SCOPED_TRACE(static_cast<int>(mode));
    // Reloaded for every mode so that each create starts from the same three sets; afterwards the
    // new set sits in name order after the global set and is selected at 2.
    load({set("Global Settings", "", 'G'), set("Zed", "zed.exe"), set("Alpha", "alpha.exe", 'A')});
    store.currentSet = 2;
    ASSERT_EQ(NewPreferences(store, mode, "Editor.exe"), SetOperationResult::Done);
    EXPECT_EQ(namesInFile(), (std::vector<std::string>{"Global Settings", "Alpha", "Editor", "Zed"}));
    EXPECT_EQ(namesInMemory(), (std::vector<std::string>{"Global Settings", "Alpha", "Editor", "Zed"}));
    ASSERT_EQ(store.currentSet, 2u);
    const SettingsRecord& made = store.current();
    EXPECT_EQ(fieldText(made.name), "Editor");
    EXPECT_EQ(fieldText(made.targetApp), "Editor.exe");
    EXPECT_EQ(made.slots[SlotIndex::button(0)].keyCode, key);
    // The reload message: the old number of sets, then the new one.
    EXPECT_EQ(peers.log, (std::vector<std::string>{"helper 3 4", "engine 3 4"}));
    // The marker stays in the file until the next save, never in memory.
    const auto written = file();
    ASSERT_EQ(written.size(), 4u);
    // Index 2 of the file is "Editor", the set just created.
    EXPECT_EQ(written[2].newSetMarker, kNewSetMarker);
    for (std::uint32_t i = 0; i < store.recordCount; ++i) EXPECT_EQ(store.records[i].newSetMarker, 0) << i;
    ASSERT_EQ(store.records.size(), store.recordCount + std::size_t{1});  // a spare again
  }
}

TEST_F(SetOperationsTest, OtherPendingChangesAreSavedWithTheNewSetAndAStaleMarkerIsNotFound) {
  // The stale marker sits on "Aaa"; after the rename to "Abc" and a create from "Zzz.mod", the
  // selection must be the new "Zzz", not the set that carried the old marker, and the rename is
  // saved along with it.
  SettingsRecord stale = set("Aaa");
  stale.newSetMarker = kNewSetMarker;  // left by a create whose panel ended before a save
  load({set("Global Settings"), stale});
  store.currentSet = 1;
  RenameCurrentSet(store, "Abc");
  ASSERT_EQ(NewPreferences(store, CopyMode::Empty, "Zzz.mod"), SetOperationResult::Done);
  EXPECT_EQ(fieldText(store.current().name), "Zzz");
  EXPECT_EQ(namesInFile(), (std::vector<std::string>{"Global Settings", "Abc", "Zzz"}));
}

TEST_F(SetOperationsTest, ACreateWhoseSaveFailsLeavesEverythingAsItWas) {
  load({set("Global Settings"), set("One")});
  store.currentSet = 1;
  const auto before = fs.files[kPath];
  // The recovery copy and the settings file are both read-only, so the save cannot go through; the
  // create must then restore the count, the selection, the spare and the file bytes, and send no
  // reload.
  fs.readOnly.insert(fs.recoveryCopyPath(kPath));
  fs.readOnly.insert(kPath);
  EXPECT_EQ(NewPreferences(store, CopyMode::CopyOfCurrent, "Editor.exe"), SetOperationResult::SaveFailed);
  EXPECT_EQ(store.recordCount, 2u);
  EXPECT_EQ(store.currentSet, 1u);
  EXPECT_EQ(fieldText(store.records[2].name), "");  // the spare is empty again
  EXPECT_EQ(fs.files[kPath], before);
  EXPECT_TRUE(peers.log.empty());
  // The refused long name changes nothing at all.
  fs.readOnly.clear();
  // 30 + 4 = 34 characters is over 32, so the create is refused before the store or the file is
  // touched.
  EXPECT_EQ(NewPreferences(store, CopyMode::Empty, std::string(30, 'x') + ".exe"),
            SetOperationResult::TargetNameTooLong);
  EXPECT_EQ(store.recordCount, 2u);
  EXPECT_EQ(fs.files[kPath], before);
}

TEST_F(SetOperationsTest, RemoveSetTwoOfFiveMovesTheLastIntoItsPlace) {
  load({set("Global Settings"), set("b"), set("c"), set("d"), set("e")});
  store.currentSet = 2;
  // Removing "c" at index 2 of five leaves b, d, e in the file, returns the selection to the
  // global set and reloads both peers with 2 and 4, helper first.
  ASSERT_EQ(RemoveCurrentSet(store), SetOperationResult::Done);
  EXPECT_EQ(peers.log, (std::vector<std::string>{"helper 2 4", "engine 2 4"}));
  EXPECT_EQ(namesInFile(), (std::vector<std::string>{"Global Settings", "b", "d", "e"}));
  EXPECT_EQ(store.currentSet, 0u);
  EXPECT_EQ(store.recordCount, 4u);
}

TEST_F(SetOperationsTest, RemoveKeepsMemoryOrderBeforeTheSaveAndNeverRemovesTheGlobalSet) {
  load({set("Global Settings"), set("b"), set("c"), set("d"), set("e")});
  store.currentSet = 0;
  // Set 0 is never removed: nothing changes and no peer is told.
  EXPECT_EQ(RemoveCurrentSet(store), SetOperationResult::NothingToDo);
  EXPECT_EQ(store.recordCount, 5u);
  EXPECT_TRUE(peers.log.empty());
  // A failed save puts the removed set back where it was.
  store.currentSet = 2;
  // With the file failing to open, the removed set goes back to its index and the selection stays
  // on it.
  fs.failOpen = true;
  EXPECT_EQ(RemoveCurrentSet(store), SetOperationResult::SaveFailed);
  EXPECT_EQ(namesInMemory(), (std::vector<std::string>{"Global Settings", "b", "c", "d", "e"}));
  EXPECT_EQ(store.currentSet, 2u);
}

std::vector<std::uint8_t> exported(const SettingsRecord& r) { return ExportedSetBytes(r); }

TEST_F(SetOperationsTest, ImportChecksSizeAndMagic) {
  SettingsRecord r = set("Imported", "tool.exe", 'I');
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    ImportReadResult expected;
  };
  // resize cuts the exported bytes or pads them with zeros, so only the exact exported size reads;
  // one byte less or more, empty input and a two-set settings file are all Unreadable, and a
  // changed first byte is FormatNotValid.
  auto withSize = [&](std::size_t n) {
    auto b = exported(r);
    b.resize(n);
    return b;
  };
  auto wrongMagic = exported(r);
  wrongMagic[0] ^= 1;
  auto otherVersion = exported(r);
  otherVersion[4] = 9;  // the rest of the header is not checked
  const Case cases[] = {
      {"6528 bytes", exported(r), ImportReadResult::Read},
      {"6527 bytes", withSize(6527), ImportReadResult::Unreadable},
      {"6529 bytes", withSize(6529), ImportReadResult::Unreadable},
      {"empty", {}, ImportReadResult::Unreadable},
      {"a settings file of two sets", withSize(16 + 2 * 6512), ImportReadResult::Unreadable},
      {"wrong magic", wrongMagic, ImportReadResult::FormatNotValid},
      {"another version", otherVersion, ImportReadResult::Read},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs.files["in.pref"] = c.bytes;
    SettingsRecord got{};
    EXPECT_EQ(ReadImportFile(fs, "in.pref", got), c.expected);
    if (c.expected == ImportReadResult::Read) {
      // A successful read must give back the exported record byte for byte.
      EXPECT_EQ(std::memcmp(&got, &r, sizeof r), 0);
    }
  }
  SettingsRecord got{};
  EXPECT_EQ(ReadImportFile(fs, "missing.pref", got), ImportReadResult::Unreadable);
}

TEST_F(SetOperationsTest, AnImportWhoseReadingFailsHalfWayGivesNothing) {
  std::vector<std::uint8_t> bytes = exported(set("Imported", "tool.exe"));
  // The size says 6528, but the record cannot be read: a file cut while it is read.
  class CutFile final : public FileAccess {
   public:
    // The size reports the whole file, but any read past offset 0 returns only 100 bytes; the
    // result must be Unreadable, and got must keep its earlier name, so no part of the cut record
    // lands in it.
    explicit CutFile(std::vector<std::uint8_t>& b) : b_(b) {}
    std::optional<std::uint64_t> size() override { return b_.size(); }
    std::optional<std::size_t> readAt(std::uint64_t offset, std::span<std::uint8_t> out) override {
      if (offset > 0) return std::size_t{100};
      std::memcpy(out.data(), b_.data(), out.size());
      return out.size();
    }
    bool writeAt(std::uint64_t, std::span<const std::uint8_t>) override { return false; }
    bool truncate(std::uint64_t) override { return false; }

   private:
    std::vector<std::uint8_t>& b_;
  } cut(bytes);
  SettingsRecord got = set("untouched");
  EXPECT_EQ(ReadImportFile(cut, got), ImportReadResult::Unreadable);
  EXPECT_EQ(fieldText(got.name), "untouched");
}

TEST_F(SetOperationsTest, AnImportedSetIsAppendedAsItIsAndSelected) {
  load({set("Global Settings"), set("Same"), set("Zed")});
  SettingsRecord imported = set("Same", "", 'S');
  imported.factoryChecksum = 0x12345678;
  // An empty target, "*" and "*.exe" all need a program chosen before the import; a real program
  // path does not.
  EXPECT_TRUE(ImportNeedsTarget(imported));
  for (const char* none : {"*", "*.exe"}) {
    setTargetApp(imported, none);
    EXPECT_TRUE(ImportNeedsTarget(imported)) << none;
  }
  ASSERT_TRUE(SetTargetApplication(imported, "C:\\bin\\same.exe"));
  EXPECT_FALSE(ImportNeedsTarget(imported));
  // The imported record keeps its checksum and key; its target is stored as the file name only,
  // and a second "Same" is accepted next to the first.
  ASSERT_EQ(AppendImportedSet(store, imported), SetOperationResult::Done);
  EXPECT_EQ(peers.log, (std::vector<std::string>{"helper 3 4", "engine 3 4"}));
  // Names are never checked for duplicates.
  EXPECT_EQ(namesInMemory(), (std::vector<std::string>{"Global Settings", "Same", "Same", "Zed"}));
  EXPECT_EQ(fieldText(store.current().targetApp), "same.exe");
  EXPECT_EQ(store.current().factoryChecksum, 0x12345678u);
  EXPECT_EQ(store.current().slots[SlotIndex::button(0)].keyCode, 'S');
}

TEST_F(SetOperationsTest, ExportOfTheGlobalSetIsAVisibleFileThatImportsAgainUnchanged) {
  load({set("Global Settings", "", 'G'), set("Editor", "Editor.exe")});
  // The proposed export name is the set name plus ".pref".
  EXPECT_EQ(ProposedExportFileName(store), "Global Settings.pref");
  // Changed in memory without a save; the export takes the record as held in memory, and importing
  // the file gives it back byte for byte.
  store.records[0].slots[3].keyCode = 42;  // exported as held in memory
  ASSERT_TRUE(ExportSet(fs, store.current(), kExport));
  ASSERT_EQ(fs.files[kExport].size(), 6528u);
  // The export is created with Archive attributes, while the settings file keeps its own.
  EXPECT_EQ(fs.attributes.at(kExport), CreatedAttributes::Archive);
  EXPECT_EQ(fs.attributes.at(kPath), CreatedAttributes::SettingsFile);
  SettingsRecord back{};
  ASSERT_EQ(ReadImportFile(fs, kExport, back), ImportReadResult::Read);
  EXPECT_EQ(std::memcmp(&back, &store.records[0], sizeof back), 0);
  // An export that cannot be created or written whole says so.
  fs.readOnly.insert(kExport);
  EXPECT_FALSE(ExportSet(fs, store.current(), kExport));
  fs.readOnly.clear();
  // A write cut off after 1000 bytes makes ExportSet report failure, just as a read-only target
  // does.
  fs.writeLimit = 1000;
  EXPECT_FALSE(ExportSet(fs, store.current(), kExport));
}

}  // namespace
}  // namespace ringdeck::panel
