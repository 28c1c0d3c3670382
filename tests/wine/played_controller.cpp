#include "played_controller.h"

#include <setupapi.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "protocol.h"
#include "standin_descriptors.h"

extern "C" {
#include <hidsdi.h>  // mingw's header lacks its own extern "C"
}

namespace ringdeck::wine {
namespace {

// Holds a reference, so the VirtualDevices must outlive the controller.
class VirtualController final : public PlayedController {
 public:
  VirtualController(VirtualDevices& devices, int device) : devices_(devices), device_(device) {}
  bool send(const std::uint8_t (&report)[8]) override {
    std::uint8_t r[8];
    std::copy(report, report + 8, r);
    // The pipe carries the report with byte 0 cleared to zero.
    r[0] = 0;
    return devices_.send(device_, r);
  }
  void unplug() override { devices_.unplug(device_); }
  std::string what() const override { return "virtual controller (named pipes, RingDeckEngineVirtual.exe)"; }

 private:
  VirtualDevices& devices_;
  int device_;
};

// Owns the plugged state of one slot: the destructor unplugs, so dropping the pointer removes the
// device, and copying is deleted so that one slot is never unplugged twice.
class StandinController final : public PlayedController {
 public:
  StandinController(StandinDevices& standin, unsigned slot, std::uint16_t vendor, std::uint16_t product)
      : standin_(standin), slot_(slot), vendor_(vendor), product_(product) {}
  ~StandinController() override { unplug(); }
  StandinController(const StandinController&) = delete;
  StandinController& operator=(const StandinController&) = delete;

  bool send(const std::uint8_t (&report)[8]) override {
    std::uint8_t r[8];
    std::copy(report, report + 8, r);
    r[0] = 1;  // the input report's identifier in the controller's descriptor
    return standin_.report(slot_, r, sizeof r).empty();
  }
  void unplug() override {
    // Guards the second call when unplug() has run before the destructor.
    if (!plugged_) return;
    plugged_ = false;
    // Counted before the unplug so the wait has a baseline: with one interface listed, it waits
    // until the count falls to 0.
    const int before = presentHidInterfaces(vendor_, product_);
    if (!standin_.unplug(slot_).empty()) return;
    // One change at a time: Wine 8's plug and play manager can lose one of two close together.
    waitUntil([&] { return presentHidInterfaces(vendor_, product_) < before; }, 10000);
  }
  std::string what() const override { return "stand-in controller on Wine's HID stack (RingDeckEngine.exe)"; }

  bool plug() {
    // Same baseline idea: 0 listed before means waiting until at least 1 is listed.
    const int before = presentHidInterfaces(vendor_, product_);
    const auto& d = standin::kControllerDescriptor;
    if (!standin_.plug(slot_, vendor_, product_, d.data(), d.size(), "RingDeck Jog Shuttle").empty()) return false;
    // Set before the wait, so a device the system never lists is still unplugged when plugStandin
    // drops the controller.
    plugged_ = true;
    return waitUntil([&] { return presentHidInterfaces(vendor_, product_) > before; }, 10000);
  }

 private:
  StandinDevices& standin_;
  unsigned slot_;
  std::uint16_t vendor_;
  std::uint16_t product_;
  bool plugged_ = false;
};

}  // namespace

std::unique_ptr<PlayedController> plugVirtual(VirtualDevices& devices, std::uint16_t vendor, std::uint16_t product) {
  const int d = devices.plug(vendor, product);
  // A negative number means the engine did not take the device.
  if (d < 0) return nullptr;
  return std::make_unique<VirtualController>(devices, d);
}

std::unique_ptr<PlayedController> plugStandin(StandinDevices& standin, unsigned slot, std::uint16_t vendor,
                                              std::uint16_t product) {
  auto c = std::make_unique<StandinController>(standin, slot, vendor, product);
  // The failed controller is destroyed here, and its destructor unplugs whatever plug() managed to
  // plug.
  if (!c->plug()) return nullptr;
  return c;
}

EngineCountWatch::EngineCountWatch()
    : window_(kHelperWindowClass, "", [this](UINT m, WPARAM, LPARAM l, LRESULT&) {
        static const UINT statusNotify = RegisterWindowMessageA(kMsgStatusNotify);
        if (m == statusNotify) count_ = static_cast<std::uint32_t>(l);
        return false;
      }) {}

bool EngineCountWatch::waitFor(std::uint32_t count, DWORD timeoutMs) {
  // The count arrives on the window's thread, so the predicate only reads the atomic.
  return waitUntil([&] { return count_ == count; }, timeoutMs);
}

int presentHidInterfaces(std::uint16_t vendor, std::uint16_t product) {
  char wanted[32];
  // For vendor 0x1234 and product 0xABCD this gives "vid_1234&pid_abcd", in lowercase hex, which
  // is why each device path is lowercased before the search.
  std::snprintf(wanted, sizeof wanted, "vid_%04x&pid_%04x", vendor, product);
  GUID hid;
  HidD_GetHidGuid(&hid);
  HDEVINFO set = SetupDiGetClassDevsA(&hid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  // When the set cannot be listed, this counts as no interface present.
  if (set == INVALID_HANDLE_VALUE) return 0;
  int found = 0;
  SP_DEVICE_INTERFACE_DATA data{};
  data.cbSize = sizeof data;
  for (DWORD i = 0; SetupDiEnumDeviceInterfaces(set, nullptr, &hid, i, &data); ++i) {
    char buffer[1024];
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(buffer);
    // cbSize must be the size of the structure rather than of the buffer; a path too long for the
    // 1024 bytes makes the call fail, and that interface is skipped.
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
    if (!SetupDiGetDeviceInterfaceDetailA(set, &data, detail, sizeof buffer, nullptr, nullptr)) continue;
    std::string path = detail->DevicePath;
    std::transform(path.begin(), path.end(), path.begin(), [](unsigned char c) { return std::tolower(c); });
    // The comparison adds 1 for each matching path and 0 otherwise.
    found += path.find(wanted) != std::string::npos;
  }
  SetupDiDestroyDeviceInfoList(set);
  return found;
}

}  // namespace ringdeck::wine
