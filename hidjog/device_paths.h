// Device names that come from outside the engine. WM_DEVICECHANGE hands the engine the name of an
// arriving device, and on older systems any program on the desktop can send that message: the
// engine must not open whatever it names (a network path would hand the account's credentials to
// another machine). Only names of the forms the system gives local devices are accepted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ringdeck::engine {

// Longer names are refused: the system's interface names are a few hundred characters at most.
inline constexpr std::size_t kMaxDeviceNameLength = 1024;

// Bytes of an arrival notice's fixed part, up to its name, and the most a notice with a name of
// the longest accepted length takes (in UTF-16, two bytes a character).
inline constexpr std::size_t kNoticeNameOffset = 28;
inline constexpr std::size_t kMaxNoticeSize = kNoticeNameOffset + 2 * (kMaxDeviceNameLength + 1);

// The interface name in a device-interface arrival notice (DEV_BROADCAST_DEVICEINTERFACE), of
// which `available` bytes may be read, in the ANSI or the UTF-16 form. The notice's own first
// field says how long it is. Nothing when that is more than available or less than the fixed
// part, when it is not a device-interface notice, or when its name is empty, longer than
// kMaxDeviceNameLength, has no terminating zero inside the notice, or (UTF-16) is not ASCII.
std::optional<std::string> arrivalInterfaceName(const std::uint8_t* notice, std::size_t available);

// A HID interface of a local device: "\\?\hid#...#{4d1e55b2-f16f-11cf-88cb-001111000030}" (or
// "\\.\" in front), in any letter case, with no further separator in it.
bool isHidInterfacePath(std::string_view path);

// A named pipe on this machine: "\\.\pipe\" and a name without separators (the virtual-device
// build's devices).
bool isLocalPipePath(std::string_view path);

}  // namespace ringdeck::engine
