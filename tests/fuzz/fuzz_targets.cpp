#include "fuzz_targets.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "cart/cartridge_info.h"
#include "cart/cheats.h"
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

// What the input chooses beyond the image itself, from header bytes that
// only the ROM information shows: the unlicensed mode, a controller kind
// forced over the decoded one, size codes out of every table, and one
// Game Genie code.
struct CartChoice {
    int unlicensedMode = 0;
    int kind = -1;  // -1: as decoded
    bool sizes = false;
    int romSizeCode = 0;
    int ramSizeCode = 0;
    std::u16string cheat;
};

CartChoice chooseCart(const uint8_t* data, size_t size) {
    CartChoice choice;
    if (size < 0x155) return choice;
    const uint8_t c = data[0x14E], s = data[0x14F], g = data[0x14D];
    choice.unlicensedMode = c >> 6;
    if (c & 0x20) choice.kind = (c & 0x1F) % kMapperKindCount;
    if (s & 0x80) {
        choice.sizes = true;
        choice.romSizeCode = (s & 0x7F) - 8;  // -8 .. 119, the 0x52-0x54 codes among them
        choice.ramSizeCode = (s & 0x0F) - 2;
    }
    if (g & 1) {
        static const char16_t kHex[] = u"0123456789ABCDEF";
        for (int i = 0; i < 9; ++i) {
            const uint8_t byte = data[0x150 + i / 2];
            choice.cheat += kHex[(i & 1 ? byte : byte >> 4) & 0x0F];
            if (i == 2 || i == 5) choice.cheat += u'-';
        }
        if (!(g & 2)) choice.cheat.resize(7);
    }
    return choice;
}

void runLoaded(const std::string& path, uint8_t kindByte, const CartChoice& choice = {}) {
    App app;  // no message sink: messages are dropped
    app.settings.haltOnUnknownOpcode = true;
    app.settings.unlicensedMode = choice.unlicensedMode;
    if (!choice.cheat.empty()) addCheat(app.cheats, choice.cheat);
    Machine* m = createMachine(app);
    if (!m) return;
    app.firstMachine = app.currentMachine = m;
    m->systemKind = kindByte % 7;
    if (loadRom(*m, path)) {
        if (choice.kind >= 0)
            m->mapperWriteKind = m->mapperReadKind = static_cast<MapperKind>(choice.kind);
        if (choice.sizes) {
            m->cartInfo->romSizeCode = choice.romSizeCode;
            m->cartInfo->ramSizeCode = choice.ramSizeCode;
        }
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
    runLoaded(path, size > 0x143 ? data[0x143] : 0, chooseCart(data, size));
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
