/*
 * Builds a machine's joypad lines from the keyboard snapshot, the joystick and the gamepads, and
 * handles the speedup, screen width and tilt keys. pollJoypad writes the lines from the keys
 * first, which also releases what is no longer held, and then lays joystick and pad input over
 * them. It also stores the tilt keys as flags, which updateTilt turns into a drifting sensor
 * value. Autofire counters, tilt values and the saved sound setting carry over between polls in
 * the shared input state.
 */
#include "input/joypad.h"

#include "records/shared.h"
#include "records/machine.h"

namespace velnor {

namespace {

// The lines are active low: 0 is a pressed button, 1 a released one.
constexpr int32_t kPressed = 0;
constexpr int32_t kReleased = 1;

// Code 0 means no key is assigned and never reads as down; bit 0x80 is the mark setKey stores.
bool down(const InputState& input, int code) {
    return code > 0 && code < 256 && (input.keys[code] & 0x80) != 0;
}

// One button with its plain and autofire keys. The autofire key wins; it
// flips the line at its first poll and then every autofireDelay polls.
void mapButton(MachineShared& shared, int32_t& button, int plainKey, int autofireKey, int32_t& counter) {
    const InputState& input = shared.input;
    if (down(input, autofireKey)) {
        // With a delay of 3 and a counter of 0, poll 1 flips the line and reloads 3, polls 2 and 3
        // count down to 1, and poll 4 flips again.
        counter -= 1;
        if (counter <= 0) {
            counter = shared.settings.autofireDelay;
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
void mapDirection(MachineShared& shared, int32_t& button, int32_t& opposite, int key) {
    if (down(shared.input, key)) {
        button = kPressed;
        if (!shared.settings.oppositeDirections) opposite = kReleased;
    } else {
        button = kReleased;
    }
}

void autofireJoystick(MachineShared& shared, int32_t& button, bool held, int32_t& counter) {
    if (held) {
        counter -= 1;
        if (counter <= 0) {
            counter = shared.settings.autofireDelay;
            button = button == kPressed ? kReleased : kPressed;
        }
    } else {
        counter = 0;
    }
}

bool buttonHeld(const JoystickState& js, int number) {
    return number >= 0 && number < kJoystickButtons && (js.buttons[number] & 0x80) != 0;
}

void pollJoystick(MachineShared& shared, Machine& m) {
    InputState& input = shared.input;
    JoystickState js;
    if (!input.keyboardFocus || !input.joystick.poll(input.joystick.context, js)) return;
    // A centred axis changes nothing, so the keys' direction stands; a deflected one releases the
    // opposite line whatever oppositeDirections says.
    if (js.x < 0) { m.buttonLeft = kPressed; m.buttonRight = kReleased; }
    if (js.x > 0) { m.buttonRight = kPressed; m.buttonLeft = kReleased; }
    if (js.y < 0) { m.buttonUp = kPressed; m.buttonDown = kReleased; }
    if (js.y > 0) { m.buttonDown = kPressed; m.buttonUp = kReleased; }
    const Settings& s = shared.settings;
    if (buttonHeld(js, s.joyButtonA)) m.buttonA = kPressed;
    if (buttonHeld(js, s.joyButtonB)) m.buttonB = kPressed;
    if (buttonHeld(js, s.joyButtonStart)) m.buttonStart = kPressed;
    if (buttonHeld(js, s.joyButtonSelect)) m.buttonSelect = kPressed;
    int32_t* c = input.autofireCounters[s.joystickPlayer];
    autofireJoystick(shared, m.buttonA, buttonHeld(js, s.joyButtonAutofireA), c[0]);
    autofireJoystick(shared, m.buttonB, buttonHeld(js, s.joyButtonAutofireB), c[1]);
}

// The pad's buttons add to the keys'; a direction releases its opposite
// as a key does, in the same order.
void pressPadButtons(const MachineShared& shared, Machine& m, uint8_t bits) {
    if (bits & 0x01) m.buttonA = kPressed;
    if (bits & 0x02) m.buttonB = kPressed;
    if (bits & 0x04) m.buttonStart = kPressed;
    if (bits & 0x08) m.buttonSelect = kPressed;
    const bool opposite = shared.settings.oppositeDirections != 0;
    if (bits & 0x40) { m.buttonLeft = kPressed; if (!opposite) m.buttonRight = kReleased; }
    if (bits & 0x80) { m.buttonRight = kPressed; if (!opposite) m.buttonLeft = kReleased; }
    if (bits & 0x10) { m.buttonUp = kPressed; if (!opposite) m.buttonDown = kReleased; }
    if (bits & 0x20) { m.buttonDown = kPressed; if (!opposite) m.buttonUp = kReleased; }
}

// Speedup and the GBA L/R screen width, from the snapshot already read.
void speedupAndWidth(MachineShared& shared) {
    const InputState& input = shared.input;
    Settings& s = shared.settings;
    if (down(input, s.keySpeedup) || shared.speedupLatched) {
        if (!shared.speedupActive && s.speedupSoundOff) {
            // Saved only on the poll that starts the speedup; a later poll would store the muted 0
            // and the sound would stay off afterwards.
            shared.input.savedSoundOn = s.soundOn;
            s.soundOn = 0;
            if (shared.host.soundPlaying && shared.host.soundPlaying(shared)) shared.host.stopSound(shared);
        }
        shared.speedupActive = 1;
    } else if (shared.speedupActive == 1) {
        if (s.speedupSoundOff) {
            s.soundOn = shared.input.savedSoundOn;
            if (s.soundOn != 0 && shared.host.soundPlaying && !shared.host.soundPlaying(shared)) shared.host.playSound(shared);
        }
        shared.speedupActive = 0;
    }
    // The width keys need a first machine of kind SystemGba and no active second machine; with
    // both keys down, L wins.
    if (shared.secondMachineActive || !shared.firstMachine || shared.firstMachine->systemKind != SystemGba)
        return;
    if (down(input, s.keyL)) {
        if (shared.host.screenSizeChanged) shared.host.screenSizeChanged(shared, 240, 144);
    } else if (down(input, s.keyR)) {
        if (shared.host.screenSizeChanged) shared.host.screenSizeChanged(shared, 160, 144);
    }
}

// Moves one axis a step per call within 1897..2197, 150 either side of the rest value 2047. A held
// key moves it by 3; with none it returns by 2 and stops exactly at rest: 2048 becomes 2046 and is
// set to 2047.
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

// Opposite directions are not filtered here: 0xC0 holds Left and Right together. The next full
// pollJoypad overwrites the lines unless input.linesHeld is set.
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

void pollJoypad(MachineShared& shared, Machine& current, int player) {
    if (shared.input.linesHeld) return;
    // The second machine always takes player 2's keys.
    if (&current == shared.secondMachine) player = 1;
    if (player < 0 || player > 3) return;
    InputState& input = shared.input;
    if (!input.keyboardFocus) return;  // the snapshot does not read: keep the lines

    // Presses A, B, Select and Start together, on the second machine for request 2, otherwise on
    // the first. The early return keeps the keys from overwriting them in this poll. The request
    // is cleared even when the machine is absent.
    if (input.softResetRequest) {
        Machine* target = input.softResetRequest == 2 ? shared.secondMachine : shared.firstMachine;
        if (target) {
            target->buttonA = target->buttonB = kPressed;
            target->buttonSelect = target->buttonStart = kPressed;
        }
        input.softResetRequest = 0;
        return;
    }

    Machine& m = current;
    // Key slots 0 to 3 are A, B, Start and Select, 4 to 7 their autofire keys in the same order, 8
    // to 11 Up, Down, Left and Right.
    const int* k = shared.settings.playerKeys[player];
    int32_t* c = input.autofireCounters[player];
    mapButton(shared, m.buttonA, k[0], k[4], c[0]);
    mapButton(shared, m.buttonB, k[1], k[5], c[1]);
    mapDirection(shared, m.buttonLeft, m.buttonRight, k[10]);
    mapDirection(shared, m.buttonRight, m.buttonLeft, k[11]);
    mapDirection(shared, m.buttonUp, m.buttonDown, k[8]);
    mapDirection(shared, m.buttonDown, m.buttonUp, k[9]);
    mapButton(shared, m.buttonStart, k[2], k[6], c[2]);
    mapButton(shared, m.buttonSelect, k[3], k[7], c[3]);

    const Settings& s = shared.settings;
    input.sensorUpHeld = down(input, s.keySensorUp);
    input.sensorDownHeld = down(input, s.keySensorDown);
    input.sensorLeftHeld = down(input, s.keySensorLeft);
    input.sensorRightHeld = down(input, s.keySensorRight);

    if (input.joystick.poll && s.joystickPlayer == player) pollJoystick(shared, m);
    if (input.gamepads.poll) pressPadButtons(shared, m, input.gamepads.poll(input.gamepads.context, player));
    speedupAndWidth(shared);
}

void pollHotkeys(MachineShared& shared) {
    if (!shared.input.keyboardFocus) return;
    speedupAndWidth(shared);
}

// The Left key raises tiltX and the Up key raises tiltY; with tiltFromStick set, the keys leave
// both values alone.
void updateTilt(MachineShared& shared) {
    InputState& input = shared.input;
    if (input.tiltFromStick) return;
    tiltAxis(input.tiltX, input.sensorLeftHeld, input.sensorRightHeld);
    tiltAxis(input.tiltY, input.sensorUpHeld, input.sensorDownHeld);
}

// Once the flags are cleared, updateTilt lets both axes drift back to 2047; they otherwise keep
// the last poll's keys when pollJoypad returns early.
void resetTiltKeys(MachineShared& shared) {
    InputState& input = shared.input;
    input.sensorLeftHeld = input.sensorRightHeld = 0;
    input.sensorUpHeld = input.sensorDownHeld = 0;
}

// Copies autofireDelay, so the settings have to be filled in before the call.
void startInputState(MachineShared& shared) {
    for (auto& player : shared.input.autofireCounters)
        for (int32_t& counter : player) counter = shared.settings.autofireDelay;
}

}  // namespace velnor
