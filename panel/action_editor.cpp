/*
 * Edits one user action of the current settings set through a view model and an editing state.
 * ShowUserAction loads the slot behind a list position into the view, and ChooseResponse switches
 * which control groups are shown. KeyDown and KeyUp, or SelectManualKey, capture a keystroke, and
 * StoreEditedAction writes the view back into the slot. Nothing reaches the slot until
 * StoreEditedAction succeeds, so showing an action again discards pending edits. Slots whose kind
 * the menu does not offer are shown but never written.
 */
#include "action_editor.h"

#include <charconv>
#include <cstdio>

namespace ringdeck::panel {
namespace {

// Stored in the signed wheelNotches byte, this reads back as -1 in slots that do not scroll.
constexpr std::uint16_t kNotchesUnused = 0xFF;

// A value outside the enumeration falls through the switch to the Do Nothing caption.
EditorCaption captionOfChoice(ResponseChoice choice) {
  switch (choice) {
    case ResponseChoice::DoNothing: return EditorCaption::DoNothing;
    case ResponseChoice::SameAsLower: return EditorCaption::SameAsLower;
    case ResponseChoice::TypeKeystroke: return EditorCaption::TypeKeystroke;
    case ResponseChoice::PressModifierKeys: return EditorCaption::PressModifierKeys;
    case ResponseChoice::WheelUp: return EditorCaption::WheelUp;
    case ResponseChoice::WheelDown: return EditorCaption::WheelDown;
  }
  return EditorCaption::DoNothing;
}

// What the response button says for a kind the menu does not offer.
std::string unofferedCaption(const CaptionProvider& captions, unsigned kind) {
  switch (static_cast<ActionKind>(kind)) {
    case ActionKind::OpenItem: return captions.caption(EditorCaption::OpenItem);
    case ActionKind::ScrollLeft: return captions.caption(EditorCaption::WheelLeft);
    case ActionKind::ScrollRight: return captions.caption(EditorCaption::WheelRight);
    default: break;
  }
  // Any other kind fills the first "%u" of the caption with the kind's number: with the standard
  // captions, kind 2 gives "Other Response (2)". A caption without "%u" is shown as it is.
  const std::string format = captions.caption(EditorCaption::OtherResponse);
  const std::size_t at = format.find("%u");
  if (at == std::string::npos) return format;
  return format.substr(0, at) + std::to_string(kind) + format.substr(at + 2);
}

}  // namespace

// Maps a key code to the modifier bit it holds during capture, or to 0 for a key that is captured
// as the key itself. Generic and left or right codes of the same modifier give the same bit.
std::uint16_t CaptureModifierBit(std::uint32_t keyCode) {
  switch (keyCode) {
    case 16: return ModShift;
    case 17: return ModControl;
    case 18:
    case 164:
    case 165: return ModAlt;
    case 91:
    case 92: return ModWin;
    case 93: return ModApps;
    default: return 0;
  }
}

// Tells a keyboard hook which events to take from the system while the keystroke box has the
// focus, so that they reach the capture instead of moving the focus or switching windows. Only
// hook code 0 and the four key messages checked here qualify. Alt counts as held by the 0x20 flag
// or by messages 260 and 261, since the Wine case carries no flag. Tab and the Alt keys are always
// taken, Escape only with Control or Alt, and codes 37 to 40 and F4 (115) only with Alt.
bool HookIntercepts(const HookEvent& e, bool keystrokeBoxFocused, bool controlDown) {
  if (!keystrokeBoxFocused || e.code != 0) return false;
  if (e.message != 256 && e.message != 257 && e.message != 260 && e.message != 261) return false;
  const bool altDown = (e.flags & 0x20) != 0 || e.message == 260 || e.message == 261;
  switch (e.vkCode) {
    case 9:
    case 18:
    case 164:
    case 165: return true;
    case 27: return controlDown || altDown;
    case 37:
    case 38:
    case 39:
    case 40:
    case 115: return altDown;
    default: return false;
  }
}

// Gives the kind stored for each menu choice; a choice outside the enumeration gives 0.
std::uint16_t KindOfChoice(ResponseChoice choice) {
  switch (choice) {
    case ResponseChoice::DoNothing: return static_cast<std::uint16_t>(ActionKind::None);
    case ResponseChoice::SameAsLower: return static_cast<std::uint16_t>(ActionKind::SameAsLower);
    case ResponseChoice::TypeKeystroke: return static_cast<std::uint16_t>(ActionKind::Keystroke);
    case ResponseChoice::PressModifierKeys: return static_cast<std::uint16_t>(ActionKind::Modifiers);
    case ResponseChoice::WheelUp: return static_cast<std::uint16_t>(ActionKind::ScrollUp);
    case ResponseChoice::WheelDown: return static_cast<std::uint16_t>(ActionKind::ScrollDown);
  }
  return 0;
}

// Gives the overlay index for a slot number. Slots 60 to 72 give 0 to 12 (slot 65 gives 5), slots
// 0 and 1 give 13, slots 4 to 57 give 14, and every other slot gives -1.
int HighlightOfSlot(int s) {
  if (s >= 60 && s <= 72) return s - 60;
  if (s == 0 || s == 1) return 13;
  if (s >= 4 && s <= 57) return 14;
  return -1;
}

// Accepts only text that is wholly a decimal int. from_chars stops at a leading space or a
// trailing letter, so end differs from last, and it reports overflow as an error; " 5", "5x" and
// "999999999999" therefore all fail. Range checks are left to the callers.
bool ParseScrollAmount(const std::string& text, int& value) {
  const char* first = text.data();
  const char* last = first + text.size();
  const auto [end, error] = std::from_chars(first, last, value);
  return error == std::errc() && end == last && !text.empty();
}

// Both lookups are bounds-checked with at(), so a position outside the map, or a current set
// beyond the records, throws instead of reaching another slot.
ActionSlot& ActionEditor::slotOf(int position) {
  SettingsRecord& record = store_.records.at(store_.currentSet);
  return record.slots[UserActionSlotMap.at(static_cast<std::size_t>(position))];
}

const ActionSlot& ActionEditor::editedSlot() const {
  const SettingsRecord& record = store_.records.at(store_.currentSet);
  return record.slots[UserActionSlotMap.at(static_cast<std::size_t>(state.currentUserAction))];
}

// Frequency and sync release apply only to a captured key or modifier, so both are disabled while
// neither is set.
void ActionEditor::showKeystroke(std::uint16_t modifiers) {
  view.keystrokeText = KeystrokeText(captions_, layout_, state.capturedKey, modifiers);
  view.frequencyEnabled = !(state.capturedKey == 0 && modifiers == 0);
  view.syncReleaseEnabled = view.frequencyEnabled;
}

// Clears every button first. The AltGr button is never set here, so a stored AltGr shows through
// the Control and Alt bits it shares; the test expects both to be lit.
void ActionEditor::setModifierButtons(std::uint16_t modifiers) {
  view.modifierDown = {};
  view.modifierDown[kShiftButton] = (modifiers & ModShift) != 0;
  view.modifierDown[kControlButton] = (modifiers & ModControl) != 0;
  view.modifierDown[kAltButton] = (modifiers & ModAlt) != 0;
  view.modifierDown[kWinButton] = (modifiers & ModWin) != 0;
}

std::uint16_t ActionEditor::modifiersFromButtons() const {
  std::uint16_t m = 0;
  if (view.modifierDown[kControlButton]) m |= ModControl;
  if (view.modifierDown[kAltButton]) m |= ModAlt;
  if (view.modifierDown[kWinButton]) m |= ModWin;
  if (view.modifierDown[kShiftButton]) m |= ModShift;
  if (view.modifierDown[kAltGrButton]) m |= ModAltGr;
  return m;
}

// Loads the slot at a list position into the view, dropping unsaved edits and any capture; a
// position out of range falls back to 0. The captured key and modifiers are set before
// ChooseResponse is called, because ChooseResponse shows the keystroke from them and clears them
// for every other choice.
void ActionEditor::ShowUserAction(int position) {
  if (position < 0 || position >= static_cast<int>(kUserActionCount)) position = 0;
  state.capturedKey = 0;
  state.capturedModifiers = 0;
  state.currentUserAction = position;
  view.targetAppSet = static_cast<int>(store_.currentSet);
  view.userAction = position;
  const int s = UserActionSlotMap[static_cast<std::size_t>(position)];
  const ActionSlot& slot = slotOf(position);

  const int h = HighlightOfSlot(s);
  if (h != state.shownOverlay) state.shownOverlay = h;
  view.shownOverlay = state.shownOverlay;

  view.modifierDown = {};
  view.comment = std::string(fieldText(slot.comment));
  view.syncRelease = slot.syncRelease != 0;
  // Same as Lower is offered only for slots 5 to 19 other than 12; the test counts 14 such
  // positions.
  view.sameAsLowerEnabled = s >= 5 && s <= 19 && s != 12;

  // These are the defaults for kinds that carry no amount or frequency: the wheel box shows 1 and
  // frequency item 0 is selected.
  int amount = 1;
  int frequency = 0;
  unofferedKind_ = false;
  shownWheelFromSlot_ = false;
  switch (static_cast<ActionKind>(slot.kind)) {
    case ActionKind::None: ChooseResponse(ResponseChoice::DoNothing); break;
    case ActionKind::SameAsLower: ChooseResponse(ResponseChoice::SameAsLower); break;
    case ActionKind::KeystrokeSystemRepeat:
      state.capturedKey = slot.keyCode;
      state.capturedModifiers = slot.modifiers;
      frequency = kHoldAndAutoRepeatItem;
      ChooseResponse(ResponseChoice::TypeKeystroke);
      break;
    case ActionKind::Keystroke:
      state.capturedKey = slot.keyCode;
      state.capturedModifiers = slot.modifiers;
      frequency = -1;
      // Searches from the end, so the highest item with a matching period wins. A period found
      // nowhere leaves -1, which selects no item.
      for (int p = static_cast<int>(RepeatPeriodTable.size()) - 1; p >= 0; --p) {
        if (RepeatPeriodTable[static_cast<std::size_t>(p)] == slot.repeatPeriod) {
          frequency = p;
          break;
        }
      }
      // Positions 14 and 15 have no item in the list: nothing is selected.
      if (frequency >= kFrequencyItemCount) frequency = -1;
      ChooseResponse(ResponseChoice::TypeKeystroke);
      break;
    case ActionKind::Modifiers:
      ChooseResponse(ResponseChoice::PressModifierKeys);
      setModifierButtons(slot.modifiers);
      break;
    case ActionKind::ScrollUp:
    case ActionKind::ScrollDown:
      amount = slot.wheelNotches;
      // Marks the shown amount as the slot's own, so that StoreEditedAction can keep it even where
      // the box would refuse it.
      shownWheelFromSlot_ = true;
      ChooseResponse(slot.kind == static_cast<std::uint16_t>(ActionKind::ScrollUp)
                         ? ResponseChoice::WheelUp
                         : ResponseChoice::WheelDown);
      setModifierButtons(slot.modifiers);
      break;
    default:
      // Shown for what it is and kept byte for byte: no control that could change it is shown.
      unofferedKind_ = true;
      // currentKind keeps the raw kind, but StoreEditedAction returns before writing anything
      // while unofferedKind_ is set.
      state.currentKind = slot.kind;
      view.responseCaption = unofferedCaption(captions_, slot.kind);
      view.keystrokeShown = view.modifiersShown = view.frequencyShown = false;
      view.syncReleaseShown = view.wheelShown = false;
      break;
  }
  // The comment box is locked for unoffered kinds, because storing would not write it anyway.
  view.commentEnabled = !unofferedKind_;
  view.wheelText = std::to_string(amount);
  // Remembered so that StoreEditedAction can tell whether the box was left as it was loaded.
  shownWheelText_ = view.wheelText;
  view.frequency = frequency;
  state.currentUserAction = position;
}

// Switches the shown control groups to a menu choice and sets the kind that will be stored.
// Choosing any response clears the unoffered state, which makes the slot an ordinary one. The
// modifier buttons keep their state. A keystroke choice shows the current capture again; any other
// choice drops it, so coming back to Type Keystroke shows nothing captured.
void ActionEditor::ChooseResponse(ResponseChoice choice) {
  unofferedKind_ = false;
  view.commentEnabled = true;
  view.responseCaption = captions_.caption(captionOfChoice(choice));
  const bool keystroke = choice == ResponseChoice::TypeKeystroke;
  const bool modifiers = choice == ResponseChoice::PressModifierKeys;
  const bool wheel = choice == ResponseChoice::WheelUp || choice == ResponseChoice::WheelDown;
  view.keystrokeShown = keystroke;
  view.frequencyShown = keystroke;
  view.modifiersShown = modifiers || wheel;
  view.syncReleaseShown = keystroke || modifiers || wheel;
  // Only the modifier choice forces sync release on. For a keystroke showKeystroke decides, and
  // for the wheel the previous enabled state stays.
  if (modifiers) view.syncReleaseEnabled = true;
  view.wheelShown = wheel;
  state.currentKind = KindOfChoice(choice);
  if (keystroke) {
    showKeystroke(state.capturedModifiers);
  } else {
    state.capturedKey = 0;
    state.capturedModifiers = 0;
  }
}

// A press with no modifier held starts a new combination and wipes the previous capture. A
// modifier code adds to heldModifiers; any other code, or any code in manual mode, becomes the
// captured key. The box then shows the held modifiers with the key, for example "Control + "
// before the key goes down.
void ActionEditor::KeyDown(std::uint32_t k) {
  if (state.heldModifiers == 0) {
    state.capturedKey = 0;
    state.capturedModifiers = 0;
    state.captureComplete = false;
  }
  const std::uint16_t bit = CaptureModifierBit(k);
  if (state.manualKeyMode || bit == 0)
    state.capturedKey = static_cast<std::uint8_t>(k & 0xFF);
  else
    state.heldModifiers |= bit;
  showKeystroke(state.heldModifiers);
}

// Releasing the key closes the combination with the modifiers held at that moment; releasing a
// modifier only drops its bit. Take Control down, A down, Control up, A up: Control's release
// empties heldModifiers before A's release, so the capture is A with no modifiers. Until the
// combination closes, the box shows the live held modifiers.
void ActionEditor::KeyUp(std::uint32_t k) {
  const std::uint16_t bit = CaptureModifierBit(k);
  if (state.manualKeyMode || bit == 0) {
    state.capturedModifiers = state.heldModifiers;
    state.captureComplete = true;
  } else {
    // Only a press the box saw is let go: the release of a modifier held before the box had
    // the focus (Shift of the Shift+Tab that brought the focus here) changes nothing.
    state.heldModifiers &= static_cast<std::uint16_t>(~bit);
  }
  showKeystroke(state.captureComplete ? state.capturedModifiers : state.heldModifiers);
}

// Turns a flat manual-key table index into its submenu and its position inside it. It steps back
// from the last group until it reaches one that starts at or before the index. With the table the
// tests use, index 35 gives group 1, position 11.
bool ManualKeyEntryOf(int index, int& group, int& position) {
  if (index < 0 || index >= static_cast<int>(ManualKeyTable.size())) return false;
  group = static_cast<int>(ManualKeyGroupStart.size()) - 1;
  while (group > 0 && ManualKeyGroupStart[static_cast<std::size_t>(group)] > index) --group;
  position = index - ManualKeyGroupStart[static_cast<std::size_t>(group)];
  return true;
}

// Feeds a manual-key entry through the normal capture as one press and one release. manualKeyMode
// is set so that a code CaptureModifierBit treats as a modifier, such as 93, is taken as the key,
// and modifiers already held are kept. A position at or past the group's end is refused; that end
// is the next group's start, or the table's size for the last group.
bool ActionEditor::SelectManualKey(int group, int position) {
  if (group < 0 || group >= static_cast<int>(ManualKeyGroupStart.size()) || position < 0)
    return false;
  const int end = group + 1 < static_cast<int>(ManualKeyGroupStart.size())
                      ? ManualKeyGroupStart[static_cast<std::size_t>(group) + 1]
                      : static_cast<int>(ManualKeyTable.size());
  const int index = ManualKeyGroupStart[static_cast<std::size_t>(group)] + position;
  if (index >= end) return false;
  const std::uint8_t k = ManualKeyTable[static_cast<std::size_t>(index)];
  state.manualKeyMode = true;
  KeyDown(k);
  KeyUp(k);
  state.manualKeyMode = false;
  return true;
}

// Steps the typed wheel amount by one within kMinScrollAmount to kMaxScrollAmount. Text that is
// not a number reloads the whole action from its slot, dropping every pending edit. An amount
// above the range goes to the maximum in either direction, so "300" gives 127. An amount at or
// below the minimum is left alone going down, so "-4" stays "-4".
void ActionEditor::WheelArrow(bool up) {
  int v = 0;
  if (!ParseScrollAmount(view.wheelText, v)) {
    ShowUserAction(state.currentUserAction);
    return;
  }
  if (up) {
    v = v < kMinScrollAmount ? kMinScrollAmount : (v < kMaxScrollAmount ? v + 1 : kMaxScrollAmount);
  } else if (v > kMinScrollAmount) {
    v = v > kMaxScrollAmount ? kMaxScrollAmount : v - 1;
  }
  view.wheelText = std::to_string(v);
}

// Writes the view into the current slot, or writes nothing for unoffered kinds so that those slots
// stay byte for byte. A wheel amount outside the range is refused, unless it is the slot's own
// amount shown unchanged; in that case the stored notches are kept.
ActionEditor::StoreResult ActionEditor::StoreEditedAction() {
  if (unofferedKind_) return StoreResult::Stored;
  ActionSlot& slot = slotOf(state.currentUserAction);
  const unsigned kind = state.currentKind;
  const bool wheel = kind == static_cast<unsigned>(ActionKind::ScrollUp) ||
                     kind == static_cast<unsigned>(ActionKind::ScrollDown);

  // Checked before anything is written: a refused amount leaves the slot exactly as it was.
  int notches = 0;
  bool keepNotches = false;
  if (wheel) {
    const bool valid = ParseScrollAmount(view.wheelText, notches) && notches >= kMinScrollAmount &&
                       notches <= kMaxScrollAmount;
    if (!valid) {
      if (!(shownWheelFromSlot_ && view.wheelText == shownWheelText_))
        return StoreResult::InvalidScrollAmount;
      keepNotches = true;
    }
  }

  // Only the fields the chosen kind uses are rewritten. Do Nothing and Same as Lower keep the key,
  // period, notches and modifiers already in the slot.
  slot.kind = static_cast<std::uint16_t>(kind);
  // Text and zero only: bytes behind them belong to the set as shipped (its factory checksum
  // covers them), so looking at a set and leaving it changes nothing.
  storeFieldText(slot.comment, view.comment);
  slot.syncRelease = view.syncRelease ? 1 : 0;
  switch (static_cast<ActionKind>(kind)) {
    case ActionKind::Modifiers:
      slot.keyCode = 0;
      slot.repeatPeriod = 0;
      slot.wheelNotches = static_cast<std::int8_t>(kNotchesUnused);
      slot.modifiers = modifiersFromButtons();
      break;
    case ActionKind::Keystroke:
      slot.modifiers = state.capturedModifiers;
      slot.keyCode = state.capturedKey;
      if (state.capturedKey == 0 && state.capturedModifiers == 0) {
        slot.repeatPeriod = 0;
      } else if (view.frequency == kHoldAndAutoRepeatItem) {
        slot.kind = static_cast<std::uint16_t>(ActionKind::KeystrokeSystemRepeat);
        slot.repeatPeriod = kRepeatHold;
      } else if (view.frequency >= 0 && view.frequency < static_cast<int>(RepeatPeriodTable.size())) {
        slot.repeatPeriod = RepeatPeriodTable[static_cast<std::size_t>(view.frequency)];
      } else {
        slot.repeatPeriod = 0;
      }
      slot.wheelNotches = static_cast<std::int8_t>(kNotchesUnused);
      break;
    case ActionKind::ScrollUp:
    case ActionKind::ScrollDown:
      slot.keyCode = 0;
      slot.repeatPeriod = 0;
      if (!keepNotches) slot.wheelNotches = static_cast<std::int8_t>(notches);
      slot.modifiers = modifiersFromButtons();
      break;
    default: break;
  }
  // Once another response was stored, the slot no longer holds the amount that was shown: a
  // scroll action picked again must be given an amount the box accepts.
  shownWheelFromSlot_ = wheel;
  if (wheel) shownWheelText_ = view.wheelText;
  return StoreResult::Stored;
}

// A refused store leaves the editor on the current action, so the caller can report the bad
// amount.
ActionEditor::StoreResult ActionEditor::ChangeUserAction(int position) {
  const StoreResult r = StoreEditedAction();
  if (r == StoreResult::Stored) ShowUserAction(position);
  return r;
}

}  // namespace ringdeck::panel
