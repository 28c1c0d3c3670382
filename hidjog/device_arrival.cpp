#include "device_arrival.h"

namespace ringdeck::engine {
namespace {

std::uint32_t le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

}  // namespace

std::optional<std::string> arrivedInterfacePath(const std::uint8_t* notification, std::size_t size) {
  if (!notification || size < kArrivalNameOffset + 2) return std::nullopt;
  if (le32(notification + 4) != kDeviceInterfaceType) return std::nullopt;
  const std::uint8_t* name = notification + kArrivalNameOffset;
  const std::size_t room = size - kArrivalNameOffset;
  std::string path;
  // An ANSI path starts with a backslash and goes on; a UTF-16 one has 0 as its second byte.
  const bool wide = name[0] != 0 && name[1] == 0;
  const std::size_t unit = wide ? 2 : 1;
  for (std::size_t at = 0; at + unit <= room; at += unit) {
    const unsigned c = wide ? (name[at] | name[at + 1] << 8) : name[at];
    if (c == 0) return path.empty() ? std::nullopt : std::optional<std::string>(path);
    if (c > 0x7F) return std::nullopt;
    path += static_cast<char>(c);
  }
  return std::nullopt;  // no terminator within the notification
}

}  // namespace ringdeck::engine
