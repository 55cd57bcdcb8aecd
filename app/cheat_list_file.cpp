// The first machine's game keeps its cheat list in a small text file beside
// its battery file: read when the game is loaded, written when the list
// changes.
#include <cstdio>

#include "app/shell.h"
#include "common/file_writer.h"
#include "common/messages.h"
#include "system/machine.h"

namespace velnor {

namespace {

constexpr size_t kMaxFileBytes = 64 * 1024;

bool readWholeFile(const std::string& path, std::string& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    char buffer[4096];
    size_t got;
    while (bytes.size() < kMaxFileBytes && (got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.append(buffer, got);
    std::fclose(file);
    return true;
}

}  // namespace

void loadGameCheatList(Shell& shell) {
    App& app = shell.app;
    shell.cheatList = CheatList{};
    const Machine* first = app.firstMachine;
    if (first && first->romLoaded) {
        const std::string path = cheatListPath(*first);
        std::string bytes;
        if (readWholeFile(path, bytes)) {
            const int bad = parseCheatList(bytes, shell.cheatList);
            if (bad > 0)
                showMessage(app, "The cheat list " + path + " has " + std::to_string(bad) +
                                     " unreadable line(s); they are kept in the file as they are.");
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
    createFolders(app.settings.saveDirectory);
    if (writeFileSafely(path, cheatListBytes(shell.cheatList))) return true;
    showMessage(app, "The cheat list " + path + " could not be written.");
    return false;
}

}  // namespace velnor
