/*
 * Carries out one run, from the checked options to the exit status. runHeadless answers help and
 * version requests, makes the session, lets configureSession apply the options, then opens the ROM
 * and its files and plays the frames. finishRun writes the requested outputs and battery files. A
 * network link branches off to runNetLink after the configuration, with the same session. Later
 * failures are collected in a single status, so one failed output does not keep the others from
 * being written.
 */
#include "tools/headless/runner.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "cart/battery.h"
#include "cart/cartridge_info.h"
#include "cart/cheats.h"
#include "common/messages.h"
#include "common/settings_fields.h"
#include "common/text.h"
#include "system/save_state.h"
#include "platform/audio_stream.h"
#include "sound/sound.h"
#include "video/frame_output.h"
#include "tools/headless/debug_options.h"
#include "tools/headless/session.h"
#include "debug/machine_view.h"
#include "video/screenshot.h"

namespace velnor::headless {

namespace {

// The first machine is at the front, so the numbers printed per machine and the break report rely
// on this order. Call it again after a second machine was added.
std::vector<Machine*> runningMachines(App& app) {
    std::vector<Machine*> machines{app.firstMachine};
    if (app.secondMachine) machines.push_back(app.secondMachine);
    return machines;
}

// One line per machine; with two, each after "1: " or "2: ".
void printPerMachine(const std::vector<Machine*>& machines, std::string (*line)(const Machine&)) {
    for (size_t i = 0; i < machines.size(); ++i) {
        if (machines.size() > 1) std::printf("%zu: ", i + 1);
        std::printf("%s\n", line(*machines[i]).c_str());
    }
}

}  // namespace

// Must run before the ROM is opened, because the reset takes up some of these values. It returns
// something other than ExitOk only when the WAV file cannot be opened.
int configureSession(Session& session, const Options& options) {
    App& app = session.app;
    // There is no window to look at: the picture is the 160 x 144 render
    // target, unmixed and unscaled, unless --set asks for more.
    session.display->keepShown = false;
    app.settings.videoFilter = 0;
    app.settings.borderFilter = 0;
    app.settings.videoSize = 1;
    app.settings.mixFrames = 0;
    // Comes after the fixed values above, so that --set can override them.
    for (const auto& [name, value] : options.settings)
        setSettingByName(app.settings, name, value);
    // The result is not looked at: parseOptions has already refused scripts that do not parse.
    parseInputScript(options.inputScript, session.input);
    session.echoSerial = options.serial;
    app.serial.externalDevice = options.externalDevice;  // taken up by the reset
    app.step.singleStep = options.singleStep;
    if (options.emulatedClock) {
        // A start of 0 or more is used as given, so "--clock emulated:100" begins at 100; -1 means
        // none was given and takes the host's time.
        setCartridgeClock(app, ClockEmulated, options.clockStart >= 0 ? options.clockStart : hostNow(app));
        // The machine was made before the choice: its HuC3 base follows it.
        if (session.machine) session.machine->huc3.baseTime = static_cast<int32_t>(hostNow(app));
    }
    // Assigned after the --set loop, so the folder of --save-dir is the one that counts.
    if (!options.saveDir.empty()) app.settings.saveDirectory = options.saveDir;
    for (const std::string& code : options.cheats) {
        RamPatch patch;
        // Tries the two kinds in the same order as addCheatCode, so a code is taken here as the
        // kind it was accepted as.
        if (parseGameShark(code, patch)) app.cheats.ramPatches.push_back(patch);
        else addCheat(app.cheats, utf8ToUtf16(code));
    }

    // Needs the final settings, so it stays below everything that changes them.
    applyFilterSettings(app);
    selectPresentCallbacks(app);
    if (!options.wavPath.empty()) {
        if (!openWavCapture(app.host.soundStream, options.wavPath)) {
            std::fprintf(stderr, "velnor-headless: cannot write %s\n", options.wavPath.c_str());
            return ExitFailure;
        }
        startSoundOutput(app, true);
    }

    parseInputScript(options.secondInputScript, session.secondInput);
    // finishRun reads the window's pixels after the last frame, so keeping them has to be asked
    // for before the run.
    session.display->keepWindow = !options.windowShotPath.empty();
    return ExitOk;
}

// Tries every output even after one failed. The caller's status is passed in and can only turn
// into a failure here, except that a stop signal replaces it at the end.
int finishRun(Session& session, const Options& options, StopReason stop, double seconds,
              int status) {
    App& app = session.app;
    Machine& machine = *session.machine;
    // Serial text still held back goes out first, so it stands before the register and hash lines
    // on standard output.
    flushSerialEcho(session);
    const std::vector<Machine*> machines = runningMachines(app);
    if (options.regs) printPerMachine(machines, registerLine);
    if (options.memoryHash) printPerMachine(machines, memoryHashLine);
    if (options.bench)
        std::fprintf(stderr, "frames=%d seconds=%.3f fps=%.1f\n", session.framesRun, seconds,
                     seconds > 0 ? session.framesRun / seconds : 0.0);
    if (!options.screenshotPath.empty() && !writeScreenshotPng(machine, options.screenshotPath)) {
        std::fprintf(stderr, "velnor-headless: could not write %s\n",
                     options.screenshotPath.c_str());
        status = ExitFailure;
    }
    if (!options.saveStatePath.empty() && !writeStateFile(machine, options.saveStatePath)) {
        std::fprintf(stderr, "velnor-headless: saving the state %s failed!\n",
                     options.saveStatePath.c_str());
        status = ExitFailure;
    }
    if (!options.windowShotPath.empty()) {
        // At 1x: the window's picture area without its videoSize.
        const HeadlessSurface& w = session.display->window;
        // Takes one window pixel per picture pixel. With a videoSize of 2, a window of 320x288
        // gives 160x144, and the picture's pixel x=3, y=1 is read from column 6, row 2. Window
        // rows are pitchBytes apart, while the rows of the copy follow each other without gaps.
        const int scale = app.settings.videoSize;
        std::vector<uint8_t> oneX;
        const int bytes = app.screen.pixelDepth / 8;
        const int width = w.width / scale, height = w.height / scale;
        oneX.resize(static_cast<size_t>(width) * height * bytes);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                std::memcpy(&oneX[(static_cast<size_t>(y) * width + x) * bytes],
                            &w.pixels[static_cast<size_t>(y) * scale * w.pitchBytes +
                                      static_cast<size_t>(x) * scale * bytes],
                            bytes);
        if (!writePixelsPng(app.screen, oneX.data(), width, height, width * bytes,
                            options.windowShotPath)) {
            std::fprintf(stderr, "velnor-headless: could not write %s\n",
                         options.windowShotPath.c_str());
            status = ExitFailure;
        }
    }
    if (!options.wavPath.empty() && !closeWavCapture(app.host.soundStream)) {
        std::fprintf(stderr, "velnor-headless: could not write %s\n", options.wavPath.c_str());
        status = ExitFailure;
    }
    if (!options.saveDir.empty()) {
        for (Machine* m : machines) {
            // Goes on to the next machine either way, so a failure with the first does not cost
            // the second its battery file.
            if (writeBatterySave(*m)) continue;
            showMessage(app, MsgWritingSaveFailed);
            status = ExitFailure;
        }
    }
    // Last on purpose: the outputs above are written even when a signal ended the run. SIGINT,
    // which is 2, gives 130, also in place of a failure status.
    if (stop == StopReason::Signal) return 128 + stopSignal();
    return status;
}

// The order of the steps matters: options are applied before the ROM is opened, and files are read
// before the first frame. Returns before finishRun write none of the outputs it handles.
int runHeadless(const Options& options) {
    installStopSignals();
    if (options.help) {
        std::fputs(usageText().c_str(), stdout);
        return ExitOk;
    }
    if (options.version) {
        std::printf("velnor-headless %s\n", VELNOR_VERSION);
        return ExitOk;
    }
    if (options.romPath.empty()) {
        std::fputs("velnor-headless: no ROM given (see --help)\n", stderr);
        return ExitUsage;
    }

    for (const std::string& notice : options.notices)
        std::fprintf(stderr, "velnor-headless: %s\n", notice.c_str());
    Session session;
    if (!session.machine) {
        showMessage(session.app, MsgNotEnoughMemory);
        return ExitFailure;
    }
    // From here the session holds all the options, which is why the network link can take it over
    // on the next line.
    if (int status = configureSession(session, options); status != ExitOk) return status;
    if (!options.netHost.empty() || !options.netJoin.empty()) return runNetLink(session, options);
    App& app = session.app;
    if (!openRom(session, options.romPath, options.systemKind)) return ExitLoadFailed;
    Machine& machine = *session.machine;
    int status = ExitOk;
    if (!options.saveDir.empty() && !readBatterySave(machine, false)) {
        showMessage(app, MsgReadingSaveFailed);
        // An unreadable battery file does not end the run, but the exit status will tell of it. A
        // state that cannot be loaded ends it at once.
        status = ExitFailure;
    }

    if (!options.loadStatePath.empty() && !readStateFile(machine, options.loadStatePath)) {
        std::fprintf(stderr, "velnor-headless: loading the state %s failed!\n",
                     options.loadStatePath.c_str());
        return ExitFailure;
    }

    // Ends before a second machine or the debugger is set up; no frame is run and no battery file
    // is written.
    if (options.info) {
        std::fputs(romInfoText(machine).c_str(), stdout);
        std::fputc('\n', stdout);
        return status;
    }
    if (!options.linkRomPath.empty()) {
        // With no second machine after the call, making it failed, which is a general failure;
        // with one present, its ROM could not be loaded.
        if (!openLinkedRom(session, options.linkRomPath))
            return app.secondMachine ? ExitLoadFailed : ExitFailure;
        if (!options.saveDir.empty() && !readBatterySave(*app.secondMachine, false)) {
            showMessage(app, MsgReadingSaveFailed);
            status = ExitFailure;
        }
    }
    // Collected only now, so that a linked second machine is included.
    const std::vector<Machine*> machines = runningMachines(app);

    const bool debugging =
        !options.breakpoints.empty() || !options.watchpoints.empty() || !options.tracePath.empty();
    // Lives until the end of this function, as the app works with this debugger during runFrames.
    HeadlessDebug debug;
    if (debugging) {
        if (options.untilLdBb) {
            std::fputs("velnor-headless: --until-ld-bb does not go with --break, --watch or --trace\n",
                       stderr);
            return ExitUsage;
        }
        if (!options.tracePath.empty()) {
            debug.trace = std::fopen(options.tracePath.c_str(), "w");
            if (!debug.trace) {
                std::fprintf(stderr, "velnor-headless: cannot write %s\n", options.tracePath.c_str());
                return ExitFailure;
            }
        }
        debug.debugger.breakpoints = options.breakpoints;
        debug.debugger.watchpoints = options.watchpoints;
        setUpHeadlessDebug(debug);
        // Attached last, when the points and the trace file are in place.
        debuggerAttached(app, debug.debugger);
    }

    // A stop signal ends the run between two frames; everything below (the
    // battery file above all) still happens.
    auto start = std::chrono::steady_clock::now();
    // The machine stopped on an unknown opcode: the run did not finish.
    const StopReason stop =
        runFrames(session, options.frames, options.untilLdBb, debugging ? &debug.debugger : nullptr);
    if (stop == StopReason::Stopped) status = ExitFailure;
    if (stop == StopReason::Break) {
        // Breakpoints belong to the first machine. For bank 1 and PC 4000 in hexadecimal the line
        // reads "break 01:4000", followed by the registers.
        const Machine& m = *machines.front();
        std::printf("break %02X:%04X\n%s\n", mappedBank(m, m.regPC), m.regPC,
                    registerLine(m).c_str());
    } else if (!options.breakpoints.empty() && status == ExitOk) {
        std::fputs("velnor-headless: the run ended before any --break was reached\n", stderr);
        // Replaces only success: a run that already failed keeps its status, and a stop signal
        // still overrides this in finishRun.
        status = ExitNoBreak;
    }
    // fclose stands first so the file is closed even if a write had failed before. Its result
    // matters too, since buffered lines may be written only then.
    if (debug.trace && (std::fclose(debug.trace) != 0 || debug.traceFailed)) {
        std::fprintf(stderr, "velnor-headless: could not write %s\n", options.tracePath.c_str());
        status = ExitFailure;
    }
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return finishRun(session, options, stop, seconds, status);
}

}  // namespace velnor::headless
