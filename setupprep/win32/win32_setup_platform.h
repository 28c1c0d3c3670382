// The setup core's platform interfaces over the Win32 API.
#pragma once

#include "setup_prep.h"

namespace ringdeck::setup::win32 {

class Win32PlatformInfo final : public PlatformInfo {
 public:
  // Answers true also when GetVersionExA fails.
  bool isNtFamily() override;
  std::string systemDirectory() override;
  // Empty when the call fails or the path fills MAX_PATH; drops a trailing backslash.
  std::string windowsDirectory() override;
  std::string programFile() override;
};

class Win32WindowFinder final : public WindowFinder {
 public:
  bool classExists(std::string_view windowClass) override;
};

class Win32UserPrompts final : public UserPrompts {
 public:
  void showError(std::string_view text, std::string_view caption) override;
  // True only for OK; Cancel is the default, and an unshown box counts as refusal.
  bool confirm(std::string_view text, std::string_view caption) override;
};

}  // namespace ringdeck::setup::win32
