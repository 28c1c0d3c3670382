// The setup program under Wine, as an administrator deploys it (/S): what a silent install puts
// in place and starts, what a silent uninstall takes away and keeps (an Explorer window bearing
// the control panel's title in the way of neither), the refusal beside an engine that cannot be
// ended, an existing settings file; and the engine with a settings file it may not write.
#include <gtest/gtest.h>

#include <windows.h>

#include <tlhelp32.h>

#include <optional>
#include <string>
#include <vector>

#include "engine_setup.h"
#include "helper_window.h"
#include "protocol.h"
#include "settings_io.h"
#include "setup_prep.h"
#include "setup_wine_support.h"
#include "win32_file.h"
#include "wine_support.h"

namespace ringdeck::wine {
namespace {

const std::string kEngineProduct = kDist + "RingDeckEngine.exe";
const std::string kSettings = machineSettings();

Bytes settingsWith(std::initializer_list<const char*> names, const std::string& path = kSettings) {
  std::vector<SettingsRecord> records;
  for (const char* n : names) {
    SettingsRecord r{};
    setName(r, n);
    r.slots[3].keyCode = 0x41;  // something of the user's own beyond the name
    records.push_back(r);
  }
  ringdeck::win32::Win32FileSystem fs;
  {
    auto f = fs.open(path, OpenMode::ReadWriteCreateNew);
    EXPECT_TRUE(f && writeSettingsFile(*f, records));
  }
  return *readBytes(path);
}

HWND helpViewer() { return FindWindowA("HH Parent", "RingDeck Help"); }

// The program that started the process owning the window ("explorer.exe" for the desktop's shell).
std::string starterOf(HWND window) {
  const DWORD pid = processOf(window);
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snap == INVALID_HANDLE_VALUE) return {};
  PROCESSENTRY32 entry{};
  entry.dwSize = sizeof entry;
  DWORD parent = 0;
  std::vector<std::pair<DWORD, std::string>> names;
  for (BOOL more = Process32First(snap, &entry); more; more = Process32Next(snap, &entry)) {
    if (entry.th32ProcessID == pid) parent = entry.th32ParentProcessID;
    names.emplace_back(entry.th32ProcessID, entry.szExeFile);
  }
  CloseHandle(snap);
  for (const auto& [id, name] : names) {
    if (id == parent) return name;
  }
  return {};
}

// The helper's own account of itself (its state query), answered to a window of this test.
std::string helperState() {
  std::string state;
  StandInWindow asker("RingDeckSetupTestAsker", "", [&](UINT m, WPARAM, LPARAM l, LRESULT& r) {
    if (m != WM_COPYDATA) return false;
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(l);
    if (data->dwData == helper::win32::kStateCopyDataTag) {
      state.assign(static_cast<const char*>(data->lpData), data->cbData);
    }
    r = TRUE;
    return true;
  });
  if (HWND helper = FindWindowA(kHelperWindowClass, nullptr)) {
    SendMessageTimeoutA(helper, RegisterWindowMessageA(helper::win32::kMsgStateQuery),
                        reinterpret_cast<WPARAM>(asker.handle()), 0, SMTO_ABORTIFHUNG, 5000, nullptr);
  }
  return state;
}

class Setup : public ::testing::Test {
 protected:
  void SetUp() override { DeleteFileA(kSettings.c_str()); }
  void TearDown() override {
    if (HWND viewer = helpViewer()) PostMessageA(viewer, WM_CLOSE, 0, 0);
    uninstall();
    for (const char* cls : {kEngineWindowClass, kHelperWindowClass}) {
      if (HWND w = FindWindowA(cls, nullptr)) SendMessageA(w, WM_QUIT, 0, 0);
    }
    DeleteFileA(kSettings.c_str());
  }
  MessageBoxWatcher engineBoxes{engine::kSetupCaption};
};

TEST_F(Setup, SilentInstallPlacesAndStartsEverythingAndSilentUninstallKeepsOnlyTheSettings) {
  // Setup and uninstall go past it and leave it alone (it would end with its thread's loop).
  std::atomic<bool> explorerClosed{false};
  StandInWindow explorer("CabinetWClass", "Orvanel RingDeck", [&](UINT m, WPARAM, LPARAM, LRESULT&) {
    if (m == WM_CLOSE) explorerClosed = true;
    return false;
  });
  ASSERT_EQ(runSetup(kSetup), kSetupDone);

  std::vector<std::string> files = {"RingDeckEngine.exe", "RingDeck Helper.exe", "setupprep.exe",
                                    "OrvanelRingDeck.pref2k", "OrvanelRingDeck.pref98", "shuttle.chm",
                                    "Uninstall.exe"};
  std::vector<std::string> entries = {"RingDeck Help.lnk"};
  if (!kPanelName.empty()) {
    files.push_back(kPanelName);
    entries.push_back("Orvanel RingDeck.lnk");
  }
  for (const auto& f : files) EXPECT_TRUE(exists(kInstallDir + "\\" + f)) << f;
  for (const auto& e : entries) EXPECT_TRUE(exists(kMenuDir + "\\" + e)) << e;
  for (const char* name : {"shuttle.chm", "setupprep.exe"}) {
    EXPECT_EQ(readBytes(kInstallDir + "\\" + name), readBytes(kDist + name)) << name;
  }

  // The settings file is made from the default file of the NT family.
  const auto settings = readBytes(kSettings);
  const auto defaults = readBytes(kDist + "OrvanelRingDeck.pref2k");
  ASSERT_TRUE(settings && defaults);
  EXPECT_EQ(*settings, *defaults);

  // The engine runs from the program folder and starts at every logon; so does the helper,
  // which shows the engine's state in its icon.
  const std::string engine = kInstallDir + "\\RingDeckEngine.exe";
  const std::string helper = kInstallDir + "\\RingDeck Helper.exe";
  EXPECT_EQ(regValue(engine::kRunKey, engine::kRunValueName), "\"" + engine + "\" -run");
  EXPECT_EQ(regValue(engine::kRunKey, kHelperRunValue), "\"" + helper + "\"");
  ASSERT_TRUE(waitUntil([] { return windowOf(kEngineWindowClass); }, 10000));
  EXPECT_EQ(programOf(FindWindowA(kEngineWindowClass, nullptr)), engine);
  ASSERT_TRUE(waitUntil([] { return windowOf(kHelperWindowClass); }, 10000));
  EXPECT_EQ(programOf(FindWindowA(kHelperWindowClass, nullptr)), helper);
  // Both were started by the desktop's shell, as the person logged on, not by the elevated setup.
  EXPECT_EQ(starterOf(FindWindowA(kEngineWindowClass, nullptr)), "explorer.exe");
  EXPECT_EQ(starterOf(FindWindowA(kHelperWindowClass, nullptr)), "explorer.exe");
  // Wine has no RingDeck device: the engine's answer shows as the disconnected icon and tip.
  const std::string answered = "icon=104\ntip=" + std::string(helper::kTipDisconnected) + "\n";
  std::string state;
  EXPECT_TRUE(waitUntil([&] { return (state = helperState()).find(answered) != std::string::npos; }, 5000))
      << state;

  // The helper's help command opens the installed help file in the help viewer, under the
  // help file's own title. It stays open: the uninstaller must close it to remove the file.
  {
    MessageBoxWatcher notFound{"Help not Found"};
    PostMessageA(FindWindowA(kHelperWindowClass, nullptr), WM_COMMAND, helper::kCommandHelp, 0);
    EXPECT_TRUE(waitUntil([] { return helpViewer() != nullptr; }, 15000));
    EXPECT_TRUE(notFound.texts().empty());
  }

  EXPECT_EQ(regValue(kUninstallKey, "DisplayName"), "Orvanel RingDeck");
  EXPECT_EQ(regValue(kUninstallKey, "UninstallString"), "\"" + kInstallDir + "\\Uninstall.exe\"");
  EXPECT_EQ(regValue(kUninstallKey, "QuietUninstallString"), "\"" + kInstallDir + "\\Uninstall.exe\" /S");

  // A control panel left open: a silent uninstall ends it without the question its Quit would ask.
  std::atomic<bool> askedToClose{false};
  StandInWindow panel(kPanelWindowClass, "Orvanel RingDeck", [&](UINT m, WPARAM, LPARAM, LRESULT&) {
    if (m == WM_CLOSE) askedToClose = true;
    return false;
  });

  ASSERT_TRUE(uninstall());
  EXPECT_FALSE(helpViewer());
  EXPECT_FALSE(IsWindow(panel.handle()));
  EXPECT_FALSE(askedToClose);
  EXPECT_TRUE(IsWindow(explorer.handle()));
  EXPECT_FALSE(explorerClosed);
  EXPECT_TRUE(waitUntil([] { return !windowOf(kEngineWindowClass) && !windowOf(kHelperWindowClass); }));
  EXPECT_FALSE(exists(kMenuDir));
  EXPECT_FALSE(regValue(engine::kRunKey, engine::kRunValueName));
  EXPECT_FALSE(regValue(engine::kRunKey, kHelperRunValue));
  EXPECT_FALSE(regValue(kUninstallKey, "DisplayName"));
  EXPECT_EQ(readBytes(kSettings), settings);
  EXPECT_TRUE(engineBoxes.texts().empty());

  // What both did is in the log administrators look at (the uninstaller's last step).
  std::string text;
  EXPECT_TRUE(waitUntil([&] {
    const auto log = readBytes(kLogFile);
    text = log ? std::string(log->begin(), log->end()) : std::string();
    return text.find("Removing Orvanel RingDeck from " + kInstallDir) != std::string::npos;
  })) << text;
  EXPECT_NE(text.find("Installing into " + kInstallDir), std::string::npos) << text;
}

// An engine that does not stop when asked (a program the setup could not end): the setup
// refuses, silently, and changes nothing.
TEST_F(Setup, RefusesBesideAnEngineThatCannotBeEndedAndChangesNothing) {
  const Bytes before = settingsWith({"Mine"});
  MessageBoxWatcher boxes{std::string(setup::kCannotContinueCaption)};
  {
    StandInWindow earlier(kEngineWindowClass, "", [](UINT, WPARAM, LPARAM, LRESULT&) { return false; });
    EXPECT_EQ(runSetup(kSetup), kSetupRefused);
  }
  Sleep(200);
  EXPECT_TRUE(boxes.texts().empty());
  EXPECT_FALSE(exists(kInstallDir));
  EXPECT_FALSE(exists(kMenuDir));
  EXPECT_FALSE(regValue(kUninstallKey, "DisplayName"));
  EXPECT_FALSE(regValue(engine::kRunKey, engine::kRunValueName));
  EXPECT_FALSE(regValue(engine::kRunKey, kHelperRunValue));
  EXPECT_FALSE(windowOf(kHelperWindowClass));
  EXPECT_EQ(readBytes(kSettings), before);
}

TEST_F(Setup, ASettingsFileWithOneSetGainsTheDefaultSetsAndKeepsItsOwn) {
  const Bytes mine = settingsWith({"My Global"});
  ASSERT_EQ(mine.size(), kExportedFileSize);
  ASSERT_EQ(runSetup(kSetup), kSetupDone);
  const auto after = readBytes(kSettings);
  const auto defaults = readBytes(kDist + "OrvanelRingDeck.pref2k");
  ASSERT_TRUE(after && defaults);
  ASSERT_GT(defaults->size(), kExportedFileSize);
  EXPECT_EQ(Bytes(after->begin(), after->begin() + kExportedFileSize), mine);
  EXPECT_EQ(Bytes(after->begin() + kExportedFileSize, after->end()),
            Bytes(defaults->begin() + kExportedFileSize, defaults->end()));
}

// chattr +i on the Unix file: no process, root included, may open it for writing (Wine checks
// no file rights, and these tests run as root).
class Immutable {
 public:
  explicit Immutable(const std::string& windowsPath) : windowsPath_(windowsPath), unixPath_(unixPathOf(windowsPath)) {
    set(true);
  }
  ~Immutable() { set(false); }
  // Whether a write open is now refused (the flag took).
  bool holds() const { return writeRefused(); }

