// The tests' side of the stand-in hidraw devices on Wine's HID stack (tests/hidraw_standin,
// docs/hid-standin.md): plugs devices into the session's bus driver, sends their input reports
// and unplugs them, over the loopback socket whose port the preload library writes into the
// file RINGDECK_HIDRAW_CONTROL names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ringdeck::wine {

class StandinDevices {
 public:
  StandinDevices() = default;
  ~StandinDevices();
  StandinDevices(const StandinDevices&) = delete;
  StandinDevices& operator=(const StandinDevices&) = delete;

  // Connects to the session's stand-in; false outside a session that loads it.
  bool connect(unsigned timeoutMs = 20000);
  // Each returns the stand-in's answer: empty for "ok", else its reason.
  std::string plug(unsigned slot, std::uint16_t vendor, std::uint16_t product, const std::uint8_t* descriptor,
                   std::size_t descriptorSize, const std::string& name);
  std::string report(unsigned slot, const std::uint8_t* bytes, std::size_t size);
  std::string unplug(unsigned slot);
  // What went wrong at connect().
  const std::string& why() const { return why_; }

 private:
  std::string command(const std::string& line);
  std::uintptr_t socket_ = ~std::uintptr_t{0};
  std::string why_;
  std::string pending_;
};

}  // namespace ringdeck::wine
