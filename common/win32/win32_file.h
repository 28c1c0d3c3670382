// Files through CreateFileA, with the sharing every program of the suite uses: shared for reading
// and writing, random access. No program locks a file. Created files are hidden and archive like
// the settings file unless the caller asks for archive only (what the user saves to be seen).
#pragma once

#include <string>

#include "../file_access.h"

namespace ringdeck::win32 {

class Win32FileSystem final : public FileSystem {
 public:
  // lockWaitMs: how long lockForUpdate waits while another handle holds the right.
  explicit Win32FileSystem(unsigned lockWaitMs = 10000) : lockWaitMs_(lockWaitMs) {}
  std::unique_ptr<FileAccess> open(const std::string& path, OpenMode mode) override;
  std::unique_ptr<FileAccess> openWithAttributes(const std::string& path, OpenMode mode,
                                                 CreatedAttributes attributes) override;
  bool exists(const std::string& path) override;
  bool remove(const std::string& path) override;
  bool replace(const std::string& source, const std::string& target) override;
  bool placeNew(const std::string& source, const std::string& target) override;
  // Beside a person's own settings file, in their own folder; for any other file
  // "%LOCALAPPDATA%\RingDeck\<file name>.save" (the folder made when missing): the user's own
  // folder, which a standard user may write wherever the file itself lives.
  std::string recoveryCopyPath(const std::string& path) override;
  // The machine's settings file for this person's own (its folder made when missing).
  std::string firstUseSource(const std::string& path) override;

 private:
  unsigned lockWaitMs_;
};

// The folder recovery copies are kept in, "%LOCALAPPDATA%\RingDeck"; empty when the user has no
// local application data folder.
std::string recoveryFolder();

// GetSystemDirectoryA, without a trailing separator; empty on failure.
std::string systemDirectory();

// The settings file this program reads and writes: on Windows Vista and later the person's own,
// "%APPDATA%\RingDeck\OrvanelRingDeck.pref" (the folder made when missing), made from the
// machine's file in the system directory the first time a program loads it; on older systems,
// and for a program running as the system account, the machine's file. Every program of the
// suite (and every test that prepares or reads back what they use) asks here, so that one
// function decides (settingsPlaceFor holds the rule).
std::string settingsPathForThisProgram();

}  // namespace ringdeck::win32
