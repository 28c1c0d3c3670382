// One controller as the demo and the latency measurement play it, whatever carries its reports
// to the engine: the virtual-device build's pipes, or a stand-in hidraw device on Wine's own HID
// stack read by the product engine (tests/hidraw_standin).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "hid_standin_client.h"
#include "wine_support.h"

namespace ringdeck::wine {

class PlayedController {
 public:
  virtual ~PlayedController() = default;
  // Byte 0 of the report is replaced by the controller's own report identifier.
  virtual bool send(const std::uint8_t (&report)[8]) = 0;
  virtual void unplug() = 0;
  // What carries the reports, for the printed lines.
  virtual std::string what() const = 0;
};

// Announced on the virtual build's hub (the engine must be connected); nothing when not taken.
std::unique_ptr<PlayedController> plugVirtual(VirtualDevices& devices, std::uint16_t vendor, std::uint16_t product);
// Plugged into the stand-in's slot with the controller's report descriptor; the bus driver lists
// it before this returns. Nothing when the stand-in refuses it or the system does not list it.
std::unique_ptr<PlayedController> plugStandin(StandinDevices& standin, unsigned slot, std::uint16_t vendor,
                                              std::uint16_t product);

// Plays the helper's window to hear the engine's device count (Status.Notify), where no helper
// runs (the demo, the latency measurement): the product engine opens a device some moments after
// the system lists it.
class EngineCountWatch {
 public:
  EngineCountWatch();
  bool waitFor(std::uint32_t count, DWORD timeoutMs = 10000);

 private:
  std::atomic<std::uint32_t> count_{~0u};
  StandInWindow window_;
};

// How many HID interfaces of this vendor and product the system lists as present.
int presentHidInterfaces(std::uint16_t vendor, std::uint16_t product);

}  // namespace ringdeck::wine
