// The list of keys a new user looks for: every binding of the four players,
// the tilt keys, the joystick buttons and the fixed hotkeys. Shown by
// Help > Keys and by velnor --help.
#pragma once

#include <string>

namespace velnor {

struct Settings;

std::string keysHelpText(const Settings& settings);

}  // namespace velnor
