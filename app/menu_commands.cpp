// The menu commands of the main window, by command id.
#include <QFileDialog>
#include <QFileInfo>
#include <QMainWindow>

#include <cstring>

#include "app/dialogs/controls_dialog.h"
#include "app/dialogs/cheats_dialog.h"
#include "app/dialogs/directories_dialog.h"
#include "app/dialogs/keys_dialog.h"
#include "app/debug/debug_tools.h"
#include "app/menu_ids.h"
#include "app/shell.h"
#include "cart/battery.h"
#include "cart/cartridge_info.h"
#include "cart/rom_loader.h"
#include "app/config_file.h"
#include "system/machine.h"
#include "common/messages.h"
#include "system/save_state.h"
#include "video/frame_output.h"
#include "video/palette.h"
#include "system/run_frame.h"

namespace velnor {

namespace {

// Flips the setting first and then hands the new value to checkItem, so the stored flag and the
// menu mark cannot disagree afterwards.
void toggle(Shell& shell, int id, bool& flag) {
    flag = !flag;
    checkItem(shell, id, flag);
}

// XOR changes the one chosen bit and leaves the others alone. With bits 7 and bit 1 the result is
// 5, and (5 >> 1) & 1 is 0, so the mark is cleared.
void toggleBit(Shell& shell, int id, int& bits, int bit) {
    bits ^= 1 << bit;
    checkItem(shell, id, (bits >> bit) & 1);
}

// Commands that only flip a setting, or set one to a value of its group.
struct FlagCommand {
    int id;
    // A pointer to member, so one table can reach any bool of Settings. It is combined with the
    // live settings object in settingCommand.
    bool Settings::*flag;
};
// A command belongs here if flipping its bool is all there is to do. One that must also act at
// once, such as the sound switch or real colors, needs a function of its own. The id also needs a
// row in the menu table, because menuCommand drops ids it cannot find there.
constexpr FlagCommand kFlagCommands[] = {
    {MenuSpeedupSkipFrames, &Settings::speedupSkipFrames},
    {MenuSpeedupSoundOff, &Settings::speedupSoundOff},
    {MenuHaltOnUnknownOpcode, &Settings::haltOnUnknownOpcode},
    {MenuReduceCpuUsage, &Settings::reduceCpuUsage},
    {MenuUseMmx, &Settings::filterUseMmx},
    {MenuSpriteLimit, &Settings::spriteLimit},
    {MenuLcdOffClearScreen, &Settings::lcdOffClearScreen},
    {MenuVisualRumble, &Settings::visualRumble},
    {MenuReverseStereo, &Settings::reverseStereo},
    {MenuOppositeDirections, &Settings::oppositeDirections},
};

struct ValueCommand {
    int id;
    int Settings::*field;
    int value;
};
// The stored values do not follow the id order, so they cannot be computed from the id.
// MenuUnlicensedLiCheng is the second id of its group but stores 2, while the third,
// MenuUnlicensedDisabled, stores 1.
constexpr ValueCommand kValueCommands[] = {
    {MenuUnlicensedAuto, &Settings::unlicensedMode, 0},
    {MenuUnlicensedLiCheng, &Settings::unlicensedMode, 2},
    {MenuUnlicensedSintax, &Settings::unlicensedMode, 3},
    {MenuUnlicensedDisabled, &Settings::unlicensedMode, 1},
    {MenuLowpassNone, &Settings::lowpassFilter, 0},
    {MenuLowpassLevel1, &Settings::lowpassFilter, 1},
    {MenuLowpassLevel2, &Settings::lowpassFilter, 2},
    {MenuAutofireFastest, &Settings::autofireDelay, 0},
    {MenuAutofireFast, &Settings::autofireDelay, 4},
    {MenuAutofireMedium, &Settings::autofireDelay, 10},
    {MenuAutofireSlow, &Settings::autofireDelay, 20},
};

// True when `id` is one of the table commands (and has been carried out).
bool settingCommand(Shell& shell, int id) {
    // Searches the flag table and then the value table, and stops at the first match. The true
    // result tells menuCommand to try no further handler; an id in neither table changes nothing.
    Settings& s = shell.app.settings;
    for (const FlagCommand& c : kFlagCommands) {
        if (c.id != id) continue;
        toggle(shell, id, s.*c.flag);
        return true;
    }
    for (const ValueCommand& c : kValueCommands) {
        if (c.id != id) continue;
        s.*c.field = c.value;
        checkRadio(shell, id);
        return true;
    }
    return false;
}

// Filter items in menu order: setting value and enlargement factor.
constexpr int kFilterValue[5] = {0, 1, 5, 2, 4};
// Runs parallel to kFilterValue, so both must keep the same order and length. Menu position 2,
// "Nearest Neighbour to 8x", gives setting 5 and factor 8; position 3, "Scale 2x", gives setting 2
// and factor 2.
constexpr int kFilterScale[5] = {1, 2, 8, 2, 3};

// Serves both the game picture and the border: the caller passes the group's first id and
// references to the setting and scale to change. The id must lie within base to base + 4, or the
// table lookup runs out of bounds; menuCommand checks this range.
void chooseFilter(Shell& shell, int id, int base, int& filter, int& scale) {
    int index = id - base;
    // Choosing the filter already in effect skips the rebuilding of the surfaces. The mark is
    // still right, since the menu's click handler restores the stored marks before the command
    // runs.
    if (filter == kFilterValue[index]) return;
    checkRadio(shell, id);
    filter = kFilterValue[index];
    scale = kFilterScale[index];
    // Comes last because recreateSurfaces receives only the app, so the new filter and scale must
    // already be stored there.
    recreateSurfaces(shell.app);
}

// Saves the running game's battery, loads the chosen entry and leaves the outcome to afterLoad.
// The index counts from 0, matching the offset from MenuRecentFirst.
void loadRecent(Shell& shell, int index) {
    Machine& first = *shell.app.firstMachine;
    // Must be read before the load, which can change romLoaded. afterLoad needs the earlier state
    // to decide whether a previous game can go on.
    bool wasLoaded = first.romLoaded;
    saveBatteryOf(shell, &first);
    std::string path = shell.app.settings.recentRoms[index];  // the load reorders the list
    if (path.empty()) return;
    shell.lastRomPath = path;
    // A failed load does not return here: afterLoad has to run in that case too, as it puts the
    // previous game back when its image is still held.
    if (!loadRom(first, path)) showMessage(shell.app, MsgErrorLoadingRom);
    afterLoad(shell, wasLoaded);
}

// A cancelled dialog counts as success in openRomDialog, so it shows no error. afterLoad then
// finds romLoaded at 0 with wasLoaded true and resumes the old game.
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
    // Has to come before the image is freed and romLoaded is cleared, because saveBatteryOf skips
    // a machine without a loaded game.
    saveBatteryOf(shell, &first);
    delete[] first.rom;
    // The null pointer matters beyond this function: afterLoad takes a non-null rom as the sign
    // that an earlier game can be resumed.
    first.rom = nullptr;
    first.romBufferBytes = 0;
    first.romLoaded = 0;
    firstGameChanged(shell);
    // The picture being drawn and the one before it go black.
    for (int i = 0; i < 2; ++i)
        if (first.frameBufferRing[i]) std::memset(first.frameBufferRing[i], 0, 160 * 144 * 4);
    presentFrame(shell.app);
}

// Size is the factor 1 to 4. The screen size passed on is unscaled: 256 by 224 with a border, 160
// by 144 without. The border counts when Super GB is active, or when border mode 2 is set and a
// border has been received.
void chooseVideoSize(Shell& shell, int size) {
    App& app = shell.app;
    app.settings.videoSize = size;
    if (app.sgb.superGbActive || (app.settings.gbcSgbBorder == 2 && app.sgb.sgbBorderReceived)) {
        resizeForScreen(shell, 256, 224);
        presentBorder(shell.app);
    } else {
        resizeForScreen(shell, 160, 144);
    }
    // Overrides the size chosen above while the second machine is active: 320 is twice the 160
    // pixel width of one screen.
    if (app.secondMachineActive) resizeForScreen(shell, 320, 144);
}

// The choice is stored and marked even when there is no current machine; it is then simply not
// applied to a picture yet.
void choosePalette(Shell& shell, int id, int palette) {
    shell.app.settings.gbPalette = palette;
    checkRadio(shell, id);
    Machine* m = shell.app.currentMachine;
    if (!m) return;
    // A game counts as a color game only if all three conditions hold, so one without cartInfo
    // gets the mono palette. Color games keep their own colors and the setting is just remembered.
    bool colorGame = m->cgbMode && m->cartInfo && m->cartInfo->cgbSupport;
    if (!colorGame) applyMonoPalette(*m, MonoPaletteForm::Menu);
}

void chooseSystemKind(Shell& shell, int id) {
    Machine& first = *shell.app.firstMachine;
    int kind = id - MenuSystemKindFirst;
    // Choosing the kind already in use must not restart the game. Otherwise the new kind is stored
    // first, so that the restart runs with it.
    if (kind != first.systemKind) {
        first.systemKind = kind;
        restartMachine(shell, first);
    }
    checkRadio(shell, id);
}

void autoFrameskipCommand(Shell& shell) {
    Settings& s = shell.app.settings;
    toggle(shell, MenuAutoFrameskip, s.autoFrameskip);
    // The frame skip leaves the title as soon as it stops adapting.
    if (s.autoFrameskip) return;
    // Reached only when the automatic mode has just been switched off, since toggle has already
    // changed the flag tested above.
    Machine* first = shell.app.firstMachine;
    if (first && first->romLoaded) setTitle(shell);
}

// "G&BC with SGB Border" (1) and "GBC &with Initial SGB Border" (2): a
// second choice of the one in effect turns the border off again. The
// choice counts from the next full reset.
void chooseGbcSgbBorder(Shell& shell, int id, int value) {
    // A reference, so the assignments below write straight to the settings. The values are 0 for
    // no border and 1 or 2 for the two menu items.
    int& border = shell.app.settings.gbcSgbBorder;
    if (border == value) {
        uncheckItem(shell, id);
        border = 0;
    } else {
        checkRadio(shell, id);
        border = value;
    }
}

void realColorsCommand(Shell& shell) {
    toggleRealColors(shell.app);
    // Reads the setting back after toggleRealColors has run, so the mark shows the state that call
    // left behind.
    checkItem(shell, MenuRealColors, shell.app.settings.realColors);
}

void toggleSound(Shell& shell) {
    int& soundOn = shell.app.settings.soundOn;
    // This test must come first: -1 is nonzero and would otherwise be taken for "sound on" below.
    if (soundOn == -1) return;  // no sound output in this run
    if (soundOn) {
        stopSoundChannel(shell);
        uncheckItem(shell, MenuSoundOn);
        soundOn = 0;
    } else {
        playSoundChannel(shell);
        checkItem(shell, MenuSoundOn, true);
        soundOn = 1;
    }
}

// Players are stored as 0 to 3 for the items "1" to "4", and -1 means the joystick serves nobody.
// A second choice of the same player gives it up.
void chooseJoystickPlayer(Shell& shell, int id) {
    int n = id - MenuJoystickPlayerFirst;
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
    // Replaces the two characters of the placeholder; a text without one is shown unchanged.
    if (at != std::string::npos) text.replace(at, 2, "1.0");
    showMessage(shell.app, text);
}

}  // namespace

