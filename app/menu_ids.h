// The command ids of the main window's menu, shared by the menu table, the
// commands and the shortcuts. Items of one radio group share the high byte
// of their id; a group is named by its first id.
#pragma once

namespace velnor {

enum MenuId : int {
    // File
    MenuLoadRom = 1,
    MenuRecentFirst = 48,  // 48-57: the ten recent ROMs
    MenuRecentLast = 57,
    MenuCloseRom = 10,
    MenuRomInfo = 9,
    MenuDirectories = 12,
    MenuExit = 11,
    // File > GB2
    MenuGb2LoadRom = 2,
    MenuGb2LoadSame = 5,
    MenuGb2CloseRom = 3,
    MenuGb2SoftReset = 16,
    MenuGb2HardReset = 4,
    MenuGb2LoadFirstBattery = 6,
    MenuGb2LoadState = 7,
    MenuGb2SaveState = 8,
    MenuGb2StateSlotFirst = 8192,  // 8192-8201
    MenuGb2SystemKindFirst = 16384,  // automatic, original, pocket, GBA, Color
    // System
    MenuSoftReset = 15,
    MenuHardReset = 14,
    MenuPause = 17,
    MenuLoadState = 18,
    MenuSaveState = 19,
    MenuStateSlotFirst = 4096,  // 4096-4105
    MenuSystemKindFirst = 12288,  // 12288-12294 by system kind
    MenuGbcSgbBorder = 10240,
    MenuGbcInitialSgbBorder = 10241,
    MenuUnlicensedAuto = 36864,
    MenuUnlicensedLiCheng = 36865,
    MenuUnlicensedDisabled = 36866,
    MenuUnlicensedSintax = 36867,
    MenuExternalDeviceFirst = 61440,  // none, Barcode Boy
    MenuSpeedupSkipFrames = 20,
    MenuSpeedupSoundOff = 21,
    MenuHaltOnUnknownOpcode = 22,
    MenuReduceCpuUsage = 29,
    MenuGameGenie = 13,
    // Video
    MenuVideoSizeFirst = 20480,  // 1x-4x
    MenuPaletteBlackWhite = 24576,
    MenuPaletteBrown = 24577,
    MenuPaletteGreen = 24578,
    MenuPaletteGray = 24579,
    MenuFilterFirst = 28672,  // 28672-28676 in menu order
    MenuUseMmx = 47,
    MenuBorderFilterFirst = 32768,  // 32768-32772
    MenuAutoFrameskip = 45,
    MenuFrameSkipFirst = 40960,  // 0-9
    MenuMixFramesFirst = 45056,  // off, on, more
    MenuLayerBackground = 23,
    MenuLayerWindow = 24,
    MenuLayerSprites = 25,
    MenuRealColors = 46,
    MenuSpriteLimit = 26,
    MenuLcdOffClearScreen = 27,
    MenuVisualRumble = 28,
    MenuIntegerScaling = 58,  // not in the resource: the desktop program's own
    MenuFullscreen = 59,
    // Sound
    MenuSoundOn = 31,
    MenuChannelFirst = 32,  // 32-35: channels 1-4
    MenuLowpassLevel1 = 53248,
    MenuLowpassLevel2 = 53249,
    MenuLowpassNone = 53250,
    MenuVolumeFirst = 49152,  // 100%-400%
    MenuReverseStereo = 36,
    // Controls
    MenuControlsFirst = 38,  // 38-41: players 1-4
    MenuSensor = 42,
    MenuJoystickButtons = 43,
    MenuJoystickPlayerFirst = 57344,  // 57344-57347
    MenuOppositeDirections = 30,
    MenuAutofireSlow = 6144,
    MenuAutofireFastest = 6145,
    MenuAutofireFast = 6146,
    MenuAutofireMedium = 6147,
    // Debug: the desktop program's own tools for game makers (240-246)
    MenuDebugTiles = 240,
    MenuDebugTileMaps = 241,
    MenuDebugSprites = 242,
    MenuDebugPalettes = 243,
    MenuDebugMemory = 244,
    MenuDebugIoRegisters = 245,
    MenuDebugger = 246,
    // Help
    MenuAbout = 44,
    MenuKeysHelp = 60,  // the keys and bindings list
    // The desktop program's own additions, on ids the resource leaves free:
    // plain commands from 200, radio groups on high bytes 0x11-0x13.
    MenuSlotsWindow = 200,      // System > State > Slots...
    MenuUndoLoadState = 201,
    MenuUndoSaveState = 202,
    MenuCheatList = 203,        // System > Cheat List...
    MenuRewind = 204,           // Options > Rewind > On (check)
    MenuRewindKey = 205,
    MenuGamepad = 206,          // Controls > Gamepad...
    MenuRumble = 207,           // Controls > Pad Rumble (check)
    MenuGb2UndoLoadState = 208,
    MenuGb2UndoSaveState = 209,
    MenuSlotLoadFirst = 210,    // 210-219: "N: time" entries that load slot N
    MenuSlotLoadLast = 219,
    MenuNetHost = 250,          // File > Link over Network > Host...
    MenuNetJoin = 251,          // ... > Join...
    MenuNetLeave = 252,         // ... > Leave
    MenuFastForwardFirst = 0x1100,  // 2x, 3x, 4x, 8x, Unlimited
    MenuRewindSecondsFirst = 0x1200,  // 10, 30, 60, 120 s
};

}  // namespace velnor
