// Any bytes as a device arrival notice: a name comes only from inside the notice, ends at its
// first zero, and a name the engine would open carries no separator past its prefix.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "device_paths.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ringdeck::engine;
  const auto name = arrivalInterfaceName(data, size);
  if (name) {
    if (size <= kNoticeNameOffset || name->size() > kMaxDeviceNameLength) std::abort();
    if (std::memcmp(name->data(), data + kNoticeNameOffset, name->size()) != 0) std::abort();
    if (name->find('\0') != std::string::npos || data[kNoticeNameOffset + name->size()] != 0) std::abort();
  }
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (const bool accepted : {isHidInterfacePath(text), isLocalPipePath(text)}) {
    if (accepted && (text.size() < 9 || text.find_first_of("\\/:", 9) != std::string::npos)) std::abort();
  }
  return 0;
}
