/*
 * Splits the arguments at blanks and reports whether any word is exactly "/S" or "/s".
 */
#include "silent_switch.h"

namespace ringdeck {

bool silentSwitch(std::string_view arguments) {
  // Bytes up to 32, tab included, separate words; the unsigned cast keeps high bytes out.
  const auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
  for (std::size_t i = 0; i < arguments.size();) {
    while (i < arguments.size() && blank(arguments[i])) ++i;
    std::size_t end = i;
    while (end < arguments.size() && !blank(arguments[end])) ++end;
    const std::string_view word = arguments.substr(i, end - i);
    if (word == "/S" || word == "/s") return true;
    i = end;
  }
  return false;
}

}  // namespace ringdeck
