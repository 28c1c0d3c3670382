#include "device_paths.h"

#include <cstring>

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
  const auto* name = reinterpret_cast<const char*>(notice + kNoticeNameOffset);
  const auto* end = static_cast<const char*>(std::memchr(name, '\0', size - kNoticeNameOffset));
  if (!end || static_cast<std::size_t>(end - name) > kMaxDeviceNameLength) return std::nullopt;
  return std::string(name, end);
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
