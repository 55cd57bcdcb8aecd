// The menu commands of the main window, by command id.
#include <QFileDialog>
#include <QFileInfo>
#include <QMainWindow>

#include <cstring>

#include "app/dialogs/controls_dialog.h"
#include "app/dialogs/directories_dialog.h"
#include "app/shell.h"
#include "cart/battery.h"
#include "cart/cartridge_info.h"
#include "cart/rom_loader.h"
#include "app/config_file.h"
#include "core/machine.h"
#include "common/messages.h"
#include "core/save_state.h"
#include "video/frame_output.h"
#include "video/palette.h"

namespace velnor {

namespace {

void toggle(Shell& shell, int id, bool& flag) {
    flag = !flag;
    checkItem(shell, id, flag);
}

void toggleBit(Shell& shell, int id, int& bits, int bit) {
    bits ^= 1 << bit;
    checkItem(shell, id, (bits >> bit) & 1);
}

// Filter items in menu order: setting value and enlargement factor.
constexpr int kFilterValue[5] = {0, 1, 5, 2, 4};
constexpr int kFilterScale[5] = {1, 2, 8, 2, 3};

void chooseFilter(Shell& shell, int id, int base, int& filter, int& scale) {
    int index = id - base;
    if (filter == kFilterValue[index]) return;
    checkRadio(shell, id);
    filter = kFilterValue[index];
    scale = kFilterScale[index];
    recreateSurfaces(shell.app);
}

void loadRecent(Shell& shell, int index) {
    Machine& first = *shell.app.firstMachine;
    bool wasLoaded = first.romLoaded;
    saveBatteryOf(shell, &first);
    std::string path = shell.app.settings.recentRoms[index];  // the load reorders the list
    if (path.empty()) return;
    shell.lastRomPath = path;
    if (!loadRom(first, path)) showMessage(shell.app, MsgErrorLoadingRom);
    afterLoad(shell, wasLoaded);
}

void loadRomCommand(Shell& shell) {
    Machine& first = *shell.app.firstMachine;
    bool wasLoaded = first.romLoaded;
    saveBatteryOf(shell, &first);
    if (!openRomDialog(shell, 1)) showMessage(shell.app, MsgErrorLoadingRom);
    afterLoad(shell, wasLoaded);
}

void closeRom(Shell& shell) {
    Machine& first = *shell.app.firstMachine;
    mute(shell);
    setBareTitle(shell);
    saveBatteryOf(shell, &first);
    delete[] first.rom;
    first.rom = nullptr;
    first.romBufferBytes = 0;
    first.romLoaded = 0;
    // The picture being drawn and the one before it go black.
    for (int i = 0; i < 2; ++i)
        if (first.frameBufferRing[i]) std::memset(first.frameBufferRing[i], 0, 160 * 144 * 4);
    presentFrame(shell.app);
}

void chooseVideoSize(Shell& shell, int size) {
    App& app = shell.app;
    app.settings.videoSize = size;
    if (app.sgb.superGbActive || (app.settings.gbcSgbBorder == 2 && app.sgb.sgbBorderReceived)) {
        resizeForScreen(shell, 256, 224);
        presentBorder(shell.app);
    } else {
        resizeForScreen(shell, 160, 144);
    }
    if (app.secondMachineActive) resizeForScreen(shell, 320, 144);
}

void choosePalette(Shell& shell, int id, int palette) {
    shell.app.settings.gbPalette = palette;
    checkRadio(shell, id);
    Machine* m = shell.app.currentMachine;
    if (!m) return;
    bool colorGame = m->cgbMode && m->cartInfo && m->cartInfo->cgbSupport;
    if (!colorGame) applyMonoPalette(*m, MonoPaletteForm::Menu);
}

void chooseSystemKind(Shell& shell, int id) {
    Machine& first = *shell.app.firstMachine;
    int kind = id - 12288;
    if (kind != first.systemKind) {
        first.systemKind = kind;
        restartMachine(shell, first);
    }
    checkRadio(shell, id);
}

void autoFrameskipCommand(Shell& shell) {
    Settings& s = shell.app.settings;
    toggle(shell, 45, s.autoFrameskip);
    // The frame skip leaves the title as soon as it stops adapting.
    if (s.autoFrameskip) return;
    Machine* first = shell.app.firstMachine;
    if (first && first->romLoaded) setTitle(shell);
}

void realColorsCommand(Shell& shell) {
    toggleRealColors(shell.app);
    checkItem(shell, 46, shell.app.settings.realColors);
}

void toggleSound(Shell& shell) {
    int& soundOn = shell.app.settings.soundOn;
    if (soundOn == -1) return;  // no sound output in this run
    if (soundOn) {
        stopSoundChannel(shell);
        uncheckItem(shell, 31);
        soundOn = 0;
    } else {
        playSoundChannel(shell);
        checkItem(shell, 31, true);
        soundOn = 1;
    }
}

void chooseJoystickPlayer(Shell& shell, int id) {
    int n = id - 57344;
    if (shell.app.settings.joystickPlayer == n) {
        shell.app.settings.joystickPlayer = -1;
        uncheckItem(shell, id);
    } else {
        shell.app.settings.joystickPlayer = n;
        checkRadio(shell, id);
    }
}

void showAbout(Shell& shell) {
    std::string text = message(MsgCredits);
    size_t at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, "1.0");
    showMessage(shell.app, text);
}

}  // namespace

