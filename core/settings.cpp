#include "core/settings.h"

#include "core/app.h"
#include "common/stored_path.h"
#include "core/messages.h"

namespace velnor {

// A program folder velnor.cfg cannot hold falls back to folders relative to
// the current directory, which the video start-up makes the program folder.
void setDirectoryDefaults(Settings& settings) {
    const std::string& base = settings.programDirectory;
    const bool storable = pathStorable(base);
    settings.saveDirectory = storable ? base + "/save" : "save";
    settings.stateDirectory = storable ? base + "/state" : "state";
    settings.romDirectory = storable ? base : ".";
}

void addRecentRom(App& app, const std::string& path) {
    std::string* recent = app.settings.recentRoms;
    if (recent[0] == path) return;
    // velnor.cfg could not read such a path back; keep the list intact.
    if (!pathStorable(path)) {
        showMessage(app, kUnstorablePathMessage);
        return;
    }
    int j = 10;
    for (int k = 9; k >= 1; --k) {
        if (recent[k] == path) {
            j = k;
            break;
        }
    }
    // Entries above j keep their place; the entries below move down one.
    for (int c = 9; c >= 1; --c)
        if (c <= j) recent[c] = recent[c - 1];
    recent[0] = path;
    if (app.recentRomsChanged) app.recentRomsChanged(app);
}

}  // namespace velnor
