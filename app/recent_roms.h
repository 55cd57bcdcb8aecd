// The recent-ROM list of the File menu, kept in velnor.cfg.
#pragma once

#include <string>

namespace velnor {

struct App;

// Moves `path` to the front of the recent-ROM list, as a successful load of
// a plain image file does, and tells the shell to rename its menu items.
void addRecentRom(App& app, const std::string& path);

}  // namespace velnor
