// setupprep.exe run for real: a copy of it beside default files in a folder of its own, the
// settings file in the system directory, the suite's windows created here, and its message
// boxes read and answered from this process.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "setup_prep.h"
#include "settings_file.h"
#include "settings_io.h"
#include "win32_file.h"
#include "wine_support.h"

namespace ringdeck::setup {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The build hands over Unix paths; Wine shows the Unix root as drive Z:.
using ringdeck::wine::windowsPath;

// Unlike the in-memory test's version, bad magic is made by overwriting the first header byte with
// 'X'.
Bytes settingsBytes(int records, std::uint8_t tag, std::size_t tail = 0, bool goodMagic = true) {
  Bytes bytes(kHeaderSize + records * kRecordSize + tail, 0);
  const SettingsFileHeader header = standardHeader();
  std::memcpy(bytes.data(), &header, sizeof header);
  if (!goodMagic) bytes[0] = 'X';
  for (int i = 0; i < records; ++i) {
    std::memset(bytes.data() + kHeaderSize + i * kRecordSize, tag + i, kRecordSize);
  }
  std::memset(bytes.data() + kHeaderSize + records * kRecordSize, 0xEE, tail);
  return bytes;
}

struct Box {
  std::string caption;
  std::string text;
  // IDOK or IDCANCEL for the button drawn as the default, or 0 when neither is.
  int defaultButton = 0;
  bool operator==(const Box&) const = default;
};

struct Outcome {
  // Kept as STILL_ACTIVE when the process could not be started.
  DWORD exitCode = STILL_ACTIVE;
  std::vector<Box> boxes;
};

struct FindBox {
  HWND dialog = nullptr;
};

// Callback for EnumThreadWindows. "#32770" is the dialog class message boxes use, and returning
// FALSE stops at the first visible one.
BOOL CALLBACK findMessageBox(HWND hwnd, LPARAM param) {
  // Sixteen characters hold "#32770"; a longer name is truncated and does not match.
  char cls[16] = {};
  GetClassNameA(hwnd, cls, sizeof cls);
  if (std::strcmp(cls, "#32770") == 0 && IsWindowVisible(hwnd)) {
    reinterpret_cast<FindBox*>(param)->dialog = hwnd;
    return FALSE;
  }
  return TRUE;
}

std::string windowText(HWND hwnd) {
  // Text longer than the buffer is cut short.
  char buffer[512] = {};
  GetWindowTextA(hwnd, buffer, sizeof buffer);
  return buffer;
}

// The button drawn as the default one (Wine answers DM_GETDEFID with IDOK whatever the box's
// default button is, but gives the right button the default style).
int defaultButton(HWND dialog) {
  // Only OK and Cancel are looked at, the buttons the boxes in these tests have.
  for (const int id : {IDOK, IDCANCEL}) {
    HWND button = GetDlgItem(dialog, id);
    if (button && IsWindowVisible(button) &&
        (GetWindowLongA(button, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON) {
      return id;
    }
  }
  return 0;
}

// gtest picks up this overload so failed comparisons print boxes readably.
void PrintTo(const Box& box, std::ostream* os) {
  *os << "{\"" << box.caption << "\", \"" << box.text << "\", default " << box.defaultButton << "}";
}

class SetupPrepProgram : public testing::Test {
 protected:
  void SetUp() override {
    char temp[MAX_PATH];
    ASSERT_NE(GetTempPathA(sizeof temp, temp), 0u);
    // A folder per process id keeps simultaneous runs apart; the trailing backslash lets file
    // names be appended directly.
    folder_ = std::string(temp) + "ringdeck-setupprep-" + std::to_string(GetCurrentProcessId()) + "\\";
    // The result is ignored; an existing folder does no harm, and the copy that follows is
    // checked.
    CreateDirectoryA(folder_.c_str(), nullptr);
    exe_ = folder_ + "setupprep.exe";
    // FALSE lets the copy overwrite an existing file. The build's Unix path is first turned into a
    // Windows one.
    ASSERT_TRUE(CopyFileA(windowsPath(SETUPPREP_EXE).c_str(), exe_.c_str(), FALSE))
        << GetLastError();

    // The same path setupprep uses, in the real system directory.
    target_ = settingsFilePath(win32::systemDirectory());
    // Keep whatever a previous program left there and put it back afterwards.
    if (const auto saved = read(target_)) saved_ = saved;
    // Each test starts with no settings file.
    files_.remove(target_);
  }

  void TearDown() override {
    files_.remove(target_);
    files_.remove(target_ + ".damaged");
    // The file there before the test is put back only after the test's own files are removed.
    if (saved_) write(target_, *saved_);
    for (const char* name : {"setupprep.exe", "OrvanelRingDeck.pref2k", "OrvanelRingDeck.pref98"}) {
      files_.remove(folder_ + name);
    }
    // Removing the folder succeeds only if it is empty.
    RemoveDirectoryA(folder_.c_str());
  }

  std::optional<Bytes> read(const std::string& path) {
    auto f = files_.open(path, OpenMode::ReadOnlyExisting);
    if (!f) return std::nullopt;
    Bytes bytes(*f->size());
    // A short read is treated as no file.
    if (f->readAt(0, bytes) != bytes.size()) return std::nullopt;
    return bytes;
  }

  void write(const std::string& path, const Bytes& bytes) {
    auto f = files_.open(path, OpenMode::ReadWriteCreateNew);
    ASSERT_TRUE(f) << path;
    // An empty file is created but never written.
    if (!bytes.empty()) {
      ASSERT_TRUE(f->writeAt(0, bytes));
    }
  }

  void putDefaults(const Bytes& nt, const Bytes& win9x) {
    write(folder_ + "OrvanelRingDeck.pref2k", nt);
    write(folder_ + "OrvanelRingDeck.pref98", win9x);
  }

  // The shipped files are read from the build's folder; a missing one gives empty bytes.
  static Bytes shipped(const char* suffix) {
    std::ifstream in(windowsPath(std::string(FACTORY_SETS_DIR) + "/OrvanelRingDeck.pref" + suffix),
                     std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }

  // Runs the copy, answers each message box with `answer` and records what it showed.
  Outcome run(int answer = IDOK, const char* arguments = "") {
    Outcome out;
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // The path is quoted because the temporary folder may contain spaces.
    std::string commandLine = "\"" + exe_ + "\" " + arguments;
    if (!CreateProcessA(exe_.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        folder_.c_str(), &si, &pi)) {
      ADD_FAILURE() << "CreateProcessA: " << GetLastError();
      return out;
    }
    // Twenty seconds before the run counts as hung.
    const DWORD deadline = GetTickCount() + 20000;
    HWND answered = nullptr;
    while (true) {
      // Wakes when the process ends, when a message arrives for this thread, or every 50 ms.
      const DWORD wait = MsgWaitForMultipleObjects(1, &pi.hProcess, FALSE, 50, QS_ALLINPUT);
      if (wait == WAIT_OBJECT_0) break;
      // Our own windows must answer while setupprep looks for them.
      MSG msg;
      while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
      FindBox found;
      EnumThreadWindows(pi.dwThreadId, findMessageBox, reinterpret_cast<LPARAM>(&found));
      // Remembering the answered dialog records and answers each box once, though it stays visible
      // until it handles the posted click.
      if (found.dialog && found.dialog != answered) {
        out.boxes.push_back({windowText(found.dialog),
                             windowText(GetDlgItem(found.dialog, 0xFFFF)),
                             defaultButton(found.dialog)});
        // Posting rather than sending keeps this loop from blocking on the other process.
        PostMessageA(found.dialog, WM_COMMAND, MAKEWPARAM(answer, BN_CLICKED), 0);
        answered = found.dialog;
      }
      // The signed difference stays correct when the tick count wraps.
      if (static_cast<LONG>(GetTickCount() - deadline) > 0) {
        ADD_FAILURE() << "setupprep did not end";
        // Exit code 99 can be told apart from both 0 and -1.
        TerminateProcess(pi.hProcess, 99);
        WaitForSingleObject(pi.hProcess, 5000);
        break;
      }
    }
    GetExitCodeProcess(pi.hProcess, &out.exitCode);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return out;
  }

  win32::Win32FileSystem files_;
  std::string folder_;
  std::string exe_;
  std::string target_;
  std::optional<Bytes> saved_;
};

// The -1 that runSetupPrep returns, as the exit code is read back.
constexpr DWORD kExitMinusOne = 0xFFFFFFFF;

const Box kFailureBox{"Setup Cannot Continue",
                      "There was an error creating or accessing default settings file.", IDOK};

TEST_F(SetupPrepProgram, MissingTargetGetsTheShippedNtFamilyFile) {
  const Bytes nt = shipped("2k");
  const Bytes win9x = shipped("98");
  // The shipped file is larger than a single exported file, so it holds more than one set.
  ASSERT_GT(nt.size(), kExportedFileSize);
  ASSERT_NE(nt, win9x);
  putDefaults(nt, win9x);
  // Pending renames are an older system's business: on the NT family they stay.
  char windowsDir[MAX_PATH];
  GetWindowsDirectoryA(windowsDir, sizeof windowsDir);
  const std::string wininit = std::string(windowsDir) + "\\wininit.bak";
  const bool hadWininit = files_.exists(wininit);
  // A wininit.bak is created only if there was none, and it is removed again after the run.
  if (!hadWininit) write(wininit, {'x'});

  const Outcome out = run();
  const bool wininitKept = files_.exists(wininit);
  if (!hadWininit) files_.remove(wininit);

  EXPECT_EQ(out.exitCode, 0u);
  EXPECT_TRUE(out.boxes.empty());
  EXPECT_TRUE(wininitKept);
  EXPECT_EQ(read(target_), nt);
  const DWORD attributes = GetFileAttributesA(target_.c_str());
  // The created target must carry both the hidden and the archive attributes.
  EXPECT_EQ(attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE),
            static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));

  auto file = files_.open(target_, OpenMode::ReadOnlyExisting);
  ASSERT_TRUE(file);
  const auto records = readAllSettingsRecords(*file);
  ASSERT_TRUE(records);
  for (const SettingsRecord& r : *records) {
    // Every shipped record must read as factory state; its name is printed on failure.
    EXPECT_EQ(factoryState(r), FactoryState::Factory) << fieldText(r.name);
  }
}

// Wine reports a 95/98/Me system to a program named in its AppDefaults with Version "win98":
// the other branch of setupprep, run for real.
class Win98Version {
 public:
  Win98Version() {
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                        nullptr) == ERROR_SUCCESS) {
      // Six bytes cover "win98" and its terminating zero.
      ok_ = RegSetValueExA(key, "Version", 0, REG_SZ, reinterpret_cast<const BYTE*>("win98"),
                           6) == ERROR_SUCCESS;
      RegCloseKey(key);
    }
  }
  // Deleting the key in the destructor limits the change to the object's scope, so later runs see
  // the NT family again.
  ~Win98Version() { RegDeleteKeyA(HKEY_CURRENT_USER, kKey); }
  Win98Version(const Win98Version&) = delete;
  Win98Version& operator=(const Win98Version&) = delete;
  bool ok() const { return ok_; }

