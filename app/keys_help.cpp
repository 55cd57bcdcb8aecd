/*
 * Builds the key list as one plain text, section by section, from the live settings and options.
 * Each row goes through one helper that lines up labels and values, and the sections for players
 * and pads add a note in brackets when they have nothing to show. The bindings are read at each
 * call, so the text follows changes to them; most of the hotkey rows are fixed wording and must be
 * edited by hand when a hotkey changes.
 */
#include "app/keys_help.h"

#include "app/options_file.h"
#include "common/settings.h"
#include "input/key_names.h"
#include "platform/sdl/gamepad.h"

namespace velnor {

namespace {

// Binding order of playerKeys with the dialogs' labels.
const char* const kButtonNames[12] = {"A",          "B",          "Start",          "Select",
                                      "Autofire A", "Autofire B", "Autofire Start", "Autofire Select",
                                      "Up",         "Down",       "Left",           "Right"};
// Listed in the order a player reads them: directions first.
const int kListOrder[12] = {8, 9, 10, 11, 0, 1, 2, 3, 4, 5, 6, 7};

// A label and its value in two columns; an empty label continues the
// value of the line above.
std::string pair(const char* label, const std::string& value) {
    std::string line = "  " + std::string(label) + (*label ? ":" : "");
    // Values start at column 20: "Start" makes "  Start:", 8 characters, and gets 12 spaces. A
    // label of 17 characters or more already fills the column, so a single space keeps it apart
    // from its value. The width counts bytes, so a label outside ASCII would shift its value.
    if (line.size() < 20) line.resize(20, ' ');
    else line += ' ';
    return line + value + "\n";
}

std::string playerKeys(const Settings& s, int player) {
    std::string out;
    for (int k : kListOrder) {
        // The same k picks the label and the binding, so kButtonNames must keep the order of the
        // settings array; kListOrder changes only the order of the rows.
        const int code = s.playerKeys[player][k];
        if (player > 0 && code == 0) continue;  // players 2-4 start with no keys
        out += pair(kButtonNames[k], keyName(code));
    }
    // Only players 2-4 can get the note, because player 1's rows are written even for a code of 0.
    return out.empty() ? "  (no keys bound)\n" : out;
}

std::string gamepads(const PadBindings& bindings) {
    std::string out = "Gamepads (Controls > Gamepad...):\n";
    bool any = false;
    for (int p = 0; p < kPadPlayers; ++p) {
        const PlayerPad& pad = bindings.players[p];
        // An empty guid marks a player without a pad, and whatever inputs are stored for that
        // player are left out too.
        if (pad.guid.empty()) continue;
        any = true;
        // The temporary label lives until the end of this statement, and pair copies it, so the
        // pointer does not outlast it.
        out += pair(("Player " + std::to_string(p + 1)).c_str(), pad.name);
        for (int b = 0; b < kPadButtons; ++b)
            if (pad.inputs[b].kind != PadInputKind::None)
                out += pair(padButtonName(b), padInputName(pad.inputs[b]));
    }
    return any ? out : out + "  (no pad bound)\n";
}

}  // namespace

std::string keysHelpText(const Settings& s, const DesktopOptions& options) {
    std::string out = "Player 1 keys (Controls > 1...):\n" + playerKeys(s, 0);
    out += pair("L (GBA wide)", keyName(s.keyL));
    out += pair("R (GBA narrow)", keyName(s.keyR));
    out += pair("Speedup (held)", keyName(s.keySpeedup));
    // Players count from 0 in the settings and from 1 in the text: p = 1 prints "Player 2 keys
    // (Controls > 2...)".
    for (int p = 1; p < 4; ++p)
        out += "Player " + std::to_string(p + 1) + " keys (Controls > " + std::to_string(p + 1) +
               "...):\n" + playerKeys(s, p);
    out += "Tilt sensor keys (Controls > Sensor...):\n";
    out += pair("Up", keyName(s.keySensorUp));
    out += pair("Down", keyName(s.keySensorDown));
    out += pair("Left", keyName(s.keySensorLeft));
    out += pair("Right", keyName(s.keySensorRight));
    out += "Joystick (Controls > Use Joystick for: ";
    // A value outside 0 to 3 means that no player has the joystick; 2 prints "player 3".
    out += s.joystickPlayer >= 0 && s.joystickPlayer <= 3 ? "player " + std::to_string(s.joystickPlayer + 1)
                                                          : std::string("nobody");
    out += "; Controls > Joystick Buttons...):\n";
    out += pair("Stick", "directions");
    const std::pair<const char*, int> buttons[] = {
        {"A", s.joyButtonA},           {"B", s.joyButtonB},
        {"Start", s.joyButtonStart},   {"Select", s.joyButtonSelect},
        {"Autofire A", s.joyButtonAutofireA}, {"Autofire B", s.joyButtonAutofireB}};
    // Button numbers are printed as stored, without the one added to player numbers.
    for (const auto& [label, button] : buttons) out += pair(label, "button " + std::to_string(button));
    out += gamepads(options.gamepads);
    out += "Hotkeys:\n";
    out += pair("F2", "save state in the current slot");
    out += pair("F3", "next state slot");
    out += pair("F4", "load state from the current slot");
    out += pair("F5 / F6 / F7", "background / window / sprites on or off");
    out += pair("F11, Alt+Enter", "fullscreen on or off");
    out += pair("F12", "screenshot (Ctrl+F12: of the second machine)");
    out += pair("Ctrl+F", "soft reset");
    out += pair("Ctrl+P", "pause");
    out += pair("Ctrl+R", "hard reset");
    out += pair("Esc", "quit");
    out += pair("1-9, 0, \\, =", "colour sets 1-12 for monochrome games in Color mode");
    out += pair("Tab", "fast forward on or off (Options > Fast Forward Speed, also for the held key)");
    out += pair("F1 F8 F9 F10", "load state slot 1 / 2 / 3 / 4 (with Shift: save)");
    out += pair("Ins Home PgUp", "load state slot 5 / 6 / 7 (with Shift: save)");
    out += pair("Del End PgDn", "load state slot 8 / 9 / 0 (with Shift: save)");
    // The one row of this section whose key can be changed, so its name comes from the options.
    out += pair("Rewind (held)", std::string(keyName(options.rewindKey)) +
                                      ": the game runs backwards, in silence (Options > Rewind)");
    out += "Pauses:\n";
    out += pair("Ctrl+P", "until Ctrl+P again (System > Pause)");
    out += pair("Other window", "another program's window active, unless turned off");
    // The empty label leaves 20 blanks, which puts this text right under the value of the row
    // above; the two rows must stay together.
    out += pair("", "in Options > Pause When Inactive");
    out += pair("Always", "an open menu, a dialog of velnor, the window being moved");
    return out;
}

}  // namespace velnor
