// The setup program run again over an installed suite that is in use, under Wine: a silent
// upgrade, repair and refused downgrade, each ending by itself; an upgrade a person watches, in
// which the control panel holding edits asks its question and real X input answers it; and a
// folder of the person's choice over a damaged settings file.
#include <gtest/gtest.h>

#include <windows.h>

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "device_table.h"
#include "engine_setup.h"
#include "engine_test_support.h"
#include "protocol.h"
#include "settings_io.h"
#include "setup_wine_support.h"
#include "win32_file.h"
#include "wine_support.h"
#include "x_input.h"

namespace ringdeck::wine {
namespace {

const std::string kEngineVirtual = windowsPath(RINGDECK_ENGINE_VIRTUAL);
const std::string kVersion = RINGDECK_SETUP_VERSION;
const std::string kNextVersion = RINGDECK_NEXT_VERSION;
const std::string kEngine = kInstallDir + "\\RingDeckEngine.exe";
const std::string kHelper = kInstallDir + "\\RingDeck Helper.exe";
const std::string kPanel = kInstallDir + "\\Orvanel RingDeck.exe";
constexpr std::uint8_t kHeldKey = 'Q';
constexpr const char* kHeldKeyLine = "51";  // as the observer writes it

std::string shotPath(const std::string& name) { return std::string(RINGDECK_SHOT_DIR) + "/" + name + ".png"; }

// What a person sees of the running suite: its programs' processes and the version installed.
struct Suite {
  DWORD engine = 0, helper = 0;
  std::optional<std::string> version;
  bool operator==(const Suite&) const = default;
};

Suite runningSuite() {
  waitUntil([] { return windowOf(kEngineWindowClass) && windowOf(kHelperWindowClass); }, 10000);
  Suite s;
  if (HWND e = FindWindowA(kEngineWindowClass, nullptr)) s.engine = processOf(e);
  if (HWND h = FindWindowA(kHelperWindowClass, nullptr)) s.helper = processOf(h);
  s.version = regValue(kUninstallKey, "DisplayVersion");
  return s;
}

// Every settings file a program of the suite uses, byte for byte.
std::vector<std::optional<Bytes>> settingsFiles() {
  return {readBytes(machineSettings()), readBytes(ringdeck::win32::settingsPathForThisProgram())};
}

std::string logText() {
  const auto log = readBytes(kLogFile);
  return log ? std::string(log->begin(), log->end()) : std::string();
}

// A visible dialog of the process (a message box, or the setup's own window) with the button.
HWND dialogWithButton(DWORD process, int button) {
  struct Search {
    DWORD process;
    int button;
    HWND found;
  } search{process, button, nullptr};
  EnumWindows(
      [](HWND w, LPARAM p) -> BOOL {
        auto& s = *reinterpret_cast<Search*>(p);
        char cls[16] = {};
        GetClassNameA(w, cls, sizeof cls);
        if (processOf(w) == s.process && IsWindowVisible(w) && lstrcmpA(cls, "#32770") == 0 &&
            GetDlgItem(w, s.button) && IsWindowVisible(GetDlgItem(w, s.button))) {
          s.found = w;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// WM_GETTEXT: GetWindowText does not ask a control of another program for its text.
std::string textOf(HWND window) {
  char text[512] = {};
  SendMessageTimeoutA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 2000,
                      nullptr);
  return text;
}

// The text of a message box (its static text).
std::string boxText(HWND box) { return textOf(GetDlgItem(box, 0xFFFF)); }

class SetupUpgrade : public ::testing::Test {
 protected:
  void SetUp() override {
    files_.remove(machineSettings());
    files_.remove(ringdeck::win32::settingsPathForThisProgram());
  }
  void TearDown() override {
    uninstall();
    for (const char* cls : {kEngineWindowClass, kHelperWindowClass}) {
      if (HWND w = FindWindowA(cls, nullptr)) SendMessageA(w, WM_QUIT, 0, 0);
    }
    files_.remove(machineSettings());
    files_.remove(ringdeck::win32::settingsPathForThisProgram());
    EXPECT_TRUE(heldKeys(observer_.lines()).empty()) << "a key was left down";
  }

  // The installed engine replaced by its virtual-device build, run with a global set whose first
  // button holds a key, and that button held down: a suite in use, as when a person works.
  void holdAKeyThroughTheInstalledEngine() {
    if (HWND e = FindWindowA(kEngineWindowClass, nullptr)) SendMessageA(e, WM_QUIT, 0, 0);
    ASSERT_TRUE(waitUntil([] { return !windowOf(kEngineWindowClass); }));
    ASSERT_TRUE(waitUntil([] { return CopyFileA(kEngineVirtual.c_str(), kEngine.c_str(), FALSE) != FALSE; }));
    std::vector<SettingsRecord> sets(2);
    setName(sets[0], "Global Settings");
    sets[0].slots[SlotIndex::button(1)] =
        ringdeck::testing::keystrokeSlot(0, kHeldKey, kRepeatHold, true);
    setName(sets[1], "Mine");
    setTargetApp(sets[1], "MINE.EXE");
    {
      auto f = files_.open(ringdeck::win32::settingsPathForThisProgram(), OpenMode::ReadWriteCreateNew);
      ASSERT_TRUE(f && writeSettingsFile(*f, sets));
    }
    ASSERT_TRUE(virtualEngine_.start(kEngine, "-run"));
    ASSERT_TRUE(devices_.waitForEngine());
    const int d = devices_.plug(kMakerVendor, kMakerController);
    ASSERT_GE(d, 0);
    const std::uint8_t released[8] = {}, pressed[8] = {0, 0, 0, 0, 1 << 1, 0, 0, 0};  // bit 1: button(1)
    ASSERT_TRUE(devices_.send(d, released));
    ASSERT_TRUE(devices_.send(d, pressed));
    ASSERT_TRUE(waitUntil([&] { return heldKeys(observer_.lines()) == std::set<std::string>{kHeldKeyLine}; }))
        << ::testing::PrintToString(observer_.lines()) << " engine running: " << virtualEngine_.running();
  }

  void startPanel() {
    ASSERT_TRUE(panel_.start(kPanel, ""));
    ASSERT_TRUE(waitUntil(
        [] {
          HWND w = FindWindowA(kPanelWindowClass, nullptr);
          return w && IsWindowVisible(w);
        },
        15000));
    Sleep(300);  // its first paint and focus settle before the first click
  }

  // The suite afterwards: the panel closed, engine and helper running anew from the program
  // folder in the version given, nothing held, every settings file as it was.
  void expectRestarted(const Suite& before, const std::string& version,
                       const std::vector<std::optional<Bytes>>& settings) {
    EXPECT_FALSE(panel_.running());
    EXPECT_FALSE(windowOf(kPanelWindowClass));
    const Suite after = runningSuite();
    EXPECT_NE(after.engine, before.engine);
    EXPECT_NE(after.helper, before.helper);
    EXPECT_EQ(after.version, version);
    EXPECT_EQ(programOf(FindWindowA(kEngineWindowClass, nullptr)), kEngine);
    EXPECT_EQ(programOf(FindWindowA(kHelperWindowClass, nullptr)), kHelper);
    EXPECT_EQ(heldKeys(observer_.settledLines(700)), std::set<std::string>{});
    EXPECT_EQ(settingsFiles(), settings);
  }

  ringdeck::win32::Win32FileSystem files_;
  InputObserver observer_;
  VirtualDevices devices_;
  ChildProcess virtualEngine_;
  ChildProcess panel_;
};

TEST_F(SetupUpgrade, SilentUpgradeRepairAndDowngradeOverARunningSuite) {
  ASSERT_EQ(runSetup(kSetup), kSetupDone);
  holdAKeyThroughTheInstalledEngine();
  startPanel();
  const std::vector<std::optional<Bytes>> settings = settingsFiles();
  Suite before = runningSuite();

  // The newer version over the suite in use ends by itself: the panel, the helper and the
  // engine (which lets the key go) ended, the programs replaced and started again.
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(runSetup(kNextSetup), kSetupDone);
  const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  RecordProperty("silent_upgrade_seconds", std::to_string(seconds));
  EXPECT_EQ(virtualEngine_.wait(5000), std::optional<DWORD>(0u)) << "the engine's own stop ends it with 0";
  expectRestarted(before, kNextVersion, settings);
  EXPECT_EQ(readBytes(kEngine), readBytes(kDist + "RingDeckEngine.exe"));

  // The same setup again repairs in place, the same way.
  startPanel();
  before = runningSuite();
  EXPECT_EQ(runSetup(kNextSetup), kSetupDone);
  expectRestarted(before, kNextVersion, settings);

  // The older one over the newer is refused and touches nothing: the suite goes on running.
  before = runningSuite();
  EXPECT_EQ(runSetup(kSetup), kSetupRefused);
  EXPECT_EQ(runningSuite(), before);
  EXPECT_EQ(settingsFiles(), settings);

  const std::string log = logText();
  for (const std::string& line : {"Upgrading " + kVersion + " to " + kNextVersion, "Repairing " + kNextVersion,
                                  "Refused: Orvanel RingDeck " + kNextVersion + " is installed"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  }
}

// A person upgrading while the control panel holds an edit: the panel asks, the person first
// keeps the panel open (the setup then asks to close it or cancel), then drops the edit.
TEST_F(SetupUpgrade, UpgradeAPersonWatchesLetsThePanelAskAboutItsEdits) {
  ASSERT_EQ(runSetup(kSetup), kSetupDone);
  startPanel();
  HWND panelWindow = FindWindowA(kPanelWindowClass, nullptr);
  HWND comment = GetDlgItem(panelWindow, 1052);  // the comment box
  ASSERT_TRUE(comment);
  ASSERT_TRUE(XClickWindow(comment));
  ASSERT_TRUE(XDo("key --delay 20 ctrl+a BackSpace"));
  ASSERT_TRUE(XDo("type --delay 20 'take two'"));
  ASSERT_TRUE(waitUntil([&] { return textOf(comment) == "take two"; }));
  const Suite before = runningSuite();
  const std::vector<std::optional<Bytes>> settings = settingsFiles();

  ChildProcess setup;
  ASSERT_TRUE(setup.start(kNextSetup, ""));
  const DWORD panelProcess = processOf(panelWindow);
  HWND question = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (question = dialogWithButton(panelProcess, IDCANCEL)) != nullptr; }, 30000));
  EXPECT_EQ(boxText(question), "Are you sure to quit without saving?");
  XScreenshot(shotPath("setup-panel-question"));
  ASSERT_TRUE(XClickWindow(GetDlgItem(question, IDCANCEL)));

  // Kept open: the setup says so and waits for the person.
  HWND retry = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (retry = dialogWithButton(setup.id(), IDRETRY)) != nullptr; }, 15000));
  EXPECT_NE(boxText(retry).find("The RingDeck control panel is still open."), std::string::npos) << boxText(retry);
  EXPECT_EQ(textOf(comment), "take two");
  XScreenshot(shotPath("setup-panel-still-open"));
  ASSERT_TRUE(XClickWindow(GetDlgItem(retry, IDRETRY)));

