// The gamepad bindings: for each player, one pad (known by its SDL GUID,
// with the name it gave) and, for each Game Boy button, the pad input that
// presses it. Inputs are either the game controller layer's named buttons
// and axes (numbered as SDL numbers them, so a mapped pad reads the same
// whatever its make) or the raw joystick's buttons, axis directions and
// hats, for pads the mapping database does not know. Nothing here knows
// SDL: the platform layer reads the pads.
#pragma once

#include <cstdint>
#include <string>

namespace velnor {

enum class PadInputKind : uint8_t { None, Button, Axis, JoyButton, JoyAxis, Hat };

struct PadInput {
    PadInputKind kind = PadInputKind::None;
    uint8_t index = 0;  // button, axis or hat number
    int8_t direction = 0;  // axes: -1 or +1; hats: the hat bit (1 up, 2 right, 4 down, 8 left)
    bool operator==(const PadInput&) const = default;
};

// The Game Boy buttons in the order the window lists them; the bit of each
// in the mask GamepadPort::poll returns is the order holdButtons uses.
constexpr int kPadButtons = 8;
enum PadButton { PadUp, PadDown, PadLeft, PadRight, PadA, PadB, PadStart, PadSelect };
const char* padButtonName(int button);     // "Up", ..., "Select"
uint8_t padButtonMask(int button);         // bit 0 A, 1 B, 2 Start, 3 Select, 4 Up, 5 Down, 6 Left, 7 Right

constexpr int kPadPlayers = 4;

struct PlayerPad {
    std::string guid;  // empty: the player has no pad
    std::string name;  // as the pad gave it when bound
    PadInput inputs[kPadButtons];
};

struct PadBindings {
    PlayerPad players[kPadPlayers];
};

// The bound pads as a platform layer hands them out: the Game Boy buttons
// a player's pad holds now, in holdButtons' bits; null poll when no pad
// layer runs.
struct GamepadPort {
    uint8_t (*poll)(void* context, int player) = nullptr;
    void* context = nullptr;
};

// "button 11", "axis 1-", "joybutton 3", "joyaxis 2+", "hat 0 4"; "" for
// none. parsePadInput takes the same text and refuses anything else.
std::string padInputText(const PadInput& input);
bool parsePadInput(const std::string& text, PadInput& out);

// velnor-options.cfg lines "gamepad1-guid=", "gamepad1-name=",
// "gamepad1-a=..." for every player with a pad.
std::string padBindingLines(const PadBindings& bindings);
// One "name=value" pair of the file; false when the name is no gamepad
// line (a gamepad line with an unreadable value is passed over, true).
bool readPadBindingLine(PadBindings& bindings, const std::string& name, const std::string& value);

}  // namespace velnor