void saveBatteryOf(Shell& shell, Machine* m) {
    if (m && m->romLoaded && !writeBatterySave(*m)) showMessage(shell.app, MsgWritingSaveFailed);
}

void restartMachine(Shell& shell, Machine& m) {
    saveBatteryOf(shell, &m);
    resetMachine(m, 1);
    if (m.romLoaded && !readBatterySave(m, false)) showMessage(shell.app, MsgReadingSaveFailed);
}

void afterLoad(Shell& shell, bool wasLoaded) {
    App& app = shell.app;
    Machine& first = *app.firstMachine;
    if (first.romLoaded) {
        resetMachine(first, 1);
        if (!app.secondMachineActive) {
            if (app.sgb.superGbActive) {
                resizeForScreen(shell, 256, 224);
                presentBorder(shell.app);
            } else {
                resizeForScreen(shell, 160, 144);
            }
        }
        if (!readBatterySave(first, false)) showMessage(app, MsgReadingSaveFailed);
        setTitle(shell);
        if (!app.paused) unmute(shell);
    } else if (wasLoaded && first.rom) {
        first.romLoaded = 1;  // the previous game goes on
        if (!app.paused) unmute(shell);
    }
}

bool openRomDialog(Shell& shell, int which) {
    App& app = shell.app;
    Machine* m = which == 1 ? app.firstMachine : app.secondMachine;
    if (!m) return false;
    QString filters = QString::fromUtf8(message(MsgGbRoms)) + " (*.gb *.gbc *.sgb *.zip);;" +
                      QString::fromUtf8(message(MsgAllFiles)) + " (*)";
    QString picked = QFileDialog::getOpenFileName(
        shell.mainWindow, QString(), QString::fromStdString(app.settings.romDirectory), filters);
    takeFocusBack(shell);  // the game gets the keyboard, not the closed dialog
    if (picked.isEmpty()) {
        m->romLoaded = 0;  // the after-load sequence brings a held image back
        return true;
    }
    std::string path = picked.toStdString();
    std::string folder = QFileInfo(picked).absolutePath().toStdString();
    // A folder velnor.cfg could not hold is not kept as the start folder.
    if (pathStorable(folder)) app.settings.romDirectory = folder;
    else showMessage(app, kUnstorablePathMessage);
    if (which == 1) shell.lastRomPath = path;
    return loadRom(*m, path);
}

void saveFirstState(Shell& shell) {
    Machine& first = *shell.app.firstMachine;
    if (first.romLoaded) saveState(first, shell.firstStateSlot);
}

void loadFirstState(Shell& shell) {
    Machine& first = *shell.app.firstMachine;
    if (first.romLoaded) loadState(first, shell.firstStateSlot);
}

void chooseFirstStateSlot(Shell& shell, int slot) {
    shell.firstStateSlot = slot;
    checkRadio(shell, 4096 + slot);
}

void togglePause(Shell& shell) {
    App& app = shell.app;
    if (shell.userPaused) {
        if (app.firstMachine->romLoaded) unmute(shell);
        uncheckItem(shell, 17);
    } else {
        mute(shell);
        checkItem(shell, 17, true);
    }
    shell.userPaused = !shell.userPaused;
    app.paused = !app.paused;
}

