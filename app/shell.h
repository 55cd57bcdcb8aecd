// The desktop program's own state around the application record: the
// window, the menu, the pause and pacing state and the message boxes.
#pragma once

#include <QPoint>
#include <QSocketNotifier>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/folders.h"
#include "app/options_file.h"
#include "cart/battery_writer.h"
#include "cart/cheats.h"
#include "system/app.h"
#include "system/rewind.h"
#include "system/snapshot.h"
#include "platform/display.h"
#include "platform/qt/message_box.h"
#include "platform/sdl/gamepad.h"

class QAction;
class QMainWindow;
class QMenu;
class QWidget;

namespace velnor {

struct DesktopLink;

struct MenuItem {
    int id = 0;
    std::string text;
    bool checked = false;
    bool enabled = true;
    QAction* action = nullptr;
};

// One step of undo per machine: the slot files a save replaced, and the
// state a load replaced.
struct SaveUndo {
    bool valid = false;
    int slot = 0;
    bool stateExisted = false, pictureExisted = false;
    std::string stateBytes, pictureBytes;
};
struct LoadUndo {
    bool valid = false;
    MachineSnapshot snapshot;
};

struct Shell {
    App app;
    QtMessageBoxes boxes;

    QMainWindow* mainWindow = nullptr;
    QWidget* pictureArea = nullptr;  // the display layer's widget
    std::map<int, MenuItem> menuItems;  // by command id
    std::vector<QMenu*> menus;
    int openMenus = 0;  // popups open right now: no frame runs, sound muted
    bool escapeClosedMenu = false;  // the Escape that closed a popup is still held

    ProgramFolders folders;  // where velnor.cfg, the options file and save data live
    DesktopOptions options;
    bool fullscreen = false;
    QPoint windowedPosition;  // where the window goes back to from fullscreen
    // The emulated screen the window was last sized for (resizeForScreen):
    // the picture keeps this aspect ratio in a window sized by hand.
    int layoutWidth = 160, layoutHeight = 144;
    int64_t nextJoystickCheck = 0;  // pacing clock time of the next hot-plug check
    GamepadLayer gamepads;  // the pads of the Gamepad window, bound in options.gamepads
    QWidget* gamepadDialog = nullptr;  // the open Gamepad window

    bool userPaused = false;
    bool player2KeysTold = false;  // "Player 2 has no keys" shown this run
    bool ctrlHeld = false;
    bool shiftHeld = false;  // tracked as Ctrl is, for the direct slot keys
    bool keyRepeating = false;  // the key-down being handled is an auto-repeat
    std::string lastRomPath;
    int firstStateSlot = 0, secondStateSlot = 0;
    int controlsPlayer = 0;
    int captureIndex = 0;               // binding that takes the next captured key or button
    QWidget* controlsDialog = nullptr;  // the open modeless controls dialog

    bool muted = false;  // the sound stream's global mute, as last set

    // Pacing: a monotonic clock in nanoseconds.
    int64_t counterFrequency = 1000000000;
    int32_t framePeriod = 0;  // clock ticks per emulated frame
    int64_t nextFrameTime = 0;
    std::FILE* frameLog = nullptr;  // VELNOR_FRAME_LOG: one line per frame start
    // A timer on the clock (timerfd) that ends the loop's waits on the
    // window's events; it closes its descriptor when destroyed.
    std::unique_ptr<QSocketNotifier> wakeAlarm;

    RewindRing rewind;       // the first machine's session, a state every few frames
    bool rewinding = false;  // the rewind key is held: frames go backwards
    int rewindWait = 0;      // frame periods before the next state back
    DesktopLink* netLink = nullptr;  // a network link session, hosting, joining or running

    SaveUndo saveUndo[2];  // first machine, second machine
    LoadUndo loadUndo[2];

    // The first machine's game's named cheats (cheat_list_file.cpp).
    CheatList cheatList;
    bool cheatListUnusable = false;  // its file was there but could not be read: never written over

    // The write-behind of the two machines' battery files, and of velnor.cfg
    // with velnor-options.cfg (the bytes last seen, counted as changes).
    BatteryWriter batteryWriters[2];
    BatteryWriter settingsWriter;
    uint32_t settingsChanges = 0;
    std::string settingsSeen;
    int64_t settingsCheckAt = 0;  // clockNow() of the next comparison

