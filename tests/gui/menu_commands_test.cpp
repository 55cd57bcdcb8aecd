/*
 * Sends menu commands by number to a started shell and checks that the setting, the item's mark
 * and, where it applies, the picture size, sound stream or loaded game follow. Each test starts
 * its own shell, but within a test the commands build on one another, so their order matters.
 * Expected values are read from the live settings and machine state, while marks are read back
 * from the menu, so the two can be caught disagreeing. The last test starts the shell by hand,
 * because its audio driver has to be chosen before start-up.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "records/machine.h"
#include "shell_fixture.h"

namespace velnor::gui {
namespace {

TEST(Menu, StartsWithTheResourceMarksBroughtInLineWithDefaults) {
    StartedShell s;
    // Among these are the start-up choices of the radio groups, such as 40960, 45057 and 49152,
    // which the group test below relies on finding marked.
    for (int id : {28674, 32770, 40960, 45057, 49152, 53250, 24576, 12288, 36864, 6145, 22, 31,
                   23, 24, 25, 26, 27, 28, 32, 35, 46, 47})
        EXPECT_TRUE(isChecked(s.shell, id)) << id;
    for (int id : {29, 30, 36, 45, 20, 21, 17, 57344, 28672})
        EXPECT_FALSE(isChecked(s.shell, id)) << id;
    EXPECT_TRUE(isEnabled(s.shell, 13));
    // The ampersand marks the mnemonic letter, and the tab separates the label from the shortcut
    // text.
    EXPECT_EQ(itemText(s.shell, 15), "So&ft Reset\tCtrl+F");
    EXPECT_EQ(itemText(s.shell, 48), "(Your recently played ROMs will appear here!)");
    // 160x144 at twice its size, so the start-up video size is 2.
    EXPECT_EQ(s.picture(), QSize(320, 288));
    EXPECT_EQ(s.title(), "velnor");
}

TEST(Menu, TogglesFlipTheirSettingAndCheck) {
    StartedShell s;
    Settings& st = s.app().settings;
    struct Toggle {
        int id;
        // Reads the setting at the time of the call, so one entry serves before and after each
        // command.
        std::function<bool()> value;
    };
    // The last three entries each test one bit of a mask, where 1 is the lowest bit and 4 the
    // third, instead of a flag of their own.
    const Toggle toggles[] = {
        {20, [&] { return st.speedupSkipFrames; }}, {21, [&] { return st.speedupSoundOff; }},
        {22, [&] { return st.haltOnUnknownOpcode; }}, {29, [&] { return st.reduceCpuUsage; }},
        {47, [&] { return st.filterUseMmx; }}, {45, [&] { return st.autoFrameskip; }},
        {26, [&] { return st.spriteLimit; }}, {27, [&] { return st.lcdOffClearScreen; }},
        {28, [&] { return st.visualRumble; }}, {36, [&] { return st.reverseStereo; }},
        {30, [&] { return st.oppositeDirections; }}, {46, [&] { return st.realColors; }},
        {23, [&] { return (s.app().screen.layerEnable & 1) != 0; }},
        {25, [&] { return (s.app().screen.layerEnable & 4) != 0; }},
        {34, [&] { return (s.app().sound.channelEnableMask & 4) != 0; }},
    };
    for (const Toggle& t : toggles) {
        // Taking the starting value from the shell keeps defaults out of the table, so a changed
        // default does not break this test.
        bool before = t.value();
        ASSERT_EQ(isChecked(s.shell, t.id), before) << t.id;
        menuCommand(s.shell, t.id);
        EXPECT_EQ(t.value(), !before) << t.id;
        EXPECT_EQ(isChecked(s.shell, t.id), !before) << t.id;
        // The second command restores the setting, so no entry affects the ones after it.
        menuCommand(s.shell, t.id);
        EXPECT_EQ(t.value(), before) << t.id;
    }
}

TEST(Menu, RadioGroupsSetTheirValueAndClearTheGroup) {
    StartedShell s;
    Settings& st = s.app().settings;
    struct Radio {
        int id;
        std::function<int()> value;
        int expected;
        // An item of the same group that was marked until this command and must lose its mark.
        int clearedId;
    };
    // The rows depend on their order. The first row of a group clears the start-up mark and later
    // rows clear the one just set: 45058 clears 45057, then 45056 clears 45058. Ids do not follow
    // the values either: 6146, 6147 and 6144 give delays of 4, 10 and 20.
    const Radio radios[] = {
        {40963, [&] { return st.frameSkip; }, 3, 40960},
        {45058, [&] { return st.mixFrames; }, 2, 45057},
        {45056, [&] { return st.mixFrames; }, 0, 45058},
        {49154, [&] { return st.soundVolume; }, 3, 49152},
        {53248, [&] { return st.lowpassFilter; }, 1, 53250},
        {53249, [&] { return st.lowpassFilter; }, 2, 53248},
        {36865, [&] { return st.unlicensedMode; }, 2, 36864},
        {36867, [&] { return st.unlicensedMode; }, 3, 36865},
        {36866, [&] { return st.unlicensedMode; }, 1, 36867},
        {6146, [&] { return st.autofireDelay; }, 4, 6145},
        {6147, [&] { return st.autofireDelay; }, 10, 6146},
        {6144, [&] { return st.autofireDelay; }, 20, 6147},
        {24579, [&] { return st.gbPalette; }, 1, 24576},
        {24578, [&] { return st.gbPalette; }, 3, 24579},
        {28675, [&] { return st.videoFilter; }, 2, 28674},
        {28676, [&] { return s.app().screen.gameScale; }, 3, 28675},
        {32769, [&] { return st.borderFilter; }, 1, 32770},
        {12291, [&] { return s.first().systemKind; }, 3, 12288},
        {12293, [&] { return s.first().systemKind; }, 5, 12291},
    };
    for (const Radio& r : radios) {
        menuCommand(s.shell, r.id);
        EXPECT_EQ(r.value(), r.expected) << r.id;
        EXPECT_TRUE(isChecked(s.shell, r.id)) << r.id;
        EXPECT_FALSE(isChecked(s.shell, r.clearedId)) << r.id;
    }
}

TEST(Menu, JoystickPlayerTwiceTurnsItOff) {
    StartedShell s;
    menuCommand(s.shell, 57345);
    EXPECT_EQ(s.app().settings.joystickPlayer, 1);
    EXPECT_TRUE(isChecked(s.shell, 57345));
    // Choosing another player moves the mark; only choosing the same one again, as below, turns
    // the joystick off, stored as -1.
    menuCommand(s.shell, 57346);
    EXPECT_FALSE(isChecked(s.shell, 57345));
    menuCommand(s.shell, 57346);
    EXPECT_EQ(s.app().settings.joystickPlayer, -1);
    EXPECT_FALSE(isChecked(s.shell, 57346));
}

TEST(Menu, VideoSizeSizesThePictureArea) {
    StartedShell s;
    for (int size = 1; size <= 4; ++size) {
        // Ids run from 20480 for size 1, so size 3 is 20482 and gives 480x432.
        menuCommand(s.shell, 20480 + size - 1);
        EXPECT_EQ(s.app().settings.videoSize, size);
        EXPECT_EQ(s.picture(), QSize(160 * size, 144 * size));
        // Unlike the radio groups, the size items carry no mark even when chosen.
        EXPECT_FALSE(isChecked(s.shell, 20480 + size - 1));
    }
    // The loop leaves the size at 4, so 240x144 becomes 960x576.
    resizeForScreen(s.shell, 240, 144);  // the widened GBA view
    EXPECT_EQ(s.picture(), QSize(960, 576));
}

TEST(Menu, SgbBorderItemsAndTheWindowSize) {
    testing::TempDir roms;
    auto rom = [&](const char* name, uint8_t cgb, uint8_t sgb) {
        testing::HeaderFields fields;
        fields.cgb = cgb;
        fields.sgb = sgb;
        std::vector<uint8_t> image = testing::makeRomImage(fields);
        // The jump offset counts from the following instruction at 0x102, so -2 leads back to
        // 0x100 and the program spins there without touching anything else.
        image[0x100] = 0x18;  // JR -2
        image[0x101] = 0xFE;
        testing::writeFile(roms.file(name), image);
        return roms.file(name);
    };
    const std::string sgbGame = rom("sgb.gb", 0, 3), both = rom("both.gbc", 0x80, 3),
                      plain = rom("plain.gb", 0, 0);
    StartedShell s;
    Settings& st = s.app().settings;
    menuCommand(s.shell, 10240);
    EXPECT_EQ(st.gbcSgbBorder, 1);
    EXPECT_TRUE(isChecked(s.shell, 10240));
    // The two border items exclude each other, yet unlike an ordinary radio group they can both be
    // off.
    menuCommand(s.shell, 10241);
    EXPECT_EQ(st.gbcSgbBorder, 2);
    EXPECT_TRUE(isChecked(s.shell, 10241));
    EXPECT_FALSE(isChecked(s.shell, 10240));
    menuCommand(s.shell, 10241);  // chosen again: off
    EXPECT_EQ(st.gbcSgbBorder, 0);
    EXPECT_FALSE(isChecked(s.shell, 10241));

    // Taken from the settings so that the sizes below hold for whatever the start-up size is; with
    // 2 the bordered picture is 512x448.
    const int k = st.videoSize;
    handleDroppedFile(s.shell, sgbGame);
    EXPECT_EQ(s.app().sgb.superGbActive, 1);
    EXPECT_EQ(s.picture(), QSize(256 * k, 224 * k));
    // The game picture sits in the border's hole.
    const DisplayRect hole = s.app().screen.screenRect;
    // The hole is centred in the 256x224 border: (256 - 160) / 2 = 48 across and (224 - 144) / 2 =
    // 40 down, each times the scale.
    EXPECT_EQ(hole.left, 48 * k);
    EXPECT_EQ(hole.top, 40 * k);
    EXPECT_EQ(hole.width(), 160 * k);
    EXPECT_EQ(hole.height(), 144 * k);
    menuCommand(s.shell, 20480);  // 1x keeps the border's shape
    EXPECT_EQ(s.picture(), QSize(256, 224));
    // Back to the starting size, because the checks below still multiply by k.
    menuCommand(s.shell, 20480 + k - 1);

    handleDroppedFile(s.shell, plain);
    EXPECT_EQ(s.app().sgb.superGbActive, 0);
    EXPECT_EQ(s.picture(), QSize(160 * k, 144 * k));
    // Without a border the picture starts at the left edge again, so the offset of the previous
    // game must not linger.
    EXPECT_EQ(s.app().screen.screenRect.left, 0);

    // A Color game with the Super GB flag: Color in the automatic kind, a
    // border around the colour picture with "G&BC with SGB Border".
    handleDroppedFile(s.shell, both);
    EXPECT_EQ(s.picture(), QSize(160 * k, 144 * k));
    menuCommand(s.shell, 10240);
    // The game is already running without a border, so it is restarted with the new choice before
    // the size is checked. Afterwards Color mode and the Super GB are active together.
    menuCommand(s.shell, 14);  // Hard Reset
    EXPECT_EQ(s.app().sgb.superGbActive, 1);
    EXPECT_EQ(s.first().cgbMode, 1);
    EXPECT_EQ(s.picture(), QSize(256 * k, 224 * k));
    EXPECT_TRUE(s.messages().empty());
}

TEST(Menu, SoundOnAndPause) {
    StartedShell s;
    Settings& st = s.app().settings;
    // The stream itself is checked as well as the setting, so a command that changed only the
    // number would fail.
    EXPECT_TRUE(audioIsPlaying(s.app().host.soundStream));
    menuCommand(s.shell, 31);
    EXPECT_EQ(st.soundOn, 0);
    EXPECT_FALSE(isChecked(s.shell, 31));
    EXPECT_FALSE(audioIsPlaying(s.app().host.soundStream));
    menuCommand(s.shell, 31);
    EXPECT_EQ(st.soundOn, 1);
    EXPECT_TRUE(audioIsPlaying(s.app().host.soundStream));
    st.soundOn = -1;  // no sound output this run: the item does nothing
    menuCommand(s.shell, 31);
    EXPECT_EQ(st.soundOn, -1);
    // The mark stays on at -1: the item counts as off only when the setting is 0.
    EXPECT_TRUE(isChecked(s.shell, 31));

    menuCommand(s.shell, 17);
    EXPECT_TRUE(s.shell.userPaused);
    EXPECT_EQ(s.app().paused, 1);
    EXPECT_TRUE(isChecked(s.shell, 17));
    EXPECT_TRUE(s.shell.muted);
    // Regaining focus normally resumes the game, so the user's pause has to be kept apart from the
    // one caused by losing the window.
    windowActivationChanged(s.shell, true);  // activation does not end a user pause
    EXPECT_EQ(s.app().paused, 1);
    menuCommand(s.shell, 17);
    EXPECT_EQ(s.app().paused, 0);
    EXPECT_FALSE(isChecked(s.shell, 17));
}

TEST(Menu, AboutShowsTheCredits) {
    StartedShell s;
    menuCommand(s.shell, 44);
    ASSERT_EQ(s.messages().size(), 1u);
    EXPECT_NE(s.messages()[0].find("velnor"), std::string::npos);
}

TEST(Menu, SoftResetRequestAndEscapeCloses) {
    StartedShell s;
    menuCommand(s.shell, 15);
    // Only the request is checked here; no frame is run to act on it.
    EXPECT_EQ(s.app().input.softResetRequest, 1);
    menuCommand(s.shell, 11);  // Exit: the close path writes velnor.cfg
    EXPECT_TRUE(s.shell.quit);
    EXPECT_FALSE(readText(s.cfgPath()).empty());
}

}  // namespace
}  // namespace velnor::gui

namespace velnor::gui {
namespace {

TEST(Sound, NoAudioDeviceMeansSilenceWithItsMessage) {
    // SDL reads this variable when audio is initialised, so it must be set before the application
    // starts. The final 1 replaces a value already in the environment.
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    testing::TempDir dir;
    Shell shell;
    StartOptions options;
    options.programDirectory = dir.path.string();
    options.testMode = true;
    startApplication(shell, options);
    // Removed straight after start-up, so that later tests in the same process do not inherit the
    // unusable driver.
    unsetenv("SDL_AUDIODRIVER");
    // Asserted, not just expected, because the next line reads element 0.
    ASSERT_EQ(shell.boxes.recorded.size(), 1u);
    EXPECT_EQ(shell.boxes.recorded[0], "FSOUND_Init failed!");
    EXPECT_EQ(shell.app.settings.soundOn, -1);
    menuCommand(shell, 31);  // no sound library this run: the item does nothing
    EXPECT_EQ(shell.app.settings.soundOn, -1);
    EXPECT_TRUE(isChecked(shell, 31));
}

}  // namespace
}  // namespace velnor::gui
