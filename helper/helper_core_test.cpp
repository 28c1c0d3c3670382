/*
 * Unit tests that drive HelperCore through fakes of each port it uses: an in-memory file system
 * holding the settings file, an engine link that records sends and can answer inside them, a tray
 * icon and alert sink that record calls, and a desktop probe that serves windows, module names and
 * integrity levels. The Helper fixture builds a settings file from name/target pairs and
 * constructs the core in Plain or AutoSwitch mode. It then calls start and showInitialIcon before
 * the ticks, picks, status notifies and reloads. Expectations read back the menu's labels,
 * commands and check marks, the icon calls and what was sent to the engine.
 */
#include "helper_core.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "memory_file.h"
#include "whole_file_save.h"
#include "settings_io.h"

namespace ringdeck::helper {
namespace {

// Serves as the key for the in-memory files, write limits, sparse sizes and the recovery-copy
// lookup; nothing reads a real disk.
constexpr const char* kPath = "C:\\windows\\system32\\OrvanelRingDeck.pref";

// One settings set as the tests write it; in AutoSwitch mode an empty target or "*" puts it in the
// global list, and other targets are grouped case-insensitively.
struct Set {
  std::string name;
  std::string target;
};

// Writes one record per set, in order, through MemoryFile into a local vector; a failed write is
// recorded as a test failure, and the bytes written so far are still returned.
std::vector<std::uint8_t> fileOf(const std::vector<Set>& sets) {
  std::vector<SettingsRecord> records(sets.size());
  for (std::size_t i = 0; i < sets.size(); ++i) {
    setName(records[i], sets[i].name);
    setTargetApp(records[i], sets[i].target);
  }
  std::vector<std::uint8_t> bytes;
  MemoryFile file(bytes);
  EXPECT_TRUE(writeSettingsFile(file, records));
  return bytes;
}

// Records what the helper sends; may answer like the engine does, by sending Status.Notify
// back while the helper still waits.
struct FakeEngine : EngineLink {
  // findEngine reports this flag, so a test can take the engine away between calls.
  bool running = true;
  std::vector<std::uint32_t> changes;
  int statusRequests = 0;
  // Runs inside sendChangeCurrentPreference, so a test can answer or reload while the helper is
  // still inside its send.
  std::function<void(std::uint32_t)> onChange;
  std::function<void()> onStatusRequest;

  // IconAndTooltip shows that a pick made while this is false sends nothing and shows the
  // no-engine icon instead.
  bool findEngine() override { return running; }
  void sendStatusRequest() override {
    ++statusRequests;
    if (onStatusRequest) onStatusRequest();
  }
  void sendChangeCurrentPreference(std::uint32_t record) override {
    changes.push_back(record);
    if (onChange) onChange(record);
  }
};

struct IconCall {
  IconOperation op;
  IconImage image;
  std::string tip;  // empty when the record carries none
  // The defaulted equality lets a whole sequence of icon calls be compared at once.
  bool operator==(const IconCall&) const = default;
};

struct FakeIcon : TrayIcon {
  std::vector<IconCall> calls;
  std::vector<std::string> balloons;  // their titles
  bool update(IconOperation op, IconImage image, const TooltipField& tip) override {
    // An absent tooltip is recorded as empty text, and present text is read up to its terminator.
    calls.push_back({op, image, tip.present ? std::string(tip.text.data()) : std::string()});
    return true;
  }
  void balloon(std::string_view title, std::string_view) override {
    balloons.emplace_back(title);
  }
};

struct FakeAlerts : Alerts {
  int cannotOpen = 0;
  std::function<void()> onAlert;  // runs while the message box would be up
  void cannotOpenSettings() override {
    ++cannotOpen;
    if (onAlert) onAlert();
  }
};

// Unlisted windows get a focus chain that points at themselves with the single class "Plain" and
// no modules, which AutoSwitchDecisions shows is read as a program without an application name.
struct FakeDesktop : ForegroundProbe {
  WindowId foreground = 0;
  std::map<WindowId, FocusChain> chains;                    // by foreground window
  std::map<WindowId, std::vector<std::string>> modules;     // by focus window
  // Counts moduleNames calls, which tells the tests how often a window was examined for its
  // program.
  int snapshots = 0;

  WindowId foregroundWindow() override { return foreground; }
  FocusChain focusChain(WindowId fg) override {
    auto it = chains.find(fg);
    return it == chains.end() ? FocusChain{fg, {"Plain"}} : it->second;
  }
  std::vector<std::string> moduleNames(WindowId w) override {
    ++snapshots;
    auto it = modules.find(w);
    return it == modules.end() ? std::vector<std::string>{} : it->second;
  }
  // A top-level window of a program, focused on itself.
  void window(WindowId w, std::string exe) { modules[w] = {std::move(exe), "ntdll.dll"}; }

