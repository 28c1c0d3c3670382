// The switch by which a silent setup runs its helpers: "/S" (in any letter case) as a word of its
// own among the arguments, as the setup program itself takes it.
#pragma once

#include <string_view>

namespace ringdeck {

bool silentSwitch(std::string_view arguments);

}  // namespace ringdeck
