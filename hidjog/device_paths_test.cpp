#include "device_paths.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace ringdeck::engine {
namespace {

// A notice as the system lays it out: size, type, reserved, class, then the name.
std::vector<std::uint8_t> notice(std::string_view name, std::uint32_t type = 5, bool terminated = true) {
  std::vector<std::uint8_t> bytes(kNoticeNameOffset + name.size() + (terminated ? 1 : 0), 0xCC);
  const auto size = static_cast<std::uint32_t>(bytes.size());
  for (int i = 0; i < 4; ++i) {
    bytes[i] = static_cast<std::uint8_t>(size >> (8 * i));
    bytes[4 + i] = static_cast<std::uint8_t>(type >> (8 * i));
  }
  std::memcpy(bytes.data() + kNoticeNameOffset, name.data(), name.size());
  if (terminated) bytes.back() = 0;
  return bytes;
}

constexpr std::string_view kWineKeyboard =
    "\\\\?\\hid#vid_845e&pid_0002#1&2d595ca7&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}";

TEST(ArrivalNotice, TheNameIsTakenOnlyWhenWholeInsideTheNotice) {
  const auto good = notice(kWineKeyboard);
  EXPECT_EQ(arrivalInterfaceName(good.data(), good.size()), std::string(kWineKeyboard));

  const auto unterminated = notice(kWineKeyboard, 5, false);
  EXPECT_EQ(arrivalInterfaceName(unterminated.data(), unterminated.size()), std::nullopt);

  // A notice claiming more bytes than there are, or fewer than its fixed part.
  auto claimsMore = good;
  claimsMore[0] = static_cast<std::uint8_t>(good.size() + 1);
  EXPECT_EQ(arrivalInterfaceName(claimsMore.data(), good.size()), std::nullopt);
  auto claimsLess = good;
  claimsLess[0] = static_cast<std::uint8_t>(kNoticeNameOffset);
  EXPECT_EQ(arrivalInterfaceName(claimsLess.data(), good.size()), std::nullopt);
  EXPECT_EQ(arrivalInterfaceName(good.data(), kNoticeNameOffset), std::nullopt);
  EXPECT_EQ(arrivalInterfaceName(nullptr, 100), std::nullopt);

  const auto volume = notice(kWineKeyboard, 2);  // not a device-interface notice
  EXPECT_EQ(arrivalInterfaceName(volume.data(), volume.size()), std::nullopt);

  const auto tooLong = notice(std::string(kMaxDeviceNameLength + 1, 'a'));
  EXPECT_EQ(arrivalInterfaceName(tooLong.data(), tooLong.size()), std::nullopt);
}

TEST(DevicePaths, OnlyLocalHidInterfacesAndLocalPipes) {
  struct Case {
    std::string_view path;
    bool hid, pipe;
  };
  const Case cases[] = {
      {kWineKeyboard, true, false},
      {"\\\\?\\HID#VID_3A52&PID_0030&MI_00#7&1f2e&0&0000#{4D1E55B2-F16F-11CF-88CB-001111000030}", true, false},
      {"\\\\.\\hid#vid_3a52&pid_0030#1&2&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}", true, false},
      {"\\\\.\\pipe\\RingDeck.Device.1", false, true},
      {"\\\\.\\PIPE\\my-controller", false, true},
      // Another machine, another device class, a way out of the name, a look-alike.
      {"\\\\server\\share\\hid#x#{4d1e55b2-f16f-11cf-88cb-001111000030}", false, false},
      {"\\\\?\\UNC\\server\\share\\{4d1e55b2-f16f-11cf-88cb-001111000030}", false, false},
      {"\\\\?\\hid#x\\..\\..\\UNC\\server\\x#{4d1e55b2-f16f-11cf-88cb-001111000030}", false, false},
      {"\\\\?\\usb#vid_3a52&pid_0030#5&1#{a5dcbf10-6530-11d2-901f-00c04fb951ed}", false, false},
      {"\\\\?\\hid#{4d1e55b2-f16f-11cf-88cb-001111000030}", false, false},
      {"\\\\?\\hid#vid_3a52#{4d1e55b2-f16f-11cf-88cb-001111000030}.txt", false, false},
      {"C:\\hid#vid_3a52#{4d1e55b2-f16f-11cf-88cb-001111000030}", false, false},
      {"\\\\server\\pipe\\RingDeck.Device.1", false, false},
      {"\\\\.\\pipe\\", false, false},
      {"\\\\.\\pipe\\..\\..\\server\\pipe\\x", false, false},
      {"", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isHidInterfacePath(c.path), c.hid) << c.path;
    EXPECT_EQ(isLocalPipePath(c.path), c.pipe) << c.path;
  }
  EXPECT_FALSE(isHidInterfacePath("\\\\?\\hid#" + std::string(kMaxDeviceNameLength, 'a') +
                                  "#{4d1e55b2-f16f-11cf-88cb-001111000030}"));
}

}  // namespace
}  // namespace ringdeck::engine
