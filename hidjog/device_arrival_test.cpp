/*
 * Tests arrivedInterfacePath against notifications built byte by byte, with the name in ANSI or
 * UTF-16 and the size and type fields written little-endian into the first eight bytes. Each case
 * that must yield nothing carries a label, so a failure names its case.
 */
#include "device_arrival.h"

#include <gtest/gtest.h>

#include <vector>

namespace ringdeck::engine {
namespace {

const std::string kPath = "\\\\?\\HID#VID_3A52&PID_0030&MI_00#0&rd1000&0&0#{4d1e55b2-f16f-11cf-88cb-001111000030}";

// A notification as the system lays it out, with the name in one or two bytes a character.
std::vector<std::uint8_t> notification(const std::string& name, bool wide, std::uint32_t type = kDeviceInterfaceType,
                                       bool terminated = true) {
  // The fixed part starts zero-filled, so the reserved word and the interface class stay 0, and
  // the reader checks neither.
  std::vector<std::uint8_t> n(kArrivalNameOffset, 0);
  for (char c : name) {
    n.push_back(static_cast<std::uint8_t>(c));
    if (wide) n.push_back(0);
  }
  // The terminator is one zero byte for ANSI and two for UTF-16, and leaving it out lets the read
  // run to the end of the buffer.
  if (terminated) n.insert(n.end(), wide ? 2 : 1, 0);
  const auto size = static_cast<std::uint32_t>(n.size());
  for (int i = 0; i < 4; ++i) {
    n[i] = static_cast<std::uint8_t>(size >> (8 * i));
    n[4 + i] = static_cast<std::uint8_t>(type >> (8 * i));
  }
  return n;
}

TEST(DeviceArrival, TheNameIsReadInEitherFormTheSystemHandsOver) {
  for (const bool wide : {false, true}) {
    const auto n = notification(kPath, wide);
    EXPECT_EQ(arrivedInterfacePath(n.data(), n.size()), kPath) << (wide ? "UTF-16" : "ANSI");
  }
}

TEST(DeviceArrival, WhatIsNoUsableNameGivesNothing) {
  auto nonAscii = notification("\\\\?\\HID#x", true);
  nonAscii[kArrivalNameOffset + 2 * 7 + 1] = 0x04;  // 'x' becomes U+0478
  const struct {
    const char* what;
    std::vector<std::uint8_t> bytes;
    std::size_t size;
  } cases[] = {
      {"another device type", notification(kPath, false, 3), 0},
      {"an empty name", notification("", false), 0},
      {"no terminator", notification(kPath, false, kDeviceInterfaceType, false), 0},
      {"no terminator, UTF-16", notification(kPath, true, kDeviceInterfaceType, false), 0},
      {"a character beyond ASCII", nonAscii, 0},
      {"a size cut before the terminator", notification(kPath, true), kArrivalNameOffset + 10},
      {"a size too small for a name", notification(kPath, false), kArrivalNameOffset + 1},
  };
  for (const auto& c : cases) {
    // A zero size means the whole buffer, while the last two cases pass a shorter size so that the
    // read stops early.
    const std::size_t size = c.size ? c.size : c.bytes.size();
    EXPECT_EQ(arrivedInterfacePath(c.bytes.data(), size), std::nullopt) << c.what;
  }
  EXPECT_EQ(arrivedInterfacePath(nullptr, 100), std::nullopt);
}

}  // namespace
}  // namespace ringdeck::engine
