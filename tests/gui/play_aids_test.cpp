// The desktop program's own play aids: fast forward, state slots with
// pictures and undo, rewind, the cheat list.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>

#include <sys/stat.h>
#include <functional>

#include <QImage>
#include <QRegularExpression>

#include "cart/cheats.h"
#include "system/save_state.h"
#include "system/snapshot.h"

#include "app/menu_ids.h"
#include "system/machine.h"
#include "system/run_frame.h"
#include "input/key_names.h"
#include "shell_fixture.h"

namespace velnor::gui {
namespace {

namespace fs = std::filesystem;

TEST(FastForward, TabTogglesAtTheChosenSpeedAndTheChoiceIsKept) {
    testing::TempDir roms;
    StartedShell s(writeTestRom(roms, "Game.gb"));
    QMainWindow* w = s.shell.mainWindow;
    EXPECT_TRUE(isChecked(s.shell, MenuFastForwardFirst + 4));  // unlimited, as the held key always was
    EXPECT_EQ(s.app().fastForwardSpeed, 0);
    menuCommand(s.shell, MenuFastForwardFirst + 2);
    EXPECT_EQ(s.app().fastForwardSpeed, 4);
    EXPECT_EQ(s.app().screen.messageText, "Fast forward speed: 4x");

    setKeyboardFocus(s.app().input, true);  // the offscreen window is never active
    QTest::keyClick(w, Qt::Key_Tab);
    EXPECT_EQ(s.app().speedupLatched, 1);
    EXPECT_EQ(s.app().screen.messageText, "Fast forward 4x");
    runFrame(s.app());
    runFrame(s.app());  // the joypad poll at the vertical blank turns the latch into speedup
    EXPECT_EQ(speedupFactor(s.app()), 4);
    s.shell.keyRepeating = true;  // a held Tab's auto-repeat flips nothing
    handleKeyDown(s.shell, 0x09);
    EXPECT_EQ(s.app().speedupLatched, 1);

    QTest::keyClick(w, Qt::Key_Tab);
    EXPECT_EQ(s.app().speedupLatched, 0);
    EXPECT_EQ(s.app().screen.messageText, "Fast forward off");
    runFrame(s.app());
    EXPECT_EQ(speedupFactor(s.app()), 1);
    w->close();
    EXPECT_NE(readText(s.dir.file("velnor-options.cfg")).find("\nfast-forward-speed=4\n"), std::string::npos);
}

// Answers the next modal dialog with `use`, then rejects it if still open.
void answerDialog(std::function<void(QDialog&)> use, bool& opened) {
    QTimer::singleShot(0, [use, &opened] {
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        opened = true;
        use(*d);
        if (d->isVisible()) d->reject();
    });
}

void addListCode(QDialog& d, const char* name, const char* code) {
    d.findChild<QLineEdit*>("name")->setText(name);
    d.findChild<QLineEdit*>("code")->setText(code);
    d.findChild<QPushButton*>("add")->click();
}

TEST(CheatList, NamedSwitchedCodesKeptPerGameThroughAReload) {
    testing::TempDir roms;
    const std::string rom = writeTestRom(roms, "Game.gb");
    StartedShell s(rom);
    bool opened = false;
    answerDialog([&](QDialog& d) {
        addListCode(d, "Lives", "01FF00C0");
        addListCode(d, "Jump", "550-00B");
        addListCode(d, "Broken", "01FF0040");  // ROM address: refused with a message
        auto* table = d.findChild<QTableWidget*>("cheats");
        ASSERT_EQ(table->rowCount(), 2);
        table->item(1, 0)->setCheckState(Qt::Unchecked);
        d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    }, opened);
    menuCommand(s.shell, MenuCheatList);
    ASSERT_TRUE(opened);
    ASSERT_EQ(s.messages().size(), 1u);
    EXPECT_NE(s.messages()[0].find("GameShark ttVVLLHH"), std::string::npos);
    EXPECT_EQ(s.app().cheats.ramPatches.size(), 1u);
    EXPECT_EQ(s.app().cheats.listedCount, 0);  // the Game Genie code is off
    const std::string file = cheatListPath(s.first());
    EXPECT_EQ(readText(file), "# velnor cheat list: on or off, a tab, the code, a tab, the name\n"
                              "on\t01FF00C0\tLives\noff\t550-00B\tJump\n");

    // Another game has no list; the first one brings its list back.
    handleDroppedFile(s.shell, writeTestRom(roms, "Other.gb"));
    EXPECT_TRUE(s.shell.cheatList.entries.empty());
    EXPECT_TRUE(s.app().cheats.ramPatches.empty());
    handleDroppedFile(s.shell, rom);
    ASSERT_EQ(s.shell.cheatList.entries.size(), 2u);
    EXPECT_EQ(s.shell.cheatList.entries[1].name, "Jump");
    runFrame(s.app());
    runFrame(s.app());
    EXPECT_EQ(s.first().memory[0xC000], 0xFF);

    // A damaged file: a message, the readable codes, and the rest kept on disk.
    { std::ofstream(file, std::ios::app) << "on\tnot a code\tBad\n"; }
    handleDroppedFile(s.shell, rom);
    ASSERT_EQ(s.messages().size(), 2u);
    EXPECT_NE(s.messages()[1].find("1 unreadable line"), std::string::npos);
    EXPECT_EQ(s.shell.cheatList.entries.size(), 2u);
    opened = false;
    answerDialog([](QDialog& d) {
        d.findChild<QTableWidget*>("cheats")->selectRow(0);
        d.findChild<QPushButton*>("remove")->click();
        d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    }, opened);
    menuCommand(s.shell, MenuCheatList);
    EXPECT_EQ(readText(file), "# velnor cheat list: on or off, a tab, the code, a tab, the name\n"
                              "off\t550-00B\tJump\non\tnot a code\tBad\n");
}

// The program started afresh on one folder, as a player starts it again.
struct Restarted {
    Shell shell;
    Restarted(const testing::TempDir& dir, const std::string& rom) {
        StartOptions options;
        options.programDirectory = dir.path.string();
        options.romPath = rom;
        options.testMode = options.headlessAudio = true;
        startApplication(shell, options);
    }
    ~Restarted() { shell.mainWindow->close(); }
};

TEST(CheatList, SurvivesARestartAndADamagedOrUnreadableFileLosesNothing) {
    testing::TempDir roms, dir;
    const std::string rom = writeTestRom(roms, "Game.gb");
    std::string file;
    {
        Restarted first(dir, rom);
        first.shell.cheatList.entries = {{"Lives", "01FF00C0", true}, {"Off", "01EE01C0", false}};
        ASSERT_TRUE(saveGameCheatList(first.shell));
        file = cheatListPath(*first.shell.app.firstMachine);
    }
    const std::string written = readText(file);
    {
        Restarted again(dir, rom);
        ASSERT_EQ(again.shell.cheatList.entries.size(), 2u);
        EXPECT_EQ(again.shell.cheatList.entries[0].name, "Lives");
        EXPECT_FALSE(again.shell.cheatList.entries[1].enabled);
        runFrame(again.shell.app);
        runFrame(again.shell.app);
        EXPECT_EQ(again.shell.app.firstMachine->memory[0xC000], 0xFF);
        EXPECT_NE(again.shell.app.firstMachine->memory[0xC001], 0xEE);
        EXPECT_TRUE(again.shell.boxes.recorded.empty());
    }
    EXPECT_EQ(readText(file), written);  // not written again when nothing changed

    // Damaged lines (binary bytes, a cut last line): a message, the good
    // codes in play, and the damaged lines back in the file after a change.
    const char binaryLine[] = "on\t01\0\xff\x01\tbinary\n";
    const std::string binary(binaryLine, sizeof binaryLine - 1);
    const std::string damage = binary + "on\t01AB0";  // the last line cut in its code
    { std::ofstream(file, std::ios::app | std::ios::binary) << damage; }
    {
        Restarted damaged(dir, rom);
        ASSERT_EQ(damaged.shell.boxes.recorded.size(), 1u);
        EXPECT_NE(damaged.shell.boxes.recorded[0].find("2 unreadable line(s)"), std::string::npos);
        ASSERT_EQ(damaged.shell.cheatList.entries.size(), 2u);
        damaged.shell.cheatList.entries[1].enabled = true;
        EXPECT_TRUE(saveGameCheatList(damaged.shell));
    }
    const std::string rewritten = readText(file);
    EXPECT_NE(rewritten.find("on\t01EE01C0\tOff\n"), std::string::npos);
    EXPECT_NE(rewritten.find(binary), std::string::npos);
    EXPECT_NE(rewritten.find("\non\t01AB0\n"), std::string::npos);

    // Larger than any list: not read in part, never written over.
    const std::string large = rewritten + std::string(70000, '#') + "\non\t01CD03C0\tpast the limit\n";
    { std::ofstream(file, std::ios::trunc | std::ios::binary) << large; }
    {
        Restarted tooLarge(dir, rom);
        ASSERT_EQ(tooLarge.shell.boxes.recorded.size(), 1u);
        EXPECT_NE(tooLarge.shell.boxes.recorded[0].find("left as it is"), std::string::npos);
        EXPECT_TRUE(tooLarge.shell.cheatList.entries.empty());
        tooLarge.shell.cheatList.entries = {{"New", "01FF00C0", true}};
        EXPECT_FALSE(saveGameCheatList(tooLarge.shell));
        EXPECT_EQ(tooLarge.shell.app.cheats.ramPatches.size(), 1u);  // in play all the same
    }
    EXPECT_EQ(readText(file), large);

    // A FIFO in the file's place never holds up the load.
    fs::remove(file);
    ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
    {
        Restarted fifo(dir, rom);
        EXPECT_TRUE(fifo.shell.app.firstMachine->romLoaded);
        EXPECT_EQ(fifo.shell.boxes.recorded.size(), 1u);
    }
    EXPECT_TRUE(fs::is_fifo(file));
}

std::vector<uint8_t> fileBytes(const std::string& path) {
    const std::string text = readText(path);
    return {text.begin(), text.end()};
}

TEST(StateSlots, SaveWritesPictureAndTimeAndUndoPutsTheSlotBack) {
    testing::TempDir roms;
    StartedShell s(writeTestRom(roms, "Game.gb"));
    QMainWindow* w = s.shell.mainWindow;
    runFrame(s.app());
    EXPECT_EQ(itemText(s.shell, MenuSlotLoadFirst + 3), "3: empty");
    EXPECT_FALSE(s.shell.menuItems[MenuSlotLoadFirst + 3].action->isEnabled());

    s.first().memory[0xC000] = 0x11;
    QTest::keyClick(w, Qt::Key_F9, Qt::ShiftModifier);  // Shift+F9: save slot 3
    EXPECT_EQ(s.shell.firstStateSlot, 3);
    EXPECT_EQ(s.app().screen.messageText, "Save slot 3 OK!");
    const std::string state = stateFilePath(s.first(), 3);
    EXPECT_EQ(fileBytes(state).size(), kStateFixedBytes);  // the state file keeps its format
    const QImage picture(QString::fromStdString(slotPicturePath(s.first(), 3)));
    EXPECT_EQ(picture.size(), QSize(160, 144));
    const std::string text = itemText(s.shell, MenuSlotLoadFirst + 3);
    EXPECT_TRUE(QRegularExpression("^3: [0-2][0-9]:[0-5][0-9], [1-3]?[0-9] [A-Z][a-z][a-z]$")
                    .match(QString::fromStdString(text)).hasMatch()) << text;
    EXPECT_TRUE(s.shell.menuItems[MenuSlotLoadFirst + 3].action->isEnabled());
    const std::vector<uint8_t> firstSave = fileBytes(state);

    s.first().memory[0xC000] = 0x22;
    menuCommand(s.shell, MenuSaveState);
    EXPECT_NE(fileBytes(state), firstSave);
    menuCommand(s.shell, MenuUndoSaveState);
    EXPECT_EQ(fileBytes(state), firstSave);
    EXPECT_EQ(s.app().screen.messageText, "Undo save slot 3 OK!");

    // Undo of the first save of a slot empties it again.
    menuCommand(s.shell, MenuStateSlotFirst + 5);
    menuCommand(s.shell, MenuSaveState);
    menuCommand(s.shell, MenuUndoSaveState);
    EXPECT_FALSE(std::filesystem::exists(stateFilePath(s.first(), 5)));
    EXPECT_FALSE(std::filesystem::exists(slotPicturePath(s.first(), 5)));
    EXPECT_EQ(itemText(s.shell, MenuSlotLoadFirst + 5), "5: empty");
}

TEST(StateSlots, UndoLoadRestoresTheExactMachineAndADamagedPictureBlocksNothing) {
    testing::TempDir roms;
    StartedShell s(writeTestRom(roms, "Game.gb"));
    runFrame(s.app());
    s.first().memory[0xC000] = 0x33;
    QTest::keyClick(s.shell.mainWindow, Qt::Key_F1, Qt::ShiftModifier);  // save slot 1
    { std::ofstream(slotPicturePath(s.first(), 1), std::ios::binary | std::ios::trunc) << "not a png"; }

    for (int i = 0; i < 5; ++i) runFrame(s.app());
    s.first().memory[0xC000] = 0x44;
    s.first().memory[0x8010] = 0x55;
    s.first().regBC = 0x1234;
    const std::vector<uint8_t> before = encodeState(s.first());
    QTest::keyClick(s.shell.mainWindow, Qt::Key_F1);  // load slot 1
    EXPECT_EQ(s.app().screen.messageText, "Load slot 1 OK!");
    EXPECT_EQ(s.first().memory[0xC000], 0x33);
    menuCommand(s.shell, MenuUndoLoadState);
    EXPECT_EQ(s.app().screen.messageText, "Undo load OK!");
    EXPECT_EQ(encodeState(s.first()), before);  // registers and every memory
    EXPECT_FALSE(s.shell.menuItems[MenuUndoLoadState].action->isEnabled());

    // The Slots window shows the broken picture as a grey box and still loads.
    bool opened = false;
    answerDialog([](QDialog& d) {
        auto* load = d.findChild<QPushButton*>("load1");
        ASSERT_NE(load, nullptr);
        EXPECT_TRUE(load->isEnabled());
        EXPECT_FALSE(d.findChild<QPushButton*>("load2")->isEnabled());
        load->click();
    }, opened);
    menuCommand(s.shell, MenuSlotsWindow);
    ASSERT_TRUE(opened);
    EXPECT_EQ(s.app().screen.messageText, "Load slot 1 OK!");
    EXPECT_EQ(s.first().memory[0xC000], 0x33);
}

TEST(Rewind, HeldKeyGoesBackOneKeptStateEveryFewFramesInSilence) {
    testing::TempDir roms;
    StartedShell s(writeTestRom(roms, "Game.gb"));
    setKeyboardFocus(s.app().input, true);
    EXPECT_TRUE(isChecked(s.shell, MenuRewind));
    EXPECT_TRUE(isChecked(s.shell, MenuRewindSecondsFirst + 2));  // 60 s
    for (int f = 1; f <= 40; ++f) {
        s.first().memory[0xC000] = static_cast<uint8_t>(f);  // what the game did by frame f
        runOrRewindFrame(s.shell);
    }
    const int interval = s.shell.rewind.interval;
    ASSERT_EQ(s.shell.rewind.entries.size(), size_t(40 / interval));

    setKey(s.app().input, s.shell.options.rewindKey, true);
    runOrRewindFrame(s.shell);
    EXPECT_TRUE(s.shell.rewinding);
    EXPECT_TRUE(s.shell.muted);
    EXPECT_EQ(s.first().memory[0xC000], 40);  // the newest state: frame 40
    for (int i = 0; i < interval; ++i) runOrRewindFrame(s.shell);
    EXPECT_EQ(s.first().memory[0xC000], 40 - interval);  // one state back per `interval` frames
    setKey(s.app().input, s.shell.options.rewindKey, false);
    runOrRewindFrame(s.shell);
    EXPECT_FALSE(s.shell.rewinding);
    EXPECT_FALSE(s.shell.muted);

    menuCommand(s.shell, MenuRewind);  // off: nothing is kept, the key does nothing
    EXPECT_TRUE(s.shell.rewind.entries.empty());
    setKey(s.app().input, s.shell.options.rewindKey, true);
    runOrRewindFrame(s.shell);
    EXPECT_FALSE(s.shell.rewinding);
    s.shell.mainWindow->close();
    EXPECT_NE(readText(s.dir.file("velnor-options.cfg")).find("\nrewind=0\n"), std::string::npos);
}

// The rewind key in the window on the three free games: 600 frames with
// input, the key held until the ring is back at frame 300, the same input
// again, and frame 600 is the first run's frame 600 (the whole exact state:
// registers, every memory, the pictures and their ring, the sound), with
// frame mixing on as it starts.
TEST(Rewind, KeyBackToFrame300AndTheSameInputAgainGivesTheSameFrame600) {
    struct Change { int frame; uint8_t buttons; };  // bits: A, B, Start, Up, Down, Left, Right
    const Change script[] = {{30, 4}, {36, 0}, {90, 1}, {96, 0}, {120, 64}, {200, 65}, {230, 32},
                             {300, 4}, {306, 0}, {330, 10}, {400, 16}, {450, 1}, {460, 0}, {520, 64}, {580, 0}};
    auto buttonsAt = [&](int frame) {
        uint8_t held = 0;
        for (const Change& c : script)
            if (c.frame <= frame) held = c.buttons;
        return held;
    };
    for (const char* game : {"tobu.gb", "tobudx.gb", "ucity.gbc"}) {
        SCOPED_TRACE(game);
        const std::string path = std::string(VELNOR_SHARED_TESTROMS) + "/../games/" + game;
        if (!fs::exists(path)) GTEST_SKIP() << path << " not available";
        StartedShell s(path);
        setKeyboardFocus(s.app().input, true);
        const int* keys = s.app().settings.playerKeys[0];
        const int keyOfBit[7] = {keys[0], keys[1], keys[2], keys[8], keys[9], keys[10], keys[11]};
        auto play = [&](int to) {
            while (s.shell.rewind.framesRecorded < to) {
                const uint8_t held = buttonsAt(static_cast<int>(s.shell.rewind.framesRecorded) + 1);
                for (int bit = 0; bit < 7; ++bit) setKey(s.app().input, keyOfBit[bit], held & (1 << bit));
                runOrRewindFrame(s.shell);
            }
        };
        play(600);
        const std::vector<uint8_t> first = captureSession(s.app());

        for (int bit = 0; bit < 7; ++bit) setKey(s.app().input, keyOfBit[bit], false);
        setKey(s.app().input, s.shell.options.rewindKey, true);
        for (int periods = 0; s.shell.rewind.framesRecorded > 300 && periods < 1000; ++periods)
            runOrRewindFrame(s.shell);
        setKey(s.app().input, s.shell.options.rewindKey, false);
        ASSERT_EQ(s.shell.rewind.framesRecorded, 300);
        play(600);
        EXPECT_TRUE(captureSession(s.app()) == first);
        s.shell.mainWindow->close();
    }
}

}  // namespace
}  // namespace velnor::gui
