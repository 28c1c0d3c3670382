// The device interface path that a device-arrival notification (WM_DEVICECHANGE,
// DBT_DEVICEARRIVAL, a DEV_BROADCAST_DEVICEINTERFACE) carries, read from its bytes.
//
// Windows hands a window registered with RegisterDeviceNotificationA the ANSI form of the name;
// Wine 8 hands it the UTF-16 form it keeps, whatever the window. Both are read. Interface paths
// are ASCII (device instance identifiers allow nothing else), so a UTF-16 name is taken only
// when every character is ASCII. Nothing past the size the notification gives is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace ringdeck::engine {

// The layout of the notification: size, device type and a reserved word (32 bits each), the
// interface class (16 bytes), then the name, NUL-terminated.
inline constexpr std::size_t kArrivalNameOffset = 28;
inline constexpr std::uint32_t kDeviceInterfaceType = 5;  // DBT_DEVTYP_DEVICEINTERFACE

// size is the notification's own size field. Nothing when it is no device interface
// notification, or its name is empty, unterminated within size, or not ASCII.
std::optional<std::string> arrivedInterfacePath(const std::uint8_t* notification, std::size_t size);

}  // namespace ringdeck::engine
