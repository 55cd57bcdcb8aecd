// velnor-options.cfg: the desktop program's choices that velnor.cfg, whose
// layout is fixed, has no place for. Lines "name=value"; lines starting
// with '#', unknown names and unreadable values are passed over, so the
// file can grow without breaking older copies of the program.
#pragma once

#include <string>

#include "platform/pad_bindings.h"

namespace velnor {

struct DesktopOptions {
    bool integerScaling = false;  // the picture grows in whole multiples only
    int fastForwardSpeed = 0;     // 2, 3, 4, 8 times, or 0: unlimited
    bool rewind = true;           // a ring of past states is kept while a game runs
    int rewindSeconds = 60;       // how far back the ring reaches: 10, 30, 60 or 120
    int rewindKey = 41;           // DirectInput scan code held to run backwards (`)
    bool rumble = true;           // rumble cartridges shake the pad
    // Not stored: the file is there but is no regular file or is larger
    // than any the program reads; it is never written over.
    bool fileUnusable = false;
    bool pauseWhenInactive = true;  // another program's window active: the game waits
    PadBindings gamepads;  // the Gamepad window's pads and inputs, per player
};

constexpr const char* kOptionsFileName = "velnor-options.cfg";

std::string optionsBytes(const DesktopOptions& options);
void parseOptions(DesktopOptions& options, const std::string& bytes);

// A missing or unusable file leaves the defaults (the latter with a line on
// standard error).
void loadOptionsFile(DesktopOptions& options, const std::string& path);
// Through a temporary file and a rename, as velnor.cfg; true without
// writing when the file read was unusable.
bool saveOptionsFile(const DesktopOptions& options, const std::string& path);

}  // namespace velnor