  // Integrity levels: every program, the helper and the engine started normally unless told.
  std::map<WindowId, IntegrityReading> levels;  // by focus window
  IntegrityReading own = kMediumIntegrity;
  Engine engine{true, kMediumIntegrity};
  int programQueries = 0;
  // Reports the focus window's first module as the program (empty if it has none) and its
  // integrity, medium unless levels says otherwise; a nullopt level means a program the helper
  // cannot open. These queries are counted apart from snapshots.
  Program programOf(WindowId w) override {
    ++programQueries;
    auto it = modules.find(w);
    auto level = levels.find(w);
    return {it == modules.end() ? std::string() : it->second.front(),
            level == levels.end() ? IntegrityReading(kMediumIntegrity) : level->second};
  }
  IntegrityReading ownIntegrity() override { return own; }
  Engine engineIntegrity() override { return engine; }
};

class Helper : public testing::Test {
 protected:
  // The last argument is the helper's own program name, which AutoSwitch matches
  // case-insensitively against the program in front so that it passes over its own windows.
  void make(HelperMode mode, const std::vector<Set>& sets) {
    fs.files[kPath] = fileOf(sets);
    core = std::make_unique<HelperCore>(
        mode, HelperCore::Ports{fs, kPath, engine, icon, alerts}, "RingDeck Helper.exe");
  }
  void startWith(HelperMode mode, const std::vector<Set>& sets) {
    make(mode, sets);
    ASSERT_TRUE(core->start());
    core->showInitialIcon();
  }
  // Answers every Change.Current.Preference like the engine, with one device connected.
  void engineAnswers(std::uint32_t devices = 1) {
    // The answer runs inside the send, so the check mark and tooltip are already updated when pick
    // or tick returns.
    engine.onChange = [this, devices](std::uint32_t r) { core->onStatusNotify(r, devices); };
  }
  std::vector<std::string> labels() const {
    std::vector<std::string> out;
    // Separators come out as "-", which is how the expected lists below mark them.
    for (const MenuEntry& e : core->menu()) out.push_back(e.separator ? "-" : e.label);
    return out;
  }
  std::vector<std::uint32_t> commands() const {
    std::vector<std::uint32_t> out;
    for (const MenuEntry& e : core->menu()) out.push_back(e.command);
    return out;
  }
  std::vector<std::string> checkedLabels() const {
    std::vector<std::string> out;
    for (const MenuEntry& e : core->menu()) {
      if (e.checked) out.push_back(e.label);
    }
    return out;
  }
  // One timer tick with fg in front; the core reads the desktop only through the probe passed
  // here.
  void tick(WindowId fg) {
    desktop.foreground = fg;
    core->onTimer(desktop);
  }

