/*
 * Feeds key and joystick states through pollJoypad and checks the button lines of the machine,
 * where 0 means pressed, along with autofire, speedup, screen width and tilt. Pad sets the stage:
 * hold replaces the set of held keys, and the machine sees it only at the next poll. Host and
 * joystick callbacks capture nothing and reach test data through gSound, gSizes and gStick, so
 * these must be set before polling. Two table tests cover key names and scan codes.
 */
#include "input/joypad.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "system/app.h"
#include "system/machine.h"
#include "input/key_names.h"
#include "platform/scan_codes.h"
#include "support/fixtures.h"

namespace velnor {
namespace {

// Named after keyboard keys, not console buttons: by default kZ is button A and kA its autofire.
constexpr int kZ = 0x2C, kA = 0x1E, kUp = 0xC8, kDown = 0xD0, kLeft = 0xCB,
              kRight = 0xCD, kSpace = 0x39, kQ = 0x10, kW = 0x11;

struct Pad : testing::TestApp {
    Pad() {
        app.currentMachine = machine;
        setKeyboardFocus(app.input, true);
    }
    void hold(std::initializer_list<int> codes) {
        // Clears first, so the list is the whole set of held keys and hold({}) releases
        // everything.
        std::memset(app.input.keys, 0, sizeof app.input.keys);
        for (int c : codes) setKey(app.input, c, true);
    }
    void poll(int times = 1) {
        for (int i = 0; i < times; ++i) pollJoypad(app, *app.firstMachine, 0);
    }
};

TEST(Joypad, OppositeDirections) {
    struct Case {
        bool allowed;
        std::initializer_list<int> keys;
        int left, right, up, down;
    };
    const Case cases[] = {
        {false, {kLeft, kRight}, 1, 0, 1, 1},  // RIGHT wins
        {false, {kUp, kDown}, 1, 1, 1, 0},     // DOWN wins
        {true, {kLeft, kRight}, 0, 0, 1, 1},
        {true, {kUp, kDown}, 1, 1, 0, 0},
        {false, {kLeft}, 0, 1, 1, 1},
    };
    for (const Case& c : cases) {
        Pad p;
        p.app.settings.oppositeDirections = c.allowed;
        p.hold(c.keys);
        p.poll();
        Machine& m = *p.machine;
        EXPECT_EQ(m.buttonLeft, c.left);
        EXPECT_EQ(m.buttonRight, c.right);
        EXPECT_EQ(m.buttonUp, c.up);
        EXPECT_EQ(m.buttonDown, c.down);
    }
}

TEST(Joypad, AutofireFlipsEveryDelayPollsAndWinsOverThePlainKey) {
    Pad p;
    p.app.settings.autofireDelay = 4;
    startInputState(p.app);
    p.hold({kA, kZ});  // autofire A (k[4]) and plain A together
    std::vector<int> seen;
    // Z alone would give 0 from the first poll; the leading 1s show autofire overriding it.
    for (int i = 0; i < 9; ++i) {
        p.poll();
        seen.push_back(p.machine->buttonA);
    }
    // Counter starts at 4: first poll 3, ... flips at the 4th poll, then every 4.
    EXPECT_EQ(seen, (std::vector<int>{1, 1, 1, 0, 0, 0, 0, 1, 1}));

    p.hold({});
    p.poll();
    EXPECT_EQ(p.machine->buttonA, 1);
    // Releasing the key zeroes the countdown, which is why the next press below flips the line on
    // its first poll.
    EXPECT_EQ(p.app.input.autofireCounters[0][0], 0);
    p.hold({kA});
    p.poll();  // a released countdown acts at once
    EXPECT_EQ(p.machine->buttonA, 0);
}

TEST(Joypad, SecondMachineReadsPlayerTwoAndSoftResetIsOnePoll) {
    Pad p;
    Machine* second = createMachine(p.app);
    p.app.secondMachine = p.app.currentMachine = second;
    p.app.settings.playerKeys[1][0] = kQ;
    p.hold({kQ, kZ});
    // Called directly because Pad::poll drives the first machine. Q is player two's button A here,
    // while Z is player one's and is ignored.
    pollJoypad(p.app, *second, 0);
    EXPECT_EQ(second->buttonA, 0);
    EXPECT_EQ(second->buttonB, 1);  // player 1's keys do not reach it

    p.app.currentMachine = p.machine;
    p.hold({});
    p.app.input.softResetRequest = 1;
    p.poll();
    Machine& m = *p.machine;
    // A sum of 0 means all four lines are low, the soft-reset combination; 4 means all are
    // released again one poll later.
    EXPECT_EQ(m.buttonA + m.buttonB + m.buttonSelect + m.buttonStart, 0);
    EXPECT_EQ(p.app.input.softResetRequest, 0);
    p.poll();
    EXPECT_EQ(m.buttonA + m.buttonB + m.buttonSelect + m.buttonStart, 4);
    destroyMachine(second);
}

TEST(Joypad, WithoutFocusTheLinesKeepTheirValues) {
    Pad p;
    p.hold({kZ});
    p.poll();
    // Losing focus clears the held keys, yet the next poll leaves buttonA at 0 instead of reading
    // the empty key set as a release.
    setKeyboardFocus(p.app.input, false);
    EXPECT_EQ(p.app.input.keys[kZ], 0);
    p.poll();
    EXPECT_EQ(p.machine->buttonA, 0);
}

struct SoundLog {
    bool playing = true;
    int stops = 0, plays = 0;
};
SoundLog* gSound = nullptr;

TEST(Joypad, SpeedupCutsTheSoundAndRestoresIt) {
    Pad p;
    SoundLog log;
    gSound = &log;
    p.app.host.soundPlaying = [](MachineShared&) { return gSound->playing; };
    p.app.host.stopSound = [](MachineShared&) { gSound->playing = false; ++gSound->stops; };
    p.app.host.playSound = [](MachineShared&) { gSound->playing = true; ++gSound->plays; };
    p.app.settings.speedupSoundOff = true;
    p.hold({kSpace});
    // Three polls with the key held give one stop: the sound is cut when speedup begins, not on
    // each poll.
    p.poll(3);
    EXPECT_EQ(p.app.speedupActive, 1);
    EXPECT_EQ(p.app.settings.soundOn, 0);
    EXPECT_EQ(log.stops, 1);
    p.hold({});
    p.poll();
    EXPECT_EQ(p.app.speedupActive, 0);
    EXPECT_EQ(p.app.settings.soundOn, 1);
    EXPECT_EQ(log.plays, 1);

    p.app.settings.speedupSoundOff = false;  // speedup alone leaves the sound alone
    p.hold({kSpace});
    p.poll();
    EXPECT_EQ(p.app.speedupActive, 1);
    EXPECT_EQ(log.stops, 1);
}

std::vector<std::pair<int, int>>* gSizes = nullptr;

TEST(Joypad, LAndRWidenOnlyASingleGbaScreen) {
    Pad p;
    std::vector<std::pair<int, int>> sizes;
    gSizes = &sizes;
    p.app.host.screenSizeChanged = [](MachineShared&, int w, int h) { gSizes->push_back({w, h}); };
    p.machine->systemKind = SystemColor;
    p.hold({kQ});
    p.poll();
    EXPECT_TRUE(sizes.empty());
    p.machine->systemKind = SystemGba;
    p.poll();
    p.hold({kW});
    p.poll();
    // R is still held, but with a second machine active this poll must add no third size.
    p.app.secondMachineActive = 1;
    p.poll();
    EXPECT_EQ(sizes, (std::vector<std::pair<int, int>>{{240, 144}, {160, 144}}));
}

TEST(Joypad, TiltRisesToItsLimitAndDriftsBack) {
    Pad p;
    p.hold({0x4B});  // Numpad 4: sensor left
    // 60 frames are enough to reach the limit, 150 above the centre of 2047.
    for (int i = 0; i < 60; ++i) {
        p.poll();
        updateTilt(p.app);
    }
    EXPECT_EQ(p.app.input.tiltX, 2197);
    EXPECT_EQ(p.app.input.tiltY, 2047);
    p.hold({});
    int frames = 0;
    while (p.app.input.tiltX != 2047 && frames < 1000) {
        p.poll();
        updateTilt(p.app);
        ++frames;
    }
    // From 2197 back to 2047 is 150, taken at 2 per frame.
    EXPECT_EQ(frames, 75);
    p.app.input.tiltX = 2197;
    p.hold({0x4D});  // reversing jumps 10 past the centre
    p.poll();
    updateTilt(p.app);
    EXPECT_EQ(p.app.input.tiltX, 2037);
}

JoystickState gStick;

TEST(Joypad, JoystickAddsToTheKeyboardOfItsPlayer) {
    Pad p;
    p.app.input.joystick.poll = [](void*, JoystickState& s) { s = gStick; return true; };
    // gStick outlives the test, so it is cleared before use.
    gStick = {};
    gStick.x = -1000;
    gStick.buttons[1] = 0x80;  // joyButtonB
    p.hold({kZ});
    p.poll();
    EXPECT_EQ(p.machine->buttonLeft, 1);  // joystickPlayer -1: not read
    p.app.settings.joystickPlayer = 0;
    p.poll();
    Machine& m = *p.machine;
    // Left and B come from the joystick, A from the Z key, all in one poll.
    EXPECT_EQ(m.buttonLeft, 0);
    EXPECT_EQ(m.buttonA, 0);
    EXPECT_EQ(m.buttonB, 0);
    gStick.buttons[4] = 0x80;  // autofire A flips the line the keyboard set
    p.poll();
    EXPECT_EQ(m.buttonA, 1);
}

TEST(KeyNames, Table) {
    // A code without a name gives "none", in a gap such as 0x54 as well as past the last entry at
    // 0xED.
    EXPECT_STREQ(keyName(0x00), "none");
    EXPECT_STREQ(keyName(0x2C), "Z");
    EXPECT_STREQ(keyName(0x4A), "Substract");
    EXPECT_STREQ(keyName(0x54), "none");
    EXPECT_STREQ(keyName(0xC8), "UpArrow");
    EXPECT_STREQ(keyName(0xED), "MediaSelect");
    EXPECT_STREQ(keyName(0xEE), "none");
}

}  // namespace
}  // namespace velnor