 private:
  static constexpr const char* kKey = "Software\\Wine\\AppDefaults\\setupprep.exe";
  bool ok_ = false;
};

TEST_F(SetupPrepProgram, On95To98TheOtherFileIsUsedAndPendingRenamesGo) {
  const Bytes nt = shipped("2k");
  const Bytes win9x = shipped("98");
  putDefaults(nt, win9x);
  char windowsDir[MAX_PATH];
  GetWindowsDirectoryA(windowsDir, sizeof windowsDir);
  const std::string ini = std::string(windowsDir) + "\\wininit.ini";
  const std::string bak = std::string(windowsDir) + "\\wininit.bak";
  // Neither may exist already, so the test never deletes files it did not put there.
  ASSERT_FALSE(files_.exists(ini));
  ASSERT_FALSE(files_.exists(bak));
  write(ini, {'['});
  write(bak, {'['});
  Outcome out;
  {
    Win98Version win98;
    EXPECT_TRUE(win98.ok());
    // The run happens while the key is in place.
    out = run();
  }
  const bool iniGone = !files_.exists(ini);
  const bool bakGone = !files_.exists(bak);
  // Both files are removed whatever the run did.
  files_.remove(ini);
  files_.remove(bak);

  EXPECT_EQ(out.exitCode, 0u);
  EXPECT_TRUE(out.boxes.empty());
  EXPECT_EQ(read(target_), win9x);
  EXPECT_TRUE(iniGone);
  EXPECT_TRUE(bakGone);

  // Nothing left to delete is no failure either, and a single target gains the other sets.
  Bytes single(win9x.begin(), win9x.begin() + kExportedFileSize);
  write(target_, single);
  {
    Win98Version win98;
    out = run();
  }
  EXPECT_EQ(out.exitCode, 0u);
  EXPECT_EQ(read(target_), win9x);
}

