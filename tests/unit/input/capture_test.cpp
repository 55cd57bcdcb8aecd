/*
 * Checks that a key or button held while a capture dialog is open lands in the setting picked by
 * its index and, for keys, the player. Capture opens and activates the keyboard side, feeds codes
 * with setCaptureKey and lets captureKey take one; its result says whether anything was stored.
 * The joystick side polls through a function pointer, which fakePad fills from a state the test
 * owns.
 */
#include "input/capture.h"

#include <gtest/gtest.h>

#include "common/settings.h"
#include "input/key_names.h"

namespace velnor {
namespace {

struct Capture {
    Settings settings;
    InputState input;
    Capture() {
        openKeyCapture(input);
        setCaptureActive(input, true);
    }
    bool capture(std::initializer_list<int> held, int index, int player = 0) {
        for (int code : held) setCaptureKey(input, code, true);
        bool stored = captureKey(settings, input, index, player);
        // Released again so that no code stays held into a later capture on the same object.
        for (int code : held) setCaptureKey(input, code, false);
        return stored;
    }
};

TEST(KeyCapture, TheLowestHeldBindableCodeGoesToTheIndexedBinding) {
    struct Case {
        std::initializer_list<int> held;
        int index, player;
        int Settings::*field;  // null: playerKeys[player][index]
        bool stored;
        int value;
    };
    // Rows with stored false expect the default binding to survive: 45 for index 1 and 28 for
    // index 2.
    const Case cases[] = {
        {{0x3B, 0x1E}, 0, 0, nullptr, true, 0x1E},  // F1 and A: A, the lower code
        {{0xCB}, 10, 2, nullptr, true, 0xCB},
        {{0xED}, 11, 3, nullptr, true, 0xED},       // the last key with a name
        {{0xEE, 0xFF}, 1, 0, nullptr, false, 45},   // above it: nothing stored
        {{}, 2, 0, nullptr, false, 28},
        {{0x1F}, 12, 3, &Settings::keyL, true, 0x1F},  // 12 to 18 ignore the player
        {{0x20}, 13, 0, &Settings::keyR, true, 0x20},
        {{0x21}, 14, 0, &Settings::keySpeedup, true, 0x21},
        {{0x22}, 15, 0, &Settings::keySensorLeft, true, 0x22},
        {{0x23}, 16, 0, &Settings::keySensorRight, true, 0x23},
        {{0x24}, 17, 0, &Settings::keySensorUp, true, 0x24},
        {{0x25}, 18, 0, &Settings::keySensorDown, true, 0x25},
        {{0x26}, 19, 0, nullptr, false, 0},  // no such binding
    };
    for (const Case& c : cases) {
        Capture t;
        EXPECT_EQ(t.capture(c.held, c.index, c.player), c.stored) << c.index;
        // Index 19 names no setting to read back, so only the return value counts.
        if (c.index > 18) continue;
        int got = c.field ? t.settings.*c.field : t.settings.playerKeys[c.player][c.index];
        EXPECT_EQ(got, c.value) << c.index;
    }
}

TEST(KeyCapture, ReadsOnlyWhileOpenAndItsDialogIsActive) {
    Capture t;
    setCaptureKey(t.input, 0x10, true);
    setCaptureActive(t.input, false);  // the dialog went to the background
    EXPECT_FALSE(captureKey(t.settings, t.input, 0, 0));
    setCaptureActive(t.input, true);
    // Pressed again after reactivation, so that only the closed capture can account for the second
    // refusal.
    setCaptureKey(t.input, 0x10, true);
    closeCapture(t.input);
    EXPECT_FALSE(captureKey(t.settings, t.input, 0, 0));
    EXPECT_EQ(t.settings.playerKeys[0][0], 44);
    // The game's own snapshot is not the capture keyboard.
    openKeyCapture(t.input);
    setKey(t.input, 0x10, true);
    EXPECT_FALSE(captureKey(t.settings, t.input, 0, 0));
}

// Copies the state behind context at each poll, so a test changes what is held by changing its own
// JoystickState.
bool fakePad(void* context, JoystickState& state) {
    state = *static_cast<JoystickState*>(context);
    return true;
}

TEST(JoystickCapture, LowestHeldButtonAndNoJoystickAtAll) {
    Settings settings;
    InputState input;
    setCaptureActive(input, true);
    EXPECT_TRUE(openJoystickCapture(input));  // no joystick: opens, captures nothing
    EXPECT_FALSE(captureJoystickButton(settings, input, 0));

    JoystickState pad;
    // Buttons 6 and 9 are both down; 6, the lower, goes to each binding asked for.
    pad.buttons[9] = pad.buttons[6] = 0x80;
    input.joystick.poll = fakePad;
    input.joystick.context = &pad;
    ASSERT_TRUE(openJoystickCapture(input));
    EXPECT_TRUE(captureJoystickButton(settings, input, 2));
    EXPECT_EQ(settings.joyButtonStart, 6);
    EXPECT_TRUE(captureJoystickButton(settings, input, 5));
    EXPECT_EQ(settings.joyButtonAutofireB, 6);
    // An empty pad stores nothing and joyButtonA keeps its 0.
    pad = JoystickState{};
    EXPECT_FALSE(captureJoystickButton(settings, input, 0));
    EXPECT_EQ(settings.joyButtonA, 0);
    EXPECT_FALSE(captureJoystickButton(settings, input, 6));
}

}  // namespace
}  // namespace velnor
