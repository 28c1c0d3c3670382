/*
 * Checks where each program's settings file lies and how a person's own file is first made from
 * the machine's, using a MemoryFileSystem whose firstUseSources names the machine file as the
 * source. loadOwn opens the file the way the programs do, through openWholeSettings, repairs it
 * only when it is opened for writing, and reads all sets. Cases cover whole, missing, damaged and
 * cut machine files, later edits, and several programs starting together.
 */
#include "settings_place.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "filled_sets.h"
#include "memory_file.h"
#include "settings_io.h"
#include "whole_file_save.h"

namespace ringdeck {
namespace {

using Bytes = std::vector<std::uint8_t>;
// These match the paths settingsPlaceFor builds for the first case below.
const std::string kMachine = "C:\\Windows\\system32\\OrvanelRingDeck.pref";
const std::string kOwn = "C:\\Users\\ann\\AppData\\Roaming\\RingDeck\\OrvanelRingDeck.pref";

TEST(SettingsPlace, EachPersonHasTheirOwnFileFromVistaOn) {
  struct Case {
    const char* name;
    SystemFamily family;
    bool systemAccount;
    const char* profile;
    const char* path;
  };
  const char* own = "C:\\Users\\ann\\AppData\\Roaming\\RingDeck\\OrvanelRingDeck.pref";
  const char* machine = "C:\\Windows\\system32\\OrvanelRingDeck.pref";
  const Case cases[] = {
      {"a person on Windows 10", SystemFamily::VistaOrLater, false, "C:\\Users\\ann\\AppData\\Roaming", own},
      {"a profile folder given with a separator", SystemFamily::VistaOrLater, false,
       "C:\\Users\\ann\\AppData\\Roaming\\", own},
      {"the engine as the system account's service", SystemFamily::VistaOrLater, true,
       "C:\\Windows\\system32\\config\\systemprofile\\AppData\\Roaming", machine},
      {"no profile folder", SystemFamily::VistaOrLater, false, "", machine},
      {"Windows XP", SystemFamily::NtBeforeVista, false, "C:\\Documents and Settings\\ann\\Application Data", machine},
      {"Windows 98", SystemFamily::Windows9x, false, "C:\\WINDOWS\\Application Data", machine},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SettingsPlace place =
        settingsPlaceFor({c.family, c.systemAccount, "C:\\Windows\\system32", c.profile});
    EXPECT_EQ(place.path, c.path);
    EXPECT_EQ(place.machinePath, machine);
    // personalFolder is empty exactly where the program uses the machine's file.
    EXPECT_EQ(place.personalFolder.empty(), place.path == machine);
  }
}

const auto sets = testing::filledSets;
const auto fileOf = testing::settingsFileOf;

// The person's file made from the machine's, read the way the programs read it.
struct Loaded {
  bool opened = false;
  LoadProblem problem = LoadProblem::None;
  std::optional<std::vector<SettingsRecord>> sets;
};
Loaded loadOwn(MemoryFileSystem& fs, OpenMode mode) {
  Bytes holder;
  LoadOutcome outcome;
  Loaded out;
  auto file = openWholeSettings(fs, kOwn, mode, holder, &outcome);
  out.problem = outcome.problem;
  out.opened = file != nullptr;
  if (file) {
    // A read-only load never repairs, so what it reads is what openWholeSettings gave.
    if (mode != OpenMode::ReadOnlyExisting) repairSettingsFile(*file);
    out.sets = readAllSettingsRecords(*file);
  }
  return out;
}

TEST(SettingsPlace, APersonsFileStartsAsTheMachinesAsItReads) {
  const auto machineSets = sets({"", "edited before", "another"});
  const auto cutSets = sets({"", "from the cut save"});
  Bytes withTail = fileOf(machineSets);
  withTail.resize(withTail.size() + 100, 0xEE);  // bytes after the last whole record
  // A machine file cut by a save of this person's (their recovery copy at hand) or of someone
  // else's (no copy here).
  MemoryFileSystem donor;
  donor.files[kMachine] = fileOf(machineSets);
  // Lets the save write only the header and 50 more bytes to the machine file, so the save fails
  // part way and leaves a cut file and its recovery copy.
  donor.writeLimitFor[kMachine] = kHeaderSize + 50;
  EXPECT_FALSE(saveSettingsInPlace(donor, kMachine, cutSets));
  const Bytes cutFile = donor.files[kMachine];
  const Bytes copy = donor.files[donor.recoveryCopyPath(kMachine)];

  struct Case {
    const char* name;
    std::optional<Bytes> machine;
    bool copyHere;
    bool machineReadOnly;
    LoadProblem problem;                                  // of the load
    std::optional<std::vector<SettingsRecord>> ownSets;   // what the person's file then holds
  };
  // One default record: what a file that starts out as a missing one reads after repair.
  const std::vector<SettingsRecord> emptyGlobal(1);
  const Bytes headerOnly = fileOf({});
  const Case cases[] = {
      {"a whole machine file", fileOf(machineSets), false, true, LoadProblem::None, machineSets},
      {"bytes after its last record", withTail, false, true, LoadProblem::None, machineSets},
      {"no machine file", std::nullopt, false, true, LoadProblem::None, emptyGlobal},
      {"a damaged machine file", Bytes(40, 0x11), false, true, LoadProblem::None, emptyGlobal},
      {"a header and no set", headerOnly, false, true, LoadProblem::None, emptyGlobal},
      {"cut short, this person's copy at hand", cutFile, true, true, LoadProblem::None, cutSets},
      {"cut short, the copy elsewhere", cutFile, false, true, LoadProblem::CutWithoutCopy, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryFileSystem fs;
    // The person's file is missing at first, and its first-use source is the machine file.
    fs.firstUseSources[kOwn] = kMachine;
    if (c.machine) fs.files[kMachine] = *c.machine;
    if (c.copyHere) fs.files[fs.recoveryCopyPath(kMachine)] = copy;
    // The machine file is held read-only in every case, and every load must leave its bytes as
    // they were.
    if (c.machineReadOnly) fs.readOnly.insert(kMachine);
    const Bytes machineBefore = c.machine.value_or(Bytes{});

    const Loaded loaded = loadOwn(fs, OpenMode::ReadWriteOpenAlways);
    EXPECT_EQ(loaded.problem, c.problem);
    if (c.ownSets) {
      ASSERT_TRUE(loaded.sets);
      EXPECT_EQ(fileOf(*loaded.sets), fileOf(*c.ownSets));
      EXPECT_EQ(fs.files[kOwn], fileOf(*c.ownSets));
    } else {
      EXPECT_FALSE(loaded.opened);
      // After CutWithoutCopy the person's file must not exist at all.
      EXPECT_FALSE(fs.exists(kOwn)) << "no empty file may stand in for sets it could not read";
    }
    if (c.machine) {
      EXPECT_EQ(fs.files[kMachine], machineBefore);
    }
    // Nothing left behind but the two files (and a copy that is still some save's).
    for (const auto& [name, bytes] : fs.files) {
      EXPECT_TRUE(name == kOwn || name == kMachine || name == fs.recoveryCopyPath(kMachine)) << name;
    }
  }
}

TEST(SettingsPlace, APersonsFileIsMadeOnceAndThenKeptWhateverTheMachinesSays) {
  MemoryFileSystem fs;
  fs.firstUseSources[kOwn] = kMachine;
  fs.files[kMachine] = fileOf(sets({"", "first"}));
  // The first load, read-only, makes the person's file; later loads find it and read it rather
  // than the machine's.
  ASSERT_TRUE(loadOwn(fs, OpenMode::ReadOnlyExisting).sets);
  const auto edited = sets({"", "mine"});
  ASSERT_TRUE(saveSettingsInPlace(fs, kOwn, edited));
  // Setup writing new sets into the machine file must not reach a person's file that already
  // exists.
  fs.files[kMachine] = fileOf(sets({"", "setup ran again"}));
  const Loaded again = loadOwn(fs, OpenMode::ReadWriteOpenAlways);
  ASSERT_TRUE(again.sets);
  EXPECT_EQ(fileOf(*again.sets), fileOf(edited));
  // Removed by the person: made again from the machine's file.
  fs.files.erase(kOwn);
  const Loaded fresh = loadOwn(fs, OpenMode::ReadOnlyExisting);
  ASSERT_TRUE(fresh.sets);
  // Made again, the file holds the machine file's bytes exactly, since that file is whole with no
  // trailing bytes.
  EXPECT_EQ(fileOf(*fresh.sets), fs.files[kMachine]);
}

// Engine, helper and control panel started at the same moment by a person's first logon: one
// file is made, holding the machine's sets, and every program reads exactly those.
TEST(SettingsPlace, ProgramsStartingTogetherMakeThePersonsFileOnce) {
  const auto machineSets = sets({"", "alpha", "beta", "gamma", "delta"});
  const OpenMode modes[] = {OpenMode::ReadWriteOpenAlways, OpenMode::ReadOnlyExisting,
                            OpenMode::ReadWriteOpenAlways, OpenMode::ReadOnlyExisting};
  int readOther = 0, failed = 0;
  // Forty rounds repeat the race on fresh file systems, since one interleaving proves little.
  for (int round = 0; round < 40; ++round) {
    MemoryFileSystem fs;
    fs.firstUseSources[kOwn] = kMachine;
    fs.files[kMachine] = fileOf(machineSets);
    fs.readOnly.insert(kMachine);
    // A ten-second lock wait and a yield on each file call let the four loads interleave and queue
    // for the file lock.
    fs.lockWait = std::chrono::seconds(10);
    fs.yieldEachCall = true;
    std::vector<Loaded> results(std::size(modes));
    std::vector<std::thread> programs;
    for (std::size_t i = 0; i < std::size(modes); ++i)
      programs.emplace_back([&, i] { results[i] = loadOwn(fs, modes[i]); });
    for (auto& t : programs) t.join();
    for (const Loaded& r : results) {
      if (!r.sets) {
        ++failed;
      } else if (fileOf(*r.sets) != fs.files[kMachine]) {
        ++readOther;
      }
    }
    EXPECT_EQ(fs.files[kOwn], fs.files[kMachine]);
    // Two files only: no ".new" file is left from a program whose placement lost the race.
    EXPECT_EQ(fs.files.size(), 2u) << "a half-made file was left behind";
  }
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(readOther, 0);
}

}  // namespace
}  // namespace ringdeck
