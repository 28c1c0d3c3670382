/*
 * Carries out the header's two ways of closing, checking the window every kPanelPollMs until it is
 * gone or the wait that applies runs out.
 */
#include "panel_close.h"

namespace ringdeck::setup {

PanelClose closePanel(PanelWindow& panel, bool silent) {
  if (!panel.exists()) return PanelClose::Closed;
  if (silent) {
    panel.endAtOnce();
    for (std::uint32_t waited = 0; panel.exists(); waited += kPanelPollMs) {
      if (waited >= kPanelEndWaitMs) return PanelClose::StillOpen;
      panel.sleepMs(kPanelPollMs);
    }
    return PanelClose::Closed;
  }
  panel.askToClose();
  for (std::uint32_t unasked = 0; panel.exists();) {
    // A shown question resets the count, so the panel counts as refusing only after more than
    // kPanelAnswerWaitMs in a row without one.
    if (panel.questionShown()) {
      unasked = 0;
    } else if ((unasked += kPanelPollMs) > kPanelAnswerWaitMs) {
      return PanelClose::StillOpen;
    }
    panel.sleepMs(kPanelPollMs);
  }
  return PanelClose::Closed;
}

}  // namespace ringdeck::setup
