// The first machine's game keeps its cheat list in a small text file beside
// its battery file: read when the game is loaded, written when the list
// changes.
#include "app/shell.h"
#include "common/file_reader.h"
#include "common/file_writer.h"
#include "common/messages.h"
#include "system/machine.h"

namespace velnor {

namespace {

// Room for the 256 codes a list holds, with names of a few hundred
// characters each.
constexpr size_t kMaxFileBytes = 64 * 1024;

}  // namespace

void loadGameCheatList(Shell& shell) {
    App& app = shell.app;
    shell.cheatList = CheatList{};
    shell.cheatListUnusable = false;
    const Machine* first = app.firstMachine;
    if (first && first->romLoaded) {
        const std::string path = cheatListPath(*first);
        std::string bytes;
        const FileOpen read = readSmallFile(path, kMaxFileBytes, bytes);
        if (read == FileOpen::Opened) {
            const int bad = parseCheatList(bytes, shell.cheatList);
            if (bad > 0)
                showMessage(app, "The cheat list " + path + " has " + std::to_string(bad) +
                                     " unreadable line(s); they are kept in the file as they are.");
        } else if (read == FileOpen::Unusable) {
            // Read in part it would be written back shorter: left alone.
            shell.cheatListUnusable = true;
            showMessage(app, "The cheat list " + path +
                                 " is no readable cheat list (too large, or no regular file); it is left as it is.");
        }
    }
    applyCheatList(app.cheats, shell.cheatList);
}

bool saveGameCheatList(Shell& shell) {
    App& app = shell.app;
    applyCheatList(app.cheats, shell.cheatList);
    const Machine* first = app.firstMachine;
    if (!first || !first->romLoaded) return false;
    const std::string path = cheatListPath(*first);
    if (shell.cheatListUnusable) {
        showMessage(app, "The cheat list " + path + " was not read, so it is not written over; the codes apply "
                         "until the game is closed.");
        return false;
    }
    createFolders(app.settings.saveDirectory);
    if (writeFileSafely(path, cheatListBytes(shell.cheatList))) return true;
    showMessage(app, "The cheat list " + path + " could not be written.");
    return false;
}

}  // namespace velnor
