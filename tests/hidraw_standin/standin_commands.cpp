/*
 * Turns one control line into a Command. word splits off the next blank-separated word and moves
 * the shared cursor past it. number, bytes and text convert words and refuse any that would not
 * fit. parseCommand reads the verb and a decimal slot first, then the fields that verb takes. It
 * stops at the first refusal with a fixed reason and returns nullptr only when every field was
 * stored.
 */
#include "standin_commands.h"

#include <cstring>

namespace ringdeck::standin {
namespace {

// The next word of the line (up to a blank), with its length; the line moves past it.
bool word(const char*& line, const char*& start, std::size_t& length) {
  while (*line == ' ') ++line;
  start = line;
  while (*line && *line != ' ') ++line;
  length = static_cast<std::size_t>(line - start);
  return length > 0;
}

// Hex digit value in either case, or -1; number also refuses digits at or above its base, so 'a'
// fails as a decimal slot.
int digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool number(const char*& line, unsigned base, unsigned long max, unsigned long& out) {
  const char* w;
  std::size_t n;
  // Words longer than 8 digits are refused before any arithmetic, so out stays within 32 bits; a
  // refused word is still consumed.
  if (!word(line, w, n) || n > 8) return false;
  out = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const int d = digit(w[i]);
    if (d < 0 || static_cast<unsigned>(d) >= base) return false;
    out = out * base + static_cast<unsigned>(d);
  }
  return out <= max;
}

bool bytes(const char*& line, std::uint8_t* out, std::size_t room, std::size_t& size) {
  const char* w;
  std::size_t n;
  // Odd digit counts and byte counts above room are refused before anything is written: 'abc'
  // fails, and 4097 bytes against a 4096-byte field fail.
  if (!word(line, w, n) || n % 2 != 0 || n / 2 > room) return false;
  for (std::size_t i = 0; i < n; i += 2) {
    const int hi = digit(w[i]);
    const int lo = digit(w[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out[i / 2] = static_cast<std::uint8_t>(hi << 4 | lo);
  }
  size = n / 2;
  return true;
}

bool text(const char* start, std::size_t length, char* out, std::size_t room) {
  // One byte must stay free for the terminator: a 64-character serial is refused by its 64-byte
  // field, while 63 characters fit.
  if (length == 0 || length >= room) return false;
  std::memcpy(out, start, length);
  out[length] = '\0';
  return true;
}

}  // namespace

const char* parseCommand(const char* line, Command& out) {
  const char* w;
  std::size_t n;
  if (!word(line, w, n)) return "empty line";
  unsigned long slot = 0;
  // The slot is read before the verb is known, and each verb's branch checks hasSlot; out.slot
  // holds the parsed value even when it was out of range.
  const bool hasSlot = number(line, 10, kMaxSlots - 1, slot);
  out.slot = static_cast<unsigned>(slot);
  if (n == 4 && std::strncmp(w, "plug", 4) == 0) {
    out.kind = Command::Plug;
    if (!hasSlot) return "slot must be 0 to 15";
    unsigned long vendor = 0;
    unsigned long product = 0;
    if (!number(line, 16, 0xFFFF, vendor) || !number(line, 16, 0xFFFF, product)) {
      return "vendor and product must be 16-bit hexadecimal";
    }
    out.vendor = static_cast<std::uint16_t>(vendor);
    out.product = static_cast<std::uint16_t>(product);
    if (!word(line, w, n) || !text(w, n, out.serial, sizeof out.serial)) return "serial missing or too long";
    if (!bytes(line, out.descriptor, sizeof out.descriptor, out.descriptorSize) || out.descriptorSize == 0) {
      return "descriptor must be 1 to 4096 hexadecimal bytes";
    }
    while (*line == ' ') ++line;
    // The name is the rest of the line, blanks included, so 'RingDeck Jog Shuttle' is one name.
    if (!text(line, std::strlen(line), out.name, sizeof out.name)) return "name missing or too long";
    return nullptr;
  }
  if (n == 6 && std::strncmp(w, "report", 6) == 0) {
    out.kind = Command::Report;
    if (!hasSlot) return "slot must be 0 to 15";
    if (!bytes(line, out.report, sizeof out.report, out.reportSize) || out.reportSize == 0) {
      return "report must be 1 to 1024 hexadecimal bytes";
    }
    while (*line == ' ') ++line;
    return *line ? "unexpected text after the report" : nullptr;
  }
  if (n == 6 && std::strncmp(w, "unplug", 6) == 0) {
    out.kind = Command::Unplug;
    if (!hasSlot) return "slot must be 0 to 15";
    while (*line == ' ') ++line;
    return *line ? "unexpected text after the slot" : nullptr;
  }
  return "unknown command";
}

}  // namespace ringdeck::standin
