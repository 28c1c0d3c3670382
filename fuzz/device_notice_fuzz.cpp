// Any bytes as a device arrival notice: a name comes only from inside the notice (in the ANSI or
// the UTF-16 form), ends at its first zero, and a name the engine would open carries no separator
// past its prefix.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "device_paths.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ringdeck::engine;
  const auto name = arrivalInterfaceName(data, size);
  if (name) {
    if (size <= kNoticeNameOffset || name->empty() || name->size() > kMaxDeviceNameLength) std::abort();
    if (name->find('\0') != std::string::npos) std::abort();
    const std::uint8_t* at = data + kNoticeNameOffset;
    const bool wide = at[0] != 0 && at[1] == 0;
    const std::size_t unit = wide ? 2 : 1;
    // Every character and the terminating zero lie inside the notice.
    if (kNoticeNameOffset + (name->size() + 1) * unit > size) std::abort();
    for (std::size_t i = 0; i < name->size(); ++i)
      if (at[i * unit] != static_cast<std::uint8_t>((*name)[i]) || (wide && at[i * unit + 1] != 0)) std::abort();
    if (at[name->size() * unit] != 0 || (wide && at[name->size() * unit + 1] != 0)) std::abort();
  }
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (const bool accepted : {isHidInterfacePath(text), isLocalPipePath(text)}) {
    if (accepted && (text.size() < 9 || text.find_first_of("\\/:", 9) != std::string::npos)) std::abort();
  }
  return 0;
}
