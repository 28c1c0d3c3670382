// Saves on a disk that is really full: a small tmpfs (or, where tmpfs is refused, a loop-mounted
// ext2 image) is mounted over the person's own settings folder, so that the settings file and
// its recovery copy share one full disk and Windows writes fail with the system's own
// ERROR_DISK_FULL. A program (save_loop, through the suite's own save) applies twice while the
// disk is full, a third save is killed at a random point, room is made, and the next load must
// give the sets before or the sets of the first Apply, never fewer.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "numbered_sets.h"
#include "settings_io.h"
#include "whole_file_save.h"
#include "win32_file.h"
#include "wine_support.h"
#include "x_input.h"

namespace ringdeck::wine {
namespace {

using ringdeck::testing::numberedSets;

const std::string kSaveLoop = windowsPath(RINGDECK_SAVE_LOOP);

std::uint64_t freeBytes(const std::string& folder) {
  ULARGE_INTEGER free{};
  GetDiskFreeSpaceExA((folder + "\\").c_str(), &free, nullptr, nullptr);
  return free.QuadPart;
}

class FullDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = ringdeck::win32::settingsPathForThisProgram();
    folder_ = path_.substr(0, path_.find_last_of('\\'));
    filler_ = folder_ + "\\filler.bin";
    unixFolder_ = unixPathOf(folder_);
    ASSERT_FALSE(unixFolder_.empty());
    // What was in the folder stays beneath the mount and is back when it goes.
    if (RunUnix("mount -t tmpfs -o size=" + std::to_string(kDiskKb) + "k tmpfs '" + unixFolder_ + "'") == 0) {
      how_ = "tmpfs";
    } else if (RunUnix("dd if=/dev/zero of=/tmp/ringdeck-full-disk.img bs=1k count=" + std::to_string(kDiskKb) +
                       " 2>/dev/null && mkfs.ext2 -q -F -m 0 /tmp/ringdeck-full-disk.img && mount -o loop "
                       "/tmp/ringdeck-full-disk.img '" + unixFolder_ + "'", 30000) == 0) {
      how_ = "loop-mounted ext2";
    } else {
      GTEST_SKIP() << "this machine refuses to mount a small file system (tmpfs or a loop image)";
    }
  }
  void TearDown() override {
    if (how_.empty()) return;
    RunUnix("umount '" + unixFolder_ + "'; rm -f /tmp/ringdeck-full-disk.img", 30000);
  }

