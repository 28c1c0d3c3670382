// Ending the control panel before setup replaces or removes its program. A setup that a person
// watches asks the panel to close, as the person's own close box would: a panel holding edits
// asks whether to drop them, and the person answers. A silent setup cannot ask anybody: it ends
// the panel's message loop at once, as uninstalling always has (unsaved edits are dropped).
// The rules are here; setup/win32/setupstep.cpp finds the window and posts the messages.
#pragma once

#include <cstdint>

namespace ringdeck::setup {

// The control panel's main window, found by its class.
class PanelWindow {
 public:
  virtual ~PanelWindow() = default;
  virtual bool exists() = 0;
  // WM_CLOSE, as the close box gives it.
  virtual void askToClose() = 0;
  // WM_QUIT posted to its thread: the message loop ends without a question.
  virtual void endAtOnce() = 0;
  // A window of the panel's program other than its main window is shown: it asks the person.
  virtual bool questionShown() = 0;
  virtual void sleepMs(std::uint32_t ms) = 0;
};

// How long each kind of close is waited for.
inline constexpr std::uint32_t kPanelPollMs = 100;
inline constexpr std::uint32_t kPanelEndWaitMs = 10000;  // silent: the loop ends at once
inline constexpr std::uint32_t kPanelAnswerWaitMs = 2000;  // no question and still open: refused

enum class PanelClose { Closed, StillOpen };

// Closed when no panel is left. While the panel shows a question the person is deciding, and
// that is waited for as long as it takes; a panel that neither closes nor asks (the person
// answered that it stays, or it does not answer) is still open after a short wait.
PanelClose closePanel(PanelWindow& panel, bool silent);

}  // namespace ringdeck::setup
