#include <QKeyEvent>
#include <QMainWindow>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <filesystem>

#include "app/config_file.h"
#include "platform/audio_stream.h"
#include "records/sound_state.h"
#include "records/machine.h"
#include "system/run_frame.h"
#include "platform/qt/key_events.h"
#include "shell_fixture.h"

namespace velnor::gui {
namespace {

TEST(ConfigFile, WrittenAtCloseByteForByteAndReadBackAtStart) {
    std::string first;
    testing::TempDir keep;
    {
        StartedShell s;
        Settings& st = s.app().settings;
        menuCommand(s.shell, 29);     // Reduce CPU usage
        menuCommand(s.shell, 28676);  // Scale 3x
        menuCommand(s.shell, 57347);  // joystick for player 4
        st.recentRoms[2] = "/roms/ゲーム.gb";
        Settings expected = st;
        s.shell.mainWindow->close();
        first = readText(s.cfgPath());
        EXPECT_EQ(first, configurationBytes(expected));

        StartedShell again({}, first);
        EXPECT_TRUE(isChecked(again.shell, 29));
        EXPECT_TRUE(isChecked(again.shell, 28676));
        EXPECT_TRUE(isChecked(again.shell, 57347));
        EXPECT_EQ(again.app().settings.recentRoms[2], "/roms/ゲーム.gb");
        EXPECT_EQ(itemText(again.shell, 50), "/roms/ゲーム.gb");
        // The record carries the old program directory's paths unchanged.
        again.app().settings.programDirectory = s.dir.path.string();
        std::string second = configurationBytes(again.app().settings);
        EXPECT_EQ(second, first);
    }
}

TEST(ConfigFile, RepairedValuesAndDamagedFiles) {
    Settings base;
    base.programDirectory = "/p";
    setDirectoryDefaults(base);
    base.videoFilter = 3;  // no such filter: starts off, written back as 0
    base.videoSize = 9;
    base.soundOn = -1;  // the run that wrote it had no sound output
    {
        StartedShell s({}, configurationBytes(base));
        EXPECT_EQ(s.app().settings.soundOn, 1);
        EXPECT_TRUE(isChecked(s.shell, 31));
        EXPECT_EQ(s.app().settings.videoFilter, 0);
        EXPECT_TRUE(isChecked(s.shell, 28672));
        EXPECT_EQ(s.app().settings.videoSize, 2);
    }
    const std::string damaged[] = {
        std::string("#Rom directory:\n") + std::string(100, 'x'),
        std::string(4096, '\xff'),
        std::string("\0\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n-99999999999\n", 30),
    };
    for (const std::string& bytes : damaged) {
        StartedShell s({}, bytes);
        EXPECT_EQ(s.app().settings.videoSize, 2);
        EXPECT_TRUE(isChecked(s.shell, 22));
    }
}

TEST(Roms, CommandLineRecentListAndTitle) {
    testing::TempDir roms;
    std::string a = writeTestRom(roms, "alpha.gb", "ALPHA");
    std::string b = writeTestRom(roms, "beta.gbc", "BETA");
    StartedShell s(a);
    EXPECT_TRUE(s.first().romLoaded);
    EXPECT_EQ(s.title(), "velnor - alpha");
    EXPECT_EQ(s.app().settings.recentRoms[0], a);
    EXPECT_EQ(itemText(s.shell, 48), a);

    s.app().settings.recentRoms[1] = b;
    menuCommand(s.shell, 49);
    EXPECT_EQ(s.title(), "velnor - beta");
    EXPECT_EQ(s.app().settings.recentRoms[0], b);
    EXPECT_EQ(s.app().settings.recentRoms[1], a);
    EXPECT_EQ(s.shell.lastRomPath, b);
    menuCommand(s.shell, 55);  // an empty entry does nothing
    EXPECT_EQ(s.title(), "velnor - beta");

    menuCommand(s.shell, 10);  // Close ROM
    EXPECT_FALSE(s.first().romLoaded);
    EXPECT_EQ(s.title(), "velnor");
    EXPECT_TRUE(s.messages().empty());
}

TEST(Roms, HardResetAndRomInfo) {
    testing::TempDir roms;
    StartedShell s(writeTestRom(roms, "spin.gb", "SPIN"));
    runFrame(s.shell.app);
    s.first().regPC = 0x1234;
    menuCommand(s.shell, 14);  // Hard Reset
    EXPECT_EQ(s.first().regPC, 0x100);
    s.first().regPC = 0x1234;
    QTest::keyPress(s.shell.mainWindow, Qt::Key_Control);
    QTest::keyClick(s.shell.mainWindow, Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(s.first().regPC, 0x100);
    menuCommand(s.shell, 9);  // ROM Info
    ASSERT_EQ(s.messages().size(), 1u);
    EXPECT_EQ(s.messages()[0].rfind("ROM name: \tSPIN", 0), 0u);
}

TEST(Roms, MissingCommandLineRomLeavesTheProgramUsable) {
    StartedShell s("/no/such/game.gb");
    ASSERT_EQ(s.messages().size(), 1u);
    EXPECT_EQ(s.messages()[0], "Cannot open file!\n/no/such/game.gb");
    EXPECT_FALSE(s.first().romLoaded);
    EXPECT_EQ(s.title(), "velnor");
    mainLoopPass(s.shell);  // idles
    testing::TempDir roms;
    handleDroppedFile(s.shell, writeTestRom(roms, "ok.gb"));
    EXPECT_TRUE(s.first().romLoaded);
}

TEST(Roms, DroppedFiles) {
    testing::TempDir roms;
    std::string game = writeTestRom(roms, "game.gb", "GAME");
    StartedShell s(game);
    std::string other = roms.file("notes.nes");
    testing::writeFile(other, {1, 2, 3});
    handleDroppedFile(s.shell, other);
    ASSERT_EQ(s.messages().size(), 1u);
    EXPECT_EQ(s.messages()[0], "Not a GB rom!");
    EXPECT_TRUE(s.first().romLoaded);  // the running game goes on
    EXPECT_EQ(s.title(), "velnor - game");

    // ".gb" anywhere in the name passes the test.
    std::string odd = writeTestRom(roms, "second.gbc.txt", "ODD");
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(odd))});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(s.shell.mainWindow, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(s.shell.mainWindow, &drop);
    EXPECT_EQ(s.title(), "velnor - second.gbc");
}

TEST(Keys, QtKeysToScanCodesAndVirtualKeys) {
    struct Case {
        int key;
        bool keypad;
        int scan, vk;
    };
    const Case cases[] = {
        {Qt::Key_Z, false, 0x2C, 0x5A},      {Qt::Key_X, false, 0x2D, 0x58},
        {Qt::Key_Return, false, 0x1C, 0x0D}, {Qt::Key_Backspace, false, 0x0E, 0x08},
        {Qt::Key_Up, false, 0xC8, 0x26},     {Qt::Key_Left, false, 0xCB, 0x25},
        {Qt::Key_Space, false, 0x39, 0x20},  {Qt::Key_Escape, false, 0x01, 0x1B},
        {Qt::Key_F12, false, 0x58, 0x7B},    {Qt::Key_F5, false, 0x3F, 0x74},
        {Qt::Key_4, true, 0x4B, 0x34},       {Qt::Key_8, true, 0x48, 0x38},
        {Qt::Key_1, false, 0x02, 0x31},      {Qt::Key_0, false, 0x0B, 0x30},
        {Qt::Key_Backslash, false, 0x2B, 0xDC}, {Qt::Key_Equal, false, 0x0D, 0xBB},
        {Qt::Key_Control, false, 0x1D, 0x11}, {Qt::Key_Q, false, 0x10, 0x51},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(scanCodeForQtKey(c.key, c.keypad), c.scan) << c.key;
        EXPECT_EQ(virtualKeyForQtKey(c.key), c.vk) << c.key;
    }
}

TEST(Keys, WindowKeysFillTheSnapshotAndDriveTheShortcuts) {
    StartedShell s;
    QMainWindow* w = s.shell.mainWindow;
    windowActivationChanged(s.shell, true);
    QTest::keyPress(w, Qt::Key_Z);
    EXPECT_EQ(s.app().input.keys[0x2C] & 0x80, 0x80);
    QTest::keyRelease(w, Qt::Key_Z);
    EXPECT_EQ(s.app().input.keys[0x2C], 0);

    QTest::keyClick(w, Qt::Key_F5);
    EXPECT_EQ(s.app().screen.layerEnable & 1, 0);
    EXPECT_FALSE(isChecked(s.shell, 23));
    QTest::keyClick(w, Qt::Key_P);  // no Ctrl: nothing
    EXPECT_FALSE(s.shell.userPaused);
    QTest::keyPress(w, Qt::Key_Control);
    QTest::keyClick(w, Qt::Key_P, Qt::ControlModifier);
    EXPECT_TRUE(s.shell.userPaused);
    QTest::keyClick(w, Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(s.app().input.softResetRequest, 1);
    QTest::keyRelease(w, Qt::Key_Control);
    EXPECT_FALSE(s.shell.ctrlHeld);

    QTest::keyPress(w, Qt::Key_Space);
    windowActivationChanged(s.shell, false);  // focus lost: every key reads released
    EXPECT_EQ(s.app().input.keys[0x39], 0);
    EXPECT_EQ(s.app().paused, 1);

    QTest::keyClick(w, Qt::Key_Escape);
    EXPECT_TRUE(s.shell.quit);
    EXPECT_FALSE(readText(s.cfgPath()).empty());
}

TEST(Activation, LosingFocusPausesMutesAndEndsSpeedup) {
    testing::TempDir roms;
    StartedShell s(writeTestRom(roms, "a.gb"));
    s.app().speedupActive = 1;
    windowActivationChanged(s.shell, false);
    EXPECT_EQ(s.app().paused, 1);
    EXPECT_EQ(s.app().speedupActive, 0);
    EXPECT_TRUE(s.shell.muted);
    windowActivationChanged(s.shell, true);
    EXPECT_EQ(s.app().paused, 0);
    EXPECT_FALSE(s.shell.muted);
}

TEST(Loop, PacingRunsOneFrameWhenDueAndMovesTheDeadline) {
    testing::TempDir roms;
    StartedShell s(writeTestRom(roms, "a.gb"));
    EXPECT_EQ(s.shell.framePeriod, 16742706);  // 1e9 ns / 59.7275, truncated
    s.app().settings.autoFrameskip = true;
    s.app().settings.reduceCpuUsage = false;  // a pass that is not due returns at once
    const int64_t before = clockNow();
    s.shell.nextFrameTime = before - 1;
    int frames = s.first().totalFrames;
    mainLoopPass(s.shell);
    // The next deadline is one period after the frame's start, however long
    // the frame took on a loaded machine.
    EXPECT_GE(s.shell.nextFrameTime, before + s.shell.framePeriod);
    EXPECT_EQ(s.first().frameCounter, 0);
    EXPECT_NE(s.title().find("velnor - a, frameskip: "), std::string::npos);
    EXPECT_EQ(s.first().totalFrames, frames + 1);

    int64_t deadline = clockNow() + 60 * int64_t{s.shell.framePeriod};
    s.shell.nextFrameTime = deadline;
    mainLoopPass(s.shell);  // not due yet: no frame
    EXPECT_EQ(s.shell.nextFrameTime, deadline);

    s.shell.openMenus = 1;  // an open menu: idle, no frame
    s.shell.nextFrameTime = clockNow() - 1;
    deadline = s.shell.nextFrameTime;
    mainLoopPass(s.shell);
    EXPECT_EQ(s.shell.nextFrameTime, deadline);
}

// A frame that slept to its deadline keeps the schedule: the next deadline
// is one period after this one, not after the wake-up. On a busy host the
// pass that runs the frame may come after its deadline (it then found the
// deadline past, and rightly moves the schedule), so the frame is tried
// until one pass did sleep to it; a loop that always moves the schedule
// never gets there.
TEST(Loop, AFrameThatSleptToItsDeadlineKeepsTheSchedule) {
    testing::TempDir roms;
    StartedShell s(writeTestRom(roms, "a.gb"));
    for (const bool reduce : {true, false}) {
        s.app().settings.reduceCpuUsage = reduce;
        bool kept = false;
        for (int attempt = 0; attempt < 50 && !kept; ++attempt) {
            const int frames = s.first().totalFrames;
            const int64_t deadline = clockNow() + 3000000;
            s.shell.nextFrameTime = deadline;
            while (s.first().totalFrames == frames) mainLoopPass(s.shell);
            kept = s.shell.nextFrameTime == deadline + s.shell.framePeriod;
            // Moved, it is one period after a frame that started past the deadline.
            if (!kept) {
                EXPECT_GT(s.shell.nextFrameTime, deadline + s.shell.framePeriod) << reduce;
            }
        }
        EXPECT_TRUE(kept) << reduce;
    }
}

// The wait for a frame is one wake-up: a frame due in a few milliseconds
// runs in the very pass that waited for it, on time, with the window's
// events served meanwhile. An event served in the wait that makes the loop
// idle (a menu opened) stops the frame, even one whose handler ran past the
// deadline. Tried a few times: on a busy host another event may end a wait
// early, or the wake-up come after the deadline (the frame then rightly
// moves the schedule on).
TEST(Loop, TheFrameRunsInThePassThatWaitedForItUnlessTheEventsStopIt) {
    testing::TempDir roms;
    StartedShell s(writeTestRom(roms, "a.gb"));
    s.app().settings.reduceCpuUsage = false;
    bool onTime = false;
    for (int attempt = 0; attempt < 50 && !onTime; ++attempt) {
        const int frames = s.first().totalFrames;
        const int64_t deadline = clockNow() + 3000000;
        s.shell.nextFrameTime = deadline;
        mainLoopPass(s.shell);
        if (s.first().totalFrames != frames + 1) continue;
        onTime = s.shell.nextFrameTime == deadline + s.shell.framePeriod;  // slept to it: on schedule
        if (!onTime) {
            EXPECT_GT(s.shell.nextFrameTime, deadline + s.shell.framePeriod);  // woke late: moved on
        }
    }
    EXPECT_TRUE(onTime);

    const int frames = s.first().totalFrames;
    const int64_t deadline = clockNow() + 5000000;
    s.shell.nextFrameTime = deadline;
    bool served = false;
    QTimer::singleShot(1, [&] {
        s.shell.openMenus = 1;
        while (clockNow() <= deadline) {
        }  // a handler that takes its time
        served = true;
    });
    while (!served) mainLoopPass(s.shell);
    EXPECT_EQ(s.first().totalFrames, frames);
    s.shell.openMenus = 0;
}

// The sound device paces the game when it plays slower than the frames
// come: the loop waits, with the window's events served, until the block
// the next frame writes is out of the play position's way, instead of the
// mixer waiting inside the frame.
namespace fakesound {
int position = 0;
bool playing(void*) { return true; }
int at(void*) { return position; }
}  // namespace fakesound

TEST(Loop, AFrameWaitsForRoomInTheSoundStreamBeforeItRuns) {
    testing::TempDir roms;
    StartedShell s(writeTestRom(roms, "a.gb"));
    s.app().settings.reduceCpuUsage = false;
    const AudioStream real = s.app().host.soundStream;
    AudioStream fake;
    fake.isPlaying = fakesound::playing;
    fake.position = fakesound::at;
    s.app().host.soundStream = fake;
    s.app().sound.soundWritePos = 3 * kBlockBytes;
    const int block = 3 * kSamplesPerBlock;
    // Inside the block, and just short of it (inside by the time the frame
    // writes it), also round the end of the sample to the first block.
    const int inside[][2] = {{block, block + 100}, {block, block - 20}, {0, kSoundSampleFrames - 20}};
    for (const auto& [start, position] : inside) {
        SCOPED_TRACE(position);
        s.app().sound.soundWritePos = start * 4;
        fakesound::position = position;
        const int frames = s.first().totalFrames;
        s.shell.nextFrameTime = clockNow() - 1;
        mainLoopPass(s.shell);
        EXPECT_EQ(s.first().totalFrames, frames);
        // Played past it, or far enough before it.
        for (int free : {start + kSamplesPerBlock + 1, start + kSamplesPerBlock * 5}) {
            s.app().sound.soundWritePos = start * 4;
            fakesound::position = free % kSoundSampleFrames;
            s.shell.nextFrameTime = clockNow() - 1;
            const int before = s.first().totalFrames;
            mainLoopPass(s.shell);
            EXPECT_EQ(s.first().totalFrames, before + 1) << free;
        }
    }
    s.app().host.soundStream = real;
}

std::string demoRom() {
#ifdef VELNOR_DEMO_ROM
    if (std::filesystem::exists(VELNOR_DEMO_ROM)) return VELNOR_DEMO_ROM;
#endif
    return {};
}

void runFrames(StartedShell& s, int frames) {
    int target = s.first().totalFrames + frames;
    while (s.first().totalFrames < target) {
        s.shell.nextFrameTime = clockNow();
        mainLoopPass(s.shell);
    }
}

// The keyboard reaches the game: Right moves the demo's sprite one pixel
// per frame, A (the Z key) starts its tune on square channel 1.
TEST(Demo, KeysMoveTheSpriteAndPlayTheTune) {
    const std::string demo = demoRom();
    if (demo.empty()) GTEST_SKIP() << "no demo ROM built";
    StartedShell s(demo);
    windowActivationChanged(s.shell, true);
    runFrames(s, 10);
    const int x0 = s.first().memory[0xFE01];
    QTest::keyPress(s.shell.mainWindow, Qt::Key_Right);
    runFrames(s, 30);
    QTest::keyRelease(s.shell.mainWindow, Qt::Key_Right);
    runFrames(s, 5);
    EXPECT_GE(s.first().memory[0xFE01] - x0, 28);
    EXPECT_LE(s.first().memory[0xFE01] - x0, 32);
    EXPECT_EQ(s.first().sound.square1.on, 0);
    QTest::keyPress(s.shell.mainWindow, Qt::Key_Z);
    runFrames(s, 3);
    QTest::keyRelease(s.shell.mainWindow, Qt::Key_Z);
    EXPECT_EQ(s.first().sound.square1.on, 1);
}

TEST(Picture, TheDemoReachesThePictureArea) {
    const std::string demo = demoRom();
    if (demo.empty()) GTEST_SKIP() << "no demo ROM built";
    StartedShell s(demo);
    windowActivationChanged(s.shell, true);
    runFrames(s, 10);
    QImage shown = s.shell.pictureArea->grab().toImage();
    ASSERT_EQ(shown.size(), QSize(320, 288));
    int lit = 0;
    for (int y = 0; y < shown.height(); y += 4)
        for (int x = 0; x < shown.width(); x += 4)
            if (qGray(shown.pixel(x, y)) > 128) ++lit;
    EXPECT_GT(lit, 1000);  // the demo's light background, not a black window
}

}  // namespace
}  // namespace velnor::gui
