// The GB2 menu: the second machine beside the first, its ROM, resets,
// battery and system kind; and the device on the serial port.
#include <QWidget>

#include "app/menu_ids.h"
#include "app/shell.h"
#include "cart/battery.h"
#include "cart/rom_loader.h"
#include "common/messages.h"
#include "system/machine.h"
#include "system/save_state.h"
#include "system/second_machine.h"
#include "core/serial.h"

namespace velnor {

namespace {

// The window at twice the width, the first machine's picture on the left.
bool splitView(Shell& shell) {
    App& app = shell.app;
    if (!startSecondMachine(app)) return false;
    resizeForScreen(shell, 320, 144);
    const int width = shell.pictureArea->width() - 160 * app.settings.videoSize;
    app.screen.screenRect = DisplayRect{0, 0, width, shell.pictureArea->height()};
    return true;
}

// A second machine that now holds a ROM starts; one whose load failed or
// was cancelled goes on with the image it held.
void afterSecondLoad(Shell& shell, bool wasLoaded) {
    App& app = shell.app;
    Machine& second = *app.secondMachine;
    if (second.romLoaded) {
        resetMachine(second, 1);
        forgetUndo(shell, 1);
        if (!readBatterySave(second, false)) showMessage(app, MsgReadingSaveFailed);
        setTitle(shell);
        if (!app.paused) unmute(shell);
    } else if (wasLoaded && second.rom) {
        second.romLoaded = 1;
        if (!app.paused) unmute(shell);
    }
}

void loadSecondRom(Shell& shell) {
    App& app = shell.app;
    if (!app.firstMachine->romLoaded) return showNarrowMessage(app, "Load GB1 rom first.");
    if (!splitView(shell)) return;
    Machine& second = *app.secondMachine;
    const bool wasLoaded = second.romLoaded;
    saveBatteryOf(shell, &second);
    if (!openRomDialog(shell, 2)) showMessage(app, MsgErrorLoadingRom);
    afterSecondLoad(shell, wasLoaded);
}

void loadSameAsFirst(Shell& shell) {
    App& app = shell.app;
    if (!app.firstMachine->romLoaded || !splitView(shell)) return;
    Machine& second = *app.secondMachine;
    saveBatteryOf(shell, &second);
    // The loader reports its own errors; a failed load leaves the machine idle.
    if (loadRom(second, shell.lastRomPath)) afterSecondLoad(shell, false);
}

void closeSecondRom(Shell& shell) {
    App& app = shell.app;
    Machine* second = app.secondMachine;
    if (!second) return;
    const bool firstLoaded = app.firstMachine->romLoaded;
    // Off first, so the window, its title and any redrawn picture are the
    // first machine's alone.
    app.secondMachineActive = 0;
    app.currentMachine = app.firstMachine;
    if (!firstLoaded) {
        mute(shell);
        setBareTitle(shell);
    }
    resizeForScreen(shell, 160, 144);
    if (second->romLoaded) {
        saveBatteryOf(shell, second);
        if (firstLoaded) setTitle(shell);
    }
    delete[] second->rom;
    second->rom = nullptr;
    second->romBufferBytes = 0;
    second->romLoaded = 0;
    app.screen.screenRect =
        DisplayRect{0, 0, shell.pictureArea->width(), shell.pictureArea->height()};
}

void loadFirstBatteryAndReset(Shell& shell) {
    App& app = shell.app;
    Machine* second = app.secondMachine;
    if (!second || !second->romLoaded || !app.firstMachine->romLoaded) return;
    resetMachine(*second, 1);
    // Its own ROM name with the first machine's ending: the game's ".sav".
    if (!readBatterySave(*second, true)) showMessage(app, MsgReadingSaveFailed);
}

// The kind can be chosen before any GB2 game: the machine is then made
// but not linked, and the first machine goes on as it was.
void chooseSecondSystemKind(Shell& shell, int id) {
    App& app = shell.app;
    if (!createSecondMachine(app)) return;
    Machine& second = *app.secondMachine;
    const int kind = id - MenuGb2SystemKindFirst;
    if (kind != second.systemKind) {
        second.systemKind = kind;
        restartMachine(shell, second);
    }
    checkRadio(shell, id);
}

void chooseExternalDevice(Shell& shell, int id) {
    App& app = shell.app;
    app.serial.externalDevice = id - MenuExternalDeviceFirst;
    selectSerialDevice(app);  // the device starts afresh
    checkRadio(shell, id);
}

}  // namespace

bool secondMachineCommand(Shell& shell, int id) {
    App& app = shell.app;
    Machine* second = app.secondMachine;
    if (id >= MenuGb2StateSlotFirst && id <= MenuGb2StateSlotFirst + 9) {
        shell.secondStateSlot = id - MenuGb2StateSlotFirst;
        checkRadio(shell, id);
        return true;
    }
    if (id >= MenuGb2SystemKindFirst && id <= MenuGb2SystemKindFirst + 4) {
        chooseSecondSystemKind(shell, id);
        return true;
    }
    switch (id) {
    case MenuGb2LoadRom: loadSecondRom(shell); return true;
    case MenuGb2LoadSame: loadSameAsFirst(shell); return true;
    case MenuGb2CloseRom: closeSecondRom(shell); return true;
    case MenuGb2SoftReset:
        if (second) app.input.softResetRequest = 2;
        return true;
    case MenuGb2HardReset:
        if (second) restartMachine(shell, *second);
        return true;
    case MenuGb2LoadFirstBattery: loadFirstBatteryAndReset(shell); return true;
    case MenuGb2LoadState:
        if (second && second->romLoaded) loadSlot(shell, *second, shell.secondStateSlot);
        return true;
    case MenuGb2SaveState:
        if (second && second->romLoaded) saveSlot(shell, *second, shell.secondStateSlot);
        return true;
    case MenuExternalDeviceFirst:
    case MenuExternalDeviceFirst + 1: chooseExternalDevice(shell, id); return true;
    default: return false;
    }
}

}  // namespace velnor
