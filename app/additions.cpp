// The desktop program's own commands and keys, beside the resource's:
// fast forward, state slots with pictures and undo, rewind, the cheat list
// and the gamepad. They use ids the resource leaves free and only keys
// whose press the shortcut handler passes over.
#include "app/dialogs/cheat_list_dialog.h"
#include "app/dialogs/slots_dialog.h"
#include "app/menu_ids.h"
#include "app/shell.h"

namespace velnor {

namespace {

constexpr int kVkTab = 0x09;

// The direct slot keys: slots 1-4 on F1, F8, F9, F10, slots 5-9 and 0 on
// the six keys above the arrows (Insert Home Page Up / Delete End Page
// Down). The key alone loads, with Shift it saves.
constexpr int kSlotKeys[10] = {
    0x22,  // 0: Page Down
    0x70, 0x77, 0x78, 0x79,  // 1-4: F1, F8, F9, F10
    0x2D, 0x24, 0x21,        // 5-7: Insert, Home, Page Up
    0x2E, 0x23,              // 8-9: Delete, End
};

int slotForKey(int vk) {
    for (int slot = 0; slot < 10; ++slot)
        if (kSlotKeys[slot] == vk) return slot;
    return -1;
}

}  // namespace

void applyAdditionOptions(Shell& shell) {
    applyFastForwardSpeed(shell);
    applyRewindOptions(shell);
    refreshSlotItems(shell);
    checkItem(shell, MenuPauseWhenInactive, shell.options.pauseWhenInactive);
    checkItem(shell, MenuRumble, shell.options.rumble);
}

void firstGameChanged(Shell& shell) {
    loadGameCheatList(shell);
    forgetUndo(shell, 0);
    clearRewind(shell.rewind);
}

bool additionCommand(Shell& shell, int id) {
    if (rewindCommand(shell, id)) return true;
    if (gamepadCommand(shell, id)) return true;
    if (id == MenuPauseWhenInactive) {
        shell.options.pauseWhenInactive = !shell.options.pauseWhenInactive;
        checkItem(shell, MenuPauseWhenInactive, shell.options.pauseWhenInactive);
        return true;
    }
    if (id >= MenuSlotLoadFirst && id <= MenuSlotLoadLast) {
        chooseFirstStateSlot(shell, id - MenuSlotLoadFirst);
        loadFirstState(shell);
        return true;
    }
    switch (id) {
    case MenuCheatList: openCheatListDialog(shell); return true;
    case MenuSlotsWindow: openSlotsDialog(shell); return true;
    case MenuUndoLoadState: undoLoadState(shell, 0); return true;
    case MenuUndoSaveState: undoSaveState(shell, 0); return true;
    case MenuGb2UndoLoadState: undoLoadState(shell, 1); return true;
    case MenuGb2UndoSaveState: undoSaveState(shell, 1); return true;
    default: break;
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
    if (const int slot = slotForKey(vk); slot >= 0) {
        chooseFirstStateSlot(shell, slot);
        if (shell.shiftHeld) saveFirstState(shell);
        else loadFirstState(shell);
        return true;
    }
    return false;
}

}  // namespace velnor
