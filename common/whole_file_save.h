// Saving the settings file so that it is always whole, and loading it so that a save cut short
// is finished first and no save is ever met halfway.
//
// A save (saveSettingsInPlace) rewrites the file in place: that works while other programs hold
// it open (they share reading and writing, not deleting) and for a user who may write the file
// but not create files beside it. Step by step:
//  1. Take the right to rewrite the file (FileAccess::lockForUpdate), held to the end.
//  2. Finish a save of the file that was cut short, from its recovery copy, before anything
//     else: that copy may be the only whole content there is. When it cannot be finished (the
//     disk is still full), stop and leave the copy as it is.
//  3. Write the whole new content into a new recovery copy, in a folder the user may write
//     (FileSystem::recoveryCopyPath), under a new save identity and with a CRC-32. Until the
//     copy is whole the file is untouched.
//  4. Mark the file as cut short: kSaveInProgressMagic, and the save identity in the header's
//     reserved bytes.
//  5. Write the records, cut the file to size, and write the true header last.
//  6. Delete the recovery copy.
// So a save killed or failing at any point leaves either a whole file or a file marked as cut
// short next to a whole copy carrying the same identity, which the next load puts in place. Only
// step 5 writes the records of the file itself: a save that writes only what changed changes
// step 5 (what it writes between the mark and the true header) and nothing else.
//
// A load (openWholeSettings) takes the same right before it reads a byte and keeps it, through
// the handle it returns, while the caller reads and repairs: a load never meets a save halfway,
// and never mistakes a save in progress for one that was cut short. A copy is put in place only
// for the save whose identity the file's mark carries; a copy of no more use is deleted.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "file_access.h"
#include "settings_file.h"

namespace ringdeck {

// In the settings file's magic while a save rewrites it ("sav!").
inline constexpr std::uint32_t kSaveInProgressMagic = 0x21766173;

// Start of a recovery copy; after it come the settings file's path and then its content.
struct RecoveryCopyHeader {
  char magic[8];                // kRecoveryCopyMagic
  std::uint64_t contentSize;    // bytes of the settings file
  std::uint32_t pathSize;       // bytes of the path, no terminating zero
  std::uint32_t crc;            // CRC-32 of this header (crc as 0), the path and the content
  std::uint64_t saveIdentity;   // the identity the settings file's mark carries during this save
};
static_assert(sizeof(RecoveryCopyHeader) == 32);
inline constexpr char kRecoveryCopyMagic[8] = {'R', 'D', 'S', 'A', 'V', 'E', '0', '2'};
// Larger recovery copies are not read (a file of the most sets any program reads is under
// 107 MB).
inline constexpr std::uint64_t kMaxRecoveryContent = 1ull << 31;

// What a save does with a file that was cut short by a save whose recovery copy is not at hand
// here (another user's folder): by default it leaves the file alone, so that the user whose
// save it was gets it back; Replace is for a person who chose to replace that file.
enum class CutFile { Keep, Replace };

// Writes a whole settings file at path: the standard header, then records[order[k]] for each k
// (every record in its order when order is empty). False, with the file as it was (whole, or
// cut short with its copy kept), when: more than kMaxSettingsSets records are given, the
// right to rewrite cannot be had, an earlier cut save cannot be finished, or the recovery copy
// cannot be written. Also false when the file itself could not be rewritten; the next load
// then puts the new content in place from the recovery copy.
bool saveSettingsInPlace(FileSystem& files, const std::string& path,
                         std::span<const SettingsRecord> records,
                         std::span<const std::uint32_t> order = {}, CutFile cut = CutFile::Keep);

enum class Recovery {
  None,            // no save of this file was cut short: read it as it is
  Restored,        // a cut save was finished from the recovery copy
  InMemory,        // the file was cut and may not be written here: the content is in memory
  CutWithoutCopy,  // the file was cut by a save and no recovery copy of that save is at hand here
};

// Why a load gave no file to read.
enum class LoadProblem {
  None,
  CannotOpen,      // the file cannot be opened (or made) as asked
  Busy,            // another program kept the right to rewrite past the bounded wait
  CutWithoutCopy,  // cut short by a save whose recovery copy is not at hand here
  TooManySets,     // more than kMaxSettingsSets sets
};

struct LoadOutcome {
  Recovery recovery = Recovery::None;
  LoadProblem problem = LoadProblem::None;
};

// The settings file opened for reading (and, with a writing mode, repairing), holding the right
// to rewrite until it is closed: the file itself, or a file in memory (backed by holder) with a
// cut save's content when the file could not be mended here. A missing file that
// FileSystem::firstUseSource names a source for is first made from that file (once, however
// many programs start at the same moment). Nothing when outcome says a problem.
std::unique_ptr<FileAccess> openWholeSettings(FileSystem& files, const std::string& path,
                                              OpenMode mode, std::vector<std::uint8_t>& holder,
                                              LoadOutcome* outcome = nullptr);

// Finishes a save of the file that was cut short, where the file may be written, and closes
// it again: for a program that then reads the file its own way. inMemory receives the content
// of the recovery copy for Recovery::InMemory.
Recovery recoverInterruptedSave(FileSystem& files, const std::string& path,
                                std::vector<std::uint8_t>* inMemory = nullptr);

// The content a recovery copy holds for the settings file at path: nothing unless the copy is
// whole (sizes and CRC agree), was made for that path (compared without regard to ASCII case)
// and holds a file with the standard header.
std::optional<std::span<const std::uint8_t>> parseRecoveryCopy(std::span<const std::uint8_t> copy,
                                                               std::string_view path);

}  // namespace ringdeck
