// The Gamepad window with SDL's virtual pad: inputs bound by pressing them
// (a named button, a stick direction, a raw hat, per player), the bound
// inputs pressing the machine's joypad, the bindings kept in
// velnor-options.cfg; a rumble cartridge's motor driving the pad's.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>

#include <SDL.h>

#include <algorithm>
#include <fstream>

#include "app/menu_ids.h"
#include "input/key_names.h"
#include "input/joypad.h"
#include "shell_fixture.h"
#include "system/run_frame.h"

namespace velnor::gui {
namespace {

constexpr int32_t kPressed = 0, kReleased = 1;

// A pad of SDL's virtual joystick driver, mapped as a game controller (one
// raw button per named button, one raw axis per named axis) with one hat
// the mapping leaves raw.
struct VirtualPad {
    int device = -1;
    SDL_Joystick* joystick = nullptr;
    int rumbleCalls = 0;
    Uint16 strength = 0;  // of the last rumble asked for

    VirtualPad() {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.nhats = 1;
        desc.name = "velnor test pad";
        desc.userdata = this;
        desc.Rumble = [](void* self, Uint16 low, Uint16) {
            auto* pad = static_cast<VirtualPad*>(self);
            pad->rumbleCalls += 1;
            pad->strength = low;
            return 0;
        };
        device = SDL_JoystickAttachVirtualEx(&desc);
        if (device >= 0) joystick = SDL_JoystickOpen(device);
    }
    ~VirtualPad() {
        if (joystick) SDL_JoystickClose(joystick);
        if (device >= 0) SDL_JoystickDetachVirtual(device);
    }
    void button(int b, bool down) { SDL_JoystickSetVirtualButton(joystick, b, down ? 1 : 0); }
    void axis(int a, Sint16 value) { SDL_JoystickSetVirtualAxis(joystick, a, value); }
    void hat(Uint8 value) { SDL_JoystickSetVirtualHat(joystick, 0, value); }
};

QLineEdit* box(QWidget* dialog, const char* name) { return dialog->findChild<QLineEdit*>(name); }

// Clicks the box, then waits for the press to show in it.
bool bindByPressing(QWidget* dialog, const char* name, const std::function<void()>& press,
                    const QString& expected) {
    QTest::mouseClick(box(dialog, name), Qt::LeftButton);
    press();
    return waitUntil([&] { return box(dialog, name)->text() == expected; });
}

TEST(Gamepad, BoundByPressingForEachPlayerAndPressingTheJoypad) {
    testing::TempDir roms;
    StartedShell s(writeTestRom(roms, "Game.gb"));
    VirtualPad pad;
    ASSERT_NE(pad.joystick, nullptr) << SDL_GetError();

    menuCommand(s.shell, MenuGamepad);
    QWidget* dialog = s.shell.gamepadDialog;
    ASSERT_NE(dialog, nullptr);
    // A named button; the pad pressed becomes player 1's, shown by name.
    ASSERT_TRUE(bindByPressing(dialog, "a", [&] { pad.button(SDL_CONTROLLER_BUTTON_B, true); }, "b"));
    EXPECT_EQ(dialog->findChild<QLabel*>("padName")->text(), "velnor test pad");
    // The next box takes the next press, not the button still held.
    pad.button(SDL_CONTROLLER_BUTTON_B, false);
    pad.button(SDL_CONTROLLER_BUTTON_A, true);
    ASSERT_TRUE(waitUntil([&] { return box(dialog, "b")->text() == "a"; }));
    pad.button(SDL_CONTROLLER_BUTTON_A, false);
    // A stick direction.
    ASSERT_TRUE(bindByPressing(dialog, "left", [&] { pad.axis(SDL_CONTROLLER_AXIS_LEFTX, -32767); }, "leftx-"));
    pad.axis(SDL_CONTROLLER_AXIS_LEFTX, 0);
    // Player 2: a hat, which the pad's mapping leaves raw.
    dialog->findChild<QComboBox*>("player")->setCurrentIndex(1);
    EXPECT_TRUE(box(dialog, "a")->text().isEmpty());
    ASSERT_TRUE(bindByPressing(dialog, "start", [&] { pad.hat(SDL_HAT_UP); }, "hat 0 up"));
    pad.hat(SDL_HAT_CENTERED);
    dialog->close();
    EXPECT_EQ(s.shell.gamepadDialog, nullptr);

    setKeyboardFocus(s.app().input, true);  // the offscreen window is never active
    runFrame(s.app());
    EXPECT_EQ(s.first().buttonA, kReleased);
    pad.button(SDL_CONTROLLER_BUTTON_B, true);
    pad.axis(SDL_CONTROLLER_AXIS_LEFTX, -32767);
    runFrame(s.app());
    EXPECT_EQ(s.first().buttonA, kPressed);
    EXPECT_EQ(s.first().buttonLeft, kPressed);
    EXPECT_EQ(s.first().buttonB, kReleased);
    EXPECT_EQ(s.first().buttonStart, kReleased);  // player 2's binding
    pad.button(SDL_CONTROLLER_BUTTON_B, false);
    pad.axis(SDL_CONTROLLER_AXIS_LEFTX, 0);
    runFrame(s.app());
    EXPECT_EQ(s.first().buttonA, kReleased);
    EXPECT_EQ(s.first().buttonLeft, kReleased);
    pad.hat(SDL_HAT_UP);  // player 2's lines, as the Super GB's multi-player poll reads them
    pollJoypad(s.app(), s.first(), 1);
    EXPECT_EQ(s.first().buttonStart, kPressed);
    pad.hat(SDL_HAT_CENTERED);

    s.shell.mainWindow->close();
    const std::string options = readText(s.dir.file("velnor-options.cfg"));
    EXPECT_NE(options.find("\ngamepad1-name=velnor test pad\n"), std::string::npos) << options;
    EXPECT_NE(options.find("\ngamepad1-a=button 1\n"), std::string::npos) << options;
    EXPECT_NE(options.find("\ngamepad1-left=axis 0-\n"), std::string::npos) << options;
    EXPECT_NE(options.find("\ngamepad2-start=hat 0 1\n"), std::string::npos) << options;
    EXPECT_EQ(readText(s.cfgPath()).find("gamepad"), std::string::npos);
}

TEST(Gamepad, StandardLayoutNamesTheButtonsOfAMappedPad) {
    testing::TempDir roms;
    StartedShell s(writeTestRom(roms, "Game.gb"));
    VirtualPad pad;
    menuCommand(s.shell, MenuGamepad);
    QWidget* dialog = s.shell.gamepadDialog;
    ASSERT_TRUE(waitUntil([&] { return !s.shell.gamepads.pads.empty(); }));
    dialog->findChild<QPushButton*>("standard")->click();
    EXPECT_EQ(box(dialog, "a")->text(), "b");  // the right face button, as on a Game Boy
    EXPECT_EQ(box(dialog, "b")->text(), "a");
    EXPECT_EQ(box(dialog, "select")->text(), "back");
    EXPECT_EQ(box(dialog, "up")->text(), "dpup");
    EXPECT_EQ(s.shell.options.gamepads.players[0].name, "velnor test pad");
    dialog->findChild<QPushButton*>("clear")->click();
    EXPECT_TRUE(s.shell.options.gamepads.players[0].guid.empty());
    EXPECT_TRUE(box(dialog, "a")->text().isEmpty());
}

// A pad SDL's database does not know gets its names from the mapping file
// in the configuration folder, read at start-up.
TEST(Gamepad, MappingFileInTheConfigFolderNamesAPadSdlDoesNotKnow) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0);  // to learn the pad's GUID first
    const int device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_UNKNOWN, 2, 4, 0);
    ASSERT_GE(device, 0) << SDL_GetError();
    SDL_Joystick* raw = SDL_JoystickOpen(device);
    char guid[33] = {};
    SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(device), guid, sizeof guid);
    std::fill(guid + 4, guid + 8, '0');  // as the database files write it: no name check
    {
        testing::TempDir dir;
        std::ofstream(dir.file(kMappingFileName))
            << "# from a community list\n" << guid
            << ",Velnor Mapped Pad,a:b2,b:b3,back:b0,start:b1,leftx:a0,lefty:a1,platform:Linux,\n";
        Shell shell;
        StartOptions options;
        options.programDirectory = dir.path.string();
        options.testMode = options.headlessAudio = true;
        startApplication(shell, options);
        menuCommand(shell, MenuGamepad);
        QWidget* dialog = shell.gamepadDialog;
        ASSERT_TRUE(bindByPressing(dialog, "a", [&] { SDL_JoystickSetVirtualButton(raw, 2, 1); }, "a"));
        EXPECT_EQ(dialog->findChild<QLabel*>("padName")->text(), "Velnor Mapped Pad");
        SDL_JoystickSetVirtualButton(raw, 2, 0);
        shell.mainWindow->close();
    }
    SDL_JoystickClose(raw);
    SDL_JoystickDetachVirtual(device);
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

