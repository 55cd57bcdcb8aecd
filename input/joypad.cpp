#include "input/joypad.h"

#include "system/app.h"
#include "records/machine.h"

namespace velnor {

namespace {

constexpr int32_t kPressed = 0;
constexpr int32_t kReleased = 1;

bool down(const InputState& input, int code) {
    return code > 0 && code < 256 && (input.keys[code] & 0x80) != 0;
}

// One button with its plain and autofire keys. The autofire key wins; it
// flips the line at its first poll and then every autofireDelay polls.
void mapButton(App& app, int32_t& button, int plainKey, int autofireKey, int32_t& counter) {
    const InputState& input = app.input;
    if (down(input, autofireKey)) {
        counter -= 1;
        if (counter <= 0) {
            counter = app.settings.autofireDelay;
            button = button == kPressed ? kReleased : kPressed;
        }
    } else if (down(input, plainKey)) {
        button = kPressed;
    } else {
        button = kReleased;
        counter = 0;
    }
}

// A direction key; unless opposite directions are allowed the key read
// last in the order LEFT, RIGHT, UP, DOWN releases its opposite.
void mapDirection(App& app, int32_t& button, int32_t& opposite, int key) {
    if (down(app.input, key)) {
        button = kPressed;
        if (!app.settings.oppositeDirections) opposite = kReleased;
    } else {
        button = kReleased;
    }
}

void autofireJoystick(App& app, int32_t& button, bool held, int32_t& counter) {
    if (held) {
        counter -= 1;
        if (counter <= 0) {
            counter = app.settings.autofireDelay;
            button = button == kPressed ? kReleased : kPressed;
        }
    } else {
        counter = 0;
    }
}

bool buttonHeld(const JoystickState& js, int number) {
    return number >= 0 && number < kJoystickButtons && (js.buttons[number] & 0x80) != 0;
}

void pollJoystick(App& app, Machine& m) {
    InputState& input = app.input;
    JoystickState js;
    if (!input.keyboardFocus || !input.pollJoystick(input.joystickContext, js)) return;
    if (js.x < 0) { m.buttonLeft = kPressed; m.buttonRight = kReleased; }
    if (js.x > 0) { m.buttonRight = kPressed; m.buttonLeft = kReleased; }
    if (js.y < 0) { m.buttonUp = kPressed; m.buttonDown = kReleased; }
    if (js.y > 0) { m.buttonDown = kPressed; m.buttonUp = kReleased; }
    const Settings& s = app.settings;
    if (buttonHeld(js, s.joyButtonA)) m.buttonA = kPressed;
    if (buttonHeld(js, s.joyButtonB)) m.buttonB = kPressed;
    if (buttonHeld(js, s.joyButtonStart)) m.buttonStart = kPressed;
    if (buttonHeld(js, s.joyButtonSelect)) m.buttonSelect = kPressed;
    int32_t* c = input.autofireCounters[s.joystickPlayer];
    autofireJoystick(app, m.buttonA, buttonHeld(js, s.joyButtonAutofireA), c[0]);
    autofireJoystick(app, m.buttonB, buttonHeld(js, s.joyButtonAutofireB), c[1]);
}

// Speedup and the GBA L/R screen width, from the snapshot already read.
void speedupAndWidth(App& app) {
    const InputState& input = app.input;
    Settings& s = app.settings;
    if (down(input, s.keySpeedup) || app.speedupLatched) {
        if (!app.speedupActive && s.speedupSoundOff) {
            app.input.savedSoundOn = s.soundOn;
            s.soundOn = 0;
            if (app.host.soundPlaying && app.host.soundPlaying(app)) app.host.stopSound(app);
        }
        app.speedupActive = 1;
    } else if (app.speedupActive == 1) {
        if (s.speedupSoundOff) {
            s.soundOn = app.input.savedSoundOn;
            if (s.soundOn != 0 && app.host.soundPlaying && !app.host.soundPlaying(app)) app.host.playSound(app);
        }
        app.speedupActive = 0;
    }
    if (app.secondMachineActive || !app.firstMachine || app.firstMachine->systemKind != SystemGba)
        return;
    if (down(input, s.keyL)) {
        if (app.host.screenSizeChanged) app.host.screenSizeChanged(app, 240, 144);
    } else if (down(input, s.keyR)) {
        if (app.host.screenSizeChanged) app.host.screenSizeChanged(app, 160, 144);
    }
}

void tiltAxis(int32_t& value, bool towardHigh, bool towardLow) {
    if (towardHigh) {
        value += 3;
        if (value > 2197) value = 2197;
        if (value <= 2046) value = 2057;  // jumps past the centre on reversal
    } else if (towardLow) {
        value -= 3;
        if (value <= 1896) value = 1897;
        if (value > 2047) value = 2037;
    } else if (value > 2047) {
        value -= 2;
        if (value <= 2046) value = 2047;
    } else {
        value += 2;
        if (value > 2047) value = 2047;
    }
}

}  // namespace

void holdButtons(Machine& m, uint8_t buttons) {
    m.buttonA = buttons & 1 ? kPressed : kReleased;
    m.buttonB = buttons & 2 ? kPressed : kReleased;
    m.buttonStart = buttons & 4 ? kPressed : kReleased;
    m.buttonSelect = buttons & 8 ? kPressed : kReleased;
    m.buttonUp = buttons & 16 ? kPressed : kReleased;
    m.buttonDown = buttons & 32 ? kPressed : kReleased;
    m.buttonLeft = buttons & 64 ? kPressed : kReleased;
    m.buttonRight = buttons & 128 ? kPressed : kReleased;
}

void pollJoypad(App& app, Machine& current, int player) {
    if (app.input.linesHeld) return;
    // The second machine always takes player 2's keys.
    if (&current == app.secondMachine) player = 1;
    if (player < 0 || player > 3) return;
    InputState& input = app.input;
    if (!input.keyboardFocus) return;  // the snapshot does not read: keep the lines

    if (input.softResetRequest) {
        Machine* target = input.softResetRequest == 2 ? app.secondMachine : app.firstMachine;
        if (target) {
            target->buttonA = target->buttonB = kPressed;
            target->buttonSelect = target->buttonStart = kPressed;
        }
        input.softResetRequest = 0;
        return;
    }

    Machine& m = current;
    const int* k = app.settings.playerKeys[player];
    int32_t* c = input.autofireCounters[player];
    mapButton(app, m.buttonA, k[0], k[4], c[0]);
    mapButton(app, m.buttonB, k[1], k[5], c[1]);
    mapDirection(app, m.buttonLeft, m.buttonRight, k[10]);
    mapDirection(app, m.buttonRight, m.buttonLeft, k[11]);
    mapDirection(app, m.buttonUp, m.buttonDown, k[8]);
    mapDirection(app, m.buttonDown, m.buttonUp, k[9]);
    mapButton(app, m.buttonStart, k[2], k[6], c[2]);
    mapButton(app, m.buttonSelect, k[3], k[7], c[3]);

    const Settings& s = app.settings;
    input.sensorUpHeld = down(input, s.keySensorUp);
    input.sensorDownHeld = down(input, s.keySensorDown);
    input.sensorLeftHeld = down(input, s.keySensorLeft);
    input.sensorRightHeld = down(input, s.keySensorRight);

    if (input.pollJoystick && s.joystickPlayer == player) pollJoystick(app, m);
    speedupAndWidth(app);
}

void pollHotkeys(App& app) {
    if (!app.input.keyboardFocus) return;
    speedupAndWidth(app);
}

void updateTilt(App& app) {
    InputState& input = app.input;
    if (input.tiltFromStick) return;
    tiltAxis(input.tiltX, input.sensorLeftHeld, input.sensorRightHeld);
    tiltAxis(input.tiltY, input.sensorUpHeld, input.sensorDownHeld);
}

void resetTiltKeys(App& app) {
    InputState& input = app.input;
    input.sensorLeftHeld = input.sensorRightHeld = 0;
    input.sensorUpHeld = input.sensorDownHeld = 0;
}

void startInputState(App& app) {
    for (auto& player : app.input.autofireCounters)
        for (int32_t& counter : player) counter = app.settings.autofireDelay;
}

}  // namespace velnor
