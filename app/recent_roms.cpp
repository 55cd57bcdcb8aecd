#include "app/recent_roms.h"

#include "common/messages.h"
#include "common/storable_path.h"
#include "system/app.h"

namespace velnor {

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
    if (app.host.recentRomsChanged) app.host.recentRomsChanged(app);
}

}  // namespace velnor
