/*
 * Fills the port with a poll function and the handle of the first SDL device that opens. A
 * non-null poll marks a device as open, and context holds its handle until closeDevice releases it
 * and clears both. refreshJoystick does nothing until openFirstJoystick has started SDL's joystick
 * layer.
 */
#include "platform/sdl/joystick.h"

#include <SDL.h>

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
    // Raw 16384 scales to 500 and gives 250 * 1000 / 750 = 333; starting from 0 avoids a jump at
    // the dead zone's edge.
    return sign * ((sign * value - kDeadZone) * kRange / (kRange - kDeadZone));
}

bool pollSdlJoystick(void* context, JoystickState& state) {
    auto* device = static_cast<SDL_Joystick*>(context);
    SDL_JoystickUpdate();
    // An unplugged device leaves state as it was.
    if (!SDL_JoystickGetAttached(device)) return false;
    state.x = SDL_JoystickNumAxes(device) > 0 ? scaleAxis(SDL_JoystickGetAxis(device, 0)) : 0;
    state.y = SDL_JoystickNumAxes(device) > 1 ? scaleAxis(SDL_JoystickGetAxis(device, 1)) : 0;
    int buttons = SDL_JoystickNumButtons(device);
    // Buttons the device lacks read as released.
    for (int i = 0; i < kJoystickButtons; ++i)
        state.buttons[i] = i < buttons && SDL_JoystickGetButton(device, i) ? 0x80 : 0;
    return true;
}

bool openAny(JoystickPort& joystick) {
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        SDL_Joystick* device = SDL_JoystickOpen(i);
        if (!device) continue;
        joystick.poll = pollSdlJoystick;
        joystick.context = device;
        return true;
    }
    return false;
}

void closeDevice(JoystickPort& joystick) {
    if (!joystick.poll) return;
    SDL_JoystickClose(static_cast<SDL_Joystick*>(joystick.context));
    joystick.poll = nullptr;
    joystick.context = nullptr;
}

}  // namespace

bool openFirstJoystick(JoystickPort& joystick) {
    if (!joystick.layerStarted) {
        if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return false;
        joystick.layerStarted = true;
    }
    // A device already open is kept, so a second call does not open another handle.
    return joystick.poll || openAny(joystick);
}

bool refreshJoystick(JoystickPort& joystick) {
    if (!joystick.layerStarted) return false;
    SDL_JoystickUpdate();  // also notices devices coming and going
    if (joystick.poll) {
        if (SDL_JoystickGetAttached(static_cast<SDL_Joystick*>(joystick.context))) return false;
        closeDevice(joystick);
        openAny(joystick);
        // True even if no other device opened, since the old one is gone.
        return true;
    }
    return openAny(joystick);
}

void closeJoystick(JoystickPort& joystick) {
    closeDevice(joystick);
    // SDL counts subsystem starts, so layerStarted pairs one quit with one successful start.
    if (joystick.layerStarted) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    joystick.layerStarted = false;
}

}  // namespace velnor