    // The Debug menu's viewers and debugger; made when first opened.
    struct DebugTools* debugTools = nullptr;

    bool quit = false;
    int exitCode = 0;
    bool destroyed = false;
    bool closeRequested = false;  // a signal or the session end: close at the next pass

    Shell();
    ~Shell();
    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;
};

inline Shell& shellOf(MachineShared& app) { return *static_cast<Shell*>(app.host.shell); }

int64_t clockNow();

// Window (main_window.cpp)
void createMainWindow(Shell& shell);
void resizeForScreen(Shell& shell, int width, int height);
void recomputeScreenRect(Shell& shell);
void setTitle(Shell& shell);            // "%s - %s" or "%s - %s --- %s"
void setFrameskipTitle(Shell& shell);   // the same with ", frameskip: %i"
void setBareTitle(Shell& shell);        // "velnor"
void windowActivationChanged(Shell& shell, bool active);
void toggleFullscreen(Shell& shell);
void toggleIntegerScaling(Shell& shell);
// The paused sign over the picture follows `paused` while a game is loaded.
void refreshPauseSign(Shell& shell);
std::string optionsPath(const Shell& shell);
// The largest rectangle of the layout's aspect ratio centred in the area
// (whole multiples only with integer scaling, when at least one fits).
DisplayRect fitPicture(int areaWidth, int areaHeight, int width, int height, bool integerScaling);
// After a dialog or box: the main window is active and has the keyboard.
void takeFocusBack(Shell& shell);
void handleDroppedFile(Shell& shell, const std::string& path);
void windowDestroyed(Shell& shell);

// Menu (menu_table.cpp)
// Only items that carry a check mark at some time are checkable; items of
// one radio group share the high byte of their id.
enum class ItemKind { Command, Check, Radio };
ItemKind itemKind(int id);
void buildMenuBar(Shell& shell);
// The drawn check marks of id's group (or of id alone) from the menu model.
void syncGroupChecks(Shell& shell, int id);
// Greys an item out or back in without changing what its command does.
void showItemEnabled(Shell& shell, int id, bool enabled);
void checkRadio(Shell& shell, int id);
void checkItem(Shell& shell, int id, bool checked);
void uncheckItem(Shell& shell, int id);
void renameItem(Shell& shell, int id, const std::string& text);
bool isChecked(const Shell& shell, int id);
std::string itemText(const Shell& shell, int id);
bool isEnabled(const Shell& shell, int id);

// Commands (menu_commands.cpp)
void menuCommand(Shell& shell, int id);
void restartMachine(Shell& shell, Machine& machine);
void afterLoad(Shell& shell, bool wasLoaded);
bool openRomDialog(Shell& shell, int which);
void saveBatteryOf(Shell& shell, Machine* machine);
void togglePause(Shell& shell);
// The first machine's state in firstStateSlot, when it has a ROM.
void saveFirstState(Shell& shell);
void loadFirstState(Shell& shell);
void chooseFirstStateSlot(Shell& shell, int slot);  // with its radio check
// The GB2 menu and the External Device items (second_machine_menu.cpp);
// false when id is none of them.
bool secondMachineCommand(Shell& shell, int id);

// Shortcuts and menu synchronisation (shortcuts.cpp)
void handleKeyDown(Shell& shell, int virtualKey);
void handleKeyUp(Shell& shell, int virtualKey);
void applySettingsToMenu(Shell& shell);
void renameRecentItems(Shell& shell);

// Fast forward (fast_forward.cpp): the options' speed into the machine
// and the menu; the Tab toggle with its on-screen message.
void applyFastForwardSpeed(Shell& shell);
void chooseFastForwardSpeed(Shell& shell, int index);  // index into kFastForwardSpeeds
void toggleFastForward(Shell& shell);

// State slots with pictures, times and undo (state_slots.cpp). Every save
// and load of the menus and keys goes through saveSlot and loadSlot.
std::string slotPicturePath(const Machine& machine, int slot);
std::string slotTimeText(const Machine* machine, int slot);  // "3: 14:02, 25 Dec" or "3: empty"
void refreshSlotItems(Shell& shell);
bool saveSlot(Shell& shell, Machine& machine, int slot);
bool loadSlot(Shell& shell, Machine& machine, int slot);
void undoLoadState(Shell& shell, int which);  // 0 first machine, 1 second
void undoSaveState(Shell& shell, int which);
void forgetUndo(Shell& shell, int which);     // another game: nothing to undo

// The cheat list of the first machine's game (cheat_list_file.cpp): read
// when a game is loaded (a damaged file gives a message and its unreadable
// lines are kept), written through a temporary file when it changes. Both
// apply the list to the cheat table.
void loadGameCheatList(Shell& shell);
bool saveGameCheatList(Shell& shell);

// Rewind (rewind_control.cpp): one frame period of the loop, backwards
// while the rewind key is held, else forwards with its state kept.
void runOrRewindFrame(Shell& shell);
void applyRewindOptions(Shell& shell);
bool rewindCommand(Shell& shell, int id);

// The desktop program's own commands and keys (additions.cpp): false when
// id or the key is none of them.
bool additionCommand(Shell& shell, int id);
bool additionKeyDown(Shell& shell, int virtualKey);
void applyAdditionOptions(Shell& shell);  // after velnor-options.cfg is read
// The first machine's game changed (loaded, reloaded or closed).
void firstGameChanged(Shell& shell);

// Gamepads (gamepad.cpp): Controls > Gamepad... and Pad Rumble; after
// every frame the rumble cartridges' motors drive the pads'.
bool gamepadCommand(Shell& shell, int id);
void startGamepadLayer(Shell& shell);
void updatePadRumble(Shell& shell);

// Network link (net_link.cpp): File > Link over Network. Hosting listens
// on the port until one player joined; the session then owns the frames.
bool netLinkCommand(Shell& shell, int id);
// True (with an on-screen message) for a command that would change the
// linked machines on this side only.
bool netLinkBlocks(Shell& shell, int id);
bool hostNetLink(Shell& shell, int port, const std::string& code);
bool joinNetLink(Shell& shell, const std::string& host, int port, const std::string& code);
int netLinkPort(const Shell& shell);  // the port being listened on, 0 when none
bool netLinkRunning(const Shell& shell);
int64_t netLinkFrames(const Shell& shell);  // frames the running session ran; -1 when none
// The session's next frame; false while it waits for the other side.
bool runNetLinkFrame(Shell& shell);
// Leaves the session (the Bye goes out); this side's game goes on alone.
void endNetLink(Shell& shell);

// Sound and video links (output_links.cpp)
// Opens the SDL device, or the headless stream for tests.
bool startSound(Shell& shell, bool headless);
void stopSound(Shell& shell);
void mute(Shell& shell);
void unmute(Shell& shell);
void playSoundChannel(Shell& shell);
void stopSoundChannel(Shell& shell);
bool borderMode(const Shell& shell);

// Start-up, main loop, shut-down (startup.cpp, main_loop.cpp)
struct StartOptions {
    std::string programDirectory;  // empty: the executable's directory
    std::string romPath;           // empty: none
    bool testMode = false;         // message boxes are recorded, not shown
    bool headlessAudio = false;    // a stream that never waits, for tests
    bool showWindow = true;
    int64_t processStart = 0;      // clockNow() at entry, for the frame log
};
void startApplication(Shell& shell, const StartOptions& options);
void shutdownApplication(Shell& shell);
void startPacing(Shell& shell);
// One pass of the loop: serve events, then idle, wait or run a frame.
void mainLoopPass(Shell& shell);
int runMainLoop(Shell& shell);
// Between frames: the battery files of both machines written behind the
// game once their data stops changing.
void serviceBatteries(Shell& shell);

// velnor.cfg and velnor-options.cfg written behind a change
// (settings_writer.cpp): serviced between frames like the batteries;
// noteSettingsSaved takes the present settings as on disk (after the
// start); finishSettingsWrite waits for a running write before a direct
// one.
void serviceSettingsWriter(Shell& shell);
void noteSettingsSaved(Shell& shell);
void finishSettingsWrite(Shell& shell);

// Signals and the session end (session_end.cpp). installStopSignals is
// called once at program start; the handlers only wake the loop, which
// then closes as the window would. A second signal ends at once.
void installStopSignals();
void watchStopSignals(Shell& shell);
void watchSessionEnd(Shell& shell);
// Closes open modal windows, sends every later message to standard error
// (no box would be closed) and has the next loop pass run the close.
void requestClose(Shell& shell);
// The desktop session ends: battery files and velnor.cfg are written at
// once, then the close follows.
void sessionEnding(Shell& shell);

}  // namespace velnor
