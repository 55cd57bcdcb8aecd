// The main window's key-down shortcuts (Windows virtual-key codes) and the
// routine that brings the menu in line with the settings.
#include <cstdio>
#include <filesystem>
#include <string>

#include <QMainWindow>

#include "app/menu_ids.h"
#include "app/shell.h"
#include "records/machine.h"
#include "cart/cartridge_info.h"
#include "common/messages.h"
#include "video/frame_output.h"
#include "video/palette.h"
#include "video/screenshot.h"

namespace velnor {

namespace {

constexpr int kVkF11 = 0x7A;
constexpr int kVkControl = 0x11, kVkShift = 0x10, kVkEscape = 0x1B, kVkF2 = 0x71, kVkF3 = 0x72, kVkF4 = 0x73,
              kVkF5 = 0x74, kVkF6 = 0x75, kVkF7 = 0x76,
              kVkF12 = 0x7B, kVkOem5 = 0xDC, kVkOemPlus = 0xBB;

// F5-F7: the layer flips with its "on"/"off" message, the item follows.
void flipLayer(Shell& shell, int bit, int id) {
    // The bit is flipped first and then read back, so the check mark shows the new state: with
    // layerEnable 7 and bit 1, the flip leaves 5, and (5 >> 1) & 1 is 0, which unchecks the item.
    toggleLayer(shell.app, bit);
    checkItem(shell, id, (shell.app.screen.layerEnable >> bit) & 1);
}

// Held down, F3 keeps cycling through the ten slots.
void nextStateSlot(Shell& shell) {
    // Slot 9 wraps to 0, as (9 + 1) % 10 is 0.
    chooseFirstStateSlot(shell, (shell.firstStateSlot + 1) % 10);
    showScreenMessage(shell.app,
                      std::string(message(MsgCurrentSlot)) + " " +
                          std::to_string(shell.firstStateSlot),
                      60, shell.app.firstMachine);
}

// Digit keys follow their place on the keyboard: 1 to 9 give 0 to 8 (0x35 gives 4) and 0 gives 9,
// with the two OEM keys after it as 10 and 11. The -1 for other keys lets handleKeyDown pass them
// on.
int paletteForKey(int vk) {
    if (vk >= 0x31 && vk <= 0x39) return vk - 0x31;
    if (vk == 0x30) return 9;
    if (vk == kVkOem5) return 10;
    if (vk == kVkOemPlus) return 11;
    return -1;
}

// Radio check of the item whose setting value matches, else of `fallback`.
void radioByValue(Shell& shell, int value, std::initializer_list<std::pair<int, int>> items,
                  int fallback) {
    for (auto [v, id] : items)
        if (v == value) return checkRadio(shell, id);
    checkRadio(shell, fallback);
}

// Filter settings: radio item and enlargement; unknown values become off.
void syncFilter(Shell& shell, int& filter, int& scale, int base) {
    // The three tables share one index, and entry 4 is the off case. Filter 5 matches at index 3,
    // which gives item base + 2 and scale 8; filter 3 matches nothing and ends with item base + 0
    // and scale 1.
    static const int kValue[5] = {1, 2, 4, 5, 0};
    static const int kItem[5] = {1, 3, 4, 2, 0};
    static const int kScale[5] = {2, 2, 3, 8, 1};
    int k = 4;
    for (int i = 0; i < 4; ++i)
        if (filter == kValue[i]) k = i;
    // The parameter refers to the setting itself, so an unknown value is corrected there too and
    // not just in the menu.
    if (k == 4) filter = 0;
    checkRadio(shell, base + kItem[k]);
    scale = kScale[k];
}

}  // namespace

// One branch runs per key. F, P and R are taken here even without Ctrl: they then do nothing and
// do not reach additionKeyDown. Letters compare as characters because their virtual-key codes
// equal the capital ASCII codes.
void handleKeyDown(Shell& shell, int vk) {
    App& app = shell.app;
    if (vk == kVkControl) {
        shell.ctrlHeld = true;
    } else if (vk == kVkShift) {
        shell.shiftHeld = true;
    } else if (vk == kVkEscape) {
        shell.mainWindow->close();
    } else if (vk == 'F') {
        if (shell.ctrlHeld) app.input.softResetRequest = 1;
    } else if (vk == 'P') {
        if (shell.ctrlHeld) togglePause(shell);
    } else if (vk == 'R') {
        if (shell.ctrlHeld) restartMachine(shell, *app.firstMachine);
    } else if (vk == kVkF2) {
        saveFirstState(shell);
    } else if (vk == kVkF3) {
        nextStateSlot(shell);
    } else if (vk == kVkF4) {
        loadFirstState(shell);
    } else if (vk == kVkF5) {
        flipLayer(shell, 0, MenuLayerBackground);
    } else if (vk == kVkF6) {
        flipLayer(shell, 1, MenuLayerWindow);
    } else if (vk == kVkF7) {
        flipLayer(shell, 2, MenuLayerSprites);
    } else if (vk == kVkF11) {
        toggleFullscreen(shell);
    } else if (vk == kVkF12) {
        // The picture says "Screenshot"; standard output says where it went.
        const std::string written = takeScreenshot(app, shell.ctrlHeld);
        if (!written.empty()) {
            std::error_code error;
            // The error_code overload reports a failed lookup without throwing; the path as
            // takeScreenshot returned it is printed instead.
            const std::filesystem::path where = std::filesystem::absolute(written, error);
            std::printf("Screenshot %s\n", (error ? written : where.string()).c_str());
            // Piped output is buffered in blocks, so without the flush a reader would see the path
            // late.
            std::fflush(stdout);
        }
    } else if (int set = paletteForKey(vk); set >= 0) {
        // Only monochrome games running in Color mode take the set.
        selectCompatPalette(app, set);
    } else {
        additionKeyDown(shell, vk);  // keys the shortcuts above leave alone
    }
}

void handleKeyUp(Shell& shell, int vk) {
    if (vk == kVkControl) shell.ctrlHeld = false;
    if (vk == kVkShift) shell.shiftHeld = false;
}

// An empty entry leaves its menu item's text and enabled state as they were. Start-up also hooks
// this routine to changes of the recent list.
void renameRecentItems(Shell& shell) {
    const Settings& s = shell.app.settings;
    for (int i = 0; i < 10; ++i)
        if (!s.recentRoms[i].empty()) {
            renameItem(shell, MenuRecentFirst + i, s.recentRoms[i]);
            showItemEnabled(shell, MenuRecentFirst + i, true);
        }
}

// Runs at start-up once the configuration is loaded. Many tests below act on one outcome alone, so
// the menu's initial check marks must already fit the other: a false visualRumble unchecks its
// item, a true one touches nothing. Corrected filter and videoSize values are written back into
// the settings.
void applySettingsToMenu(Shell& shell) {
    Settings& s = shell.app.settings;
    radioByValue(shell, s.unlicensedMode, {{1, MenuUnlicensedDisabled}, {2, MenuUnlicensedLiCheng}, {3, MenuUnlicensedSintax}},
                 MenuUnlicensedAuto);
    renameRecentItems(shell);
    if (s.gbcSgbBorder == 1) checkRadio(shell, MenuGbcSgbBorder);
    if (s.gbcSgbBorder == 2) checkRadio(shell, MenuGbcInitialSgbBorder);
    if (s.autoFrameskip) checkItem(shell, MenuAutoFrameskip, true);
    if (s.realColors) checkItem(shell, MenuRealColors, true);
    radioByValue(shell, s.soundVolume, {{2, MenuVolumeFirst + 1}, {3, MenuVolumeFirst + 2}, {4, MenuVolumeFirst + 3}},
                 MenuVolumeFirst);
    if (s.reverseStereo) checkItem(shell, MenuReverseStereo, true);
    if (s.lowpassFilter != 0) uncheckItem(shell, MenuLowpassNone);
    if (s.lowpassFilter == 1) checkRadio(shell, MenuLowpassLevel1);
    if (s.lowpassFilter == 2) checkRadio(shell, MenuLowpassLevel2);
    syncFilter(shell, s.borderFilter, shell.app.screen.borderScale, MenuBorderFilterFirst);
    syncFilter(shell, s.videoFilter, shell.app.screen.gameScale, MenuFilterFirst);
    // Comes after both syncFilter calls because they set borderScale and gameScale.
    recreateSurfaces(shell.app);
    if (!s.visualRumble) uncheckItem(shell, MenuVisualRumble);
    if (!s.haltOnUnknownOpcode) uncheckItem(shell, MenuHaltOnUnknownOpcode);
    if (!s.spriteLimit) uncheckItem(shell, MenuSpriteLimit);
    if (!s.lcdOffClearScreen) uncheckItem(shell, MenuLcdOffClearScreen);
    if (s.soundOn == 0) uncheckItem(shell, MenuSoundOn);
    if (s.filterUseMmx) checkItem(shell, MenuUseMmx, true);
    if (s.reduceCpuUsage) checkItem(shell, MenuReduceCpuUsage, true);
    if (s.oppositeDirections) checkItem(shell, MenuOppositeDirections, true);
    if (s.speedupSkipFrames) checkItem(shell, MenuSpeedupSkipFrames, true);
    if (s.speedupSoundOff) checkItem(shell, MenuSpeedupSoundOff, true);
    // Outside 0 to 3 the sum would be an id beyond this group's four items, so no radio is set.
    if (s.joystickPlayer >= 0 && s.joystickPlayer <= 3) checkRadio(shell, MenuJoystickPlayerFirst + s.joystickPlayer);
    checkRadio(shell, MenuFrameSkipFirst + s.frameSkip);
    radioByValue(shell, s.gbPalette, {{2, MenuPaletteBrown}, {3, MenuPaletteGreen}, {1, MenuPaletteGray}},
                 MenuPaletteBlackWhite);
    radioByValue(shell, s.mixFrames, {{1, MenuMixFramesFirst + 1}, {2, MenuMixFramesFirst + 2}}, MenuMixFramesFirst);
    selectPresentCallbacks(shell.app);
    // Sizes run from 1 to 4; 0 or 7, for example, becomes 2 before the window is sized.
    if (s.videoSize < 1 || s.videoSize > 4) s.videoSize = 2;
    resizeForScreen(shell, 160, 144);
}

}  // namespace velnor
