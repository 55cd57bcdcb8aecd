// The RetroArch core's state path: retro_unserialize with a game running,
// through the core's header checks into the exact state's own.
#include "fuzz_targets.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <zlib.h>

#include <libretro-common/libretro.h>

namespace velnor::fuzz {

namespace {

bool superGbCart = false;

void dropLog(retro_log_level, const char*, ...) {}

bool environment(unsigned command, void* data) {
    switch (command) {
    case RETRO_ENVIRONMENT_GET_LOG_INTERFACE:
        static_cast<retro_log_callback*>(data)->log = dropLog;
        return true;
    case RETRO_ENVIRONMENT_SET_PIXEL_FORMAT: return true;
    case RETRO_ENVIRONMENT_GET_VARIABLE: {
        auto* v = static_cast<retro_variable*>(data);
        // The emulated clock: the run does not depend on the time of day.
        if (std::strcmp(v->key, "velnor_cart_clock") == 0) v->value = "emulated";
        else if (std::strcmp(v->key, "velnor_system_type") == 0) v->value = superGbCart ? "sgb" : "auto";
        else return false;
        return true;
    }
    default: return false;
    }
}

void video(const void*, unsigned, unsigned, size_t) {}
size_t audio(const int16_t*, size_t frames) { return frames; }
void poll() {}
int16_t input(unsigned, unsigned, unsigned, unsigned) { return 0; }

// The core's buffer: "VLNR", u32 layout version, u32 length and u32
// CRC-32 of the exact state, u32 cartridge identity, the exact state,
// zeros. The exact state ends in its section: ... u32 section length,
// "VLNX"; the section begins "VLNXSTAT", u32 version, u32 flags, u32
// length and u32 CRC-32 of the save-state bytes before it.
constexpr size_t kHeader = 20;

uint32_t get32(const uint8_t* p) { return uint32_t{p[0]} | p[1] << 8 | p[2] << 16 | uint32_t{p[3]} << 24; }
void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t crcOf(const uint8_t* p, size_t n) {
    return static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), p, static_cast<uInt>(n)));
}

// Puts both checksums right for the bytes as they are now.
void reseal(std::vector<uint8_t>& s) {
    const uint32_t length = get32(&s[8]);
    if (length < 8 || length > s.size() - kHeader) return;
    uint8_t* state = &s[kHeader];
    const uint32_t section = get32(state + length - 8);
    if (section >= 24 && section <= length) {
        uint8_t* head = state + length - section;
        const uint32_t saved = get32(head + 16);
        if (saved == length - section) put32(head + 20, crcOf(state, saved));
    }
    put32(&s[12], crcOf(state, length));
}

std::vector<uint8_t> stateOf(size_t size) {
    std::vector<uint8_t> s(size);
    if (!retro_serialize(s.data(), s.size())) std::abort();  // the core cannot save its own run
    return s;
}

std::vector<uint8_t> inputState(const std::vector<uint8_t>& own, uint8_t form, const uint8_t* data,
                                size_t size) {
    if (!(form & 1)) {
        if (!(form & 2)) return std::vector<uint8_t>(data, data + size);
        std::vector<uint8_t> s(own.size(), 0);
        std::memcpy(s.data(), own.data(), kHeader);
        const size_t length = std::min(size, own.size() - kHeader);
        std::memcpy(&s[kHeader], data, length);
        put32(&s[8], static_cast<uint32_t>(length));
        put32(&s[12], crcOf(&s[kHeader], length));
        return s;
    }
    std::vector<uint8_t> s = own;
    for (size_t pos = 0; pos + 4 <= size; pos += 4) {
        const size_t offset = (size_t{data[pos]} | size_t{data[pos + 1]} << 8 |
                               size_t{data[pos + 2]} << 16) % s.size();
        s[offset] = data[pos + 3];
    }
    if (form & 2) reseal(s);
    return s;
}

}  // namespace

int fuzzCoreState(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const std::vector<uint8_t> image = stateFuzzCartridge(data[0], superGbCart);
    const std::string path = fuzzScratchFile("-core.gb");
    if (!writeFuzzScratch(path, image.data(), image.size())) return 0;

    retro_set_environment(environment);
    retro_set_video_refresh(video);
    retro_set_audio_sample_batch(audio);
    retro_set_input_poll(poll);
    retro_set_input_state(input);
    retro_init();
    const retro_game_info game{path.c_str(), nullptr, 0, nullptr};
    if (retro_load_game(&game)) {
        retro_run();
        const size_t stateSize = retro_serialize_size();
        const std::vector<uint8_t> before = stateOf(stateSize);
        const std::vector<uint8_t> in = inputState(before, data[1], data + 2, size - 2);
        const bool taken = retro_unserialize(in.data(), in.size());
        if (!taken && stateOf(stateSize) != before) std::abort();  // refused, yet changed
        for (int i = 0; i < 3; ++i) retro_run();
        if (taken) {
            const std::vector<uint8_t> again = stateOf(stateSize);
            if (!retro_unserialize(again.data(), again.size())) std::abort();  // not its own state
        }
        retro_unload_game();
    }
    retro_deinit();
    std::remove(path.c_str());
    return 0;
}

}  // namespace velnor::fuzz
