// Which settings file a program of the suite uses. On Windows Vista and later each person has
// a file of their own, in a folder of their own profile, made from the machine's file (the one
// in the system directory, which setup writes) the first time a program needs it. Older
// systems, and a program that runs as the system account (the engine as a service), use the
// machine's file itself. The Win32 glue only gathers the inputs.
#pragma once

#include <string>
#include <string_view>

namespace ringdeck {

enum class SystemFamily { Windows9x, NtBeforeVista, VistaOrLater };

struct SettingsPlaceInputs {
  SystemFamily family = SystemFamily::VistaOrLater;
  bool systemAccount = false;   // the program runs as the local system account
  std::string systemDirectory;  // without a trailing separator
  std::string profileFolder;    // the person's own application data folder; empty when none
};

// The folder inside the profile folder that holds a person's settings file.
inline constexpr std::string_view kPersonalFolderName = "RingDeck";

struct SettingsPlace {
  std::string path;         // the file this program reads and writes
  std::string machinePath;  // the machine's file; the same as path where the program uses it
  // Where path is a person's own file, the folder to make before it is made.
  std::string personalFolder;
};

SettingsPlace settingsPlaceFor(const SettingsPlaceInputs& inputs);

}  // namespace ringdeck
