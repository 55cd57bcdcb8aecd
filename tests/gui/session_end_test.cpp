// Progress reaches the disk without the window's close: the write-behind
// while the game runs, and the desktop session's end.
#include <QDialog>
#include <QMainWindow>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "app/config_file.h"
#include "app/menu_ids.h"
#include "records/machine.h"
#include "shell_fixture.h"

namespace velnor::gui {
namespace {

std::string demoRom() {
#ifdef VELNOR_DEMO_ROM
    if (std::filesystem::exists(VELNOR_DEMO_ROM)) return VELNOR_DEMO_ROM;
#endif
    return {};
}

// Runs `frames` frames as the loop does.
void play(StartedShell& s, int frames) {
    for (int i = 0; i < frames && !s.shell.quit; ++i) {
        s.shell.nextFrameTime = clockNow();
        mainLoopPass(s.shell);
    }
}

// Runs frames until `done`, up to a minute of a loaded machine's time.
template <class Done>
bool playUntil(StartedShell& s, Done done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end || s.shell.quit) return false;
        play(s, 1);
    }
    return true;
}

// The demo's battery RAM: boot count at 2, B count at 4.
int savedCounter(const StartedShell& s, int offset) {
    const auto bytes = testing::readFile(s.dir.file("save/demo.sav"));
    if (bytes.size() != 8192) return -1;
    return bytes[offset] | bytes[offset + 1] << 8;
}

TEST(WriteBehind, TheGameSavesWhileItRuns) {
    const std::string demo = demoRom();
    if (demo.empty()) GTEST_SKIP() << "no demo ROM built";
    StartedShell s(demo);
    windowActivationChanged(s.shell, true);
    // The boot counted, written without any exit.
    ASSERT_TRUE(playUntil(s, [&] { return savedCounter(s, 2) == 1; }));
    QTest::keyPress(s.shell.mainWindow, Qt::Key_X);  // B
    play(s, 6);
    QTest::keyRelease(s.shell.mainWindow, Qt::Key_X);
    ASSERT_TRUE(playUntil(s, [&] { return savedCounter(s, 4) == 1; }));
    EXPECT_EQ(savedCounter(s, 2), 1);
    EXPECT_EQ(s.shell.batteryWriters[0].writesStarted, 2);
    EXPECT_TRUE(s.messages().empty());
}

// A change of the video size or of a desktop option reaches velnor.cfg
// and velnor-options.cfg while the program runs, without a close; a
// failing write says so once.
TEST(WriteBehind, SettingsReachTheDiskWithoutAClose) {
    StartedShell s;
    windowActivationChanged(s.shell, true);
    play(s, 3);
    EXPECT_FALSE(std::filesystem::exists(s.cfgPath()));  // nothing changed yet
    menuCommand(s.shell, MenuVideoSizeFirst + 3);        // 4x
    menuCommand(s.shell, MenuIntegerScaling);
    const std::string options = s.dir.file(kOptionsFileName);
    ASSERT_TRUE(playUntil(s, [&] {
        Settings read;
        parseConfiguration(read, readText(s.cfgPath()));
        return read.videoSize == 4 && readText(options).find("integer-scaling=1") != std::string::npos;
    }));
    EXPECT_EQ(s.shell.settingsWriter.writesStarted, 1);

    // A folder where the file belongs: the message once.
    std::filesystem::remove(s.cfgPath());
    std::filesystem::create_directory(s.cfgPath());
    menuCommand(s.shell, MenuVideoSizeFirst);
    ASSERT_TRUE(playUntil(s, [&] { return !s.messages().empty(); }));
    play(s, 3);
    EXPECT_EQ(s.messages(), std::vector<std::string>{"Writing config file failed!"});

    // Files the start-up left alone (no regular file, too large) are not
    // written behind a change either.
    std::filesystem::remove(s.cfgPath());
    testing::writeFile(s.cfgPath(), std::vector<uint8_t>{'k', 'e', 'p', 't'});
    testing::writeFile(options, std::vector<uint8_t>{'k', 'e', 'p', 't'});
    s.app().settings.configFileUnusable = true;
    s.shell.options.fileUnusable = true;
    const int started = s.shell.settingsWriter.writesStarted;
    menuCommand(s.shell, MenuVideoSizeFirst + 2);
    ASSERT_TRUE(playUntil(s, [&] {
        return s.shell.settingsWriter.writesStarted > started && !s.shell.settingsWriter.running;
    }));
    EXPECT_EQ(readText(s.cfgPath()), "kept");
    EXPECT_EQ(readText(options), "kept");
}

// The session manager's commit-data request: batteries and velnor.cfg at
// once, then the close as the window's own.
TEST(SessionEnd, CommitDataWritesEverythingThenCloses) {
    const std::string demo = demoRom();
    if (demo.empty()) GTEST_SKIP() << "no demo ROM built";
    StartedShell s(demo);
    windowActivationChanged(s.shell, true);
    play(s, 60);  // the demo counts its boot in its first frames
    menuCommand(s.shell, MenuVideoSizeFirst);  // not yet written behind
    sessionEnding(s.shell);
    EXPECT_EQ(savedCounter(s, 2), 1);
    Settings read;
    parseConfiguration(read, readText(s.cfgPath()));
    EXPECT_EQ(read.videoSize, 1);
    mainLoopPass(s.shell);
    EXPECT_TRUE(s.shell.quit);
    EXPECT_TRUE(s.shell.destroyed);
    EXPECT_EQ(s.shell.exitCode, 0);
}

// A close asked for while a modal dialog runs its own loop ends that
// dialog first; the close follows in the main loop.
TEST(SessionEnd, CloseRequestEndsAnOpenModalDialog) {
    StartedShell s;
    QDialog dialog(s.shell.mainWindow);
    dialog.setModal(true);
    QTimer::singleShot(50, [&] { requestClose(s.shell); });
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    mainLoopPass(s.shell);
    EXPECT_TRUE(s.shell.quit);
    EXPECT_TRUE(std::filesystem::exists(s.cfgPath()));
}

}  // namespace
}  // namespace velnor::gui
