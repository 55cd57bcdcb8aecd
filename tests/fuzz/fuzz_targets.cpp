#include "fuzz_targets.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "cart/rom_loader.h"
#include "core/run_frame.h"
#include "app/config_file.h"
#include "core/app.h"
#include "core/machine.h"
#include "core/step.h"

namespace velnor::fuzz {

namespace {

// The loaders read real files; the input goes into one per process.
std::string scratchFile(const char* suffix) {
    static const std::string base = [] {
        const char* dir = std::getenv("TMPDIR");
        return std::string(dir && *dir ? dir : "/tmp") + "/velnor-fuzz-" +
               std::to_string(::getpid());
    }();
    return base + suffix;
}

bool writeScratch(const std::string& path, const uint8_t* data, size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

void runLoaded(const std::string& path, uint8_t kindByte) {
    App app;  // no message sink: messages are dropped
    app.settings.haltOnUnknownOpcode = true;
    Machine* m = createMachine(app);
    if (!m) return;
    app.firstMachine = app.currentMachine = m;
    m->systemKind = kindByte % 7;
    if (loadRom(*m, path)) {
        resetMachine(*m, 1);
        // A few frames; a frame always ends (LCD on or off), and an unknown
        // opcode stops the machine.
        // A hanging input is cut off after a step limit per frame.
        for (int frame = 0; frame < 3 && app.emulationRunning; ++frame) {
            FrameRun run;
            run.maxSteps = 200000;
            run.stopAfterStep = [](App& a, void*) { return !a.emulationRunning; };
            runFrame(app, &run);
        }
    }
    destroyMachine(m);
}

}  // namespace

int fuzzRomImage(const uint8_t* data, size_t size) {
    std::string path = scratchFile(".gb");
    if (!writeScratch(path, data, size)) return 0;
    runLoaded(path, size > 0x143 ? data[0x143] : 0);
    std::remove(path.c_str());
    return 0;
}

int fuzzZipArchive(const uint8_t* data, size_t size) {
    std::string path = scratchFile(".zip");
    if (!writeScratch(path, data, size)) return 0;
    runLoaded(path, size > 0 ? data[size - 1] : 0);
    std::remove(path.c_str());
    return 0;
}

int fuzzConfiguration(const uint8_t* data, size_t size) {
    Settings settings;
    parseConfiguration(settings, std::string(reinterpret_cast<const char*>(data), size));
    Settings again;
    parseConfiguration(again, configurationBytes(settings));
    return 0;
}

}  // namespace velnor::fuzz
