// The stand-in hidraw devices' control commands, one text line each (docs/hid-standin.md):
//   plug <slot> <vendor> <product> <serial> <descriptor> <name>
//   report <slot> <bytes>
//   unplug <slot>
// vendor and product are hexadecimal, descriptor and bytes are hexadecimal byte strings, the
// name is the rest of the line. Each command is answered "ok" or "error <why>".
// Parsed in the preload library (native), formatted by the tests (Windows, under Wine).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ringdeck::standin {

inline constexpr unsigned kMaxSlots = 16;
// The largest report descriptor a hidraw node hands out (the kernel's HID_MAX_DESCRIPTOR_SIZE).
inline constexpr std::size_t kMaxDescriptor = 4096;
// The bus driver reads a hidraw node with a buffer of this size.
inline constexpr std::size_t kMaxReport = 1024;
inline constexpr std::size_t kMaxSerial = 64;
inline constexpr std::size_t kMaxName = 128;

struct Command {
  enum Kind { Plug, Unplug, Report } kind = Plug;
  unsigned slot = 0;
  std::uint16_t vendor = 0;
  std::uint16_t product = 0;
  char serial[kMaxSerial] = {};
  char name[kMaxName] = {};
  std::uint8_t descriptor[kMaxDescriptor] = {};
  std::size_t descriptorSize = 0;
  std::uint8_t report[kMaxReport] = {};
  std::size_t reportSize = 0;
};

// Reads one line (without its newline). Returns nullptr, or why the line is refused; nothing
// longer than its field is ever written.
const char* parseCommand(const char* line, Command& out);

// The lines a test sends (inline: the preload library formats nothing and links no C++ library).
inline std::string hexBytes(const std::uint8_t* bytes, std::size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * size);
  for (std::size_t i = 0; i < size; ++i) {
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 15];
  }
  return out;
}

inline std::string hex16(std::uint16_t value) {
  const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value & 0xFF)};
  return hexBytes(bytes, 2);
}

inline std::string plugCommand(unsigned slot, std::uint16_t vendor, std::uint16_t product, const std::string& serial,
                               const std::uint8_t* descriptor, std::size_t descriptorSize, const std::string& name) {
  return "plug " + std::to_string(slot) + ' ' + hex16(vendor) + ' ' + hex16(product) + ' ' + serial + ' ' +
         hexBytes(descriptor, descriptorSize) + ' ' + name + '\n';
}

inline std::string reportCommand(unsigned slot, const std::uint8_t* bytes, std::size_t size) {
  return "report " + std::to_string(slot) + ' ' + hexBytes(bytes, size) + '\n';
}

inline std::string unplugCommand(unsigned slot) { return "unplug " + std::to_string(slot) + '\n'; }

}  // namespace ringdeck::standin