  // Takes up all the room but `leave` bytes.
  bool fillAllBut(std::uint64_t leave) {
    HANDLE f = CreateFileA(filler_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    const std::vector<char> zeros(64 * 1024, 0);
    bool ok = true;
    for (std::uint64_t free = freeBytes(folder_); ok && free > leave; free = freeBytes(folder_)) {
      DWORD put = 0;
      const DWORD n = static_cast<DWORD>(std::min<std::uint64_t>(zeros.size(), free - leave));
      ok = WriteFile(f, zeros.data(), n, &put, nullptr) && put == n;
    }
    CloseHandle(f);
    return ok;
  }
  // One Apply of list `list` with `count` sets by another program: true when it saved.
  bool apply(int list, std::size_t count) {
    ChildProcess saver;
    if (!saver.start(kSaveLoop, "apply \"" + path_ + "\" " + std::to_string(list) + " " + std::to_string(count)))
      return false;
    return saver.wait(60000) == 0u;
  }
  std::optional<std::vector<SettingsRecord>> load(LoadOutcome& outcome) {
    std::vector<std::uint8_t> holder;
    auto file = openWholeSettings(files_, path_, OpenMode::ReadWriteOpenAlways, holder, &outcome);
    if (!file) return std::nullopt;
    return readAllSettingsRecords(*file);
  }

  static constexpr int kDiskKb = 1024;
  ringdeck::win32::Win32FileSystem files_;
  std::string path_, folder_, filler_, unixFolder_, how_;
};

bool same(const std::optional<std::vector<SettingsRecord>>& got, const std::vector<SettingsRecord>& want) {
  return got && got->size() == want.size() &&
         std::memcmp(got->data(), want.data(), want.size() * kRecordSize) == 0;
}

TEST_F(FullDisk, TwoAppliesAndAKillOnAFullDiskLoadAsTheOldOrTheNewSets) {
  // Old sets, then three Applies that each need more room than the last.
  const std::size_t counts[] = {30, 50, 60, 70};
  std::vector<std::vector<SettingsRecord>> lists;
  for (int i = 0; i < 4; ++i) lists.push_back(numberedSets(10 + i, counts[i]));
  const std::uint64_t firstCopy = sizeof(RecoveryCopyHeader) + path_.size() + kHeaderSize + counts[1] * kRecordSize;
  const std::uint64_t growth = (counts[1] - counts[0]) * kRecordSize;

  constexpr int kRuns = 6;
  std::mt19937 random(20261211);
  int firstApplySaved = 0, secondApplySaved = 0, killed = 0, endedAlone = 0;
  int loads[4] = {0, 0, 0, 0};
  int lost = 0;
  DWORD diskFullError = 0;
  for (int run = 0; run < kRuns; ++run) {
    SCOPED_TRACE(run);
    ASSERT_TRUE(saveSettingsInPlace(files_, path_, lists[0]));
    // Room for the first Apply's recovery copy, not for the file to grow as well.
    const std::uint64_t leave = firstCopy + std::uniform_int_distribution<std::uint64_t>(0, growth - 8192)(random);
    ASSERT_TRUE(fillAllBut(leave));
    if (apply(11, counts[1])) ++firstApplySaved;
    if (apply(12, counts[2])) ++secondApplySaved;
    {
      ChildProcess third;
      ASSERT_TRUE(third.start(kSaveLoop, "apply \"" + path_ + "\" 13 " + std::to_string(counts[3])));
      Sleep(std::uniform_int_distribution<DWORD>(0, 300)(random));
      if (third.running()) ++killed;
      else ++endedAlone;
    }  // killed here when still running
    if (run == 0) {
      // What a write meets now: the system's own answer for a full disk.
      const std::string probe = folder_ + "\\probe.bin";
      HANDLE f = CreateFileA(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
      ASSERT_NE(f, INVALID_HANDLE_VALUE);
      const std::vector<char> big(256 * 1024, 0);
      DWORD put = 0;
      if (!WriteFile(f, big.data(), static_cast<DWORD>(big.size()), &put, nullptr)) diskFullError = GetLastError();
      CloseHandle(f);
      DeleteFileA(probe.c_str());
    }
    ASSERT_TRUE(DeleteFileA(filler_.c_str()));  // room again

    LoadOutcome outcome;
    const auto loaded = load(outcome);
    int which = -1;
    for (int i = 0; i < 4; ++i)
      if (same(loaded, lists[i])) which = i;
    if (which < 0) {
      ++lost;
      ADD_FAILURE() << "the load gives none of the lists (problem " << static_cast<int>(outcome.problem) << ")";
    } else {
      ++loads[which];
    }
    files_.remove(path_);
    files_.remove(files_.recoveryCopyPath(path_));
  }
  std::printf("full disk (%s of %d KB): %d runs; Applies that saved: first %d, second %d; third saves killed %d, "
              "ended by themselves %d; loads: old sets %d, first Apply %d, second %d, third %d, none %d; "
              "a write on the full disk failed with error %lu\n",
              how_.c_str(), kDiskKb, kRuns, firstApplySaved, secondApplySaved, killed, endedAlone, loads[0],
              loads[1], loads[2], loads[3], lost, static_cast<unsigned long>(diskFullError));
  EXPECT_EQ(diskFullError, static_cast<DWORD>(ERROR_DISK_FULL));
  EXPECT_EQ(firstApplySaved, 0);
  EXPECT_EQ(lost, 0);
  // The first Apply's copy was whole: it is what the load finds.
  EXPECT_EQ(loads[1], kRuns);
}

}  // namespace
}  // namespace ringdeck::wine
