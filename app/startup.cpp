// Start-up in its fixed order, and the shut-down that releases everything.
#include <QCoreApplication>
#include <QFileInfo>
#include <QMainWindow>

#include <cstdlib>
#include <new>
#include <unistd.h>

#include "app/shell.h"
#include "cart/battery.h"
#include "cart/rom_loader.h"
#include "core/config_file.h"
#include "core/machine.h"
#include "core/messages.h"
#include "input/joypad.h"
#include "platform/sdl/joystick.h"

namespace velnor {

namespace {

void hookApp(Shell& shell) {
    App& app = shell.app;
    app.shell = &shell;
    app.messages = qtMessageSink(shell.boxes);
    app.recentRomsChanged = [](App& a) { renameRecentItems(shellOf(a)); };
    app.screenSizeChanged = [](App& a, int w, int h) { resizeForScreen(shellOf(a), w, h); };
}

// A failed start-up step ends the loop at its first pass, without the
// close sequence (no battery save, no configuration file).
void postQuit(Shell& shell) { shell.quit = true; }

bool allocateSgbBuffers(App& app) {
    app.sgb.sgbBorderTiles = new (std::nothrow) uint8_t[8192]();
    app.sgb.sgbBorderMap = new (std::nothrow) uint8_t[2048]();
    return app.sgb.sgbBorderTiles && app.sgb.sgbBorderMap;
}

void releaseSgbBuffers(App& app) {
    delete[] app.sgb.sgbBorderTiles;
    delete[] app.sgb.sgbBorderMap;
    app.sgb.sgbBorderTiles = nullptr;
    app.sgb.sgbBorderMap = nullptr;
}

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
    shell.boxes.testMode = options.testMode;
    hookApp(shell);
    createMainWindow(shell);

    app.firstMachine = createMachine(app);
    if (!app.firstMachine || !allocateSgbBuffers(app)) {
        showMessage(app, MsgNotEnoughMemory);
        postQuit(shell);
        return;  // nothing below can run without the machine
    }
    app.currentMachine = app.firstMachine;
    // INTEGRATION(display layer): start the video output here; on failure
    // "DirectDraw Init failed! Quitting..." and postQuit.
    startPacing(shell);

    app.settings.programDirectory = options.programDirectory.empty()
                                        ? QCoreApplication::applicationDirPath().toStdString()
                                        : options.programDirectory;
    // Screenshots land in the current directory: make it the program's.
    // A relative ROM path from the command line is taken before that.
    std::string romPath = options.romPath;
    if (!romPath.empty())
        romPath = QFileInfo(QString::fromStdString(romPath)).absoluteFilePath().toStdString();
    if (::chdir(app.settings.programDirectory.c_str()) != 0) {
        // Not fatal: every file the program opens itself has a full path.
    }
    loadConfigurationFile(app.settings);
    applySettingsToMenu(shell);

    if (options.showWindow) shell.mainWindow->show();
    const int64_t shownAt = clockNow();

    startInputState(app);
    openFirstJoystick(app);  // no joystick is not an error

    if (!startSound(shell)) {
        showMessage(app, MsgSoundInitFailed);
        app.settings.soundOn = -1;
    } else {
        // -1 in velnor.cfg only says the run that wrote it had no sound
        // output; with output now, "Sound On" must work again.
        if (app.settings.soundOn == -1) app.settings.soundOn = 1;
        if (app.settings.soundOn) playSoundChannel(shell);
    }

    shell.mainWindow->setAcceptDrops(true);
    if (!romPath.empty()) loadCommandLineRom(shell, romPath);

    // VELNOR_FRAME_LOG=FILE: "start" and "shown" times, then the start of
    // every frame, in nanoseconds of the pacing clock.
    if (const char* log = std::getenv("VELNOR_FRAME_LOG"); log && *log) {
        shell.frameLog = std::fopen(log, "w");
        if (shell.frameLog)
            std::fprintf(shell.frameLog, "start %lld\nshown %lld\n",
                         static_cast<long long>(options.processStart),
                         static_cast<long long>(shownAt));
    }
}

void shutdownApplication(Shell& shell) {
    App& app = shell.app;
    shell.destroyed = true;
    destroyMachine(app.firstMachine);
    destroyMachine(app.secondMachine);
    app.firstMachine = app.secondMachine = app.currentMachine = nullptr;
    releaseSgbBuffers(app);
    // INTEGRATION(display layer): release the video output here.
    closeJoystick(app);
    stopSound(shell);
}

}  // namespace velnor
