/*
 * Checks two things about device names. arrivalInterfaceName must pull an interface name out of a
 * raw arrival notice only when the header, type, terminator, length and characters all check out.
 * isHidInterfacePath and isLocalPipePath must accept only local HID interface paths and local pipe
 * names. Two helpers build the notices byte by byte: one fills unset bytes with 0xCC and writes
 * the name one byte a character; the other zero-fills and writes the name in one or two bytes a
 * character.
 */
#include "device_paths.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace ringdeck::engine {
namespace {

// A notice as the system lays it out: size, type, reserved, class, then the name.
std::vector<std::uint8_t> notice(std::string_view name, std::uint32_t type = 5, bool terminated = true) {
  // Unwritten bytes stay 0xCC, so the reserved and class fields are nonzero and a parser cannot
  // pass by finding a zero there; the extra byte is room for the terminator.
  std::vector<std::uint8_t> bytes(kNoticeNameOffset + name.size() + (terminated ? 1 : 0), 0xCC);
  const auto size = static_cast<std::uint32_t>(bytes.size());
  // Size and type go least significant byte first, byte i holding bits 8*i to 8*i+7 of each.
  for (int i = 0; i < 4; ++i) {
    bytes[i] = static_cast<std::uint8_t>(size >> (8 * i));
    bytes[4 + i] = static_cast<std::uint8_t>(type >> (8 * i));
  }
  std::memcpy(bytes.data() + kNoticeNameOffset, name.data(), name.size());
  // Unterminated, the name runs to the very last byte of the notice.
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
  // The header now claims one byte more than the buffer handed over, so a parser that trusted it
  // would read past the end.
  claimsMore[0] = static_cast<std::uint8_t>(good.size() + 1);
  EXPECT_EQ(arrivalInterfaceName(claimsMore.data(), good.size()), std::nullopt);
  auto claimsLess = good;
  // A claimed size of just the fixed part leaves no room for any name or terminator.
  claimsLess[0] = static_cast<std::uint8_t>(kNoticeNameOffset);
  EXPECT_EQ(arrivalInterfaceName(claimsLess.data(), good.size()), std::nullopt);
  // Here the header is intact, but the caller passes only the fixed part.
  EXPECT_EQ(arrivalInterfaceName(good.data(), kNoticeNameOffset), std::nullopt);
  EXPECT_EQ(arrivalInterfaceName(nullptr, 100), std::nullopt);

  const auto volume = notice(kWineKeyboard, 2);  // not a device-interface notice
  EXPECT_EQ(arrivalInterfaceName(volume.data(), volume.size()), std::nullopt);

  // Whole and terminated, but one character longer than kMaxDeviceNameLength.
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
    // Streaming the path makes a failing row name itself.
    EXPECT_EQ(isHidInterfacePath(c.path), c.hid) << c.path;
    EXPECT_EQ(isLocalPipePath(c.path), c.pipe) << c.path;
  }
  // The middle part alone is kMaxDeviceNameLength long, so with the prefix and class suffix the
  // whole path exceeds the limit and must be refused, though it is otherwise well formed.
  EXPECT_FALSE(isHidInterfacePath("\\\\?\\hid#" + std::string(kMaxDeviceNameLength, 'a') +
                                  "#{4d1e55b2-f16f-11cf-88cb-001111000030}"));
}

constexpr std::uint32_t kInterfaceNotice = 5;  // DBT_DEVTYP_DEVICEINTERFACE
const std::string kPath = "\\\\?\\HID#VID_3A52&PID_0030&MI_00#0&rd1000&0&0#{4d1e55b2-f16f-11cf-88cb-001111000030}";

// A notification as the system lays it out, with the name in one or two bytes a character.
std::vector<std::uint8_t> wideOrAnsiNotice(const std::string& name, bool wide, std::uint32_t type = kInterfaceNotice,
                                       bool terminated = true) {
  // Unlike notice(), the fixed part is zero here, and size and type are written over its first 8
  // bytes once the final length is known.
  std::vector<std::uint8_t> n(kNoticeNameOffset, 0);
  for (char c : name) {
    n.push_back(static_cast<std::uint8_t>(c));
    // The zero high byte makes each ASCII character one little-endian UTF-16 unit; "ab" wide gives
    // the offset plus 4 name bytes plus 2 terminator bytes.
    if (wide) n.push_back(0);
  }
  if (terminated) n.insert(n.end(), wide ? 2 : 1, 0);
  const auto size = static_cast<std::uint32_t>(n.size());
  for (int i = 0; i < 4; ++i) {
    n[i] = static_cast<std::uint8_t>(size >> (8 * i));
    n[4 + i] = static_cast<std::uint8_t>(type >> (8 * i));
  }
  return n;
}

TEST(ArrivalNotice, TheNameIsReadInEitherFormTheSystemHandsOver) {
  // The same name in both encodings must give the same string, so the parser has to tell the width
  // from the bytes alone.
  for (const bool wide : {false, true}) {
    const auto n = wideOrAnsiNotice(kPath, wide);
    EXPECT_EQ(arrivalInterfaceName(n.data(), n.size()), kPath) << (wide ? "UTF-16" : "ANSI");
  }
}

TEST(ArrivalNotice, WhatIsNoUsableNameGivesNothing) {
  auto nonAscii = wideOrAnsiNotice("\\\\?\\HID#x", true);
  nonAscii[kNoticeNameOffset + 2 * 7 + 1] = 0x04;  // 'x' becomes U+0478
  const struct {
    const char* what;
    std::vector<std::uint8_t> bytes;
    std::size_t size;
  } cases[] = {
      {"another device type", wideOrAnsiNotice(kPath, false, 3), 0},
      {"an empty name", wideOrAnsiNotice("", false), 0},
      {"no terminator", wideOrAnsiNotice(kPath, false, kInterfaceNotice, false), 0},
      {"no terminator, UTF-16", wideOrAnsiNotice(kPath, true, kInterfaceNotice, false), 0},
      {"a character beyond ASCII", nonAscii, 0},
      {"a size cut before the terminator", wideOrAnsiNotice(kPath, true), kNoticeNameOffset + 10},
      {"a size too small for a name", wideOrAnsiNotice(kPath, false), kNoticeNameOffset + 1},
  };
  // In the two cut-size rows the header still claims the full notice, so they also check a size
  // smaller than the claimed one; cut at the offset plus 10, a wide name has five characters and
  // no terminator.
  for (const auto& c : cases) {
    // A zero size in the table means the whole built notice.
    const std::size_t size = c.size ? c.size : c.bytes.size();
    EXPECT_EQ(arrivalInterfaceName(c.bytes.data(), size), std::nullopt) << c.what;
  }
  EXPECT_EQ(arrivalInterfaceName(nullptr, 100), std::nullopt);
}

}  // namespace
}  // namespace ringdeck::engine