TEST_F(SetupPrepProgram, EachCheckResultOnARealFile) {
  struct Case {
    const char* what;
    std::optional<Bytes> before;
    int answer;
    Bytes after;
    bool asked;
  };
  const Bytes defaults = settingsBytes(3, 0x10);
  const Bytes invalid = settingsBytes(2, 0x40, 0, false);
  Bytes singleWithTail = settingsBytes(1, 0x80);
  // Default records 1 and 2, which a single target is expected to gain.
  const Bytes appended(defaults.begin() + kHeaderSize + kRecordSize, defaults.end());
  Bytes single = singleWithTail;
  single.insert(single.end(), appended.begin(), appended.end());
  // 1000 bytes of 0xEE behind the single record stand for a partial record.
  singleWithTail.resize(singleWithTail.size() + 1000, 0xEE);

  const Case cases[] = {
      {"missing", std::nullopt, IDOK, defaults, false},
      {"15 bytes", Bytes(15, 0x73), IDOK, defaults, false},
      {"invalid, OK", invalid, IDOK, defaults, true},
      {"invalid, Cancel", invalid, IDCANCEL, invalid, true},
      {"invalid, silent", invalid, 0, defaults, false},
      {"single", settingsBytes(1, 0x80), IDOK, single, false},
      {"single with a partial record", singleWithTail, IDOK, single, false},
      {"header only", settingsBytes(0, 0), IDOK, settingsBytes(0, 0), false},
      {"two records and a tail", settingsBytes(2, 0x80, 77), IDOK, settingsBytes(2, 0x80, 77), false},
  };
  putDefaults(defaults, settingsBytes(3, 0x90));
  const Box question{"Invalid settings file found.",
                     "An invalid settings file was found. \n"
                     "Do you want to overwrite it with the default one?",
                     IDCANCEL};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    files_.remove(target_);
    files_.remove(target_ + ".damaged");
    // In the missing case nothing is written, so the run finds no file.
    if (c.before) write(target_, *c.before);
    // Answer 0 stands for a silent run: nothing to answer.
    const Outcome out = run(c.answer, c.answer == 0 ? "/S" : "");
    EXPECT_EQ(out.exitCode, 0u);
    EXPECT_EQ(out.boxes, c.asked ? std::vector<Box>{question} : std::vector<Box>{});
    EXPECT_EQ(read(target_), c.after);
    // A damaged file that was replaced is kept beside it, byte for byte, where it can be seen.
    const bool replacedInvalid = c.before == invalid && c.after != invalid;
    EXPECT_EQ(read(target_ + ".damaged"), replacedInvalid ? std::optional<Bytes>(invalid) : std::nullopt);
    if (replacedInvalid) {
      // The kept copy is not hidden.
      EXPECT_EQ(GetFileAttributesA((target_ + ".damaged").c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
    }
  }
}

LRESULT CALLBACK plainWindowProc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  return DefWindowProcA(hwnd, msg, w, l);
}

