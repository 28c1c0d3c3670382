// What the setup program's Wine tests share: where things are installed, running the setup and
// its uninstaller with a bound, and reading back files, registry values and windows.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ringdeck::wine {

using Bytes = std::vector<std::uint8_t>;

extern const std::string kSetup;      // this version's setup program, as dist/ ships it
extern const std::string kNextSetup;  // the same programs as the next version (tests only)
extern const std::string kDist;
extern const std::string kPanelName;  // empty while the control panel is not built
extern const std::string kInstallDir;
extern const std::string kMenuDir;
extern const std::string kLogFile;    // setup.log in ProgramData
inline constexpr const char* kUninstallKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\OrvanelRingDeck";
inline constexpr const char* kHelperRunValue = "RingDeck Helper";

// The setup's exit codes.
inline constexpr DWORD kSetupDone = 0;
inline constexpr DWORD kSetupFailed = 2;
inline constexpr DWORD kSetupRefused = 3;

// The settings file in the system directory that setup prepares (the machine's).
std::string machineSettings();

bool exists(const std::string& path);
std::optional<Bytes> readBytes(const std::string& path);
void writeBytes(const std::string& path, const Bytes& bytes);
std::optional<std::string> regValue(const char* key, const char* name);
bool windowOf(const char* windowClass);
DWORD processOf(HWND window);
// The program file of the process that owns the window.
std::string programOf(HWND window);


// Runs a setup program (or uninstaller) and waits for it; its exit code, or nothing when it did
// not end within the bound (it is then ended).
std::optional<DWORD> runSetup(const std::string& exe, const std::string& arguments = "/S",
                              DWORD boundMs = 60000);

// Silent uninstall of what is installed in the folder: the uninstaller hands over to a copy of
// itself and returns at once, so the work is done when the folder and, its last step, the
// uninstall entry have gone.
bool uninstall(const std::string& folder = kInstallDir);

}  // namespace ringdeck::wine