// Accepts a null machine and does nothing without a loaded game, so callers need no checks of
// their own. A failed write is reported, but the caller carries on regardless.
void saveBatteryOf(Shell& shell, Machine* m) {
    if (m && m->romLoaded && !writeBatterySave(*m)) showMessage(shell.app, MsgWritingSaveFailed);
}

// The order is the point: the battery data is written out before the reset and read back after it.
// A machine without a game is still reset, with both battery steps skipped.
void restartMachine(Shell& shell, Machine& m) {
    saveBatteryOf(shell, &m);
    resetMachine(m, 1);
    if (m.romLoaded && !readBatterySave(m, false)) showMessage(shell.app, MsgReadingSaveFailed);
}

// Finishes a load attempt on the first machine, whether it worked or not. With a new game it
// resets, sizes the window and reads the battery. Without one it resumes the old game if wasLoaded
// is true and its image is still held; if neither applies, nothing happens.
void afterLoad(Shell& shell, bool wasLoaded) {
    App& app = shell.app;
    Machine& first = *app.firstMachine;
    if (first.romLoaded) {
        resetMachine(first, 1);
        // With the second machine active the window already has to hold both screens, so its size
        // is left alone.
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
        firstGameChanged(shell);
        // A paused program stays silent after a load; leaving the pause turns the sound on again.
        if (!app.paused) unmute(shell);
    } else if (wasLoaded && first.rom) {
        first.romLoaded = 1;  // the previous game goes on
        if (!app.paused) unmute(shell);
    }
}

