/*
 * Checks ActionEditor and the free helpers it uses through the same calls a panel makes. The
 * fixture builds a settings store over an in-memory file system with three records and shows
 * button 1. Each test then drives the editor's methods and view fields and reads the resulting
 * slot directly through the user-action map. Table-driven cases cover keystroke capture, the
 * keyboard hook filter, frequencies, modifier toggles, wheel amounts, manual keys, unoffered
 * kinds, and the factory bytes a store must leave alone.
 */
#include "quiet_peers.h"
#include "action_editor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "memory_file.h"
#include "test_layout.h"

namespace ringdeck::panel {
namespace {

constexpr int kButton1 = 0;   // list positions
constexpr int kButton5 = 4;
constexpr int kJogLeft = 13;
constexpr int kLeft7 = 15;
constexpr int kCenter = 22;

class ActionEditorTest : public ::testing::Test {
 protected:
  ActionEditorTest() {
    // Three records with recordCount 2. The editor always edits records[currentSet], which is 0
    // unless a test changes it.
    store.records.assign(3, SettingsRecord{});
    store.recordCount = 2;
    editor.ShowUserAction(kButton1);
  }
  // Reads the same slot the editor writes for a list position, so assertions see exactly what
  // StoreEditedAction changed.
  ActionSlot& slot(int position) { return store.records[store.currentSet].slots[UserActionSlotMap[position]]; }

  // Plays "d65 u65" style key events into the capture.
  void play(const std::vector<std::pair<char, int>>& events) {
    for (const auto& [what, code] : events) {
      if (what == 'd') editor.KeyDown(static_cast<std::uint32_t>(code));
      else editor.KeyUp(static_cast<std::uint32_t>(code));
    }
  }

