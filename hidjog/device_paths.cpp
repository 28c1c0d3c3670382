#include "device_paths.h"

namespace ringdeck::engine {
namespace {

constexpr std::uint32_t kDeviceInterfaceNotice = 5;  // DBT_DEVTYP_DEVICEINTERFACE

std::uint32_t u32At(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (lower(text[i]) != lower(prefix[i])) return false;
  return true;
}

bool endsWithNoCase(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && startsWithNoCase(text.substr(text.size() - suffix.size()), suffix);
}

// Printable, and no separator that could lead anywhere else.
bool plainName(std::string_view name) {
  if (name.empty() || name.size() > kMaxDeviceNameLength) return false;
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F || c == '\\' || c == '/' || c == ':') return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> arrivalInterfaceName(const std::uint8_t* notice, std::size_t available) {
  if (!notice || available <= kNoticeNameOffset) return std::nullopt;
  const std::uint32_t size = u32At(notice);
  if (size <= kNoticeNameOffset || size > available || u32At(notice + 4) != kDeviceInterfaceNotice)
    return std::nullopt;
  const std::uint8_t* name = notice + kNoticeNameOffset;
  const std::size_t room = size - kNoticeNameOffset;
  // Windows hands a window registered with RegisterDeviceNotificationA the ANSI name; Wine hands
  // it the UTF-16 name it keeps. Interface names are ASCII, so a UTF-16 one has 0 as its second
  // byte, and a UTF-16 name is taken only when every character is ASCII.
  const bool wide = room >= 2 && name[0] != 0 && name[1] == 0;
  const std::size_t unit = wide ? 2 : 1;
  std::string path;
  for (std::size_t at = 0; at + unit <= room; at += unit) {
    const unsigned c = wide ? (name[at] | name[at + 1] << 8) : name[at];
    if (c == 0) return path.empty() ? std::nullopt : std::optional<std::string>(path);
    if (path.size() == kMaxDeviceNameLength || (wide && c > 0x7F)) return std::nullopt;
    path += static_cast<char>(c);
  }
  return std::nullopt;  // no terminating zero inside the notice
}

bool isHidInterfacePath(std::string_view path) {
  constexpr std::string_view kHidClass = "#{4d1e55b2-f16f-11cf-88cb-001111000030}";
  if (!(startsWithNoCase(path, "\\\\?\\hid#") || startsWithNoCase(path, "\\\\.\\hid#"))) return false;
  const std::string_view rest = path.substr(4);
  return rest.size() > 4 + kHidClass.size() && endsWithNoCase(rest, kHidClass) && plainName(rest);
}

bool isLocalPipePath(std::string_view path) {
  constexpr std::string_view kPipes = "\\\\.\\pipe\\";
  return startsWithNoCase(path, kPipes) && plainName(path.substr(kPipes.size()));
}

}  // namespace ringdeck::engine