// Returns false for a missing machine or a failed load, and true for a cancelled dialog. A cancel
// leaves romLoaded at 0, so a caller loading the first machine must follow up with afterLoad.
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
    // Set before the load is tried, so it names the last ROM chosen for the first machine even if
    // that load fails.
    if (which == 1) shell.lastRomPath = path;
    return loadRom(*m, path);
}

void saveFirstState(Shell& shell) {
    Machine& first = *shell.app.firstMachine;
    if (first.romLoaded) saveSlot(shell, first, shell.firstStateSlot);
}

void loadFirstState(Shell& shell) {
    Machine& first = *shell.app.firstMachine;
    if (first.romLoaded) loadSlot(shell, first, shell.firstStateSlot);
}

// Sets the slot used by the plain load and save commands. Slot 3 marks id 4096 + 3 = 4099.
void chooseFirstStateSlot(Shell& shell, int slot) {
    shell.firstStateSlot = slot;
    checkRadio(shell, MenuStateSlotFirst + slot);
}

// userPaused records the choice made with this command, while app.paused is what afterLoad and the
// menu popups test before they turn sound on. Both are flipped together here.
void togglePause(Shell& shell) {
    App& app = shell.app;
    if (shell.userPaused) {
        if (app.firstMachine->romLoaded) unmute(shell);
        uncheckItem(shell, MenuPause);
    } else {
        mute(shell);
        checkItem(shell, MenuPause, true);
    }
    shell.userPaused = !shell.userPaused;
    app.paused = !app.paused;
    refreshPauseSign(shell);
}

