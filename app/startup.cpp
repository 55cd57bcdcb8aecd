// Start-up in its fixed order, and the shut-down that releases everything.
#include <QCoreApplication>
#include <QFileInfo>
#include <QMainWindow>

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <new>

#include "app/recent_roms.h"
#include "app/menu_ids.h"
#include "app/debug/debug_tools.h"
#include "app/shell.h"
#include "cart/battery.h"
#include "cart/rom_loader.h"
#include "app/config_file.h"
#include "system/machine.h"
#include "common/messages.h"
#include "input/joypad.h"
#include "platform/qt/display.h"
#include "platform/sdl/joystick.h"
#include "video/frame_output.h"
#include "video/sgb.h"

namespace velnor {

namespace {

void hookApp(Shell& shell) {
    App& app = shell.app;
    app.host.shell = &shell;
    app.host.messages = qtMessageSink(shell.boxes);
    app.host.recentRomsChanged = [](MachineShared& a) { renameRecentItems(shellOf(a)); };
    app.host.romFileLoaded = [](MachineShared& a, const Machine&, const std::string& path) {
        addRecentRom(shellOf(a).app, path);
    };
    app.host.screenSizeChanged = [](MachineShared& a, int w, int h) { resizeForScreen(shellOf(a), w, h); };
}

// A failed start-up step ends the loop at its first pass, without the
// close sequence (no battery save, no configuration file).
void postQuit(Shell& shell) { shell.quit = true; }

void loadCommandLineRom(Shell& shell, const std::string& path) {
    App& app = shell.app;
    Machine& first = *app.firstMachine;
    shell.lastRomPath = path;
    loadRom(first, path);  // the loader shows its own messages
    if (!first.romLoaded) return;
    resetMachine(first, 1);
    if (app.sgb.superGbActive) resizeForScreen(shell, 256, 224);
    else resizeForScreen(shell, 160, 144);
    if (!readBatterySave(first, false)) showMessage(app, MsgReadingSaveFailed);
    firstGameChanged(shell);  // its cheat list, as for a game opened from the menu
    setTitle(shell);
}

}  // namespace

Shell::Shell() = default;

Shell::~Shell() {
    if (!destroyed) shutdownApplication(*this);
    delete mainWindow;
    if (frameLog) std::fclose(frameLog);
}

void startApplication(Shell& shell, const StartOptions& options) {
    App& app = shell.app;
    // The video output makes the program directory current; a relative ROM
    // path from the command line still means the directory started in.
    std::string romPath = options.romPath;
    if (!romPath.empty())
        romPath = QFileInfo(QString::fromStdString(romPath)).absoluteFilePath().toStdString();
    shell.boxes.testMode = options.testMode;
    hookApp(shell);
    createMainWindow(shell);

    app.firstMachine = createMachine(app);
    if (app.firstMachine) app.firstMachine->batteryWriter = &shell.batteryWriters[0];
    if (!app.firstMachine || !sgbAllocBuffers(app.sgb)) {
        showMessage(app, MsgNotEnoughMemory);
        postQuit(shell);
        return;  // nothing below can run without the machine
    }
    app.currentMachine = app.firstMachine;
    // The video output makes the program directory current (screenshots
    // land there) and loads the status font from it. An installed program
    // keeps its files in the XDG folders instead.
    const std::string programFolder = options.programDirectory.empty()
                                          ? QCoreApplication::applicationDirPath().toStdString()
                                          : options.programDirectory;
    shell.folders = chooseFolders(programFolder, folderEnvironment());
    if (!createFolders(shell.folders))
        std::fprintf(stderr, "velnor: cannot create %s or %s\n", shell.folders.configDirectory.c_str(),
                     shell.folders.dataDirectory.c_str());
    app.settings.programDirectory = shell.folders.dataDirectory;
    app.settings.configDirectory = shell.folders.configDirectory;
    auto* picture = static_cast<DisplayWidget*>(shell.pictureArea);
    if (!startVideo(app, picture->display())) {
        showMessage(app, MsgDirectDrawInitFailed);
        postQuit(shell);
    }
    startPacing(shell);

    loadConfigurationFile(app.settings);
    loadOptionsFile(shell.options, optionsPath(shell));
    checkItem(shell, MenuIntegerScaling, shell.options.integerScaling);
    applyAdditionOptions(shell);
    applySettingsToMenu(shell);
    // What was read is on disk; a change from here on (the ROM loaded
    // next joins the recent list) is written behind.
    noteSettingsSaved(shell);

    if (options.showWindow) shell.mainWindow->show();
    const int64_t shownAt = clockNow();

    // SDL would turn SIGINT and SIGTERM into events this program never
    // reads; leave them their usual effect of ending it.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    startInputState(app);
    openFirstJoystick(app.input.joystick);  // no joystick is not an error
    startGamepadLayer(shell);

    startSound(shell, options.headlessAudio);

    watchStopSignals(shell);
    watchSessionEnd(shell);
    shell.mainWindow->setAcceptDrops(true);
    if (!romPath.empty()) loadCommandLineRom(shell, romPath);

    // VELNOR_FRAME_LOG=FILE: "start" and "shown" times, then for every frame
    // its start and the time it took, in nanoseconds of the pacing clock,
    // and the buttons the game saw pressed. Line by line, so a watcher sees
    // each frame as it ends.
    if (const char* log = std::getenv("VELNOR_FRAME_LOG"); log && *log) {
        shell.frameLog = std::fopen(log, "w");
        if (shell.frameLog) std::setvbuf(shell.frameLog, nullptr, _IOLBF, 1 << 12);
        if (shell.frameLog)
            std::fprintf(shell.frameLog, "start %lld\nshown %lld\n",
                         static_cast<long long>(options.processStart),
                         static_cast<long long>(shownAt));
    }
}

void shutdownApplication(Shell& shell) {
    App& app = shell.app;
    shell.destroyed = true;
    closeDebugTools(shell);
    destroyMachine(app.firstMachine);
    destroyMachine(app.secondMachine);
    app.firstMachine = app.secondMachine = app.currentMachine = nullptr;
    sgbFreeBuffers(app.sgb);
    shutdownVideo(app);
    stopGamepads(shell.gamepads);
    app.input.gamepads = GamepadPort{};
    closeJoystick(app.input.joystick);
    stopSound(shell);
}

}  // namespace velnor
