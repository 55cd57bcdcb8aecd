// State slots with pictures, times and undo. Each save also writes a
// picture of the game at that moment beside the slot's file (its PNG
// sidecar, "Game.st3.png"); the time shown is the state file's own. Before
// a save the slot's previous files are kept, before a load the running
// machine's state: one step of undo for each, per machine.
#include <QDateTime>
#include <QFileInfo>
#include <QLocale>

#include <cstdio>
#include <filesystem>

#include "app/menu_ids.h"
#include "app/shell.h"
#include "common/file_writer.h"
#include "system/machine.h"
#include "system/save_state.h"
#include "system/snapshot.h"
#include "video/frame_output.h"
#include "video/screenshot.h"

namespace velnor {

namespace {

namespace fs = std::filesystem;

// A slot file's or picture's bytes, or nothing when it does not exist.
bool readFileBytes(const std::string& path, std::string& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    bytes.clear();
    char buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, got);
    std::fclose(f);
    return true;
}

// Puts a kept file back, or removes the file when there was none.
void restoreFile(const std::string& path, bool existed, const std::string& bytes) {
    std::error_code ec;
    if (existed) writeFileSafely(path, bytes);
    else fs::remove(path, ec);
}

int machineIndex(const Shell& shell, const Machine& m) { return &m == shell.app.secondMachine ? 1 : 0; }

Machine* machineAt(Shell& shell, int which) {
    Machine* m = which == 0 ? shell.app.firstMachine : shell.app.secondMachine;
    return m && m->romLoaded ? m : nullptr;
}

}  // namespace

std::string slotPicturePath(const Machine& m, int slot) { return stateFilePath(m, slot) + ".png"; }

std::string slotTimeText(const Machine* m, int slot) {
    const std::string label = std::to_string(slot) + ": ";
    if (!m || !m->romLoaded) return label + "empty";
    const QFileInfo file(QString::fromStdString(stateFilePath(*m, slot)));
    if (!file.isFile()) return label + "empty";
    // English month names whatever the desktop's language, as every other text.
    return label + QLocale::c().toString(file.lastModified(), QStringLiteral("HH:mm, d MMM")).toStdString();
}

void refreshSlotItems(Shell& shell) {
    const Machine* first = shell.app.firstMachine;
    for (int slot = 0; slot < 10; ++slot) {
        const std::string text = slotTimeText(first, slot);
        renameItem(shell, MenuSlotLoadFirst + slot, text);
        showItemEnabled(shell, MenuSlotLoadFirst + slot, text.find("empty") == std::string::npos);
    }
    showItemEnabled(shell, MenuUndoLoadState, shell.loadUndo[0].valid);
    showItemEnabled(shell, MenuUndoSaveState, shell.saveUndo[0].valid);
    showItemEnabled(shell, MenuGb2UndoLoadState, shell.loadUndo[1].valid);
    showItemEnabled(shell, MenuGb2UndoSaveState, shell.saveUndo[1].valid);
}

bool saveSlot(Shell& shell, Machine& m, int slot) {
    SaveUndo before;
    before.slot = slot;
    before.stateExisted = readFileBytes(stateFilePath(m, slot), before.stateBytes);
    before.pictureExisted = readFileBytes(slotPicturePath(m, slot), before.pictureBytes);
    if (!saveState(m, slot)) return false;
    // The picture is a convenience: a picture that cannot be written leaves
    // the state saved.
    writeScreenshotPng(m, slotPicturePath(m, slot));
    before.valid = true;
    shell.saveUndo[machineIndex(shell, m)] = std::move(before);
    refreshSlotItems(shell);
    return true;
}

bool loadSlot(Shell& shell, Machine& m, int slot) {
    MachineSnapshot before = takeSnapshot(m);
    if (!loadState(m, slot)) return false;
    LoadUndo& undo = shell.loadUndo[machineIndex(shell, m)];
    undo.snapshot = std::move(before);
    undo.valid = true;
    refreshSlotItems(shell);
    return true;
}

void undoLoadState(Shell& shell, int which) {
    Machine* m = machineAt(shell, which);
    LoadUndo& undo = shell.loadUndo[which];
    if (!m || !undo.valid) return;
    const bool ok = restoreSnapshot(*m, undo.snapshot);
    undo.valid = false;
    showScreenMessage(shell.app, ok ? "Undo load OK!" : "Undo load failed!", 60, m);
    refreshSlotItems(shell);
}

void undoSaveState(Shell& shell, int which) {
    Machine* m = machineAt(shell, which);
    SaveUndo& undo = shell.saveUndo[which];
    if (!m || !undo.valid) return;
    restoreFile(stateFilePath(*m, undo.slot), undo.stateExisted, undo.stateBytes);
    restoreFile(slotPicturePath(*m, undo.slot), undo.pictureExisted, undo.pictureBytes);
    undo.valid = false;
    showScreenMessage(shell.app, "Undo save slot " + std::to_string(undo.slot) + " OK!", 60, m);
    refreshSlotItems(shell);
}

void forgetUndo(Shell& shell, int which) {
    shell.loadUndo[which] = LoadUndo{};
    shell.saveUndo[which] = SaveUndo{};
    refreshSlotItems(shell);
}

}  // namespace velnor