void menuCommand(Shell& shell, int id) {
    App& app = shell.app;
    Settings& s = app.settings;
    if (!isEnabled(shell, id)) return;  // commands of later parts, and unknown ids
    if (id >= 48 && id <= 57) return loadRecent(shell, id - 48);
    if (id >= 12288 && id <= 12294) return chooseSystemKind(shell, id);
    if (id >= 20480 && id <= 20483) return chooseVideoSize(shell, id - 20480 + 1);
    if (id >= 28672 && id <= 28676) return chooseFilter(shell, id, 28672, s.videoFilter, app.screen.gameScale);
    if (id >= 32768 && id <= 32772)
        return chooseFilter(shell, id, 32768, s.borderFilter, app.screen.borderScale);
    if (id >= 40960 && id <= 40969) {
        s.frameSkip = id - 40960;
        return checkRadio(shell, id);
    }
    if (id >= 45056 && id <= 45058) {
        s.mixFrames = id - 45056;
        checkRadio(shell, id);
        return selectPresentCallbacks(app);
    }
    if (id >= 49152 && id <= 49155) {
        s.soundVolume = id - 49152 + 1;
        return checkRadio(shell, id);
    }
    if (id >= 57344 && id <= 57347) return chooseJoystickPlayer(shell, id);
    if (id >= 4096 && id <= 4105) return chooseFirstStateSlot(shell, id - 4096);
    switch (id) {
    case 1: return loadRomCommand(shell);
    case 10: return closeRom(shell);
    case 9: return showRomInfo(app);
    case 11: shell.mainWindow->close(); return;
    case 15: app.input.softResetRequest = 1; return;
    case 14: return restartMachine(shell, *app.firstMachine);
    case 17: return togglePause(shell);
    case 18: return loadFirstState(shell);
    case 19: return saveFirstState(shell);
    case 36864: s.unlicensedMode = 0; return checkRadio(shell, id);
    case 36865: s.unlicensedMode = 2; return checkRadio(shell, id);
    case 36867: s.unlicensedMode = 3; return checkRadio(shell, id);
    case 36866: s.unlicensedMode = 1; return checkRadio(shell, id);
    case 20: return toggle(shell, id, s.speedupSkipFrames);
    case 21: return toggle(shell, id, s.speedupSoundOff);
    case 22: return toggle(shell, id, s.haltOnUnknownOpcode);
    case 29: return toggle(shell, id, s.reduceCpuUsage);
    case 24576: return choosePalette(shell, id, 0);
    case 24579: return choosePalette(shell, id, 1);
    case 24577: return choosePalette(shell, id, 2);
    case 24578: return choosePalette(shell, id, 3);
    case 47: return toggle(shell, id, s.filterUseMmx);
    case 45: return autoFrameskipCommand(shell);
    case 23: return toggleBit(shell, id, app.screen.layerEnable, 0);
    case 24: return toggleBit(shell, id, app.screen.layerEnable, 1);
    case 25: return toggleBit(shell, id, app.screen.layerEnable, 2);
    case 46: return realColorsCommand(shell);
    case 26: return toggle(shell, id, s.spriteLimit);
    case 27: return toggle(shell, id, s.lcdOffClearScreen);
    case 28: return toggle(shell, id, s.visualRumble);
    case 31: return toggleSound(shell);
    case 32: case 33: case 34: case 35:
        return toggleBit(shell, id, app.sound.channelEnableMask, id - 32);
    case 53250: s.lowpassFilter = 0; return checkRadio(shell, id);
    case 53248: s.lowpassFilter = 1; return checkRadio(shell, id);
    case 53249: s.lowpassFilter = 2; return checkRadio(shell, id);
    case 36: return toggle(shell, id, s.reverseStereo);
    case 30: return toggle(shell, id, s.oppositeDirections);
    case 6145: s.autofireDelay = 0; return checkRadio(shell, id);
    case 6146: s.autofireDelay = 4; return checkRadio(shell, id);
    case 6147: s.autofireDelay = 10; return checkRadio(shell, id);
    case 6144: s.autofireDelay = 20; return checkRadio(shell, id);
    case 44: return showAbout(shell);
    case 12: return openDirectoriesDialog(shell);
    case 38: case 39: case 40: case 41:
        shell.controlsPlayer = id - 38;
        return openControlsDialog(shell, id == 38 ? ControlsDialogKind::PlayerOne
                                                  : ControlsDialogKind::OtherPlayer);
    case 42: return openControlsDialog(shell, ControlsDialogKind::Sensor);
    case 43: return openControlsDialog(shell, ControlsDialogKind::JoystickButtons);
    default: return;
    }
}

}  // namespace velnor
