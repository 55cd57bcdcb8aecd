// The one record of user choices. Every subsystem reads it directly; the
// shell creates it with these defaults and fills it from velnor.cfg.
#pragma once

#include <string>

namespace velnor {

struct Settings {
    // Paths are kept as the host's (UTF-8) strings; velnor.cfg stores them
    // as raw UTF-16LE.
    std::string programDirectory;
    // Not stored: the folder of velnor.cfg; empty means programDirectory.
    // An installed program keeps it in the XDG configuration folder.
    std::string configDirectory;
    // Not stored: velnor.cfg is there but is no regular file or far larger
    // than any the program writes; it is read as missing and never written
    // over.
    bool configFileUnusable = false;
    std::string saveDirectory;
    std::string stateDirectory;
    std::string romDirectory;
    std::string recentRoms[10];

    bool haltOnUnknownOpcode = true;
    bool reduceCpuUsage = false;
    bool speedupSkipFrames = false;
    bool speedupSoundOff = false;
    int gbcSgbBorder = 0;
    int videoSize = 2;
    int mixFrames = 1;
    int gbPalette = 0;
    bool realColors = true;
    bool autoFrameskip = false;
    int frameSkip = 0;
    bool spriteLimit = true;
    bool lcdOffClearScreen = true;
    int videoFilter = 5;
    int borderFilter = 5;
    bool filterUseMmx = true;
    bool visualRumble = true;
    int soundOn = 1;
    bool reverseStereo = false;
    int lowpassFilter = 0;
    int soundVolume = 1;
    bool oppositeDirections = false;
    int joystickPlayer = -1;
    // DirectInput scan codes in the order A, B, START, SELECT, autofire A,
    // autofire B, autofire START, autofire SELECT, UP, DOWN, LEFT, RIGHT.
    int playerKeys[4][12] = {
        {44, 45, 28, 14, 30, 31, 0, 0, 200, 208, 203, 205},
        {}, {}, {}};
    int keyL = 16;
    int keyR = 17;
    int keySpeedup = 57;
    int keySensorLeft = 75;
    int keySensorRight = 77;
    int keySensorUp = 72;
    int keySensorDown = 80;
    int joyButtonA = 0;
    int joyButtonB = 1;
    int joyButtonStart = 2;
    int joyButtonSelect = 3;
    int joyButtonAutofireA = 4;
    int joyButtonAutofireB = 5;
    int autofireDelay = 0;   // not stored
    int unlicensedMode = 0;  // not stored: 0 auto, 1 disabled, 2 Li Cheng, 3 Sintax
};

// Sets the directory defaults that derive from programDirectory.
void setDirectoryDefaults(Settings& settings);

}  // namespace velnor