// MBC5 with rumble; the program sets the motor bit once, then spins.
std::string writeRumbleRom(const testing::TempDir& dir) {
    testing::HeaderFields fields;
    fields.title = "RUMBLE";
    fields.type = 0x1C;
    std::vector<uint8_t> image = testing::makeRomImage(fields);
    const uint8_t start[] = {0xC3, 0x50, 0x01};  // JP 0150
    const uint8_t program[] = {0x3E, 0x08, 0xEA, 0x00, 0x40, 0x18, 0xFE};  // LD A,8; LD (4000),A; JR -2
    std::copy(std::begin(start), std::end(start), image.begin() + 0x100);
    std::copy(std::begin(program), std::end(program), image.begin() + 0x150);
    const std::string path = dir.file("Rumble.gb");
    testing::writeFile(path, image);
    return path;
}

TEST(Gamepad, RumbleCartridgeDrivesThePlayersPadUnlessTurnedOff) {
    testing::TempDir roms;
    StartedShell s(writeRumbleRom(roms));
    VirtualPad pad;
    refreshGamepads(s.shell.gamepads);
    ASSERT_FALSE(s.shell.gamepads.pads.empty());
    s.shell.options.gamepads.players[0].guid = s.shell.gamepads.pads.back().guid;
    s.app().settings.visualRumble = false;  // the pad's count alone
    EXPECT_TRUE(isChecked(s.shell, MenuRumble));

    runFrame(s.app());
    updatePadRumble(s.shell);
    EXPECT_EQ(pad.strength, 0xFFFF);
    for (int frame = 0; frame < 5; ++frame) {
        runFrame(s.app());
        updatePadRumble(s.shell);
    }
    EXPECT_EQ(pad.strength, 0);  // the game set the bit once: the motor stopped

    menuCommand(s.shell, MenuRumble);
    EXPECT_FALSE(isChecked(s.shell, MenuRumble));
    const int calls = pad.rumbleCalls;
    s.first().rumbleFrames = 4;  // the motor asked for again
    updatePadRumble(s.shell);
    EXPECT_EQ(pad.rumbleCalls, calls);
    EXPECT_EQ(pad.strength, 0);
}

}  // namespace
}  // namespace velnor::gui