 private:
  bool writeRefused() const {
    HANDLE h = CreateFileA(windowsPath_.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_ACCESS_DENIED;
    CloseHandle(h);
    return false;
  }
  void set(bool on) {
    if (unixPath_.empty()) return;
    // Wine starts a Unix program when its command line names one; its exit code does not come
    // back, so the result is read from the file itself.
    std::string line = std::string("/usr/bin/chattr ") + (on ? "+i" : "-i") + " \"" + unixPath_ + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
      CloseHandle(process.hThread);
      CloseHandle(process.hProcess);
    }
    waitUntil([&] { return writeRefused() == on; }, 5000);
  }
  std::string windowsPath_;
  std::string unixPath_;
};

TEST(SettingsFileTheUserMayNotWrite, TheEngineUsesItSilentlyAndLeavesItAsItIs) {
  struct Case {
    const char* what;
    std::initializer_list<const char*> sets;
    bool damage;
    std::uint32_t pick, expectedIndex;
  };
  const Case cases[] = {
      {"three sets", {"G", "A", "B"}, false, 2, 2},
      {"a wrong magic, repaired in the engine's image only", {"G", "A"}, true, 1, 0},
  };
  // The person's own file, which the engine reads (on Windows XP, the machine's).
  const std::string own = ringdeck::win32::settingsPathForThisProgram();
  MessageBoxWatcher boxes{engine::kSetupCaption};
  const StandInsTrusted standIns;  // the helper played by this program's window
  const UINT statusNotify = RegisterWindowMessageA(kMsgStatusNotify);
  const UINT changeCurrent = RegisterWindowMessageA(kMsgChangeCurrentPreference);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes bytes = settingsWith(c.sets, own);
    if (c.damage) {
      bytes[0] ^= 0xFF;
      writeBytes(own, bytes);
    }
    std::atomic<int> lastIndex{-1};
    StandInWindow helper(kHelperWindowClass, "", [&](UINT m, WPARAM w, LPARAM, LRESULT&) {
      if (m == statusNotify) lastIndex = static_cast<int>(w);
      return false;
    });
    {
      Immutable locked(own);
      ASSERT_TRUE(locked.holds()) << "chattr +i did not take";
      ChildProcess engine;
      ASSERT_TRUE(engine.start(kEngineProduct, "-run"));
      ASSERT_TRUE(waitUntil([] { return windowOf(kEngineWindowClass); }, 10000));
      SendMessageA(FindWindowA(kEngineWindowClass, nullptr), changeCurrent, c.pick, 0);
      EXPECT_TRUE(waitUntil([&] { return lastIndex == static_cast<int>(c.expectedIndex); }));
      SendMessageA(FindWindowA(kEngineWindowClass, nullptr), WM_QUIT, 0, 0);
      EXPECT_EQ(engine.wait(5000), std::optional<DWORD>(0u));
    }
    EXPECT_EQ(readBytes(own), bytes);
  }
  Sleep(200);
  EXPECT_TRUE(boxes.texts().empty());
  DeleteFileA(own.c_str());
}

}  // namespace
}  // namespace ringdeck::wine