TEST_F(SetupPrepProgram, RefusesWhileAWindowOfTheSuiteExists) {
  struct Case {
    const char* windowClass;
    const char* title;
  };
  putDefaults(settingsBytes(2, 0x10), settingsBytes(2, 0x90));
  const Box refusal{"Setup Cannot Continue",
                    "A previous version of this software seems to be already running.\n"
                    "Please unininstall the old version before installing this one.",
                    IDOK};
  // Registers a class with a plain window procedure and creates a window of it on this thread, so
  // the window can be found by class.
  const auto windowOf = [](const char* windowClass, const char* title) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = plainWindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = windowClass;
    RegisterClassA(&wc);
    return CreateWindowExA(0, windowClass, title, WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr,
                           wc.hInstance, nullptr);
  };
  // An Explorer window open on the program folder bears the control panel's title; it is no
  // program of the suite.
  HWND explorer = windowOf("CabinetWClass", "Orvanel RingDeck");
  ASSERT_TRUE(explorer);
  for (const Case c : {Case{"RingDeck Engine", ""}, Case{"RingDeck Helper", ""},
                       Case{"TShuttleControlForm", "Orvanel RingDeck"}}) {
    SCOPED_TRACE(c.windowClass);
    // Control panel windows are created with their title, the others untitled.
    HWND window = windowOf(c.windowClass, c.title);
    ASSERT_TRUE(window);
    for (const char* arguments : {"", "/S"}) {
      const Outcome out = run(IDOK, arguments);
      // Both the prompting and the silent run must end with -1.
      EXPECT_EQ(out.exitCode, kExitMinusOne) << arguments;
      // A silent run refuses just the same, without a word.
      EXPECT_EQ(out.boxes, *arguments ? std::vector<Box>{} : std::vector<Box>{refusal});
    }
    DestroyWindow(window);
    // Unregistering lets a later case or test register the class again.
    UnregisterClassA(c.windowClass, GetModuleHandleA(nullptr));
    // A refused run creates no target.
    EXPECT_FALSE(files_.exists(target_));
  }
  // With the suite's windows gone it goes on.
  EXPECT_EQ(run().exitCode, 0u);
  EXPECT_EQ(read(target_), settingsBytes(2, 0x10));
  DestroyWindow(explorer);
}

TEST_F(SetupPrepProgram, WrongMagicDefaultLeavesAHeaderOnlyTarget) {
  putDefaults(settingsBytes(3, 0x10, 0, false), settingsBytes(3, 0x90));
  const Outcome out = run();
  EXPECT_EQ(out.exitCode, kExitMinusOne);
  EXPECT_EQ(out.boxes, std::vector<Box>{kFailureBox});
  // The missing target was created with a header only and is left like that.
  EXPECT_EQ(read(target_), settingsBytes(0, 0));
}

TEST_F(SetupPrepProgram, MissingDefaultFileFails) {
  // Only the file for the other platform family is there.
  write(folder_ + "OrvanelRingDeck.pref98", settingsBytes(3, 0x90));
  write(target_, settingsBytes(1, 0x80));
  const Outcome out = run();
  EXPECT_EQ(out.exitCode, kExitMinusOne);
  EXPECT_EQ(out.boxes, std::vector<Box>{kFailureBox});
  // The existing single-record target stays as it was.
  EXPECT_EQ(read(target_), settingsBytes(1, 0x80));
}

}  // namespace
}  // namespace ringdeck::setup
