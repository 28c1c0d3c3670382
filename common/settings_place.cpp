#include "settings_place.h"

#include "settings_io.h"

namespace ringdeck {

SettingsPlace settingsPlaceFor(const SettingsPlaceInputs& inputs) {
  SettingsPlace place;
  place.machinePath = settingsFilePath(inputs.systemDirectory);
  place.path = place.machinePath;
  // Without a profile folder there is no file of the person's own to keep: the machine's file
  // is read, and saving it needs an administrator, as before.
  if (inputs.family != SystemFamily::VistaOrLater || inputs.systemAccount || inputs.profileFolder.empty())
    return place;
  std::string folder = inputs.profileFolder;
  while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
  if (folder.empty()) return place;
  place.personalFolder = folder + "\\" + std::string(kPersonalFolderName);
  place.path = settingsFilePath(place.personalFolder);
  return place;
}

}  // namespace ringdeck