// Every chosen menu item arrives here. The helpers are asked in turn and a true result ends the
// search; then come the id ranges, and finally the single ids in the switch.
void menuCommand(Shell& shell, int id) {
    App& app = shell.app;
    Settings& s = app.settings;
    if (!isEnabled(shell, id)) return;  // commands of later parts, and unknown ids
    // Asked before the other handlers, so a command blocked by the network link has no effect at
    // all.
    if (netLinkBlocks(shell, id) || netLinkCommand(shell, id)) return;
    if (settingCommand(shell, id)) return;
    if (secondMachineCommand(shell, id)) return;
    if (debugToolsCommand(shell, id)) return;
    if (additionCommand(shell, id)) return;
    if (id >= MenuRecentFirst && id <= MenuRecentLast) return loadRecent(shell, id - MenuRecentFirst);
    if (id >= MenuSystemKindFirst && id <= MenuSystemKindFirst + 6) return chooseSystemKind(shell, id);
    if (id >= MenuVideoSizeFirst && id <= MenuVideoSizeFirst + 3)
        return chooseVideoSize(shell, id - MenuVideoSizeFirst + 1);
    if (id >= MenuFilterFirst && id <= MenuFilterFirst + 4)
        return chooseFilter(shell, id, MenuFilterFirst, s.videoFilter, app.screen.gameScale);
    if (id >= MenuBorderFilterFirst && id <= MenuBorderFilterFirst + 4)
        return chooseFilter(shell, id, MenuBorderFilterFirst, s.borderFilter, app.screen.borderScale);
    if (id >= MenuFrameSkipFirst && id <= MenuFrameSkipFirst + 9) {
        s.frameSkip = id - MenuFrameSkipFirst;
        return checkRadio(shell, id);
    }
    if (id >= MenuMixFramesFirst && id <= MenuMixFramesFirst + 2) {
        s.mixFrames = id - MenuMixFramesFirst;
        checkRadio(shell, id);
        // Runs after mixFrames is stored, because it is given only the app and must find the new
        // value there.
        return selectPresentCallbacks(app);
    }
    if (id >= MenuVolumeFirst && id <= MenuVolumeFirst + 3) {
        s.soundVolume = id - MenuVolumeFirst + 1;
        return checkRadio(shell, id);
    }
    if (id >= MenuJoystickPlayerFirst && id <= MenuJoystickPlayerFirst + 3)
        return chooseJoystickPlayer(shell, id);
    if (id >= MenuStateSlotFirst && id <= MenuStateSlotFirst + 9)
        return chooseFirstStateSlot(shell, id - MenuStateSlotFirst);
    if (id >= MenuChannelFirst && id <= MenuChannelFirst + 3)
        return toggleBit(shell, id, app.sound.channelEnableMask, id - MenuChannelFirst);
    switch (id) {
    case MenuLoadRom: return loadRomCommand(shell);
    case MenuCloseRom: return closeRom(shell);
    case MenuRomInfo: return showRomInfo(app);
    case MenuExit: shell.mainWindow->close(); return;
    // Only sets a request flag, to be acted on elsewhere, whereas the hard reset below is carried
    // out before this function returns.
    case MenuSoftReset: app.input.softResetRequest = 1; return;
    case MenuHardReset: return restartMachine(shell, *app.firstMachine);
    case MenuPause: return togglePause(shell);
    case MenuLoadState: return loadFirstState(shell);
    case MenuSaveState: return saveFirstState(shell);
    case MenuGbcSgbBorder: return chooseGbcSgbBorder(shell, id, 1);
    case MenuGbcInitialSgbBorder: return chooseGbcSgbBorder(shell, id, 2);
    // The palette numbers follow the order of the menu, not of the ids: Gray has the last id of
    // the group, yet is palette 1.
    case MenuPaletteBlackWhite: return choosePalette(shell, id, 0);
    case MenuPaletteGray: return choosePalette(shell, id, 1);
    case MenuPaletteBrown: return choosePalette(shell, id, 2);
    case MenuPaletteGreen: return choosePalette(shell, id, 3);
    case MenuAutoFrameskip: return autoFrameskipCommand(shell);
    case MenuLayerBackground: return toggleBit(shell, id, app.screen.layerEnable, 0);
    case MenuLayerWindow: return toggleBit(shell, id, app.screen.layerEnable, 1);
    case MenuLayerSprites: return toggleBit(shell, id, app.screen.layerEnable, 2);
    case MenuRealColors: return realColorsCommand(shell);
    case MenuSoundOn: return toggleSound(shell);
    case MenuAbout: return showAbout(shell);
    case MenuDirectories: return openDirectoriesDialog(shell);
    case MenuGameGenie: return openCheatsDialog(shell);
    case MenuControlsFirst: case MenuControlsFirst + 1: case MenuControlsFirst + 2:
    case MenuControlsFirst + 3:
        // Stored before the dialog opens, as the dialog call itself says only whether it is for
        // player one or another player.
        shell.controlsPlayer = id - MenuControlsFirst;
        return openControlsDialog(shell, id == MenuControlsFirst ? ControlsDialogKind::PlayerOne
                                                                 : ControlsDialogKind::OtherPlayer);
    case MenuSensor: return openControlsDialog(shell, ControlsDialogKind::Sensor);
    case MenuJoystickButtons: return openControlsDialog(shell, ControlsDialogKind::JoystickButtons);
    case MenuKeysHelp: return openKeysDialog(shell);
    case MenuIntegerScaling: return toggleIntegerScaling(shell);
    case MenuFullscreen: return toggleFullscreen(shell);
    default: return;
    }
}

}  // namespace velnor
