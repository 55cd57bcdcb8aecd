// The pads of RetroArch as the keyboard the joypad poll reads: each of
// the four players has twelve key codes of its own, held while the pad's
// button is, so the Super GB's four-player adapter and autofire work as in
// the window. The left stick tilts an MBC7 cartridge.
#include "libretro/core.h"

#include <algorithm>

#include "cart/cartridge_info.h"
#include "input/key_names.h"

namespace velnor::libretro {

namespace {

// Codes no key of the window's defaults uses, twelve per player.
constexpr int kFirstPlayerCode = 130;

// In the order of Settings::playerKeys: A, B, START, SELECT, autofire A,
// autofire B, autofire START, autofire SELECT, UP, DOWN, LEFT, RIGHT.
constexpr int kPadButtons[12] = {
    RETRO_DEVICE_ID_JOYPAD_A,     RETRO_DEVICE_ID_JOYPAD_B,    RETRO_DEVICE_ID_JOYPAD_START,
    RETRO_DEVICE_ID_JOYPAD_SELECT, RETRO_DEVICE_ID_JOYPAD_X,   RETRO_DEVICE_ID_JOYPAD_Y,
    -1,                            -1,                          RETRO_DEVICE_ID_JOYPAD_UP,
    RETRO_DEVICE_ID_JOYPAD_DOWN,   RETRO_DEVICE_ID_JOYPAD_LEFT, RETRO_DEVICE_ID_JOYPAD_RIGHT,
};

int playerCode(int player, int index) { return kFirstPlayerCode + player * 12 + index; }

// The tilt sensor reads 1897..2197 around 2047. The stick tilts as the
// window's tilt keys do: left and up raise the readings.
int32_t tiltFromAxis(int16_t axis) { return std::clamp(2047 - axis * 150 / 32767, 1897, 2197); }

}  // namespace

void declareInput() {
    static const retro_input_descriptor kDescriptors[] = {
#define PAD(port, id, text) {port, RETRO_DEVICE_JOYPAD, 0, id, text}
#define PLAYER(port)                                            \
    PAD(port, RETRO_DEVICE_ID_JOYPAD_LEFT, "D-Pad Left"),       \
    PAD(port, RETRO_DEVICE_ID_JOYPAD_UP, "D-Pad Up"),           \
    PAD(port, RETRO_DEVICE_ID_JOYPAD_DOWN, "D-Pad Down"),       \
    PAD(port, RETRO_DEVICE_ID_JOYPAD_RIGHT, "D-Pad Right"),     \
    PAD(port, RETRO_DEVICE_ID_JOYPAD_B, "B"),                   \
    PAD(port, RETRO_DEVICE_ID_JOYPAD_A, "A"),                   \
    PAD(port, RETRO_DEVICE_ID_JOYPAD_Y, "Autofire B"),          \
    PAD(port, RETRO_DEVICE_ID_JOYPAD_X, "Autofire A"),          \
    PAD(port, RETRO_DEVICE_ID_JOYPAD_SELECT, "Select"),         \
    PAD(port, RETRO_DEVICE_ID_JOYPAD_START, "Start")
        PLAYER(0), PLAYER(1), PLAYER(2), PLAYER(3),
        {0, RETRO_DEVICE_ANALOG, RETRO_DEVICE_INDEX_ANALOG_LEFT, RETRO_DEVICE_ID_ANALOG_X,
         "Tilt X (MBC7)"},
        {0, RETRO_DEVICE_ANALOG, RETRO_DEVICE_INDEX_ANALOG_LEFT, RETRO_DEVICE_ID_ANALOG_Y,
         "Tilt Y (MBC7)"},
        {0, 0, 0, 0, nullptr},
#undef PLAYER
#undef PAD
    };
    environment(RETRO_ENVIRONMENT_SET_INPUT_DESCRIPTORS, const_cast<retro_input_descriptor*>(kDescriptors));

    retro_rumble_interface rumble{};
    callbacks().rumble =
        environment(RETRO_ENVIRONMENT_GET_RUMBLE_INTERFACE, &rumble) ? rumble.set_rumble_state : nullptr;
}

void readInput(Core& c) {
    App& app = c.app;
    Callbacks& cb = callbacks();
    for (int player = 0; player < 4; ++player)
        for (int i = 0; i < 12; ++i) app.settings.playerKeys[player][i] = playerCode(player, i);
    app.input.keyboardFocus = true;
    if (cb.inputPoll) cb.inputPoll();
    if (!cb.inputState) return;
    for (int player = 0; player < 4; ++player) {
        for (int i = 0; i < 12; ++i) {
            const bool held = kPadButtons[i] >= 0 &&
                              cb.inputState(player, RETRO_DEVICE_JOYPAD, 0, kPadButtons[i]) != 0;
            setKey(app.input, playerCode(player, i), held);
        }
    }
    const Machine& m = *c.machine;
    if (m.cartInfo && m.cartInfo->mbcFamily == FamilyMbc7) {
        // The stick's position is the reading (no keys' return to the centre).
        app.input.tiltFromStick = true;
        app.input.tiltX = tiltFromAxis(
            cb.inputState(0, RETRO_DEVICE_ANALOG, RETRO_DEVICE_INDEX_ANALOG_LEFT, RETRO_DEVICE_ID_ANALOG_X));
        app.input.tiltY = tiltFromAxis(
            cb.inputState(0, RETRO_DEVICE_ANALOG, RETRO_DEVICE_INDEX_ANALOG_LEFT, RETRO_DEVICE_ID_ANALOG_Y));
    }
}

// The rumble cartridge's motor runs while the game keeps its bit set: the
// controller counts the frames of shake it asked for.
void updateRumble(Core& c) {
    const bool on = c.machine->rumbleFrames > 0;
    if (on) c.machine->rumbleFrames -= 1;
    if (on == c.rumbleOn) return;
    c.rumbleOn = on;
    if (callbacks().rumble) callbacks().rumble(0, RETRO_RUMBLE_STRONG, on ? 0xFFFF : 0);
}

}  // namespace velnor::libretro
