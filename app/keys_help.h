// The list of keys a new user looks for: every binding of the four players,
// the tilt keys, the joystick buttons and the fixed hotkeys. Shown by
// Help > Keys and by velnor --help.
#pragma once

#include <string>

namespace velnor {

struct DesktopOptions;
struct Settings;

// The options add the desktop program's own keys (fast forward, direct
// slots, rewind) after the hotkeys.
std::string keysHelpText(const Settings& settings, const DesktopOptions& options);

}  // namespace velnor
