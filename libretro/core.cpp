// The libretro entry points: one machine, one runFrame per retro_run.
#include "libretro/core.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <zlib.h>

#include "cart/battery.h"
#include "cart/cheats.h"
#include "cart/rom_loader.h"
#include "common/text.h"
#include "system/run_frame.h"
#include "video/sgb.h"

namespace velnor::libretro {

namespace {

std::unique_ptr<Core> gCore;
Callbacks gCallbacks;

void logLine(retro_log_level level, const std::string& text) {
    if (gCallbacks.log) gCallbacks.log(level, "%s\n", text.c_str());
    else std::fprintf(stderr, "velnor: %s\n", text.c_str());
}

void showToLog(void*, const std::string& text) { logLine(RETRO_LOG_ERROR, text); }

uint32_t headerIdentity(const Machine& m) {
    // 0x100-0x14F: entry, logo, title, codes, both checksums.
    const uLong crc = crc32(0L, Z_NULL, 0);
    return static_cast<uint32_t>(crc32(crc, m.rom + 0x100, 0x50));
}

void createCore() {
    gCore = std::make_unique<Core>();
    Core& c = *gCore;
    c.app.host.messages.show = showToLog;
    c.machine = createMachine(c.app);
    if (c.machine && !sgbAllocBuffers(c.app.sgb)) {
        destroyMachine(c.machine);
        c.machine = nullptr;
    }
    c.app.firstMachine = c.app.currentMachine = c.machine;
    if (c.machine && !startOutput(c)) {
        destroyMachine(c.machine);
        c.machine = nullptr;
    }
}

void destroyCore() {
    if (!gCore) return;
    Core& c = *gCore;
    stopOutput(c);
    destroyMachine(c.machine);
    sgbFreeBuffers(c.app.sgb);
    gCore.reset();
}

}  // namespace

Core& core() { return *gCore; }
Callbacks& callbacks() { return gCallbacks; }

bool environment(unsigned command, void* data) {
    return gCallbacks.environment && gCallbacks.environment(command, data);
}

void restartKeepingBattery(Core& c) {
    Machine& m = *c.machine;
    // A reset clears the cartridge's RAM; the battery keeps it.
    const std::vector<uint8_t> battery = batteryFileBytes(m);
    const BatteryRam saved = savedMemory(m);
    const std::vector<uint8_t> kept(saved.data, saved.data + saved.size);
    resetMachine(m, 1);
    loadBatteryBytes(m, battery);
    if (battery.empty() && !kept.empty()) std::memcpy(savedMemory(m).data, kept.data(), kept.size());
    fitPictureToModes(c);
    c.audioSent = 0;
}

}  // namespace velnor::libretro

using namespace velnor;
using namespace velnor::libretro;