  ASSERT_TRUE(waitUntil([&] { return (question = dialogWithButton(panelProcess, IDOK)) != nullptr; }, 15000));
  ASSERT_TRUE(XClickWindow(GetDlgItem(question, IDOK)));

  // The setup goes on by itself and shows that it is done.
  HWND done = nullptr;
  ASSERT_TRUE(waitUntil(
      [&] {
        done = dialogWithButton(setup.id(), IDOK);
        return done && IsWindowEnabled(GetDlgItem(done, IDOK)) && textOf(GetDlgItem(done, IDOK)) == "&Close";
      },
      60000));
  XScreenshot(shotPath("setup-upgrade-done"));
  ASSERT_TRUE(XClickWindow(GetDlgItem(done, IDOK)));
  EXPECT_EQ(setup.wait(15000), std::optional<DWORD>(kSetupDone));
  expectRestarted(before, kNextVersion, settings);
}

// A folder of the person's choice (/D=) at a drive root, over a settings file that is damaged:
// the damaged file is kept aside, another folder is refused while it is installed, and it
// uninstalls from there. (Wine keeps no access lists of files: what the folder's rights become
// cannot be read back here.)
TEST_F(SetupUpgrade, ChosenFolderOverADamagedSettingsFile) {
  const std::string chosen = "C:\\RingDeck Chosen";
  Bytes damaged(16 + 6512, 0x5A);
  writeBytes(machineSettings(), damaged);

  ASSERT_EQ(runSetup(kSetup, "/S /D=" + chosen), kSetupDone);
  EXPECT_EQ(readBytes(machineSettings()), readBytes(kDist + "OrvanelRingDeck.pref2k"));
  EXPECT_EQ(readBytes(machineSettings() + ".damaged"), damaged);
  EXPECT_EQ(regValue(engine::kRunKey, engine::kRunValueName), "\"" + chosen + "\\RingDeckEngine.exe\" -run");
  EXPECT_TRUE(exists(chosen + "\\Orvanel RingDeck.exe") || kPanelName.empty());

  EXPECT_EQ(runSetup(kNextSetup, "/S /D=" + kInstallDir), kSetupRefused);
  EXPECT_FALSE(exists(kInstallDir));
  EXPECT_EQ(regValue(kUninstallKey, "DisplayVersion"), kVersion);

  EXPECT_TRUE(uninstall(chosen));
  EXPECT_FALSE(exists(chosen));
  EXPECT_EQ(readBytes(machineSettings() + ".damaged"), damaged);
  files_.remove(machineSettings() + ".damaged");
}

// A link in place of the chosen folder (left there by anybody who may make folders at the drive's
// root) would carry the program folder's rights, and the programs, wherever it points.
TEST_F(SetupUpgrade, ALinkInPlaceOfTheChosenFolderIsRefused) {
  const std::string target = "C:\\RingDeck Link Target";
  const std::string link = "C:\\RingDeck Link";
  ASSERT_TRUE(CreateDirectoryA(target.c_str(), nullptr));
  const std::string unixTarget = unixPathOf(target);
  const std::string unixLink = unixPathOf("C:\\") + "/RingDeck Link";
  ASSERT_EQ(RunUnix("ln -s '" + unixTarget + "' '" + unixLink + "'"), 0);
  ASSERT_TRUE(GetFileAttributesA(link.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT) << "Wine shows no link";

  EXPECT_EQ(runSetup(kSetup, "/S /D=" + link), kSetupFailed);
  EXPECT_FALSE(exists(target + "\\RingDeckEngine.exe"));
  EXPECT_FALSE(regValue(kUninstallKey, "DisplayName"));
  RunUnix("rm '" + unixLink + "'");
  RemoveDirectoryA(target.c_str());
}

}  // namespace
}  // namespace ringdeck::wine