  MemoryFileSystem fs;
  FakeEngine engine;
  FakeIcon icon;
  FakeAlerts alerts;
  FakeDesktop desktop;
  std::unique_ptr<HelperCore> core;
};

const std::string kPanel(kOpenPanelLabel);

// Records 0 to 6. Targets "", "" and "*" form the global list (records 0, 2, 4). The three
// spellings of one program fold into a single list (records 1, 3, 5), and record 6 has a list of
// its own.
const std::vector<Set> kSets = {
    {"Global Settings", ""},  {"Edit", "notepad.exe"}, {"", ""},
    {"Cut", "NOTEPAD.EXE"},   {"Star", "*"},           {"Mix", "Notepad.Exe"},
    {"Player", "player.mod"},
};

TEST_F(Helper, HeaderOnlyFileGivesOnlyThePanelEntryInBothModes) {
  for (HelperMode mode : {HelperMode::Plain, HelperMode::AutoSwitch}) {
    fs.files[kPath] = std::vector<std::uint8_t>(16, 0);
    core = std::make_unique<HelperCore>(mode, HelperCore::Ports{fs, kPath, engine, icon, alerts},
                                        "RingDeck Helper.exe");
    ASSERT_TRUE(core->start());
    EXPECT_EQ(labels(), (std::vector<std::string>{"-", kPanel}));
    EXPECT_EQ(commands(), (std::vector<std::uint32_t>{0, kCommandOpenPanel}));
  }
}

// Plain lists every record in file order with command 11 plus its index, 11 to 17 for 7 records;
// record 0 is relabelled and the empty name stays empty.
TEST_F(Helper, PlainMenuListsEveryRecordWithDefaultSettingsFirst) {
  startWith(HelperMode::Plain, kSets);
  EXPECT_EQ(labels(), (std::vector<std::string>{"Default Settings", "Edit", "", "Cut", "Star",
                                                "Mix", "Player", "-", kPanel}));
  EXPECT_EQ(commands(), (std::vector<std::uint32_t>{11, 12, 13, 14, 15, 16, 17, 0, 2}));
}

// Before any tick the global list is current: records 0, 2 and 4 at positions 0 to 2, so the
// commands are 11 plus the position, and nothing is checked until a status notify arrives.
TEST_F(Helper, AutoSwitchMenuStartsWithTheGlobalListUnderOwnNames) {
  startWith(HelperMode::AutoSwitch, kSets);
  // "", "*" and an empty name all belong to "*"; an empty name reads "Unnamed Settings".
  EXPECT_EQ(labels(), (std::vector<std::string>{"Global Settings", "Unnamed Settings", "Star",
                                                "-", kPanel}));
  EXPECT_EQ(commands(), (std::vector<std::uint32_t>{11, 12, 13, 0, 2}));
  EXPECT_TRUE(checkedLabels().empty());
}

// The second name field is filled with no terminator and 6000 bytes of 0x41 trail the file; in
// both modes the menu holds the two records plus separator and panel, and the name reads as 32
// 'N's.
TEST_F(Helper, PartialRecordAtTheEndIsIgnoredAndFullWidthNamesStayBounded) {
  auto bytes = fileOf({{"Global Settings", ""}, {std::string(32, 'N'), ""}});
  // Offset 16 skips the header and kRecordSize skips the first record, reaching the second record
  // in place.
  SettingsRecord& second = *reinterpret_cast<SettingsRecord*>(bytes.data() + 16 + kRecordSize);
  std::memset(second.name, 'N', sizeof second.name);  // no terminator in the field
  bytes.resize(bytes.size() + 6000, 0x41);
  for (HelperMode mode : {HelperMode::Plain, HelperMode::AutoSwitch}) {
    fs.files[kPath] = bytes;
    core = std::make_unique<HelperCore>(mode, HelperCore::Ports{fs, kPath, engine, icon, alerts},
                                        "RingDeck Helper.exe");
    ASSERT_TRUE(core->start());
    ASSERT_EQ(labels().size(), 4u);
    EXPECT_EQ(labels()[1], std::string(32, 'N'));
  }
}

// The mixed-case program name folds to the upper-case key; its list holds records 1, 3 and 5 in
// file order, and a first visit sends the list's first set.
TEST_F(Helper, CaseFoldedTargetsShareOneListInFileOrder) {
  startWith(HelperMode::AutoSwitch, kSets);
  desktop.window(100, "notepad.EXE");
  tick(100);
  EXPECT_EQ(core->currentKey(), "NOTEPAD.EXE");
  EXPECT_EQ(labels(), (std::vector<std::string>{"Edit", "Cut", "Mix", "-", kPanel}));
  EXPECT_EQ(engine.changes, (std::vector<std::uint32_t>{1}));  // the list's first set
}

// A save cut short while the file was being rewritten: the menu lists the new sets from the
// recovery copy; a cut file with no copy at hand gives the message, not a menu of a mixture.
TEST_F(Helper, ASaveCutShortListsTheNewSets) {
  const auto old = fileOf({{"Global Settings", ""}, {"Old", ""}});
  const auto next = fileOf({{"Global Settings", ""}, {"New", ""}, {"Newer", ""}});
  // The records of next are read straight from its bytes after the header.
  const std::vector<SettingsRecord> nextSets(
      reinterpret_cast<const SettingsRecord*>(next.data() + kHeaderSize),
      reinterpret_cast<const SettingsRecord*>(next.data() + next.size()));
  for (const bool withCopy : {true, false}) {
    fs.files[kPath] = old;
    // Lets only the header and one record be written, so the in-place save stops part way.
    fs.writeLimitFor[kPath] = kHeaderSize + kRecordSize;
    ASSERT_FALSE(saveSettingsInPlace(fs, kPath, nextSets));
    fs.writeLimitFor.clear();
    // Without the recovery copy, only the cut file is left for start to read.
    if (!withCopy) fs.remove(fs.recoveryCopyPath(kPath));
    // Reset on each pass so that the single alert is counted for the pass without the copy only.
    alerts.cannotOpen = 0;
    core = std::make_unique<HelperCore>(HelperMode::Plain, HelperCore::Ports{fs, kPath, engine, icon, alerts},
                                        "RingDeck Helper.exe");
    if (withCopy) {
      ASSERT_TRUE(core->start());
      EXPECT_EQ(labels(), (std::vector<std::string>{"Default Settings", "New", "Newer", "-", kPanel}));
    } else {
      EXPECT_FALSE(core->start());
      EXPECT_EQ(alerts.cannotOpen, 1);
    }
  }
}

// Past some 65,500 sets the menu's commands would wrap and pick the wrong set: a file of more
// sets than any program reads gives the message and no menu of it.
TEST_F(Helper, AFileOfTooManySetsGivesTheMessageAndNoMenu) {
  // A sparse file whose size claims one record more than kMaxSettingsSets; both modes refuse it
  // with one alert each, 2 in all.
  fs.sparseSettings[kPath] = kHeaderSize + (kMaxSettingsSets + 1ull) * kRecordSize;
  for (HelperMode mode : {HelperMode::Plain, HelperMode::AutoSwitch}) {
    core = std::make_unique<HelperCore>(mode, HelperCore::Ports{fs, kPath, engine, icon, alerts},
                                        "RingDeck Helper.exe");
    EXPECT_FALSE(core->start());
    for (const std::string& label : labels()) EXPECT_TRUE(label == "-" || label == kPanel) << label;
  }
  EXPECT_EQ(alerts.cannotOpen, 2);
}

// Start fails and alerts once per mode without touching the tray icon, which only showInitialIcon
// adds.
TEST_F(Helper, MissingFileAtStartFailsWithTheMessage) {
  for (HelperMode mode : {HelperMode::Plain, HelperMode::AutoSwitch}) {
    core = std::make_unique<HelperCore>(mode, HelperCore::Ports{fs, kPath, engine, icon, alerts},
                                        "RingDeck Helper.exe");
    EXPECT_FALSE(core->start());
  }
  EXPECT_EQ(alerts.cannotOpen, 2);
  EXPECT_TRUE(icon.calls.empty());
}

// The text buffer keeps a terminator at index 63. So 63 characters fit as they are, while 64 or
// more are cut to 60 plus "...", which is 63 again; empty text gives an absent field.
TEST(TooltipField, SixtyThreeCharactersFitLongerTextsAreCut) {
  const std::string t63(63, 'a');
  const std::string t64 = std::string(60, 'b') + "cdef";
  struct Case {
    std::string text;
    std::string shown;
    bool present;
  };
  const Case cases[] = {
      {"", "", false},
      {"Global Settings", "Global Settings", true},
      {t63, t63, true},
      {t64, std::string(60, 'b') + "...", true},
      {std::string(200, 'z'), std::string(60, 'z') + "...", true},
  };
  for (const Case& c : cases) {
    const TooltipField f = tooltipField(c.text);
    EXPECT_EQ(f.present, c.present);
    EXPECT_EQ(std::string(f.text.data()), c.shown);
    EXPECT_EQ(f.text[63], '\0');
  }
}

// With no engine, showInitialIcon adds the crossed icon; with an engine it adds the waiting text
// and sends one status request. pick(1) sends record 2 (global position 1) and changes no icon
// until it is answered. pick(0) with no engine sends nothing.
TEST_F(Helper, IconAndTooltipFollowEachEvent) {
  make(HelperMode::AutoSwitch, kSets);
  ASSERT_TRUE(core->start());
  engine.running = false;
  core->showInitialIcon();
  engine.running = true;
  core->showInitialIcon();  // as a second start-up would, with the engine there
  core->pick(1);            // answered below, by hand
  engine.running = false;
  core->pick(0);
  core->onStatusNotify(0, 1);
  core->onStatusNotify(0, 0);
  core->onReload(0, 7);
  core->removeIcon();
  const IconImage N = IconImage::Normal, X = IconImage::Crossed;
  const IconOperation A = IconOperation::Add, M = IconOperation::Modify;
  EXPECT_EQ(icon.calls, (std::vector<IconCall>{
                            {A, X, "The engine is not running"},
                            {A, N, "Waiting for a engine status report"},
                            {M, X, "The engine is not running"},
                            {M, N, "Global Settings"},
                            {M, X, "Orvanel RingDeck device disconnected"},
                            // A reload keeps the checked position: its label is the text.
                            {M, N, "Global Settings"},
                            {IconOperation::Delete, N, ""},
                        }));
  EXPECT_EQ(engine.statusRequests, 1);
  EXPECT_EQ(engine.changes, (std::vector<std::uint32_t>{2}));
  EXPECT_FALSE(core->icon().present);
}

// The answer comes inside the status request that showInitialIcon sends, and the expected tooltip
// is Star (record 4, global position 2), so the waiting text must not overwrite it once the send
// returns.
TEST_F(Helper, StatusRequestAnsweredInsideTheSendSetsTheTooltip) {
  make(HelperMode::AutoSwitch, kSets);
  ASSERT_TRUE(core->start());
  engine.onStatusRequest = [this] { core->onStatusNotify(4, 2); };
  core->showInitialIcon();
  EXPECT_EQ(checkedLabels(), (std::vector<std::string>{"Star"}));
  EXPECT_EQ(core->icon().tip, "Star");
  EXPECT_EQ(core->icon().image, IconImage::Normal);
}

TEST_F(Helper, PlainCheckMarkFollowsStatusNotifyAndReload) {
  startWith(HelperMode::Plain, kSets);
  engineAnswers();
  // Sends record 3, and engineAnswers checks Cut inside that send.
  core->pick(3);
  EXPECT_EQ(engine.changes, (std::vector<std::uint32_t>{3}));
  EXPECT_EQ(checkedLabels(), (std::vector<std::string>{"Cut"}));
  EXPECT_EQ(core->icon().tip, "Cut");
  core->onStatusNotify(0, 1);
  EXPECT_EQ(checkedLabels(), (std::vector<std::string>{"Default Settings"}));
  EXPECT_EQ(core->icon().tip, "Default Settings");

  core->onStatusNotify(5, 1);
  // The panel rewrote the file without the checked set: the mark goes back to entry 0.
  fs.files[kPath] = fileOf({{"G", ""}, {"A", ""}, {"B", ""}, {"C", ""}, {"D", ""}, {"E", ""}});
  // The second argument is the new file's set count, 6. The first, 5, equals the checked record,
  // and the mark falls back to entry 0.
  core->onReload(5, 6);
  EXPECT_EQ(checkedLabels(), (std::vector<std::string>{"Default Settings"}));
  // Six records plus separator and panel.
  EXPECT_EQ(labels().size(), 8u);
  // Another set's index keeps the mark where it is.
  core->onStatusNotify(3, 1);
  // A first argument of 1 differs from the checked record 3, so C stays checked and keeps the
  // tooltip.
  core->onReload(1, 6);
  EXPECT_EQ(checkedLabels(), (std::vector<std::string>{"C"}));
  EXPECT_EQ(core->icon().tip, "C");
}

// Record 99 lies past the 7 entries and unchecks everything. With 0 devices the text becomes the
// disconnected one; a later notify of 1 device only restores the normal image and leaves that
// text.
TEST_F(Helper, PlainStatusForARecordBeyondTheMenuChecksNothingAndKeepsTheText) {
  startWith(HelperMode::Plain, kSets);
  core->onStatusNotify(1, 1);
  core->onStatusNotify(99, 0);
  EXPECT_TRUE(checkedLabels().empty());
  core->onStatusNotify(99, 1);
  EXPECT_EQ(core->icon().tip, "Orvanel RingDeck device disconnected");
  EXPECT_EQ(core->icon().image, IconImage::Normal);
}

// With the file gone, the reload alerts once and keeps both the old menu and the mark on Edit,
// record 1.
TEST_F(Helper, PlainFailedReloadKeepsTheMenuAndItsMark) {
  startWith(HelperMode::Plain, kSets);
  core->onStatusNotify(1, 1);
  const auto before = labels();
  fs.files.erase(kPath);
  core->onReload(4, 7);
  EXPECT_EQ(alerts.cannotOpen, 1);
  EXPECT_EQ(labels(), before);
  EXPECT_EQ(checkedLabels(), (std::vector<std::string>{"Edit"}));
}

// Record 2 sits at global position 1, while record 3 belongs to another list, so the mark goes to
// none (-1).
TEST_F(Helper, AutoSwitchStatusForASetOutsideTheListUnchecksAndKeepsTheText) {
  startWith(HelperMode::AutoSwitch, kSets);
  core->onStatusNotify(2, 1);
  EXPECT_EQ(checkedLabels(), (std::vector<std::string>{"Unnamed Settings"}));
  EXPECT_EQ(core->checkedPosition(), 1);
  core->onStatusNotify(3, 0);  // "Cut" is in NOTEPAD.EXE's list, not in the shown one
  EXPECT_TRUE(checkedLabels().empty());
  EXPECT_EQ(core->checkedPosition(), -1);
  EXPECT_EQ(core->icon().image, IconImage::Crossed);
  core->onStatusNotify(3, 1);
  EXPECT_EQ(core->icon().image, IconImage::Normal);
  EXPECT_EQ(core->icon().tip, "Orvanel RingDeck device disconnected");
}

TEST_F(Helper, PickRemembersThePositionPerApplicationUntilTheNextRead) {
  startWith(HelperMode::AutoSwitch, kSets);
  engineAnswers();
  desktop.window(100, "NOTEPAD.EXE");
  desktop.window(200, "other.exe");
  tick(100);
  core->pick(2);  // "Mix", record 5
  EXPECT_EQ(checkedLabels(), (std::vector<std::string>{"Mix"}));
  EXPECT_EQ(core->icon().tip, "Mix");
  tick(200);  // unknown program: the global list's remembered set, 0
  EXPECT_EQ(labels()[0], "Global Settings");
  core->pick(2);  // "Star", record 4
  tick(100);
  tick(200);
  // Window 100's first visit sends 1 and its pick sends 5. The global list then sends its first
  // set, 0, and its pick sends 4. Returning to each list sends its remembered pick again, 5 and 4.
  EXPECT_EQ(engine.changes, (std::vector<std::uint32_t>{1, 5, 0, 4, 5, 4}));
  EXPECT_EQ(checkedLabels(), (std::vector<std::string>{"Star"}));

  // A reload forgets the selections and rebuilds the menu of the current application.
  core->onReload(0, 7);
  EXPECT_TRUE(checkedLabels().empty());
  tick(100);
  // The remembered pick of Mix is gone, so window 100's program gets its first set, record 1,
  // again.
  EXPECT_EQ(engine.changes.back(), 1u);
}

// Positions count within the shown menu: the global list has positions 0 to 2 and the plain menu 0
// to 6, so 3, 7 and a huge value send nothing.
TEST_F(Helper, PicksOutsideTheShownMenuAreIgnored) {
  startWith(HelperMode::AutoSwitch, kSets);
  core->pick(3);
  core->pick(UINT32_MAX - 11);
  EXPECT_TRUE(engine.changes.empty());
  make(HelperMode::Plain, kSets);
  ASSERT_TRUE(core->start());
  core->pick(7);
  EXPECT_TRUE(engine.changes.empty());
}

TEST_F(Helper, FailedAutoSwitchReloadOffersOnlyThePanelUntilAReadSucceeds) {
  startWith(HelperMode::AutoSwitch, kSets);
  engineAnswers();
  desktop.window(100, "NOTEPAD.EXE");
  tick(100);
  fs.files.erase(kPath);
  // While the message box is up the user may open the menu: the old sets are gone already.
  std::vector<std::string> duringAlert;
  alerts.onAlert = [&] { duringAlert = labels(); };
  core->onReload(0, 7);
  EXPECT_EQ(alerts.cannotOpen, 1);
  EXPECT_EQ(duringAlert, (std::vector<std::string>{"-", kPanel}));
  EXPECT_FALSE(core->hasMap());
  EXPECT_EQ(labels(), (std::vector<std::string>{"-", kPanel}));
  // Nothing of the discarded lists can be picked, switched to or checked.
  core->pick(0);
  desktop.window(200, "other.exe");
  tick(200);
  core->onStatusNotify(1, 1);
  // Only the send from the first tick remains.
  EXPECT_EQ(engine.changes, (std::vector<std::uint32_t>{1}));
  EXPECT_TRUE(checkedLabels().empty());

  fs.files[kPath] = fileOf(kSets);
  core->onReload(0, 7);
  // The successful read rebuilds window 100's list, since the current key stayed the same while
  // AutoSwitch had no map.
  EXPECT_EQ(labels(), (std::vector<std::string>{"Edit", "Cut", "Mix", "-", kPanel}));
  tick(200);
  // Window 200 is examined anew after the read and switches to the global list's first set, record
  // 0.
  EXPECT_EQ(engine.changes.back(), 0u);
}

TEST_F(Helper, ReadThatRunsOutOfMemoryLeavesNoMapAndNoMessage) {
  make(HelperMode::AutoSwitch, kSets);
  // A limit of 1000 makes the read run out of memory; start then fails without the cannot-open
  // message and leaves no map.
  core->setArenaLimit(1000);
  EXPECT_FALSE(core->start());
  EXPECT_EQ(alerts.cannotOpen, 0);
  EXPECT_FALSE(core->hasMap());
}

TEST_F(Helper, AutoSwitchDecisions) {
  startWith(HelperMode::AutoSwitch, kSets);
  engineAnswers();
  desktop.window(1, "NOTEPAD.EXE");
  desktop.window(2, "Notepad.exe");  // another window of the same program
  desktop.window(3, "RingDeck Helper.exe");
  desktop.window(4, "Player.MOD");
  // 40 'n's plus ".exe" makes 44 characters, and the key keeps only the first 31, upper-cased,
  // which matches no target, so the global set 0 is sent.
  desktop.window(6, std::string(40, 'n') + ".exe");
  // Window 5's focus is window 55, whose class chain includes the taskbar class; window 7 has no
  // focus window.
  desktop.chains[5] = {55, {"Button", "Shell_TrayWnd"}};
  desktop.chains[7] = {0, {}};
  struct Step {
    WindowId foreground;
    std::vector<std::uint32_t> sent;
    std::string key;
  };
  const Step steps[] = {
      {1, {1}, "NOTEPAD.EXE"},  // another application: its first set
      {1, {}, "NOTEPAD.EXE"},   // same window again
      {2, {}, "NOTEPAD.EXE"},   // same application
      {3, {}, "NOTEPAD.EXE"},   // the helper itself
      {5, {}, "NOTEPAD.EXE"},   // the taskbar
      {1, {}, "NOTEPAD.EXE"},   // back to the window in front before
      {7, {}, "NOTEPAD.EXE"},   // no focus window
      {4, {6}, "PLAYER.MOD"},
      {6, {0}, std::string(31, 'N')},  // name cut to 31: no list of its own
      {8, {0}, ""},                    // no application name: the global list
      {9, {0}, ""},                    // each such window switches again
      {2, {1}, "NOTEPAD.EXE"},
  };
  for (const Step& s : steps) {
    engine.changes.clear();
    tick(s.foreground);
    EXPECT_EQ(engine.changes, s.sent) << "foreground " << s.foreground;
    EXPECT_EQ(core->currentKey(), s.key) << "foreground " << s.foreground;
  }
}

// The helper's own program, in another case, is snapshotted on each tick (2). Window 1 is
// snapshotted once over three ticks, for 3 in all.
TEST_F(Helper, OwnWindowIsLookedAtAgainEachTickOthersOnlyOnce) {
  startWith(HelperMode::AutoSwitch, kSets);
  desktop.window(3, "RINGDECK HELPER.EXE");
  desktop.window(1, "notepad.exe");
  tick(3);
  tick(3);
  EXPECT_EQ(desktop.snapshots, 2);
  tick(1);
  tick(1);
  tick(1);
  EXPECT_EQ(desktop.snapshots, 3);
}

// Child 11 has no modules, so the program has no application name and switches to global set 0
// once; the next ticks neither snapshot nor send.
TEST_F(Helper, FocusInAChildWindowIsExaminedOnce) {
  startWith(HelperMode::AutoSwitch, kSets);
  // A program without an application name whose focus sits in a child (an edit field).
  desktop.chains[10] = {11, {"Edit", "Main"}};
  tick(10);
  tick(10);
  tick(10);
  EXPECT_EQ(engine.changes, (std::vector<std::uint32_t>{0}));
  EXPECT_EQ(desktop.snapshots, 1);
}

// The taskbar is recognized from its focus chain alone, without a module snapshot, and the second
// tick on it does nothing either.
TEST_F(Helper, TheTaskbarAgainAfterTheTaskbarIsLookedAtAgain) {
  startWith(HelperMode::AutoSwitch, kSets);
  desktop.chains[5] = {55, {"Button", "Shell_TrayWnd"}};
  tick(5);
  tick(5);
  EXPECT_EQ(desktop.snapshots, 0);
  EXPECT_TRUE(engine.changes.empty());
}

// The file has no record whose target is empty or "*", so there is no global list, and window 1's
// program, which has no sets, gets neither a menu nor a send.
TEST_F(Helper, SwitchToAnApplicationWithoutSetsUsesTheGlobalRememberedSet) {
  startWith(HelperMode::AutoSwitch, {{"Only", "other.exe"}});
  desktop.window(1, "notepad.exe");
  tick(1);
  // A file without a global list: nothing to show or send.
  EXPECT_EQ(labels(), (std::vector<std::string>{"-", kPanel}));
  EXPECT_TRUE(engine.changes.empty());
}

// Plain mode ticks take no module snapshot and send nothing.
TEST_F(Helper, PlainModeNeverSwitches) {
  startWith(HelperMode::Plain, kSets);
  desktop.window(1, "notepad.exe");
  tick(1);
  EXPECT_EQ(desktop.snapshots, 0);
  EXPECT_TRUE(engine.changes.empty());
}

// The tooltip says so while the keys cannot reach the program in front, one balloon per
// program, and the usual text comes back with a program they reach.
TEST_F(Helper, SaysSoWhileTheKeysCannotReachTheProgramInFront) {
  startWith(HelperMode::AutoSwitch, kSets);
  engineAnswers();
  core->onStatusNotify(0, 1);
  desktop.window(1, "notepad.exe");
  desktop.window(2, "Resolve.exe");
  desktop.window(3, "Resolve.exe");  // another window of the elevated program
  desktop.window(4, "Admin Tool.exe");
  // Windows 2 and 3 belong to one elevated program, so it should get one balloon between them.
  desktop.levels[2] = desktop.levels[3] = kHighIntegrity;
  desktop.levels[4] = std::nullopt;  // the helper cannot even open it
  desktop.chains[5] = {55, {"Button", "Shell_TrayWnd"}};
  const std::string resolve = "RingDeck cannot type into Resolve.exe: it runs as administrator";
  // The expected tip drops ".exe" here: with it the sentence would run to 66 characters, past the
  // 63 a tooltip holds, while the other program's full sentence is exactly 63.
  const std::string admin = "RingDeck cannot type into Admin Tool: it runs as administrator";
  struct Step {
    const char* what;
    std::function<void()> act;
    IconImage image;
    std::string tip;
    std::vector<std::string> balloons;
  };
  const std::vector<std::string> one = {"RingDeck cannot type into Resolve.exe"};
  const std::vector<std::string> two = {"RingDeck cannot type into Resolve.exe",
                                        "RingDeck cannot type into Admin Tool.exe"};
  // A new balloon appears only for a new program: window 3 and the later steps add none, and only
  // window 4 adds the second.
  const Step steps[] = {
      {"elevated program", [&] { tick(2); }, IconImage::Normal, resolve, one},
      {"program started normally", [&] { tick(1); }, IconImage::Normal, "Edit", one},
      {"the elevated program again", [&] { tick(3); }, IconImage::Normal, resolve, one},
      {"the taskbar", [&] { tick(5); }, IconImage::Normal, resolve, one},
      {"a reload", [&] { core->onReload(0, 7); }, IconImage::Normal, resolve, one},
      {"device unplugged", [&] { core->onStatusNotify(0, 0); }, IconImage::Crossed,
       std::string(kTipDisconnected), one},
      {"device back", [&] { core->onStatusNotify(0, 1); }, IconImage::Normal, resolve, one},
      {"program the helper cannot open", [&] { tick(4); }, IconImage::Normal, admin, two},
      {"no engine at a pick", [&] { engine.running = false; core->pick(0); }, IconImage::Crossed,
       std::string(kTipNoEngine), two},
      {"engine back", [&] { engine.running = true; core->onStatusNotify(0, 1); },
       IconImage::Normal, admin, two},
      {"the program started normally", [&] { tick(1); }, IconImage::Normal, "Edit", two},
  };
  for (const Step& s : steps) {
    s.act();
    EXPECT_EQ(core->icon().image, s.image) << s.what;
    EXPECT_EQ(core->icon().tip, s.tip) << s.what;
    EXPECT_EQ(icon.balloons, s.balloons) << s.what;
  }
}

// In Plain mode, and in AutoSwitch after a failed reload leaves no map, ticks still check the
// integrity of the program in front: the warning and one balloon appear, with no module snapshot
// and no send.
TEST_F(Helper, WatchRunsWhileAutoSwitchRestsAndInPlainMode) {
  for (const HelperMode mode : {HelperMode::Plain, HelperMode::AutoSwitch}) {
    icon.balloons.clear();
    startWith(mode, kSets);
    if (mode == HelperMode::AutoSwitch) {
      fs.files.erase(kPath);
      core->onReload(0, 7);  // AutoSwitch rests until a read succeeds
      ASSERT_FALSE(core->hasMap());
    }
    core->onStatusNotify(0, 1);
    desktop.window(2, "Resolve.exe");
    desktop.levels[2] = kHighIntegrity;
    tick(2);
    EXPECT_EQ(core->icon().tip, "RingDeck cannot type into Resolve.exe: it runs as administrator");
    EXPECT_EQ(icon.balloons.size(), 1u);
    EXPECT_EQ(desktop.snapshots, 0);
    EXPECT_TRUE(engine.changes.empty());
  }
}

TEST_F(Helper, ReloadArrivingInsideASendLeavesNothingStale) {
  // The panel's Reload.All.Preferences can arrive while the helper waits in a send to the engine:
  // the lists of the read the send was made from are gone when the send returns.
  startWith(HelperMode::AutoSwitch, kSets);
  std::vector<Set> next = {{"Global Settings", ""}, {"New", "notepad.exe"}};
  engine.onChange = [&](std::uint32_t) {
    fs.files[kPath] = fileOf(next);
    core->onReload(0, 2);
  };
  desktop.window(100, "notepad.exe");
  tick(100);  // switch: the send reloads
  EXPECT_EQ(labels(), (std::vector<std::string>{"New", "-", kPanel}));
  next = kSets;
  core->pick(0);  // pick: the send reloads again
  EXPECT_EQ(labels(), (std::vector<std::string>{"Edit", "Cut", "Mix", "-", kPanel}));
  // Both sends carry record 1: first window 100's first set from the old file, then "New", the set
  // at position 0 of the list read inside the first send.
  EXPECT_EQ(engine.changes, (std::vector<std::uint32_t>{1, 1}));
}

// The dump gives mode, icon, tip, balloon, device count and current key ("*" for the global list),
// then one line per menu entry: command, check box and label.
TEST(DescribeHelper, ListsIconTooltipAndMenu) {
  MemoryFileSystem fs;
  fs.files[kPath] = fileOf({{"Global Settings", ""}, {"Two", ""}});
  FakeEngine engine;
  FakeIcon icon;
  FakeAlerts alerts;
  HelperCore core(HelperMode::AutoSwitch, {fs, kPath, engine, icon, alerts}, "x.exe");
  ASSERT_TRUE(core.start());
  core.showInitialIcon();
  // Record 1 with 2 devices checks Two, makes it the tip and sets devices=2.
  core.onStatusNotify(1, 2);
  EXPECT_EQ(describeHelper(core),
            "mode=autoswitch\nicon=103\ntip=Two\nballoon=\ndevices=2\nkey=*\n11 [ ] Global Settings\n12 [x] Two\n-\n"
            "2 [ ] Open RingDeck Control Panel...\n");
}

}  // namespace
}  // namespace ringdeck::helper