  MemoryFileSystem files;
  QuietPeers peers;
  SettingsStore store{files, peers};
  StandardEditorCaptions captions;
  LayoutCharTable layout = testing::usLayoutTable();
  ActionEditor editor{store, captions, layout};
};

// These are the key codes used by the capture cases.
constexpr int kTab = 9, kShift = 16, kControl = 17, kAlt = 18, kA = 65, kB = 66;

// boxText is the box text expected after the events. frequencyEnabled is expected for both the
// frequency list and sync release.
struct CaptureCase {
  const char* name;
  std::vector<std::pair<char, int>> events;
  const char* boxText;
  std::uint8_t key;
  std::uint16_t modifiers;
  bool frequencyEnabled;
};

// Each sequence is played into a fresh capture and stored, and kind 8 is what a stored keystroke
// is expected to carry. The Shift+Tab case releases keys whose presses the box never saw, so it
// must end exactly like a plain A.
TEST_F(ActionEditorTest, KeystrokeCaptureTakesTheModifiersHeldWhenTheKeyIsReleased) {
  const CaptureCase cases[] = {
      {"control held around A", {{'d', kControl}, {'d', kA}, {'u', kA}, {'u', kControl}},
       "Control + A", kA, ModControl, true},
      {"control let go before A", {{'d', kControl}, {'d', kA}, {'u', kControl}, {'u', kA}}, "A",
       kA, 0, true},
      {"shift alone", {{'d', kShift}, {'u', kShift}}, "None", 0, 0, false},
      {"control held over A then B", {{'d', kControl}, {'d', kA}, {'u', kA}, {'d', kB}, {'u', kB}, {'u', kControl}},
       "Control + B", kB, ModControl, true},
      {"alt and shift", {{'d', kAlt}, {'d', kShift}, {'d', kA}, {'u', kA}, {'u', kShift}, {'u', kAlt}},
       "Shift + Alt + A", kA, ModShift | ModAlt, true},
      {"a new key after release starts over", {{'d', kControl}, {'d', kA}, {'u', kA}, {'u', kControl}, {'d', kB}, {'u', kB}},
       "B", kB, 0, true},
      // Shift+Tab into the box: Shift and Tab went down before it had the focus.
      {"shift+tab into the box, then A", {{'u', kTab}, {'u', kShift}, {'d', kA}, {'u', kA}}, "A", kA, 0, true},
      {"control held before the box, then A", {{'d', kA}, {'u', kControl}, {'u', kA}}, "A", kA, 0, true},
  };
  for (const CaptureCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Resets the capture state between cases, so each case starts with no held modifiers and
    // manual mode off.
    editor.state = EditingState{};
    editor.ShowUserAction(kButton1);
    editor.ChooseResponse(ResponseChoice::TypeKeystroke);
    play(c.events);
    EXPECT_EQ(editor.view.keystrokeText, c.boxText);
    EXPECT_EQ(editor.view.frequencyEnabled, c.frequencyEnabled);
    EXPECT_EQ(editor.view.syncReleaseEnabled, c.frequencyEnabled);
    ASSERT_EQ(editor.StoreEditedAction(), ActionEditor::StoreResult::Stored);
    EXPECT_EQ(slot(kButton1).kind, 8);
    EXPECT_EQ(slot(kButton1).keyCode, c.key);
    EXPECT_EQ(slot(kButton1).modifiers, c.modifiers);
    // An empty capture must store period 0 whichever frequency item is selected.
    if (c.key == 0 && c.modifiers == 0) {
      EXPECT_EQ(slot(kButton1).repeatPeriod, 0);
    }
    // Every sequence, including the releases of unseen modifiers, must end with no modifier held.
    EXPECT_EQ(editor.state.heldModifiers, 0);
  }
}

// Shows the live state before the combination closes: the held Control alone, then Control with
// the pressed A.
TEST_F(ActionEditorTest, BoxShowsTheHeldModifiersWhileTheCombinationIsOpen) {
  editor.ChooseResponse(ResponseChoice::TypeKeystroke);
  editor.KeyDown(kControl);
  EXPECT_EQ(editor.view.keystrokeText, "Control + ");
  editor.KeyDown(kA);
  EXPECT_EQ(editor.view.keystrokeText, "Control + A");
}

// An unseen release clears a bit that was never set, so heldModifiers stays 0 and the box still
// shows nothing captured.
TEST_F(ActionEditorTest, AModifierReleasedUnseenChangesNothing) {
  editor.ChooseResponse(ResponseChoice::TypeKeystroke);
  editor.KeyUp(kShift);  // Shift was down before the box had the focus
  EXPECT_EQ(editor.state.heldModifiers, 0);
  EXPECT_EQ(editor.view.keystrokeText, "None");
}

// Each row holds the message, key code, flags, whether Control is held, whether the box has the
// focus, the hook code, and the expected answer. Together the rows pin that only Tab, Alt, and the
// Alt or Control combinations that would leave the box are taken.
TEST(KeyboardHook, InterceptsOnlyTheKeysTheSystemWouldTakeAway) {
  struct Case {
    std::uint32_t message, vk, flags;
    bool control, focused;
    int code;
    bool intercepted;
  };
  const Case cases[] = {
      {256, 9, 0, false, true, 0, true},      // Tab
      {257, 9, 0x80, false, true, 0, true},   // Tab up
      {260, 18, 0x20, false, true, 0, true},  // Alt
      {256, 164, 0, false, true, 0, true},    // left Alt
      {257, 165, 0x81, false, true, 0, true}, // right Alt up
      {256, 27, 0, false, true, 0, false},    // plain Escape reaches the box
      {256, 27, 0, true, true, 0, true},      // Control+Escape
      {260, 27, 0x20, false, true, 0, true},  // Alt+Escape
      {256, 115, 0, false, true, 0, false},   // F4 alone reaches the box
      {256, 115, 0x20, false, true, 0, true}, // Alt+F4
      {260, 115, 0, false, true, 0, true},    // Alt+F4 as Wine delivers it: no Alt-down flag
      {260, 37, 0, false, true, 0, true},     // Alt+Left
      {256, 37, 0, false, true, 0, false},    // Left alone
      {256, 65, 0x20, true, true, 0, false},  // letters always pass
      {256, 9, 0, false, false, 0, false},    // box without the focus
      {256, 9, 0, false, true, 3, false},     // not an action code
      {0x200, 9, 0, false, true, 0, false},   // not a key message
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "message " << c.message << " vk " << c.vk);
    // The braces follow HookEvent's order: code, message, vkCode, flags.
    EXPECT_EQ(HookIntercepts({c.code, c.message, c.vk, c.flags}, c.focused, c.control), c.intercepted);
  }
}

// Every selectable frequency must round-trip. The hold item stores kind 7 with period 0xFFFF, the
// others store kind 8 with their table period, and showing the slot again selects the same item.
TEST_F(ActionEditorTest, EveryFrequencyItemStoresItsPeriodAndShowsAgain) {
  for (int item = 0; item < kFrequencyItemCount; ++item) {
    SCOPED_TRACE(item);
    editor.ShowUserAction(kButton1);
    editor.ChooseResponse(ResponseChoice::TypeKeystroke);
    play({{'d', kA}, {'u', kA}});
    editor.view.frequency = item;
    ASSERT_EQ(editor.StoreEditedAction(), ActionEditor::StoreResult::Stored);
    if (item == kHoldAndAutoRepeatItem) {
      EXPECT_EQ(slot(kButton1).kind, 7);
      EXPECT_EQ(slot(kButton1).repeatPeriod, 0xFFFF);
    } else {
      EXPECT_EQ(slot(kButton1).kind, 8);
      EXPECT_EQ(slot(kButton1).repeatPeriod, RepeatPeriodTable[item]);
    }
    editor.ShowUserAction(kButton1);
    EXPECT_EQ(editor.view.frequency, item);
    EXPECT_EQ(editor.view.keystrokeText, "A");
  }
}

TEST_F(ActionEditorTest, PeriodsWithoutAnItemShowNoSelectionAndStoreOnce) {
  for (std::uint16_t period : {400, 500, 123}) {
    // The slot's fields in brace order are kind, modifiers, key code, wheel notches, repeat period
    // and sync release, followed by the remaining fields left empty.
    slot(kButton1) = ActionSlot{8, 0, kA, -1, period, 0, {}, {}, {}};
    editor.ShowUserAction(kButton1);
    // Periods 400, 500 and 123 select no item, so storing without a change writes period 0.
    EXPECT_EQ(editor.view.frequency, -1);
    ASSERT_EQ(editor.StoreEditedAction(), ActionEditor::StoreResult::Stored);
    EXPECT_EQ(slot(kButton1).repeatPeriod, 0);
  }
}

// AltGr with Shift stores both bits and -1 notches. Shown again, setModifierButtons lights
// Control, Alt and Shift, but never AltGr.
TEST_F(ActionEditorTest, ModifierTogglesStoreTheirBitsAndAltGrShowsAsControlAndAlt) {
  editor.ChooseResponse(ResponseChoice::PressModifierKeys);
  editor.view.modifierDown[kAltGrButton] = true;
  editor.view.modifierDown[kShiftButton] = true;
  ASSERT_EQ(editor.StoreEditedAction(), ActionEditor::StoreResult::Stored);
  EXPECT_EQ(slot(kButton1).kind, 9);
  EXPECT_EQ(slot(kButton1).modifiers, ModAltGr | ModShift);
  EXPECT_EQ(slot(kButton1).wheelNotches, -1);
  editor.ShowUserAction(kButton1);
  EXPECT_TRUE(editor.view.modifierDown[kControlButton]);
  EXPECT_TRUE(editor.view.modifierDown[kAltButton]);
  EXPECT_TRUE(editor.view.modifierDown[kShiftButton]);
  EXPECT_FALSE(editor.view.modifierDown[kAltGrButton]);
  EXPECT_TRUE(editor.view.modifiersShown);
  EXPECT_FALSE(editor.view.keystrokeShown);
}

// Each menu choice must show exactly its own control groups and caption, and set the kind
// KindOfChoice gives.
TEST_F(ActionEditorTest, ControlGroupsFollowTheChosenResponse) {
  struct Case {
    ResponseChoice choice;
    bool keystroke, modifiers, frequency, sync, wheel;
    const char* caption;
  };
  const Case cases[] = {
      {ResponseChoice::DoNothing, false, false, false, false, false, "Do Nothing"},
      {ResponseChoice::SameAsLower, false, false, false, false, false, "Same as Lower Value"},
      {ResponseChoice::TypeKeystroke, true, false, true, true, false, "Type Keystroke"},
      {ResponseChoice::PressModifierKeys, false, true, false, true, false, "Press Modifier Keys"},
      {ResponseChoice::WheelUp, false, true, false, true, true, "Wheel Up"},
      {ResponseChoice::WheelDown, false, true, false, true, true, "Wheel Down"},
  };
  for (const Case& c : cases) {
    editor.ChooseResponse(c.choice);
    EXPECT_EQ(editor.view.responseCaption, c.caption);
    EXPECT_EQ(editor.view.keystrokeShown, c.keystroke) << c.caption;
    EXPECT_EQ(editor.view.modifiersShown, c.modifiers) << c.caption;
    EXPECT_EQ(editor.view.frequencyShown, c.frequency) << c.caption;
    EXPECT_EQ(editor.view.syncReleaseShown, c.sync) << c.caption;
    EXPECT_EQ(editor.view.wheelShown, c.wheel) << c.caption;
    EXPECT_EQ(editor.state.currentKind, KindOfChoice(c.choice));
  }
}

// Choosing the wheel clears the capture loaded from the slot, so coming back to Type Keystroke
// shows "None" with frequency disabled, even though the slot still holds Control + A.
TEST_F(ActionEditorTest, AnotherResponseAndBackToKeystrokeShowsNone) {
  slot(kButton1) = ActionSlot{8, ModControl, kA, -1, 0, 0, {}, {}, {}};
  editor.ShowUserAction(kButton1);
  EXPECT_EQ(editor.view.keystrokeText, "Control + A");
  editor.ChooseResponse(ResponseChoice::WheelUp);
  editor.ChooseResponse(ResponseChoice::TypeKeystroke);
  EXPECT_EQ(editor.view.keystrokeText, "None");
  EXPECT_FALSE(editor.view.frequencyEnabled);
}

// Same as Lower must be enabled exactly where the position's slot is 5 to 19 other than 12, and
// the total pins the count at 14 positions.
TEST_F(ActionEditorTest, SameAsLowerIsOfferedForTheShuttleZonesOffCentreOnly) {
  int enabled = 0;
  for (int p = 0; p < static_cast<int>(kUserActionCount); ++p) {
    editor.ShowUserAction(p);
    const int s = UserActionSlotMap[p];
    EXPECT_EQ(editor.view.sameAsLowerEnabled, s >= 5 && s <= 19 && s != 12) << p;
    enabled += editor.view.sameAsLowerEnabled;
  }
  EXPECT_EQ(enabled, 14);
}

// Pairs a list position with its expected overlay. Positions 13 and 14 give 13, which
// HighlightOfSlot returns only for slots 0 and 1; positions from 15 onward give 14.
TEST_F(ActionEditorTest, HighlightFollowsTheControlOfTheUserAction) {
  const std::pair<int, int> cases[] = {{kButton1, 0}, {kButton5, 4}, {12, 12}, {kJogLeft, 13},
                                       {14, 13}, {kLeft7, 14}, {kCenter, 14}, {57, 14}};
  for (const auto& [position, highlight] : cases) {
    editor.ShowUserAction(position);
    EXPECT_EQ(editor.view.shownOverlay, highlight) << position;
    EXPECT_EQ(editor.state.shownOverlay, highlight) << position;
  }
}

// Manual entries are stored as the key even where the code is a modifier, such as 93, and add no
// modifier bits. The last three calls step one past the end of group 0, one past the end of group
// 3, and into a group that does not exist.
TEST_F(ActionEditorTest, ManualKeysAreTakenAsKeysEvenWhereTheyAreModifiers) {
  struct Case {
    int group, position;
    std::uint8_t key;
    const char* text;
  };
  const Case cases[] = {{0, 0, 112, "F1"},           {0, 23, 135, "F24"},
                        {1, 11, 8, "BackSpace"},     {2, 17, 10, "NumPad Enter"},
                        {2, 16, 108, "Numpad Separator"}, {3, 0, 93, "Applications Key"},
                        {3, 20, 253, "PA1"}};
  for (const Case& c : cases) {
    editor.ShowUserAction(kButton1);
    editor.ChooseResponse(ResponseChoice::TypeKeystroke);
    ASSERT_TRUE(editor.SelectManualKey(c.group, c.position));
    EXPECT_EQ(editor.view.keystrokeText, c.text);
    ASSERT_EQ(editor.StoreEditedAction(), ActionEditor::StoreResult::Stored);
    EXPECT_EQ(slot(kButton1).keyCode, c.key);
    EXPECT_EQ(slot(kButton1).modifiers, 0);
  }
  EXPECT_FALSE(editor.SelectManualKey(0, 24));  // past the last function key
  EXPECT_FALSE(editor.SelectManualKey(3, 21));
  EXPECT_FALSE(editor.SelectManualKey(4, 0));
}

// Each case gives an index with its expected group and position, at the first and last entry of
// each group. With group starts at 0, 24, 36 and 54 and 75 entries in all, -1 and 75 are refused.
TEST(ManualKeyMenu, EveryEntryOfTheTableBelongsToOneSubmenuPosition) {
  const struct {
    int index, group, position;
  } cases[] = {{0, 0, 0}, {23, 0, 23}, {24, 1, 0}, {35, 1, 11}, {36, 2, 0}, {53, 2, 17}, {54, 3, 0}, {74, 3, 20}};
  for (const auto& c : cases) {
    int group = -1, position = -1;
    ASSERT_TRUE(ManualKeyEntryOf(c.index, group, position)) << c.index;
    EXPECT_EQ(group, c.group) << c.index;
    EXPECT_EQ(position, c.position) << c.index;
  }
  int g = 0, p = 0;
  EXPECT_FALSE(ManualKeyEntryOf(-1, g, p));
  EXPECT_FALSE(ManualKeyEntryOf(75, g, p));
}

// Control held when the manual key is picked stays part of the combination, because a press while
// a modifier is held does not start a new combination.
TEST_F(ActionEditorTest, ManualKeyKeepsTheModifiersHeldAtThatMoment) {
  editor.ChooseResponse(ResponseChoice::TypeKeystroke);
  editor.KeyDown(kControl);
  ASSERT_TRUE(editor.SelectManualKey(1, 1));  // Up Arrow
  EXPECT_EQ(editor.view.keystrokeText, "Control + Up Arrow");
}

// At the minimum, going down changes nothing. Above the maximum, either arrow gives 127. An amount
// below 1 only recovers going up.
TEST_F(ActionEditorTest, ScrollArrowsStayWithinOneTo127) {
  editor.ChooseResponse(ResponseChoice::WheelUp);
  const struct {
    const char* before;
    bool up;
    const char* after;
  } cases[] = {{"1", false, "1"}, {"2", false, "1"}, {"126", true, "127"}, {"127", true, "127"},
               {"300", true, "127"}, {"300", false, "127"}, {"0", true, "1"}, {"-4", false, "-4"}};
  for (const auto& c : cases) {
    editor.view.wheelText = c.before;
    editor.WheelArrow(c.up);
    EXPECT_EQ(editor.view.wheelText, c.after) << c.before << (c.up ? " up" : " down");
  }
}

TEST_F(ActionEditorTest, ScrollArrowOnTextThatIsNoNumberPutsTheStoredAmountBack) {
  // Kind 16 with 5 notches is shown as a wheel action. Unparsable text makes the arrow reload the
  // slot, which puts "5" back.
  slot(kButton1) = ActionSlot{16, 0, 0, 5, 0, 0, {}, {}, {}};
  editor.ShowUserAction(kButton1);
  editor.view.wheelText = "five";
  editor.WheelArrow(true);
  EXPECT_EQ(editor.view.wheelText, "5");
}

TEST_F(ActionEditorTest, ATypedScrollAmountOutsideOneTo127StoresNothing) {
  setComment(slot(kButton1), "old");
  slot(kButton1) = ActionSlot{8, ModShift, kA, -1, 10, 1, {}, {}, {}};
  setComment(slot(kButton1), "old");
  const ActionSlot before = slot(kButton1);
  // Each typed amount is refused without touching a byte of the slot, and ChangeUserAction stays
  // on button 1. The slot held a keystroke, so no shown amount is the slot's own and none is kept;
  // "999999999999" overflows int and fails the parse.
  for (const char* typed : {"0", "128", "-3", "abc", "", " 5", "5x", "999999999999"}) {
    editor.ShowUserAction(kButton1);
    editor.ChooseResponse(ResponseChoice::WheelDown);
    editor.view.comment = "new";
    editor.view.wheelText = typed;
    EXPECT_EQ(editor.StoreEditedAction(), ActionEditor::StoreResult::InvalidScrollAmount) << typed;
    EXPECT_EQ(std::memcmp(&slot(kButton1), &before, sizeof before), 0) << typed;
    EXPECT_EQ(editor.ChangeUserAction(kButton5), ActionEditor::StoreResult::InvalidScrollAmount);
    EXPECT_EQ(editor.state.currentUserAction, kButton1);
  }
  // The view still holds WheelDown and the comment "new", so a valid amount now stores them all
  // and clears the key and period.
  editor.view.wheelText = "127";
  ASSERT_EQ(editor.StoreEditedAction(), ActionEditor::StoreResult::Stored);
  EXPECT_EQ(slot(kButton1).kind, 17);
  EXPECT_EQ(slot(kButton1).wheelNotches, 127);
  EXPECT_EQ(slot(kButton1).keyCode, 0);
  EXPECT_EQ(slot(kButton1).repeatPeriod, 0);
  EXPECT_EQ(fieldText(slot(kButton1).comment), "new");
}

// A stored amount of -2 is shown as it is. Left unchanged, it is kept by the store, along with the
// Control modifier the buttons showed.
TEST_F(ActionEditorTest, AStoredAmountTheBoxWouldNotAcceptIsKeptWhenLeftUntouched) {
  slot(kButton1) = ActionSlot{16, ModControl, 0, -2, 0, 0, {}, {}, {}};
  editor.ShowUserAction(kButton1);
  EXPECT_EQ(editor.view.wheelText, "-2");
  EXPECT_EQ(editor.ChangeUserAction(kButton5), ActionEditor::StoreResult::Stored);
  EXPECT_EQ(slot(kButton1).wheelNotches, -2);
  EXPECT_EQ(slot(kButton1).modifiers, ModControl);
}

// Once another response is stored, shownWheelFromSlot_ is false. The untouched "0" in the box is
// then refused when the wheel is chosen again, and a valid amount stores kind 17.
TEST_F(ActionEditorTest, AnUntouchedAmountIsNoLongerKeptOnceAnotherResponseWasStored) {
  for (const ResponseChoice between : {ResponseChoice::DoNothing, ResponseChoice::TypeKeystroke}) {
    slot(kButton1) = ActionSlot{17, 0, 0, 0, 0, 0, {}, {}, {}};
    editor.ShowUserAction(kButton1);
    ASSERT_EQ(editor.view.wheelText, "0");
    editor.ChooseResponse(between);
    ASSERT_EQ(editor.StoreEditedAction(), ActionEditor::StoreResult::Stored);
    const ActionSlot before = slot(kButton1);
    // The box still says "0", but the slot holds no scroll amount any more.
    editor.ChooseResponse(ResponseChoice::WheelDown);
    EXPECT_EQ(editor.StoreEditedAction(), ActionEditor::StoreResult::InvalidScrollAmount);
    EXPECT_EQ(std::memcmp(&slot(kButton1), &before, sizeof before), 0);
    editor.view.wheelText = "3";
    ASSERT_EQ(editor.StoreEditedAction(), ActionEditor::StoreResult::Stored);
    EXPECT_EQ(slot(kButton1).kind, 17);
    EXPECT_EQ(slot(kButton1).wheelNotches, 3);
  }
}

// Unoffered kinds get their own caption or a numbered one, hide every control, lock the comment,
// and survive showing, editing and storing unchanged byte for byte.
TEST_F(ActionEditorTest, KindsTheMenuDoesNotOfferAreShownForWhatTheyAreAndKeptByteForByte) {
  struct Case {
    std::uint16_t kind;
    const char* caption;
  };
  const Case cases[] = {{10, "Open Item"}, {18, "Wheel Left"}, {19, "Wheel Right"},
                        {2, "Other Response (2)"}, {0xBEEF, "Other Response (48879)"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    ActionSlot odd{c.kind, ModAlt, 77, 3, 42, 1, {1, 2, 3, 4}, {}, {}};
    setItemPath(odd, "C:\\clip.wav");
    setComment(odd, "kept");
    slot(kButton5) = odd;
    editor.ShowUserAction(kButton1);
    editor.ChooseResponse(ResponseChoice::WheelUp);  // the previous action's controls
    ASSERT_EQ(editor.ChangeUserAction(kButton5), ActionEditor::StoreResult::Stored);
    EXPECT_EQ(editor.view.responseCaption, c.caption);
    EXPECT_FALSE(editor.view.keystrokeShown || editor.view.modifiersShown ||
                 editor.view.frequencyShown || editor.view.syncReleaseShown || editor.view.wheelShown);
    EXPECT_FALSE(editor.view.commentEnabled);
    editor.view.comment = "changed";  // the box is disabled; even so nothing may reach the slot
    ASSERT_EQ(editor.StoreEditedAction(), ActionEditor::StoreResult::Stored);
    ASSERT_EQ(editor.ChangeUserAction(kButton1), ActionEditor::StoreResult::Stored);
    EXPECT_EQ(std::memcmp(&slot(kButton5), &odd, sizeof odd), 0);
  }
  // Picking a response makes it an ordinary slot again.
  editor.ShowUserAction(kButton5);
  // ChooseResponse clears the unoffered state, so storing Do Nothing now writes kind 0 over the
  // 0xBEEF slot.
  editor.ChooseResponse(ResponseChoice::DoNothing);
  ASSERT_EQ(editor.StoreEditedAction(), ActionEditor::StoreResult::Stored);
  EXPECT_EQ(slot(kButton5).kind, 0);
}

// The captured key and the comment stay in the view only; showing the action again puts back what
// the slot holds.
TEST_F(ActionEditorTest, EditsStayInTheViewUntilStoredAndShowDiscardsThem) {
  slot(kButton1) = ActionSlot{8, 0, kA, -1, 0, 0, {}, {}, {}};
  editor.ShowUserAction(kButton1);
  play({{'d', kB}, {'u', kB}});
  editor.view.comment = "pending";
  EXPECT_EQ(slot(kButton1).keyCode, kA);
  editor.ShowUserAction(kButton1);  // Undo
  EXPECT_EQ(editor.view.keystrokeText, "A");
  EXPECT_EQ(editor.view.comment, "");
}

// With currentSet at 1, the store goes to records[1] only. Slot 60 is the one button 1 maps to.
TEST_F(ActionEditorTest, EditsGoToTheCurrentSetOnly) {
  store.currentSet = 1;
  editor.ShowUserAction(kButton1);
  EXPECT_EQ(editor.view.targetAppSet, 1);
  editor.ChooseResponse(ResponseChoice::SameAsLower);
  ASSERT_EQ(editor.StoreEditedAction(), ActionEditor::StoreResult::Stored);
  EXPECT_EQ(store.records[1].slots[60].kind, 1);
  EXPECT_EQ(store.records[0].slots[60].kind, 0);
}

TEST_F(ActionEditorTest, LookingAtAFactorySetLeavesItsBytesAlone) {
  // Shipped files may carry bytes after a comment's zero; the factory checksum covers them.
  ActionSlot& shown = slot(kButton1);
  shown = ActionSlot{8, ModControl, kA, -1, 10, 0, {}, {}, {}};
  // Fifteen bytes: "Play", its zero, then bytes that only the factory checksum covers.
  std::memcpy(shown.comment, "Play\0left over", 15);
  SettingsRecord& set = store.records[store.currentSet];
  set.factoryChecksum = computeFactoryChecksum(set);
  const SettingsRecord before = set;
  editor.ShowUserAction(kButton1);
  // Storing the unchanged view must rewrite no byte of the set, so the set still counts as
  // factory.
  ASSERT_EQ(editor.StoreEditedAction(), ActionEditor::StoreResult::Stored);
  EXPECT_EQ(std::memcmp(&set, &before, sizeof set), 0);
  EXPECT_EQ(RefreshSettingsStatus(store).indicator, FactoryState::Factory);

  editor.view.comment = "Pause";  // a new comment: its text and zero, the rest as it was
  ASSERT_EQ(editor.StoreEditedAction(), ActionEditor::StoreResult::Stored);
  // Only "Pause" and its zero are written. The zero lands on the former 'l', so "eft over"
  // survives.
  EXPECT_EQ(std::string(shown.comment, 15), std::string("Pause\0eft over", 15));
}

// A 40-character comment is cut to the field; the test expects the first 31 characters back.
TEST_F(ActionEditorTest, ACommentIsCutToTheField) {
  editor.view.comment = std::string(40, 'c');
  ASSERT_EQ(editor.StoreEditedAction(), ActionEditor::StoreResult::Stored);
  EXPECT_EQ(fieldText(slot(kButton1).comment), std::string(31, 'c'));
}

}  // namespace
}  // namespace ringdeck::panel
