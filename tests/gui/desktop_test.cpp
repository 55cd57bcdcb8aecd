// What the desktop program adds around the emulator: the picture at its
// aspect ratio, fullscreen, the paused sign, the folders of an installed
// program, velnor-options.cfg, the keys list, the command line and
// joystick hot-plug.
#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "input/key_names.h"
#include "app/command_line.h"
#include "app/menu_ids.h"
#include "app/keys_help.h"
#include "records/machine.h"
#include "input/joypad.h"
#include "platform/qt/display.h"
#include "platform/sdl/joystick.h"
#include "shell_fixture.h"

namespace velnor::gui {
namespace {

namespace fs = std::filesystem;

// Exact on all four edges, with no tolerance, so the rounding of the fitted rectangle is tested
// too. Right and bottom lie one past the picture: 320 pixels from left 0 give right 320.
bool sameRect(const DisplayRect& a, const DisplayRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string show(const DisplayRect& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

// The scale is the smaller of areaW/w and areaH/h, and the space left over is halved. For 500x288
// that is min(3.125, 2) = 2, so 320x288 with (500 - 320) / 2 = 90 at the left. Integer scaling
// drops the fraction, but only from 1x upwards: 100x100 keeps 0.625 and gives 100x90. Sizes round
// to the nearest pixel and margins round down: the border case is 571.4, so 571 wide, with left
// 214.5 cut to 214. An empty area gives an empty rectangle.
TEST(Picture, FitsTheLayoutCentredAtItsAspectRatio) {
    struct Case {
        int areaW, areaH, w, h;
        bool integer;
        DisplayRect expected;
    };
    const Case cases[] = {
        {320, 288, 160, 144, false, {0, 0, 320, 288}},    // the window as resizeForScreen made it
        {500, 288, 160, 144, false, {90, 0, 410, 288}},   // wider: bars left and right
        {320, 400, 160, 144, false, {0, 56, 320, 344}},   // taller: bars above and below
        {800, 600, 160, 144, true, {80, 12, 720, 588}},   // 4x, not 4.17x
        {100, 100, 160, 144, true, {0, 5, 100, 95}},      // smaller than 1x: scaled down all the same
        {1000, 500, 256, 224, false, {214, 0, 785, 500}}, // border layout
        {960, 300, 320, 144, false, {146, 0, 813, 300}},  // two screens side by side
        {0, 0, 160, 144, false, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        DisplayRect got = fitPicture(c.areaW, c.areaH, c.w, c.h, c.integer);
        EXPECT_TRUE(sameRect(got, c.expected)) << c.areaW << "x" << c.areaH << ": " << show(got);
    }
}

TEST(Picture, AWindowSizedByHandKeepsTheSplitAndBorderArithmetic) {
    StartedShell s;
    QMainWindow* w = s.shell.mainWindow;
    // Grows the window by the difference between the wanted and the present picture size, so the
    // menu bar's height need not be known. The events must run before the picture is measured, or
    // the layout would still have its old size.
    auto resizePicture = [&](int width, int height) {
        w->resize(w->size() + (QSize(width, height) - s.picture()));
        QApplication::processEvents();
        ASSERT_EQ(s.picture(), QSize(width, height));
    };
    resizePicture(500, 288);
    EXPECT_TRUE(sameRect(s.app().screen.screenRect, {90, 0, 410, 288})) << show(s.app().screen.screenRect);

    // Two machines: the first machine's half of the fitted 320x144 layout.
    s.app().secondMachineActive = 1;
    // The second machine is switched on first, so the rectangle worked out from here on is the
    // split one.
    resizeForScreen(s.shell, 320, 144);
    resizePicture(960, 300);
    // The whole 320x144 layout fits 960x300 as 146 to 813, which is 667 pixels. The first machine
    // gets 333 of them, ending at 479.
    EXPECT_TRUE(sameRect(s.app().screen.screenRect, {146, 0, 479, 300})) << show(s.app().screen.screenRect);
    // Cleared again so that the border layout below is not split between two machines.
    s.app().secondMachineActive = 0;

    // The Super GB border: the game's hole inside the fitted 256x224 border.
    s.app().sgb.superGbActive = 1;
    resizeForScreen(s.shell, 256, 224);
    resizePicture(1000, 500);
    const DisplayRect border = fitPicture(1000, 500, 256, 224, false);
    auto* widget = static_cast<DisplayWidget*>(s.shell.pictureArea);
    EXPECT_TRUE(sameRect(widget->pictureRect, border));
    // The game's 160x144 picture sits at (48, 40) in the border. Each axis has its own factor
    // because the border's width was rounded: 571/256 = 2.230 across, 500/224 = 2.232 down. Left
    // is 214 + 107 = 321 and top is 89; the size is 357x321, which gives right 678 and bottom 410.
    const double sx = border.width() / 256.0, sy = border.height() / 224.0;
    const int left = border.left + static_cast<int>(std::lround(sx * 48));
    const int top = border.top + static_cast<int>(std::lround(sy * 40));
    EXPECT_TRUE(sameRect(s.app().screen.screenRect,
                         {left, top, left + static_cast<int>(std::lround(sx * 160)),
                          top + static_cast<int>(std::lround(sy * 144))}))
        << show(s.app().screen.screenRect);
    s.app().sgb.superGbActive = 0;
}

TEST(Picture, FullscreenByF11AndAltEnterAndIntegerScaling) {
    testing::TempDir roms;
    StartedShell s(writeTestRom(roms, "full.gb"));
    QMainWindow* w = s.shell.mainWindow;
    // Kept to check at the end that leaving fullscreen brings back exactly this size.
    const QSize windowed = s.picture();
    QTest::keyClick(w, Qt::Key_F11);
    QApplication::processEvents();
    EXPECT_TRUE(s.shell.fullscreen);
    EXPECT_TRUE(isChecked(s.shell, MenuFullscreen));
    EXPECT_FALSE(w->menuBar()->isVisible());
    const QSize screen = w->screen()->geometry().size();
    // Equal to the whole screen only because the menu bar is hidden and takes no height from the
    // picture.
    EXPECT_EQ(s.picture(), screen);
    const DisplayRect fitted = fitPicture(screen.width(), screen.height(), 160, 144, false);
    EXPECT_TRUE(sameRect(s.app().screen.screenRect, fitted)) << show(s.app().screen.screenRect);

    menuCommand(s.shell, MenuIntegerScaling);
    const DisplayRect whole = s.app().screen.screenRect;
    // A whole factor makes the width a multiple of 160, and both axes must use the same factor.
    EXPECT_EQ(whole.width() % 160, 0);
    EXPECT_EQ(whole.width() / 160, whole.height() / 144);

    // Alt+Enter leaves fullscreen and does not press the game's Start (Enter).
    QTest::keyPress(w, Qt::Key_Alt);
    QTest::keyPress(w, Qt::Key_Return, Qt::AltModifier);
    // Checked while both keys are still down, since after the release the slot would be clear in
    // any case. 0x1C is Enter's scan code.
    EXPECT_EQ(s.app().input.keys[0x1C], 0);
    QTest::keyRelease(w, Qt::Key_Return, Qt::AltModifier);
    QTest::keyRelease(w, Qt::Key_Alt);
    QApplication::processEvents();
    EXPECT_FALSE(s.shell.fullscreen);
    EXPECT_TRUE(w->menuBar()->isVisible());
    EXPECT_EQ(s.picture(), windowed);
    // Buttons read 1 when released and 0 when pressed, so Start was not held.
    EXPECT_EQ(s.first().buttonStart, 1);
}

TEST(Picture, PausedSignFollowsPauseAndActivation) {
    testing::TempDir roms;
    StartedShell s(writeTestRom(roms, "sign.gb"));
    auto* widget = static_cast<DisplayWidget*>(s.shell.pictureArea);
    // The sign also shows for an inactive window, so the window is made active first and the menu
    // command alone decides the next checks.
    windowActivationChanged(s.shell, true);
    EXPECT_FALSE(widget->pauseSign());
    // Command 17 switches pause on and off; the second call below takes it back.
    menuCommand(s.shell, 17);
    EXPECT_TRUE(widget->pauseSign());
    menuCommand(s.shell, 17);
    EXPECT_FALSE(widget->pauseSign());
    windowActivationChanged(s.shell, false);
    EXPECT_TRUE(widget->pauseSign());
    // Active again before the game is closed, so the next call is a real change from active to
    // inactive.
    windowActivationChanged(s.shell, true);
    menuCommand(s.shell, 10);  // no game: nothing to call paused
    windowActivationChanged(s.shell, false);
    EXPECT_FALSE(widget->pauseSign());
    EXPECT_EQ(s.title(), "velnor");
}

// Sets the variable for as long as the object lives and removes it in the destructor, so a test
// that returns early at a failed ASSERT does not leave it set for the next one.
struct ScopedEnv {
    std::string name;
    ScopedEnv(const char* n, const std::string& value) : name(n) { setenv(n, value.c_str(), 1); }
    ~ScopedEnv() { unsetenv(name.c_str()); }
};

TEST(Folders, BesideTheProgramOrInTheXdgFolders) {
    testing::TempDir t;
    const fs::path plain = t.path / "portable", prefix = t.path / "prefix";
    fs::create_directories(plain);
    fs::create_directories(prefix / "bin");
    // The installed layout is a bin folder with share/velnor next to it. The portable folder has
    // neither, so it keeps its files beside the program even though the XDG variables are set.
    fs::create_directories(prefix / "share" / "velnor");
    const std::string bin = (prefix / "bin").string();
    struct Case {
        std::string program;
        FolderEnvironment env;
        ProgramFolders expected;
    };
    const Case cases[] = {
        {plain.string(), {"/x/cfg", "/x/data", "/home/u"}, {plain.string(), plain.string(), true}},
        {bin, {"/x/cfg", "/x/data", "/home/u"}, {"/x/cfg/velnor", "/x/data/velnor", false}},
        // Unset or relative variables mean the defaults under the home folder.
        {bin, {"", "rel/data", "/home/u"}, {"/home/u/.config/velnor", "/home/u/.local/share/velnor", false}},
    };
    for (const Case& c : cases) {
        ProgramFolders got = chooseFolders(c.program, c.env);
        EXPECT_EQ(got.configDirectory, c.expected.configDirectory) << c.program;
        EXPECT_EQ(got.dataDirectory, c.expected.dataDirectory) << c.program;
        EXPECT_EQ(got.beside, c.expected.beside) << c.program;
    }
    // A velnor.cfg already beside an installed program keeps it portable.
    std::ofstream(prefix / "bin" / "velnor.cfg") << "#ROM Directory:\n";
    EXPECT_TRUE(chooseFolders(bin, {"/x/cfg", "/x/data", "/home/u"}).beside);
}

TEST(Folders, AnInstalledProgramKeepsItsFilesInTheXdgFolders) {
    testing::TempDir t;
    fs::create_directories(t.path / "bin");
    fs::create_directories(t.path / "share" / "velnor");
    // Both variables are set before the Shell starts and outlive it, so the folders chosen at the
    // start and the files written later belong together.
    ScopedEnv config("XDG_CONFIG_HOME", (t.path / "cfg").string());
    ScopedEnv data("XDG_DATA_HOME", (t.path / "data").string());
    {
        // The inner block ends the Shell's life before the files are examined, so whatever is
        // written at closing or on destruction is already there.
        Shell shell;
        StartOptions options;
        options.programDirectory = (t.path / "bin").string();
        options.testMode = true;
        options.headlessAudio = true;
        startApplication(shell, options);
        EXPECT_EQ(shell.app.settings.saveDirectory, (t.path / "data" / "velnor" / "save").string());
        EXPECT_EQ(shell.app.settings.stateDirectory, (t.path / "data" / "velnor" / "state").string());
        // Turns integer scaling on, so the options file has a value other than the default to
        // show.
        menuCommand(shell, MenuIntegerScaling);
        shell.mainWindow->close();
    }
    EXPECT_TRUE(fs::exists(t.path / "cfg" / "velnor" / "velnor.cfg"));
    // rfind with position 0 tests the start of the text only, so further options may follow
    // integer-scaling.
    EXPECT_EQ(readText((t.path / "cfg" / "velnor" / kOptionsFileName).string())
                  .rfind("# velnor desktop options (velnor.cfg holds the rest)\ninteger-scaling=1\n", 0),
              0u);
    // A velnor.cfg left here would make the next start treat the program as portable.
    EXPECT_FALSE(fs::exists(t.path / "bin" / "velnor.cfg"));
}

TEST(OptionsFile, ReadBackAndDamagedForms) {
    DesktopOptions on;
    // Both options are set to the opposite of their defaults, so the read-back passes only if both
    // were written and parsed.
    on.integerScaling = true;
    on.pauseWhenInactive = false;
    DesktopOptions read;
    parseOptions(read, optionsBytes(on));
    EXPECT_TRUE(read.integerScaling);
    EXPECT_FALSE(read.pauseWhenInactive);
    EXPECT_TRUE(DesktopOptions{}.pauseWhenInactive);
    struct Case {
        std::string bytes;
        bool integerScaling;
    };
    // The case with a zero byte gives its length, since a C string would end at that first byte.
    // The 70000-character line pushes a valid setting past the reader's limit, where it must have
    // no effect.
    const Case cases[] = {
        {"integer-scaling=1", true},                 // no final line feed
        {"  integer-scaling = 1 \r\n", true},        // spaces and a CR
        {"integer-scaling=2\n", false},              // not a flag value
        {"integer-scaling\n", false},
        {"# integer-scaling=1\n", false},
        {"window-size=9\ninteger-scaling=1\n", true},  // names from later versions are passed over
        {std::string("\0\xff\n=\n==1\n", 8), false},
        {std::string(70000, 'x') + "\ninteger-scaling=1\n", false},  // beyond what is read
    };
    for (const Case& c : cases) {
        // New defaults for each case, so an expected false means that the line changed nothing.
        DesktopOptions o;
        parseOptions(o, c.bytes);
        // Cut to 40 characters so that a failure in the 70000-character case stays readable.
        EXPECT_EQ(o.integerScaling, c.integerScaling) << c.bytes.substr(0, 40);
    }
    testing::TempDir t;
    DesktopOptions missing;
    // A missing file is no error: the options stay as they were. The same object then takes the
    // saved values, so the change to true can only come from the file.
    loadOptionsFile(missing, t.file("none.cfg"));
    EXPECT_FALSE(missing.integerScaling);
    ASSERT_TRUE(saveOptionsFile(on, t.file("o.cfg")));
    loadOptionsFile(missing, t.file("o.cfg"));
    EXPECT_TRUE(missing.integerScaling);
    // The folder is not created on the way; the failure comes back as false.
    EXPECT_FALSE(saveOptionsFile(on, t.file("no/such/folder/o.cfg")));
}

TEST(Help, KeysListFollowsTheBindingsAndOpensFromTheMenu) {
    StartedShell s;
    Settings& st = s.app().settings;
    // Bindings are keyboard scan codes, indexed by player and then by button. Players count from 0
    // here and from 1 in the text: index 2 is "Player 3", and joystickPlayer 1 is "player 2".
    st.playerKeys[0][0] = 0x25;  // A on K
    st.playerKeys[2][8] = 0x11;  // player 3 Up on W
    st.joystickPlayer = 1;
    s.shell.options.rewindKey = 0x13;  // R
    PlayerPad& pad = s.shell.options.gamepads.players[1];
    pad.guid = "03000000";
    pad.name = "Pad Two";
    // A hat input holds the hat's number and then its direction, shown as "hat 0 up". Button 1,
    // bound to A below, is shown by its pad name "b".
    pad.inputs[PadUp] = {PadInputKind::Hat, 0, 1};
    pad.inputs[PadA] = {PadInputKind::Button, 1, 0};
    const std::string text = keysHelpText(st, s.shell.options);
    // Each entry is looked for as one piece of text. Those that span lines also check that a
    // heading is followed directly by its own bindings.
    for (const char* line : {"  A:                K\n", "Player 3 keys (Controls > 3...):\n  Up:               W\n",
                             "Player 2 keys (Controls > 2...):\n  (no keys bound)\n",
                             "  Speedup (held):   Space\n", "Use Joystick for: player 2;", "  Start:            button 2\n",
                             "  F11, Alt+Enter:   fullscreen", "  Esc:              quit\n",
                             "  1-9, 0, \\, =:     colour sets", "  Tab:              fast forward on or off",
                             "  F1 F8 F9 F10:     load state slot 1 / 2 / 3 / 4 (with Shift: save)",
                             "  Rewind (held):    R: the game runs backwards, in silence",
                             "  Other window:     another program's window active, unless turned off\n"
                             "                    in Options > Pause When Inactive\n",
                             "  Always:           an open menu, a dialog",
                             "Gamepads (Controls > Gamepad...):\n  Player 2:         Pad Two\n"
                             "  Up:               hat 0 up\n  A:                b\nHotkeys:\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;

    // Over the main window, wherever that is.
    s.shell.mainWindow->move(300, 200);
    std::string shown;
    QPoint centre;
    // Queued first because the menu command returns only once the dialog is closed. Text and
    // position are copied out, since the dialog is to be examined only while it is open.
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        shown = d->findChild<QPlainTextEdit*>()->toPlainText().toStdString();
        centre = d->frameGeometry().center();
        d->accept();
    });
    menuCommand(s.shell, MenuKeysHelp);
    EXPECT_EQ(shown, text);
    const QPoint windowCentre = s.shell.mainWindow->frameGeometry().center();
    // Four pixels, across and down together, allow for halves lost when the two centres are
    // rounded.
    EXPECT_LE((centre - windowCentre).manhattanLength(), 4)
        << centre.x() << "," << centre.y() << " vs " << windowCentre.x() << "," << windowCentre.y();
    EXPECT_EQ(itemText(s.shell, MenuKeysHelp), "&Keys and Bindings...");
}

TEST(CommandLine, OwnOptionsAndQtsOwn) {
    struct Case {
        std::vector<const char*> args;
        CommandAction action;
    };
    // A Qt option with a separate value takes the next argument whatever it looks like, so
    // "--style --bogus" runs while "--bogus" alone is an error. After "--" everything is a file
    // name, even one that begins with dashes.
    const Case cases[] = {
        {{"game.gb"}, CommandAction::Run},
        {{"--version"}, CommandAction::Version},
        {{"game.gb", "--help"}, CommandAction::Help},
        {{"-h"}, CommandAction::Help},
        {{"--bogus"}, CommandAction::UsageError},
        {{"--rom=game.gb"}, CommandAction::UsageError},
        {{"-platform", "offscreen", "game.gb"}, CommandAction::Run},
        {{"--platform", "offscreen", "game.gb"}, CommandAction::Run},
        {{"--platform=offscreen"}, CommandAction::Run},
        {{"--style", "--bogus"}, CommandAction::Run},  // the value of a Qt option
        {{"--", "--odd-name.gb"}, CommandAction::Run},
    };
    for (const Case& c : cases) {
        // The program's name fills the first place, as in a real argv, so the arguments under test
        // start at index 1.
        std::vector<const char*> argv = {"velnor"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        CommandLine got = parseCommandLine(static_cast<int>(argv.size()), argv.data());
        EXPECT_EQ(got.action, c.action) << c.args[0];
        if (got.action == CommandAction::UsageError) {
            // The message has to name the argument that was refused, which is the first one in
            // both error cases.
            EXPECT_NE(got.error.find(c.args[0]), std::string::npos);
        }
    }
    EXPECT_EQ(versionText(), std::string("velnor ") + VELNOR_VERSION + "\n");
}

// A pad connected while the program runs is opened and drives the player
// the settings name; unplugged, it is let go.
TEST(Joystick, HotPluggedPadIsFoundAndUsed) {
    testing::TempDir roms;
    StartedShell s(writeTestRom(roms, "pad.gb"));
    InputState& input = s.app().input;
    // Lets go of any pad taken at the start, so the check below begins with none open.
    closeJoystick(input.joystick);
    ASSERT_FALSE(openFirstJoystick(input.joystick));  // nothing plugged in yet
    // Two axes, ten buttons and no hats: enough for axis 0 and button 2 used below.
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 10, 0);
    ASSERT_GE(index, 0) << SDL_GetError();
    // True means that the pad in use changed, whether one was opened or let go. The same call
    // returns false further down while the pad stays connected.
    EXPECT_TRUE(refreshJoystick(input.joystick));
    ASSERT_NE(input.joystick.poll, nullptr);
    // The context is the SDL handle that refreshJoystick opened, so the virtual pad can be driven
    // through it without opening it again.
    auto* pad = static_cast<SDL_Joystick*>(input.joystick.context);
    SDL_JoystickSetVirtualButton(pad, 2, 1);  // Start
    // 32767 is the end of the axis, far right. SDL takes over virtual values at its next joystick
    // update, so they count only once the pad is polled.
    SDL_JoystickSetVirtualAxis(pad, 0, 32767);
    s.app().settings.joystickPlayer = 0;
    s.app().currentMachine = &s.first();
    setKeyboardFocus(input, true);
    pollJoypad(s.app(), s.first(), 0);
    // 0 means pressed: both the button and the axis reached the first player.
    EXPECT_EQ(s.first().buttonStart, 0);
    EXPECT_EQ(s.first().buttonRight, 0);
    EXPECT_FALSE(refreshJoystick(input.joystick));  // still there: nothing changes
    SDL_JoystickDetachVirtual(index);
    EXPECT_TRUE(refreshJoystick(input.joystick));
    // A null poll is the mark of no pad. It has to be cleared here, or the next poll would go to a
    // device that has been let go.
    EXPECT_EQ(input.joystick.poll, nullptr);
}

}  // namespace
}  // namespace velnor::gui
