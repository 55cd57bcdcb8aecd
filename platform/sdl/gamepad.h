// The pads of the Gamepad window through SDL2's game controller layer:
// every pad connected is opened, with its mapping from SDL's database (and
// from gamecontrollerdb.txt in the configuration folder, when there is
// one), so common pads give named buttons; pads without a mapping give
// their raw buttons, axes and hats. The joystick of the controls dialog
// (joystick.h) works beside it, unchanged.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/pad_bindings.h"

namespace velnor {

struct OpenPad {
    void* joystick = nullptr;    // SDL_Joystick
    void* controller = nullptr;  // SDL_GameController, null without a mapping
    int32_t instance = -1;
    std::string guid, name;
};

struct GamepadLayer {
    bool started = false;
    std::vector<OpenPad> pads;
    const PadBindings* bindings = nullptr;  // the options' bindings, read at every poll
    bool rumbling[kPadPlayers] = {};
};

// The capture of the Gamepad window: what was held at the last look, so
// that only a new press binds (a button still held from the last binding
// does not bind the next one too).
struct PadCapture {
    bool primed = false;
    std::vector<std::pair<int32_t, PadInput>> held;  // pad instance, input
};

constexpr const char* kMappingFileName = "gamecontrollerdb.txt";

// False when SDL's game controller layer cannot start (the program goes on
// without pads).
bool startGamepads(GamepadLayer& layer, const std::string& configDirectory);
// Opens pads connected since the last look and drops the ones unplugged.
void refreshGamepads(GamepadLayer& layer);
void stopGamepads(GamepadLayer& layer);
// The joypad poll reads the bound pads through the port.
void hookGamepads(GamepadPort& port, GamepadLayer& layer);

// The pad that plays for `player`: of the pads with the player's GUID, the
// next one after those the lower players with that GUID took (round again
// when there are fewer); null when none is connected.
const OpenPad* padOfPlayer(const GamepadLayer& layer, int player);
// Game Boy buttons held on the player's pad, in holdButtons' bits.
uint8_t padButtonsHeld(GamepadLayer& layer, int player);

// The first input pressed since the last call on any pad, with that pad;
// false when there is none (the first call only notes what is held).
bool capturePadInput(GamepadLayer& layer, PadCapture& capture, const OpenPad*& pad, PadInput& input);
// "a", "dpup", "leftx-" for the named inputs; "button 3", "axis 1+",
// "hat 0 up" for raw ones; "" for none.
std::string padInputName(const PadInput& input);

// The motor of the player's pad on or off (SDL's rumble, on pads that have
// one); a motor left on stops by itself a quarter of a second after the
// last call.
void rumblePad(GamepadLayer& layer, int player, bool on);

}  // namespace velnor
