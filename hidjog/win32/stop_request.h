// The engine's stop request, which crosses sessions: an engine in another person's session cannot
// be reached by window messages, so each engine (current Windows) makes a named event in the
// Global namespace, "Global\Orvanel.RingDeck.Engine.Stop.<process id>". Its access list lets only
// the system and administrators signal it (and not its owner either, through OWNER RIGHTS): an
// elevated setup ends every person's engine, no other program or person can.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace ringdeck::engine::win32 {

// The access list the request is made with (text form of a security descriptor).
inline constexpr const char* kStopRequestSecurity =
    "D:P(A;;0x1F0003;;;SY)(A;;0x1F0003;;;BA)(A;;0x100000;;;S-1-3-4)";

// Lives as long as the engine's window: once the request is signalled, stops the engine as
// "-remove" does, with WM_QUIT sent to its window, so that it lets go of everything it holds.
// Owned by the window thread; the stop is sent from a thread of the system's pool.
class StopRequestListener {
 public:
  explicit StopRequestListener(HWND engineWindow);
  ~StopRequestListener();
  StopRequestListener(const StopRequestListener&) = delete;
  StopRequestListener& operator=(const StopRequestListener&) = delete;
  bool listening() const { return wait_ != nullptr; }

 private:
  static void CALLBACK requested(void* window, BOOLEAN timedOut);
  HANDLE event_ = nullptr;
  HANDLE wait_ = nullptr;
};

// Signals the stop request of the engine in that process; false when it has none or this
// process may not signal it.
bool signalStopRequest(std::uint32_t processId);

}  // namespace ringdeck::engine::win32
