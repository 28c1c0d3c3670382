// The control panel's operations on whole sets under Wine, used as a person uses them: the
// "Manage settings." pop-up menu and the "&File" menu from the keyboard, the Create New
// Settings dialog and the common file dialogs answered with typed paths and Enter, the message
// boxes read and answered; then the settings file, the exported files and, end to end, what the
// helper and the engine make of a new set.
#include "panel_wine_fixture.h"

#include "device_table.h"

namespace ringdeck::wine {
namespace {

// Every file a test makes goes into this one folder, so TearDown can empty it and remove it
// whatever the test left behind.
const std::string kFolder = "C:\\RingDeck Sets Test";
// The program that tests choose as a target application: a copy of the foreground-window test
// program, which starts as a window of class "HelperStandIn" titled by its arguments.
const std::string kEditorExe = kFolder + "\\Editor.exe";
const std::string kHelperState = "Orvanel.RingDeck.Helper.State.Query";
// The slot that namedSet fills and tapButton5 presses, so a keystroke written here is the one the
// engine types in the end-to-end tests.
constexpr int kButton5Slot = SlotIndex::button(4);

// The record starts value-initialized, so a set without a key has every slot zeroed. For example,
// namedSet("c", "c.exe") differs from namedSet("c") only in its target application.
SettingsRecord namedSet(const char* name, const char* target = "", std::uint8_t button5Key = 0) {
  SettingsRecord r{};
  setName(r, name);
  setTargetApp(r, target);
  if (button5Key) r.slots[kButton5Slot] = keystrokeSlot(0, button5Key, kRepeatOnce, true);
  return r;
}

// Returns an empty vector both for a missing file and for a read that comes up short, so callers
// that wait for a file another process writes poll until it is non-empty or has the size they
// expect.
std::vector<std::uint8_t> bytesOf(const std::string& path) {
  std::vector<std::uint8_t> bytes;
  HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return bytes;
  bytes.resize(GetFileSize(f, nullptr));
  DWORD read = 0;
  // A zero-length file skips ReadFile and stays empty; a failed or partial read clears what was
  // read instead of returning part of the file.
  if (!bytes.empty() && (!ReadFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) || read != bytes.size()))
    bytes.clear();
  CloseHandle(f);
  return bytes;
}

// The old file is deleted first, so the new one never keeps the old file's attributes. CreateFileA
// with CREATE_ALWAYS and FILE_ATTRIBUTE_NORMAL fails on an existing hidden file, which the
// settings file is.
bool writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  DeleteFileA(path.c_str());
  HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  DWORD put = 0;
  const bool ok = WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr) && put == bytes.size();
  CloseHandle(f);
  return ok;
}

// Builds a file the way the panel exports one: the standard header, then one record. Any bytes
// past header and record stay zero up to kExportedFileSize.
std::vector<std::uint8_t> exportedBytes(const SettingsRecord& r) {
  std::vector<std::uint8_t> bytes(kExportedFileSize);
  const SettingsFileHeader h = standardHeader();
  std::memcpy(bytes.data(), &h, kHeaderSize);
  std::memcpy(bytes.data() + kHeaderSize, &r, kRecordSize);
  return bytes;
}

// Reads the real helper's state: its menu and tooltip, as it answers its state query.
class HelperState {
 public:
  // The reply window's user data points at state_, which is how the static proc finds this
  // object's string. That is why copying is deleted: a copy would leave the window pointing at the
  // original.
  HelperState() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = &HelperState::proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "PanelSetsHelperReply";
    RegisterClassA(&wc);
    reply_ = CreateWindowExA(0, wc.lpszClassName, "", 0, 0, 0, 0, 0, nullptr, nullptr, wc.hInstance, nullptr);
    SetWindowLongPtrA(reply_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&state_));
  }
  ~HelperState() { DestroyWindow(reply_); }
  HelperState(const HelperState&) = delete;
  HelperState& operator=(const HelperState&) = delete;
  // Sends the helper the registered query message with the reply window as wParam. While
  // SendMessageTimeoutA waits, the helper's WM_COPYDATA to reply_ is dispatched on this thread, so
  // state_ is filled before it returns. With no helper window, or no answer within 2000 ms, the
  // result is empty.
  std::string query() {
    state_.clear();
    if (HWND helper = FindWindowA(kHelperWindowClass, nullptr))
      SendMessageTimeoutA(helper, RegisterWindowMessageA(kHelperState.c_str()), reinterpret_cast<WPARAM>(reply_), 0,
                          SMTO_NORMAL, 2000, nullptr);
    return state_;
  }

 private:
  static LRESULT CALLBACK proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_COPYDATA) {
      const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
      if (auto* state = reinterpret_cast<std::string*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA)))
        state->assign(static_cast<const char*>(data->lpData), data->cbData);
      return TRUE;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
  HWND reply_ = nullptr;
  std::string state_;
};