namespace velnor {
namespace {

TEST(ScanCodes, EvdevCodesAndVirtualKeys) {
    // Codes such as 44 and 88 map to themselves, while the arrows land above 0x80: 103 becomes
    // 0xC8. A result of 0 means no scan code.
    const std::pair<int, int> evdev[] = {
        {1, 0x01},   {44, 0x2C},  {28, 0x1C},  {57, 0x39},  {75, 0x4B},  {87, 0x57},
        {88, 0x58},  {103, 0xC8}, {108, 0xD0}, {105, 0xCB}, {106, 0xCD}, {96, 0x9C},
        {97, 0x9D},  {100, 0xB8}, {111, 0xD3}, {125, 0xDB}, {183, 0x64}, {84, 0},
        {0, 0},      {240, 0},
    };
    for (auto [code, scan] : evdev) EXPECT_EQ(scanCodeFromEvdev(code), scan) << code;
    EXPECT_EQ(virtualKeyFromScanCode(0x02), 0x31);
    EXPECT_EQ(virtualKeyFromScanCode(0x0B), 0x30);
    EXPECT_EQ(virtualKeyFromScanCode(0x2B), 0xDC);
    EXPECT_EQ(virtualKeyFromScanCode(0x0D), 0xBB);
    EXPECT_EQ(virtualKeyFromScanCode(0x2C), 0);
}

}  // namespace
}  // namespace velnor
