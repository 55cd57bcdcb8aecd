#include "platform/sdl/joystick.h"

#include <SDL.h>

#include "input/input_state.h"

namespace velnor {

namespace {

constexpr int kRange = 1000;
constexpr int kDeadZone = 250;  // a quarter of the range

int scaleAxis(Sint16 raw) {
    int value = raw * kRange / 32767;
    if (value < -kRange) value = -kRange;
    if (value > kRange) value = kRange;
    if (value > -kDeadZone && value < kDeadZone) return 0;
    // Outside the dead zone the range starts again from 0.
    int sign = value < 0 ? -1 : 1;
    return sign * ((sign * value - kDeadZone) * kRange / (kRange - kDeadZone));
}

bool pollSdlJoystick(void* context, JoystickState& state) {
    auto* device = static_cast<SDL_Joystick*>(context);
    SDL_JoystickUpdate();
    if (!SDL_JoystickGetAttached(device)) return false;
    state.x = SDL_JoystickNumAxes(device) > 0 ? scaleAxis(SDL_JoystickGetAxis(device, 0)) : 0;
    state.y = SDL_JoystickNumAxes(device) > 1 ? scaleAxis(SDL_JoystickGetAxis(device, 1)) : 0;
    int buttons = SDL_JoystickNumButtons(device);
    for (int i = 0; i < kJoystickButtons; ++i)
        state.buttons[i] = i < buttons && SDL_JoystickGetButton(device, i) ? 0x80 : 0;
    return true;
}

bool openAny(InputState& input) {
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        SDL_Joystick* device = SDL_JoystickOpen(i);
        if (!device) continue;
        input.pollJoystick = pollSdlJoystick;
        input.joystickContext = device;
        return true;
    }
    return false;
}

void closeDevice(InputState& input) {
    if (!input.pollJoystick) return;
    SDL_JoystickClose(static_cast<SDL_Joystick*>(input.joystickContext));
    input.pollJoystick = nullptr;
    input.joystickContext = nullptr;
}

}  // namespace

bool openFirstJoystick(InputState& input) {
    if (!input.joystickLayerStarted) {
        if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return false;
        input.joystickLayerStarted = true;
    }
    return input.pollJoystick || openAny(input);
}

bool refreshJoystick(InputState& input) {
    if (!input.joystickLayerStarted) return false;
    SDL_JoystickUpdate();  // also notices devices coming and going
    if (input.pollJoystick) {
        if (SDL_JoystickGetAttached(static_cast<SDL_Joystick*>(input.joystickContext))) return false;
        closeDevice(input);
        openAny(input);
        return true;
    }
    return openAny(input);
}

void closeJoystick(InputState& input) {
    closeDevice(input);
    if (input.joystickLayerStarted) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    input.joystickLayerStarted = false;
}

}  // namespace velnor