extern "C" {

RETRO_API unsigned retro_api_version(void) { return RETRO_API_VERSION; }

RETRO_API void retro_set_environment(retro_environment_t cb) {
    gCallbacks.environment = cb;
    // Games come as paths: the loader opens ZIP archives itself.
    declareOptions();
}
RETRO_API void retro_set_video_refresh(retro_video_refresh_t cb) { gCallbacks.video = cb; }
RETRO_API void retro_set_audio_sample(retro_audio_sample_t) {}
RETRO_API void retro_set_audio_sample_batch(retro_audio_sample_batch_t cb) { gCallbacks.audioBatch = cb; }
RETRO_API void retro_set_input_poll(retro_input_poll_t cb) { gCallbacks.inputPoll = cb; }
RETRO_API void retro_set_input_state(retro_input_state_t cb) { gCallbacks.inputState = cb; }

RETRO_API void retro_init(void) {
    retro_log_callback log{};
    gCallbacks.log = environment(RETRO_ENVIRONMENT_GET_LOG_INTERFACE, &log) ? log.log : nullptr;
    createCore();
}

RETRO_API void retro_deinit(void) { destroyCore(); }

RETRO_API void retro_get_system_info(retro_system_info* info) {
    std::memset(info, 0, sizeof *info);
    info->library_name = "velnor";
    info->library_version = VELNOR_VERSION;
    info->valid_extensions = "gb|gbc|sgb|zip";
    info->need_fullpath = true;
    info->block_extract = true;
}

RETRO_API void retro_get_system_av_info(retro_system_av_info* info) {
    std::memset(info, 0, sizeof *info);
    unsigned width = 160, height = 144;
    if (gCore && gCore->machine) currentGeometry(*gCore, width, height);
    info->geometry.base_width = width;
    info->geometry.base_height = height;
    info->geometry.max_width = 256;
    info->geometry.max_height = 224;
    info->geometry.aspect_ratio = static_cast<float>(width) / static_cast<float>(height);
    // One frame is 70224 clocks of 4194304 Hz; one sample is made every
    // 94 clocks, and the core hands out every one at that rate.
    info->timing.fps = 4194304.0 / 70224.0;
    info->timing.sample_rate = 4194304.0 / 94.0;
}

RETRO_API void retro_set_controller_port_device(unsigned, unsigned) {}

RETRO_API void retro_reset(void) {
    if (!gCore || !gCore->machine || !gCore->machine->romLoaded) return;
    restartKeepingBattery(*gCore);
}

RETRO_API void retro_run(void) {
    Core& c = *gCore;
    bool updated = false;
    if (environment(RETRO_ENVIRONMENT_GET_VARIABLE_UPDATE, &updated) && updated) applyOptions(c, true);
    takeFrontEndClock(c);
    readInput(c);
    runFrame(c.app);
    updateRumble(c);
    exportClock(c);
    handOutFrame(c);
}

RETRO_API size_t retro_serialize_size(void) { return gCore ? gCore->stateBytes : 0; }

RETRO_API bool retro_serialize(void* data, size_t size) {
    return gCore && gCore->machine && gCore->machine->romLoaded &&
           serializeCore(*gCore, static_cast<uint8_t*>(data), size);
}

RETRO_API bool retro_unserialize(const void* data, size_t size) {
    return gCore && gCore->machine && gCore->machine->romLoaded &&
           unserializeCore(*gCore, static_cast<const uint8_t*>(data), size);
}

RETRO_API void retro_cheat_reset(void) {
    if (gCore) gCore->app.cheats = CheatTable{};
}

// Several Game Genie codes may come in one entry, joined by '+'.
RETRO_API void retro_cheat_set(unsigned, bool enabled, const char* code) {
    if (!gCore || !enabled || !code) return;
    std::string text(code);
    size_t start = 0;
    while (start <= text.size()) {
        size_t plus = text.find('+', start);
        std::string one = text.substr(start, plus == std::string::npos ? plus : plus - start);
        while (!one.empty() && (one.back() == ' ' || one.back() == '\t')) one.pop_back();
        while (!one.empty() && (one.front() == ' ' || one.front() == '\t')) one.erase(0, 1);
        if (!one.empty() && !addCheat(gCore->app.cheats, utf8ToUtf16(one)))
            logLine(RETRO_LOG_WARN, "Game Genie code not taken: " + one);
        if (plus == std::string::npos) break;
        start = plus + 1;
    }
}

RETRO_API bool retro_load_game(const retro_game_info* game) {
    if (!gCore || !gCore->machine || !game || !game->path) return false;
    Core& c = *gCore;
    retro_pixel_format format = RETRO_PIXEL_FORMAT_XRGB8888;
    if (!environment(RETRO_ENVIRONMENT_SET_PIXEL_FORMAT, &format)) {
        logLine(RETRO_LOG_ERROR, "the front end cannot show XRGB8888 pictures");
        return false;
    }
    applyOptions(c, false);
    // The emulated clock starts at the wall-clock second of the load; the
    // states carry it, so netplay peers and movies share its time. The
    // load and the reset take their clock bases from the source.
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    setCartridgeClock(c.app, c.emulatedClock ? ClockEmulated : ClockHost, now);
    Machine& m = *c.machine;
    if (!loadRom(m, game->path)) return false;
    c.romPath = game->path;
    // RetroArch keeps the battery RAM and clock in its own .srm and .rtc
    // files; the core writes and reads none (the Super GB's restart in
    // colour would otherwise save beside the game).
    m.batteryPlace = BatteryInMemory;
    resetMachine(m, 1);
    fitPictureToModes(c);
    c.audioSent = 0;
    c.geometryChanged = false;
    c.romIdentity = headerIdentity(m);
    c.stateBytes = largestStateBytes(c);
    // The states are exact, of one fixed size, and load in any session of
    // the same game; but the pictures in them are the frame buffers'
    // pixels in the host's byte order.
    uint64_t quirks = RETRO_SERIALIZATION_QUIRK_ENDIAN_DEPENDENT;
    environment(RETRO_ENVIRONMENT_SET_SERIALIZATION_QUIRKS, &quirks);
    declareInput();
    declareMemoryMaps(c);
    exportClock(c);
    return true;
}

RETRO_API bool retro_load_game_special(unsigned, const retro_game_info*, size_t) { return false; }

RETRO_API void retro_unload_game(void) {
    // The ROM buffer stays until the next load or the end replaces it.
    if (gCore && gCore->machine) gCore->machine->romLoaded = 0;
}

RETRO_API unsigned retro_get_region(void) { return RETRO_REGION_NTSC; }

RETRO_API void* retro_get_memory_data(unsigned id) { return gCore ? memoryData(*gCore, id) : nullptr; }
RETRO_API size_t retro_get_memory_size(unsigned id) { return gCore ? memorySize(*gCore, id) : 0; }

}  // extern "C"
