// The desktop program's own commands and keys, beside the resource's:
// fast forward, state slots with pictures and undo, rewind, the cheat list
// and the gamepad. They use ids the resource leaves free and only keys
// whose press the shortcut handler passes over.
#include "app/dialogs/cheat_list_dialog.h"
#include "app/menu_ids.h"
#include "app/shell.h"

namespace velnor {

namespace {

constexpr int kVkTab = 0x09;

}  // namespace

void applyAdditionOptions(Shell& shell) {
    applyFastForwardSpeed(shell);
    checkItem(shell, MenuPauseWhenInactive, shell.options.pauseWhenInactive);
}

void firstGameChanged(Shell& shell) {
    loadGameCheatList(shell);
}

bool additionCommand(Shell& shell, int id) {
    if (id == MenuPauseWhenInactive) {
        shell.options.pauseWhenInactive = !shell.options.pauseWhenInactive;
        checkItem(shell, MenuPauseWhenInactive, shell.options.pauseWhenInactive);
        return true;
    }
    if (id == MenuCheatList) {
        openCheatListDialog(shell);
        return true;
    }
    if (id >= MenuFastForwardFirst && id <= MenuFastForwardFirst + 4) {
        chooseFastForwardSpeed(shell, id - MenuFastForwardFirst);
        return true;
    }
    return false;
}

bool additionKeyDown(Shell& shell, int vk) {
    if (shell.keyRepeating) return false;  // a held key toggles or loads once
    if (vk == kVkTab) {
        toggleFastForward(shell);
        return true;
    }
    return false;
}

}  // namespace velnor