// The fifth button of a device pressed and let go, as the engine sees it.
bool tapButton5(VirtualDevices& devices, int d) {
  // Sends a release, a press, then another release, 50 ms apart, so the press always follows a
  // released report whatever an earlier step left.
  const std::uint8_t press[8] = {0, 0, 0, 0, 0x10, 0, 0, 0};
  const std::uint8_t release[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  if (!devices.send(d, release)) return false;
  Sleep(50);
  if (!devices.send(d, press)) return false;
  Sleep(50);
  return devices.send(d, release);
}

class PanelSets : public PanelUnderWine {
 protected:
  // The editor copy must exist before the panel starts, because tests pick it in the panel's file
  // dialogs.
  void SetUp() override {
    CreateDirectoryA(kFolder.c_str(), nullptr);
    ASSERT_TRUE(CopyFileA(windowsPath(RINGDECK_FG_WINDOW_EXE).c_str(), kEditorExe.c_str(), FALSE));
    PanelUnderWine::SetUp();
  }
  void TearDown() override {
    // The panel is stopped first, then file attributes are reset so hidden or read-only files can
    // be deleted. Only files are removed, so the folder must hold no subfolder for
    // RemoveDirectoryA to succeed.
    PanelUnderWine::TearDown();
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((kFolder + "\\*").c_str(), &found);
    if (h != INVALID_HANDLE_VALUE) {
      do {
        const std::string f = kFolder + "\\" + found.cFileName;
        SetFileAttributesA(f.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(f.c_str());
      } while (FindNextFileA(h, &found));
      FindClose(h);
    }
    RemoveDirectoryA(kFolder.c_str());
  }
  // Five sets: "Global Settings" with 'Q' on the fifth button, then "b" to "e" in name order. Only
  // "c" names a program, which the target tests rely on.
  std::vector<SettingsRecord> initialSets() override {
    return {namedSet("Global Settings", "", 'Q'), namedSet("b"), namedSet("c", "c.exe"), namedSet("d"),
            namedSet("e")};
  }
};

TEST_F(PanelSets, RemoveAsksFirstThenMovesTheLastSetIntoTheHoleAndSavesSorted) {
  const UINT reload = RegisterWindowMessageA(kMsgReloadAllPreferences);
  std::mutex lock;
  std::vector<std::string> reloads;
  helper_ = std::make_unique<StandInWindow>(kHelperWindowClass, "", [&](UINT m, WPARAM w, LPARAM l, LRESULT&) {
    if (m == reload) {
      std::lock_guard g(lock);
      reloads.push_back(std::to_string(w) + " " + std::to_string(l));
    }
    return false;
  });
  startPanel();
  // Entry 2 is "c". The removal then leaves a hole in the middle rather than at the end.
  pickTargetApp(2);
  EXPECT_EQ(text(IDC_TARGETAPPBOX), "c");
  const auto before = fileBytes();
  // The first "Down" highlights the first entry, so four of them pick the fourth entry, the remove
  // command.
  chooseFromSettingsMenu("Down Down Down Down Return");
  EXPECT_EQ(answerBox("Confirm Request", "Cancel"), "Are you sure to remove current settings?");
  // Cancel must leave the file byte for byte as it was, and the selection unchanged.
  EXPECT_EQ(fileBytes(), before);
  EXPECT_EQ(text(IDC_TARGETAPPBOX), "c");

  chooseFromSettingsMenu("Down Down Down Down Return");
  EXPECT_EQ(answerBox("Confirm Request", "OK"), "Are you sure to remove current settings?");
  ASSERT_TRUE(waitUntil([&] { return namesInFile().size() == 4; }));
  // Worked case: removing "c" at index 2 of [Global, b, c, d, e] moves "e" into the hole, giving
  // [Global, b, e, d]. Sorting then gives [Global, b, d, e].
  EXPECT_EQ(namesInFile(), (std::vector<std::string>{"Global Settings", "b", "d", "e"}));
  EXPECT_TRUE(textBecomes(IDC_TARGETAPPBOX, "Global Settings"));
  EXPECT_EQ(targetAppEntries(), (std::vector<std::string>{"Global Settings", "b", "d", "e"}));
  EXPECT_EQ(selection(IDC_USERACTIONBOX), 0);
  EXPECT_NE(GetFileAttributesA(path_.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);  // the settings file keeps its own
  std::lock_guard g(lock);
  // Exactly one reload is broadcast for the removal, carrying 2 and 4.
  EXPECT_EQ(reloads, std::vector<std::string>{"2 4"});
}

// Renaming swaps the combo box for an edit box. Only Return keeps the typed name; Escape and a
// click elsewhere both restore "b".
TEST_F(PanelSets, RenameCommitsOnEnterOnlyAndTheNextSaveWritesIt) {
  startPanel();
  pickTargetApp(1);
  struct Attempt {
    const char* typed;
    const char* end;  // xdotool keys, or "click" for a click elsewhere
    const char* shown;
  };
  // Order matters: the two discarded attempts come first, so each starts from "b", and the
  // committed one comes last.
  const Attempt attempts[] = {{"Renamed", "key Escape", "b"}, {"Other", "click", "b"}, {"Bee", "key Return", "Bee"}};
  for (const Attempt& a : attempts) {
    SCOPED_TRACE(a.end);
    // Two "Down"s pick the second entry, "Rename Settings".
    chooseFromSettingsMenu("Down Down Return");
    ASSERT_TRUE(waitUntil([&] { return IsWindowVisible(item(IDC_TARGETAPPEDITBOX)) != FALSE; }));
    EXPECT_FALSE(IsWindowVisible(item(IDC_TARGETAPPBOX)));
    EXPECT_EQ(text(IDC_TARGETAPPEDITBOX), "b");
    ASSERT_TRUE(XDo(std::string("type --delay 20 ") + a.typed));
    ASSERT_TRUE(textBecomes(IDC_TARGETAPPEDITBOX, a.typed));
    if (std::strcmp(a.end, "click") == 0) click(IDC_COMMENTBOX);
    else ASSERT_TRUE(XDo(a.end));
    ASSERT_TRUE(waitUntil([&] { return IsWindowVisible(item(IDC_TARGETAPPBOX)) != FALSE; }));
    EXPECT_FALSE(IsWindowVisible(item(IDC_TARGETAPPEDITBOX)));
    EXPECT_TRUE(textBecomes(IDC_TARGETAPPBOX, a.shown));
  }
  XScreenshot(shotPath("panel-renamed"));
  // A committed rename shows in the panel but is not in the file until a save; the click on
  // IDC_SPEEDBUTTON1 is what writes it.
  EXPECT_EQ(namesInFile()[1], "b");  // not before the next save
  click(IDC_SPEEDBUTTON1);
  ASSERT_TRUE(waitUntil([&] { return namesInFile()[1] == "Bee"; }));
}

TEST_F(PanelSets, ChangeTargetApplicationRefusesANameAutoSwitchCouldNeverMatch) {
  // 40 'L's plus ".exe" makes a 44-character file name, above the 32-character limit the panel
  // enforces.
  const std::string longName = kFolder + "\\" + std::string(40, 'L') + ".exe";
  ASSERT_TRUE(CopyFileA(kEditorExe.c_str(), longName.c_str(), FALSE));
  startPanel();
  pickTargetApp(2);  // "c", target c.exe
  // The third entry of the pop-up menu changes the target application.
  chooseFromSettingsMenu("Down Down Down Return");
  answerFileDialog("Open", longName);
  EXPECT_EQ(answerBox("Target Application Selection", "OK"),
            "The program's file name '" + std::string(40, 'L') +
                ".exe' is longer than 32 characters: AutoSwitch could not recognise it. Nothing was "
                "changed; rename the program file or choose another one.");
  click(IDC_SPEEDBUTTON1);
  // Nothing should change here, so there is no condition to wait for; a fixed pause gives a wrong
  // save time to land before the check.
  Sleep(300);
  EXPECT_EQ(fieldText(readSettings()[2].targetApp), "c.exe");
  chooseFromSettingsMenu("Down Down Down Return");
  answerFileDialog("Open", kEditorExe);
  click(IDC_SPEEDBUTTON1);
  ASSERT_TRUE(waitUntil([&] { return fieldText(readSettings()[2].targetApp) == "Editor.exe"; }));
  // Changing the program keeps the set's name: "c" with target Editor.exe.
  EXPECT_EQ(namesInFile()[2], "c");  // the name stays
}

struct ImportCase {
  const char* what;
  std::vector<std::uint8_t> bytes;
  const char* caption;
  const char* message;
};

TEST_F(PanelSets, ImportRefusesWhatIsNotOneExportedSetWithTheExactMessage) {
  SettingsRecord tool = namedSet("Tool", "tool.exe", 'T');
  // The three bad files derive from one valid export: one byte short, one byte long, and a byte
  // inside the header zeroed. Only the zeroed byte gets the format message; both wrong sizes get
  // the generic one.
  auto cut = exportedBytes(tool);
  cut.pop_back();
  auto longer = exportedBytes(tool);
  longer.push_back(0);
  auto wrongMagic = exportedBytes(tool);
  wrongMagic[3] = 0;
  const char* unknown = "Unable to import file. Make sure that file is valid and you have right privileges.";
  const ImportCase cases[] = {
      {"6527 bytes", cut, "Error Importing Settings", unknown},
      {"6529 bytes", longer, "Error Importing Settings", unknown},
      {"wrong magic", wrongMagic, "Error Importing Settings", "Unable to import file. File format is not valid."},
  };
  startPanel();
  const auto before = fileBytes();
  for (const ImportCase& c : cases) {
    SCOPED_TRACE(c.what);
    // All three cases reuse one path; writeBytes deletes the previous case's file before writing.
    const std::string path = kFolder + "\\import.pref";
    ASSERT_TRUE(writeBytes(path, c.bytes));
    chooseFromFileMenu("i");
    answerFileDialog("Open", path);
    EXPECT_EQ(answerBox(c.caption, "OK"), c.message);
    // A refused import must leave both the settings file and the five-entry list untouched.
    EXPECT_EQ(fileBytes(), before);
    EXPECT_EQ(SendMessageA(item(IDC_TARGETAPPBOX), CB_GETCOUNT, 0, 0), 5);
  }
  // A whole exported set with its program: added as it is, selected, and saved at once.
  const std::string path = kFolder + "\\tool.pref";
  ASSERT_TRUE(writeBytes(path, exportedBytes(tool)));
  chooseFromFileMenu("i");
  answerFileDialog("Open", path);
  EXPECT_EQ(answerBox("Import Successfull", "OK"), "The settings have been successfully imported.");
  EXPECT_TRUE(textBecomes(IDC_TARGETAPPBOX, "Tool"));
  // The imported set is saved at once and sorted: "Tool" lands between "Global Settings" and "b".
  EXPECT_EQ(namesInFile(), (std::vector<std::string>{"Global Settings", "Tool", "b", "c", "d", "e"}));
  EXPECT_EQ(readSettings()[1].slots[kButton5Slot].keyCode, 'T');

  // A target beginning with "*" names no program (AutoSwitch could never pick the set): the
  // import asks for one, and with that choice cancelled nothing is imported.
  const std::string any = kFolder + "\\any.pref";
  ASSERT_TRUE(writeBytes(any, exportedBytes(namedSet("Any", "*.exe", 'A'))));
  const auto names = namesInFile();
  chooseFromFileMenu("i");
  answerFileDialog("Open", any);
  EXPECT_EQ(answerBox("Target Application Selection", "OK"),
            "After clicking OK, you'll have to locate a target application for your new settings");
  HWND locate = waitForPanelWindow("#32770", "Open");
  ASSERT_NE(locate, nullptr);
  // The Escape keystroke goes to whatever window is in front, so the dialog is brought forward and
  // waited for first.
  SetForegroundWindow(locate);
  ASSERT_TRUE(waitUntil([&] { return GetForegroundWindow() == locate; }));
  ASSERT_TRUE(XDo("key Escape"));
  ASSERT_TRUE(waitUntil([&] { return !IsWindow(locate) || !IsWindowVisible(locate); }));
  // With the program choice cancelled, the file keeps the names it had before this import.
  EXPECT_EQ(namesInFile(), names);
}

TEST_F(PanelSets, ExportOfTheGlobalSetIsVisibleAndImportsAgainUnchangedAfterAskingForAProgram) {
  startPanel();
  chooseFromFileMenu("e");
  HWND save = waitForPanelWindow("#32770", "Save As");
  ASSERT_NE(save, nullptr);
  const auto texts = childTexts(save);
  // The Save As dialog proposes the current set's name with ".pref" as the file name.
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Global Settings.pref"), texts.end());
  XScreenshot(shotPath("panel-export-dialog"));
  // Over an existing visible file, which stays visible.
  const std::string path = kFolder + "\\global.pref";
  // A small file already at the path makes the dialog ask before replacing, which the true
  // argument to answerFileDialog answers.
  ASSERT_TRUE(writeBytes(path, {1, 2, 3}));
  answerFileDialog("Save As", path, true);
  // The export is written by the panel process, so the test polls until the file reaches the full
  // exported size.
  ASSERT_TRUE(waitUntil([&] { return bytesOf(path).size() == kExportedFileSize; }));
  const DWORD attributes = GetFileAttributesA(path.c_str());
  EXPECT_EQ(attributes & FILE_ATTRIBUTE_HIDDEN, 0u);
  EXPECT_NE(attributes & FILE_ATTRIBUTE_ARCHIVE, 0u);
  const auto exported = bytesOf(path);
  SettingsRecord global = readSettings()[0];
  // The exported file is exactly what exportedBytes builds from the saved global record: the
  // header followed by one record.
  EXPECT_EQ(exported, exportedBytes(global));

  // Its target application is empty: the import asks for a program first.
  chooseFromFileMenu("i");
  answerFileDialog("Open", path);
  EXPECT_EQ(answerBox("Target Application Selection", "OK"),
            "After clicking OK, you'll have to locate a target application for your new settings");
  answerFileDialog("Open", kEditorExe);
  EXPECT_EQ(answerBox("Import Successfull", "OK"), "The settings have been successfully imported.");
  // Six sets: the five at the start plus the imported copy.
  ASSERT_TRUE(waitUntil([&] { return readSettings().size() == 6; }));
  const auto sets = readSettings();
  // The imported copy keeps the name "Global Settings" and sorts right after the original, at
  // index 1. The original stays first.
  EXPECT_EQ(fieldText(sets[1].name), "Global Settings");  // names are never checked for duplicates
  EXPECT_EQ(fieldText(sets[1].targetApp), "Editor.exe");
  // Slots are compared as raw bytes, so every slot must come back unchanged, not only the one key.
  EXPECT_EQ(std::memcmp(sets[1].slots, global.slots, sizeof global.slots), 0);
  EXPECT_EQ(selection(IDC_TARGETAPPBOX), 1);
}

TEST_F(PanelSets, ExportSettingsInfoFromBothMenusWritesAVisibleReport) {
  startPanel();
  pickTargetApp(2);
  // Both menus write the same report; two paths keep the results apart so each can be checked.
  const std::string fromFile = kFolder + "\\from file menu.txt";
  const std::string fromPopup = kFolder + "\\from pop-up.txt";
  chooseFromFileMenu("x");
  HWND save = waitForPanelWindow("#32770", "Save As");
  ASSERT_NE(save, nullptr);
  const auto texts = childTexts(save);
  // The proposed report name is the current set's name, "c", with ".txt".
  EXPECT_NE(std::find(texts.begin(), texts.end(), "c.txt"), texts.end());
  answerFileDialog("Save As", fromFile);
  // "End" jumps to the last entry of the pop-up menu.
  chooseFromSettingsMenu("End Return");
  answerFileDialog("Save As", fromPopup);
  for (const std::string& path : {fromFile, fromPopup}) {
    SCOPED_TRACE(path);
    ASSERT_TRUE(waitUntil([&] { return !bytesOf(path).empty(); }));
    const auto bytes = bytesOf(path);
    const std::string report(bytes.begin(), bytes.end());
    // A rfind at position 0 is a starts-with test: the report opens with its heading and the set's
    // name.
    EXPECT_EQ(report.rfind("Orvanel RingDeck Settings\n\r\nc\r\n\r\n", 0), 0u);
    EXPECT_EQ(GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
  }
}

TEST_F(PanelSets, CreateDialogCancelAndARefusedProgramChangeNothing) {
  // 33 'n's plus ".exe" is 37 characters, past the 32-character limit.
  const std::string longName = kFolder + "\\" + std::string(33, 'n') + ".exe";
  ASSERT_TRUE(CopyFileA(kEditorExe.c_str(), longName.c_str(), FALSE));
  startPanel();
  const auto before = fileBytes();
  // The first entry of the pop-up menu opens the Create New Settings dialog.
  chooseFromSettingsMenu("Down Return");
  HWND dialog = waitForPanelWindow("TForm3", "Create New Settings");
  ASSERT_NE(dialog, nullptr);
  // The copy option's caption carries the current set's name. After Cancel it is cut back to the
  // bare prefix, as checked below.
  EXPECT_EQ(windowText(GetDlgItem(dialog, IDC_COPYCURRENTRADIO)), "Copy From : 'Global Settings");
  EXPECT_EQ(SendMessageA(GetDlgItem(dialog, IDC_EMPTYRADIO), BM_GETCHECK, 0, 0), BST_CHECKED);
  XScreenshot(shotPath("panel-create-dialog"));
  ASSERT_TRUE(XClickWindow(GetDlgItem(dialog, IDC_FORM3CANCEL)));
  ASSERT_TRUE(waitUntil([&] { return !IsWindowVisible(dialog); }));
  EXPECT_EQ(windowText(GetDlgItem(dialog, IDC_COPYCURRENTRADIO)), "Copy From : '");

  chooseFromSettingsMenu("Down Return");
  // The same window handle comes back, so the dialog is hidden and shown again rather than created
  // anew.
  ASSERT_EQ(waitForPanelWindow("TForm3", "Create New Settings"), dialog);
  ASSERT_TRUE(XClickWindow(GetDlgItem(dialog, IDC_FORM3OK)));
  // The program dialog cancelled: back to the choice.
  HWND open = waitForPanelWindow("#32770", "Open");
  ASSERT_NE(open, nullptr);
  SetForegroundWindow(open);
  ASSERT_TRUE(XDo("key Escape"));
  // Cancelling the program dialog returns to the same Create dialog instead of ending the
  // creation.
  ASSERT_EQ(waitForPanelWindow("TForm3", "Create New Settings"), dialog);
  ASSERT_TRUE(XClickWindow(GetDlgItem(dialog, IDC_FORM3OK)));
  answerFileDialog("Open", longName);
  EXPECT_NE(answerBox("Target Application Selection", "OK").find("is longer than 32 characters"), std::string::npos);
  // Neither the cancel nor the refused program may leave a new set in the file or in the list.
  EXPECT_EQ(fileBytes(), before);
  EXPECT_EQ(SendMessageA(item(IDC_TARGETAPPBOX), CB_GETCOUNT, 0, 0), 5);
}

TEST_F(PanelSets, SetLevelEntriesAreOfferedOnlyForASetOtherThanTheGlobalOne) {
  startPanel();
  for (const bool global : {true, false}) {
    SCOPED_TRACE(global ? "global set" : "set b");
    if (!global) pickTargetApp(1);
    // "Rename Settings", the second entry of the pop-up menu.
    chooseFromSettingsMenu("Down Down");
    XScreenshot(shotPath(global ? "panel-settings-menu-global" : "panel-settings-menu-set"));
    ASSERT_TRUE(XDo("key Return"));
    // The short timeout keeps the global case quick: for the global set the entry is grayed,
    // Return does not start renaming, and the wait must run out.
    const bool renaming = waitUntil([&] { return IsWindowVisible(item(IDC_TARGETAPPEDITBOX)) != FALSE; }, 1000);
    EXPECT_EQ(renaming, !global);
    // Whatever a grayed entry left open (the menu, or the next entry's dialog) is closed again.
    for (const char* title : {"Open", static_cast<const char*>(nullptr)})
      if (HWND w = panelWindow(title ? "#32770" : "#32768", title)) {
        SetForegroundWindow(w);
        XDo("key Escape");
        waitUntil([&] { return !IsWindowVisible(w); }, 2000);
      }
    if (renaming) {
      ASSERT_TRUE(XDo("key Escape"));
    }
    // An empty mnemonic leaves the File menu open for the screenshot; two Escapes then close the
    // menu and leave the menu bar.
    chooseFromFileMenu("");
    XScreenshot(shotPath(global ? "panel-file-menu-global" : "panel-file-menu-set"));
    ASSERT_TRUE(XDo("key Escape Escape"));
  }
}

// The whole per-application story: a set made for Editor.exe by copying the current set is
// listed by the helper, and with AutoSwitch the engine uses it when Editor.exe is in front.
class PanelCreatesASet : public PanelSets {
 protected:
  // Two sets, so the Create dialog can copy "Zeta" and its 'Z' key into a set for Editor.exe.
  std::vector<SettingsRecord> initialSets() override {
    return {namedSet("Global Settings", "", 'Q'), namedSet("Zeta", "zeta.exe", 'Z')};
  }
};

TEST_F(PanelCreatesASet, FromEditorExeEndToEnd) {
  InputObserver observer;
  VirtualDevices devices;
  ChildProcess engine;
  ASSERT_TRUE(engine.start(kEngineVirtual, "-run"));
  ASSERT_TRUE(devices.waitForEngine());
  const int d = devices.plug(ringdeck::kMakerVendor, ringdeck::kMakerController);
  ASSERT_GE(d, 0);
  helper_.reset();
  ChildProcess helper;
  ASSERT_TRUE(helper.start(kHelperExe, ""));
  ASSERT_TRUE(waitUntil([] { return FindWindowA(kHelperWindowClass, nullptr) != nullptr; }, 10000));
  // Created after the helper's window exists, so the first query has someone to answer it.
  HelperState state;

  startPanel();
  // Entry 1 is "Zeta", the set the new one copies.
  pickTargetApp(1);
  chooseFromSettingsMenu("Down Return");
  HWND dialog = waitForPanelWindow("TForm3", "Create New Settings");
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(windowText(GetDlgItem(dialog, IDC_COPYCURRENTRADIO)), "Copy From : 'Zeta");
  ASSERT_TRUE(XClickWindow(GetDlgItem(dialog, IDC_COPYCURRENTRADIO)));
  ASSERT_TRUE(waitUntil([&] { return SendMessageA(GetDlgItem(dialog, IDC_COPYCURRENTRADIO), BM_GETCHECK, 0, 0) == BST_CHECKED; }));
  ASSERT_TRUE(XClickWindow(GetDlgItem(dialog, IDC_FORM3OK)));
  answerFileDialog("Open", kEditorExe);

  // The new set is named after the program's file without ".exe": Editor.exe gives "Editor".
  EXPECT_TRUE(textBecomes(IDC_TARGETAPPBOX, "Editor"));
  EXPECT_EQ(selection(IDC_TARGETAPPBOX), 1);  // in its sorted place
  EXPECT_EQ(targetAppEntries(), (std::vector<std::string>{"Global Settings", "Editor", "Zeta"}));
  const auto sets = readSettings();
  ASSERT_EQ(sets.size(), 3u);
  EXPECT_EQ(fieldText(sets[1].name), "Editor");
  EXPECT_EQ(fieldText(sets[1].targetApp), "Editor.exe");
  // 'Z' on the fifth button came from Zeta; an empty set would have no key there.
  EXPECT_EQ(sets[1].slots[kButton5Slot].keyCode, 'Z');  // a copy of the current set
  XScreenshot(shotPath("panel-created"));

  // Editor.exe in front: the helper lists the new set, AutoSwitch has the engine use it, and
  // the device types the new set's keystroke.
  ChildProcess editor;
  // The copied editor starts as a "HelperStandIn" window titled "Editor", giving the helper a
  // foreground program named Editor.exe.
  ASSERT_TRUE(editor.start(kEditorExe, "HelperStandIn Editor"));
  HWND editorWindow = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (editorWindow = FindWindowA("HelperStandIn", "Editor")) != nullptr; }, 10000));
  SetForegroundWindow(editorWindow);
  // The "\n" prefix lets a "tip=Editor" line match as a whole line even when it is the first line
  // of the answer.
  ASSERT_TRUE(waitUntil([&] { return ("\n" + state.query()).find("\ntip=Editor\n") != std::string::npos; }, 10000))
      << state.query();
  EXPECT_NE(state.query().find("11 [x] Editor"), std::string::npos) << state.query();
  observer.clear();
  ASSERT_TRUE(tapButton5(devices, d));
  ASSERT_TRUE(observer.waitForLines(2));
  // 0x5A is 'Z', the key copied from Zeta. A down and an up show that the engine used the new set.
  EXPECT_EQ(observer.lines(), (std::vector<std::string>{"key 5A down extra=1", "key 5A up extra=1"}));

  // The helper is told to end through its window, then the engine; each is waited for up to five
  // seconds so neither outlives the test.
  if (HWND w = FindWindowA(kHelperWindowClass, nullptr)) SendMessageA(w, WM_COMMAND, 1, 0);
  helper.wait(5000);
  if (HWND w = FindWindowA(kEngineWindowClass, nullptr)) SendMessageA(w, WM_QUIT, 0, 0);
  engine.wait(5000);
}

// A person's first start after an upgrade from a version that kept one settings file for the
// machine: engine, helper and control panel start at the same moment with no file of the
// person's own. The sets someone edited in the machine's file are carried over once, into the
// person's own profile folder, which all three read; from then on they are the person's, whatever
// the machine's file says.
TEST_F(PanelSets, APersonsFirstStartCarriesTheMachinesSetsOverOnce) {
  // The machine's file lives under the system directory and must be a different file from the
  // person's path_, or the test would prove nothing.
  const std::string machine = settingsFilePath(ringdeck::win32::systemDirectory());
  ASSERT_NE(machine, path_);
  // The machine file's original bytes are kept so the end of the test can restore them, or remove
  // the file when it did not exist.
  const std::vector<std::uint8_t> machineBefore = bytesOf(machine);
  const std::vector<SettingsRecord> edited = {namedSet("Global Settings", "", 'K'), namedSet("Edited before"),
                                              namedSet("Mixer", "mixer.exe")};
  {
    auto f = files_.open(machine, OpenMode::ReadWriteCreateNew);
    ASSERT_TRUE(f && writeSettingsFile(*f, edited));
  }
  const std::vector<std::uint8_t> machineFile = bytesOf(machine);
  // With the person's file gone, the first start must find the machine's file and carry it over.
  files_.remove(path_);
  ASSERT_FALSE(files_.exists(path_));

  InputObserver observer;
  VirtualDevices devices;
  helper_.reset();
  ChildProcess engine, helper;
  panel_ = std::make_unique<ChildProcess>();
  ASSERT_TRUE(engine.start(kEngineVirtual, "-run"));
  ASSERT_TRUE(helper.start(kHelperExe, ""));
  ASSERT_TRUE(panel_->start(kPanelExe, ""));
  // All three programs start together; the test waits up to 20 seconds for the panel's visible
  // window, the helper's window and the engine's window.
  ASSERT_TRUE(waitUntil([&] {
    window_ = FindWindowA("TShuttleControlForm", "Orvanel RingDeck");
    return window_ && IsWindowVisible(window_) && FindWindowA(kHelperWindowClass, nullptr) &&
           FindWindowA(kEngineWindowClass, nullptr);
  }, 20000));
  // The person's copy equals the machine's file byte for byte, and the machine's file is left as
  // it was.
  EXPECT_EQ(bytesOf(path_), machineFile);
  EXPECT_EQ(bytesOf(machine), machineFile);
  // Nothing half made is left in the person's folder.
  const std::string folder = path_.substr(0, path_.find_last_of('\\'));
  std::vector<std::string> names;
  WIN32_FIND_DATAA found;
  if (HANDLE h = FindFirstFileA((folder + "\\*").c_str(), &found); h != INVALID_HANDLE_VALUE) {
    do {
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.emplace_back(found.cFileName);
    } while (FindNextFileA(h, &found));
    FindClose(h);
  }
  // Only the settings file itself remains in the person's folder: no temporary or partly written
  // copy.
  EXPECT_EQ(names, std::vector<std::string>{"OrvanelRingDeck.pref"});
  // Each program uses them: the panel lists them, the helper offers them, the engine types them.
  EXPECT_EQ(targetAppEntries(), (std::vector<std::string>{"Global Settings", "Edited before", "Mixer"}));
  HelperState state;
  EXPECT_NE(state.query().find("Edited before"), std::string::npos) << state.query();
  ASSERT_TRUE(devices.waitForEngine());
  const int d = devices.plug(ringdeck::kMakerVendor, ringdeck::kMakerController);
  ASSERT_GE(d, 0);
  // Another program in front: the panel hands the device back to the engine.
  HWND other = CreateWindowExA(0, "STATIC", "Another program", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200,
                               nullptr, nullptr, nullptr, nullptr);
  SetForegroundWindow(other);
  ASSERT_TRUE(waitUntil([&] { return GetForegroundWindow() == other; }));
  // A condition that is never true turns this into a fixed 300 ms pause, giving the panel time to
  // hand the device back.
  waitUntil([] { return false; }, 300);
  observer.clear();
  ASSERT_TRUE(tapButton5(devices, d));
  ASSERT_TRUE(observer.waitForLines(2));
  // 0x4B is 'K', the fifth-button key of the machine's global set, now read from the person's
  // copy.
  EXPECT_EQ(observer.lines(), (std::vector<std::string>{"key 4B down extra=1", "key 4B up extra=1"}));
  DestroyWindow(other);

  // Setup runs again and puts other sets into the machine's file: the person's stay.
  panel_.reset();
  {
    auto f = files_.open(machine, OpenMode::ReadWriteCreateNew);
    ASSERT_TRUE(f && writeSettingsFile(*f, std::vector<SettingsRecord>{namedSet("Global Settings"), namedSet("New default")}));
  }
  startPanel();
  EXPECT_EQ(targetAppEntries(), (std::vector<std::string>{"Global Settings", "Edited before", "Mixer"}));
  // The restarted panel ignores the new machine file: the person's sets and file bytes are
  // unchanged, so the carry-over happened once.
  EXPECT_EQ(bytesOf(path_), machineFile);

  if (HWND w = FindWindowA(kHelperWindowClass, nullptr)) SendMessageA(w, WM_COMMAND, 1, 0);
  helper.wait(5000);
  if (HWND w = FindWindowA(kEngineWindowClass, nullptr)) SendMessageA(w, WM_QUIT, 0, 0);
  engine.wait(5000);
  // An empty read means there was no machine file before the test, so the one the test wrote is
  // removed.
  if (machineBefore.empty()) {
    files_.remove(machine);
  } else {
    ASSERT_TRUE(writeBytes(machine, machineBefore));
  }
}

}  // namespace
}  // namespace ringdeck::wine
