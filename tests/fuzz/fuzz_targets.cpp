/*
 * Turns raw fuzzer bytes into runs of the cartridge loaders, the state decoder, the settings
 * parsers and the link protocol. Loader input goes through a scratch file that the target writes,
 * loads and removes; the state target instead runs a built-in cartridge and damages its own
 * encoded state. Problems show as crashes, or as an abort where output must read back the same.
 * Some input bytes also steer the run, so reading them differently changes what an existing corpus
 * covers. Targets in one process share scratch paths and must not overlap.
 */
#include "fuzz_targets.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <vector>
#include <string>

#include "cart/cartridge_info.h"
#include "cart/cheats.h"
#include "cart/rom_loader.h"
#include "system/run_frame.h"
#include "app/config_file.h"
#include "app/options_file.h"
#include "system/app.h"
#include "system/machine.h"
#include "system/save_state.h"
#include "core/step.h"
#include "netlink/session.h"
#include "netlink/wire.h"

namespace velnor::fuzz {

namespace {

// The loaders read real files; the input goes into one per process.
std::string scratchFile(const char* suffix) {
    // Built once per process; the process number keeps parallel fuzzers from overwriting each
    // other's input. An empty TMPDIR counts as unset.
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
    // The close comes first in the condition so that it also happens after a short write, and
    // because buffered data may only fail to reach the disk here.
    return std::fclose(f) == 0 && ok;
}

// A few frames; a frame always ends (LCD on or off), and an unknown opcode
// stops the machine. A hanging input is cut off after a step limit per
// frame.
void runFrames(App& app, int frames) {
    for (int frame = 0; frame < frames && app.emulationRunning; ++frame) {
        FrameRun run;
        run.maxSteps = 200000;
        // Ends the current frame as soon as a step has stopped the machine; the loop condition
        // then skips the remaining frames.
        run.stopAfterStep = [](App& a, void*) { return !a.emulationRunning; };
        runFrame(app, &run);
    }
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
    // The cheat digits reach up to 0x154, so 0x155 bytes are the least that can be read; a shorter
    // image runs with the defaults.
    if (size < 0x155) return choice;
    const uint8_t c = data[0x14E], s = data[0x14F], g = data[0x14D];
    choice.unlicensedMode = c >> 6;
    // Bit 5 switches the override on and the low five bits pick the kind, wrapped so that the
    // later cast stays within the known kinds.
    if (c & 0x20) choice.kind = (c & 0x1F) % kMapperKindCount;
    if (s & 0x80) {
        choice.sizes = true;
        choice.romSizeCode = (s & 0x7F) - 8;  // -8 .. 119, the 0x52-0x54 codes among them
        // Gives -2 to 13, so negative codes are tried as well.
        choice.ramSizeCode = (s & 0x0F) - 2;
    }
    if (g & 1) {
        static const char16_t kHex[] = u"0123456789ABCDEF";
        // Takes nine hex digits from five bytes, high half first, with a dash after the third and
        // sixth: 12 34 56 78 9A becomes 123-456-789. The short form cut below keeps seven
        // characters, 123-456.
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
        // Forced after the load, which decodes a kind of its own, and before the reset, so the
        // machine starts up with the chosen kind. Reads and writes get the same one.
        if (choice.kind >= 0)
            m->mapperWriteKind = m->mapperReadKind = static_cast<MapperKind>(choice.kind);
        if (choice.sizes) {
            m->cartInfo->romSizeCode = choice.romSizeCode;
            m->cartInfo->ramSizeCode = choice.ramSizeCode;
        }
        resetMachine(*m, 1);
        runFrames(app, 3);
    }
    destroyMachine(m);
}

// Cartridges whose states have different sections.
struct StateCartridge {
    // These go to the header bytes 0x147, 0x149 and 0x143 in that order.
    uint8_t type, ramSize, cgb;
    bool superGb;
};
// An input byte picks the row by its remainder, so with ten rows 12 picks the third. Adding or
// reordering rows changes which cartridge an existing input runs.
constexpr StateCartridge kStateCartridges[] = {
    {0x00, 0, 0x00, false}, {0x1B, 3, 0x00, false}, {0x10, 3, 0x80, false},
    {0x1B, 4, 0x80, false}, {0xFE, 0, 0x00, false}, {0x22, 0, 0x00, false},
    {0xFD, 0, 0x00, false}, {0x00, 0, 0x00, true},  {0xFD, 0, 0x00, true},
    {0x10, 3, 0x00, true},
};

// A 64 KiB image that fills four RAM banks with a count, for ever.
std::vector<uint8_t> stateCartridgeImage(const StateCartridge& c) {
    std::vector<uint8_t> image(0x10000, 0);
    const uint8_t entry[] = {0xC3, 0x50, 0x01};
    std::copy(std::begin(entry), std::end(entry), image.begin() + 0x100);
    const char title[] = "FUZZSTATE";
    // Nine characters without the terminator; the rest of the title stays zero.
    std::copy(title, title + 9, image.begin() + 0x134);
    image[0x143] = c.cgb;
    image[0x146] = c.superGb ? 0x03 : 0x00;
    image[0x147] = c.type;
    // Size code 1 means 32 KiB shifted left once, which matches the 64 KiB allocated above.
    image[0x148] = 1;
    image[0x149] = c.ramSize;
    // A Super GB accepts the flag at 0x146 only together with this value.
    image[0x14B] = 0x33;
    const uint8_t program[] = {0x3E, 0x0A, 0xEA, 0x00, 0x00, 0x21, 0x00, 0xA0, 0x0E, 0x00, 0x06,
                               0x00, 0x78, 0xE6, 0x03, 0xEA, 0x00, 0x40, 0x79, 0x77, 0x0C, 0x23,
                               0x7C, 0xFE, 0xC0, 0x20, 0x05, 0x21, 0x00, 0xA0, 0x04, 0x00, 0x18,
                               0xEA};
    std::copy(std::begin(program), std::end(program), image.begin() + 0x150);
    // The header checksum subtracts each of the 25 bytes and one more per byte, so it must come
    // after the last header write. For the first row the bytes sum to 772; 772 + 25 = 797, and its
    // negative in eight bits is 0xE3.
    unsigned sum = 0;
    for (int a = 0x134; a <= 0x14C; ++a) sum += image[a];
    image[0x14D] = static_cast<uint8_t>(-(sum + 25));
    return image;
}

// Values at the edges of what fields hold: signs, bit widths, the ends of
// the int range and the limits a load checks against.
constexpr int32_t kEdgeValues[] = {0,      1,       -1,      2,        3,       4,
                                   7,      8,       15,      16,       17,      0x7F,
                                   0x80,   0xFF,    0x100,   0x7FF,    0x7FFF,  0x8000,
                                   0xFFFF, 0x10000, 0x1FFFFF, 0x200000, 1 << 24, 1 << 29,
                                   -2,     -0x80,   -65537,  INT32_MAX, INT32_MIN, INT32_MIN + 1};

// Field-aware edits, 8 bytes each: field number (2), element (2), how (1),
// value (3). How: 0 the value as a signed 24-bit number, 1 an edge value,
// 2 the old value plus a small signed step, 3 one bit set.
void editFields(Machine& m, std::vector<uint8_t>& state, const uint8_t* data, size_t size) {
    // The spans describe the full state of the machine as it is now, so this must run before
    // anything is decoded into it.
    const std::vector<StateFieldSpan> spans = stateFieldSpans(m);
    for (size_t pos = 0; pos + 8 <= size; pos += 8) {
        const uint8_t* e = data + pos;
        const StateFieldSpan& span = spans[(size_t{e[0]} | size_t{e[1]} << 8) % spans.size()];
        // The element number wraps at the field's count: element 23 of a field with ten 4-byte
        // values is element 3, 12 bytes in.
        const size_t at = span.offset + span.width * ((size_t{e[2]} | size_t{e[3]} << 8) % span.count);
        // A state that was cut short no longer holds every field; edits past its end are dropped.
        if (at + span.width > state.size()) continue;
        uint32_t old = 0;
        for (uint32_t i = 0; i < span.width; ++i) old |= uint32_t{state[at + i]} << (8 * i);
        const uint32_t raw = uint32_t{e[5]} | uint32_t{e[6]} << 8 | uint32_t{e[7]} << 16;
        uint32_t value = 0;
        switch (e[4] & 3) {
        // Carries the sign from bit 23 upwards: 0xFFFFFF becomes 0x7FFFFF after the exclusive or,
        // and the subtraction wraps to 0xFFFFFFFF, which is -1.
        case 0: value = (raw ^ 0x800000u) - 0x800000u; break;
        case 1: value = static_cast<uint32_t>(kEdgeValues[raw % std::size(kEdgeValues)]); break;
        case 2: value = old + static_cast<uint32_t>(static_cast<int8_t>(e[5])); break;
        // The remainder keeps the bit inside the field, 0 to 7 for a one-byte value. A bit already
        // set stays set.
        case 3: value = old | 1u << (e[5] % (8 * span.width)); break;
        }
        // Only the field's own width is stored, low byte first, so the edge value 0x7FFF becomes
        // 0xFF in a one-byte field and the neighbours stay untouched.
        for (uint32_t i = 0; i < span.width; ++i) state[at + i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

// Starts from a valid state so that edits get past the length check. Form bit 1 cuts the end off,
// using two input bytes for the amount; bit 2 then chooses field edits over single-byte edits.
std::vector<uint8_t> editedState(Machine& m, uint8_t form, const uint8_t* data, size_t size) {
    std::vector<uint8_t> state = encodeState(m);
    size_t pos = 0;
    if ((form & 2) && size >= 2) {
        // The extra one lets the cut take the whole state, leaving it empty.
        size_t cut = (size_t{data[0]} | size_t{data[1]} << 8) % (state.size() + 1);
        state.resize(state.size() - cut);
        pos = 2;
    }
    if (form & 4) {
        editFields(m, state, data + pos, size - pos);
        return state;
    }
    // Four bytes an edit: a 24-bit offset, wrapped at the state's size, and the new byte. The
    // emptiness test also prevents a remainder by zero after a full cut.
    for (; pos + 4 <= size && !state.empty(); pos += 4) {
        size_t offset = (size_t{data[pos]} | size_t{data[pos + 1]} << 8 |
                         size_t{data[pos + 2]} << 16) % state.size();
        state[offset] = data[pos + 3];
    }
    return state;
}

}  // namespace

std::vector<uint8_t> stateFuzzCartridge(uint8_t pick, bool& superGb) {
    static const size_t kinds = sizeof kStateCartridges / sizeof kStateCartridges[0];
    const StateCartridge& cart = kStateCartridges[pick % kinds];
    superGb = cart.superGb;
    return stateCartridgeImage(cart);
}

std::string fuzzScratchFile(const char* suffix) { return scratchFile(suffix); }

bool writeFuzzScratch(const std::string& path, const uint8_t* data, size_t size) {
    return writeScratch(path, data, size);
}

int fuzzSaveState(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    static const size_t kinds = sizeof kStateCartridges / sizeof kStateCartridges[0];
    const StateCartridge& cart = kStateCartridges[data[0] % kinds];
    std::string path = scratchFile(".gb");
    std::vector<uint8_t> image = stateCartridgeImage(cart);
    if (!writeScratch(path, image.data(), image.size())) return 0;

    App app;
    app.settings.haltOnUnknownOpcode = true;
    // The host clock stands still, so an input gives the same result whenever it is run.
    app.host.nowSeconds = [](void*) -> int64_t { return 1700000000; };
    Machine* m = createMachine(app);
    if (m) {
        app.firstMachine = app.currentMachine = m;
        m->systemKind = cart.superGb ? SystemSgb : SystemAuto;
        if (loadRom(*m, path)) {
            resetMachine(*m, 1);
            // One frame first, so the state being edited comes from a machine that has run and not
            // straight from reset.
            runFrames(app, 1);
            const uint8_t form = data[1];
            if (form & 1) {
                std::vector<uint8_t> state = editedState(*m, form, data + 2, size - 2);
                // The result is ignored on purpose: whether the state was taken or refused, the
                // machine must survive the frames that follow.
                decodeState(*m, state.data(), state.size());
            } else {
                decodeState(*m, data + 2, size - 2);
            }
            runFrames(app, 3);
        }
    }
    destroyMachine(m);
    std::remove(path.c_str());
    return 0;
}

int fuzzRomImage(const uint8_t* data, size_t size) {
    std::string path = scratchFile(".gb");
    if (!writeScratch(path, data, size)) return 0;
    // The header byte at 0x143 also selects the system kind, by its remainder in runLoaded; an
    // image too short to have it gets kind 0.
    runLoaded(path, size > 0x143 ? data[0x143] : 0, chooseCart(data, size));
    std::remove(path.c_str());
    return 0;
}

int fuzzZipArchive(const uint8_t* data, size_t size) {
    std::string path = scratchFile(".zip");
    if (!writeScratch(path, data, size)) return 0;
    // The archive's last byte selects the system kind, leaving the leading bytes to the archive
    // format.
    runLoaded(path, size > 0 ? data[size - 1] : 0);
    std::remove(path.c_str());
    return 0;
}

int fuzzConfiguration(const uint8_t* data, size_t size) {
    Settings settings;
    parseConfiguration(settings, std::string(reinterpret_cast<const char*>(data), size));
    Settings again;
    // Feeds the writer's output back to the parser. The two settings are not compared, so this
    // looks for crashes only.
    parseConfiguration(again, configurationBytes(settings));
    return 0;
}

int fuzzOptions(const uint8_t* data, size_t size) {
    DesktopOptions options;
    parseOptions(options, std::string(reinterpret_cast<const char*>(data), size));
    DesktopOptions again;
    // Starts from the opposite value, so an option missing from the written bytes cannot pass for
    // one read back correctly.
    again.integerScaling = !options.integerScaling;
    parseOptions(again, optionsBytes(options));
    if (again.integerScaling != options.integerScaling) std::abort();  // the file must read back
    return 0;
}

int fuzzNetMessages(const uint8_t* data, size_t size) {
    using namespace netlink;
    for (size_t at = 0; at < size;) {
        Message m;
        const DecodeResult r = decodeMessage(data + at, size - at, m);
        if (r.status != Decode::Ok) break;
        std::vector<uint8_t> again;
        encodeMessage(m, again);
        // A decoded message must encode to exactly the bytes it came from, so two different
        // encodings of one message count as a failure.
        if (again.size() != r.used || !std::equal(again.begin(), again.end(), data + at)) std::abort();
        at += r.used;
    }
    // The first byte sets how the stream is split, 1 to 64 bytes at a time: 130 gives pieces of 3.
    // Messages can thus arrive in fragments.
    const size_t piece = size ? 1 + data[0] % 64 : 1;
    Link host, join, running;
    // A folder that should not exist keeps the links from finding ROM files on the disk.
    host.romFolders = join.romFolders = {"/nonexistent-velnor-fuzz"};
    startHost(host, {}, {}, 0, "code");
    startJoin(join, {}, "code");
    // Set by hand to reach the running phase without a handshake, which random bytes would hardly
    // complete.
    running.phase = Phase::Running;
    running.helloSeen = true;
    running.delay = 2;
    for (size_t at = 0; at < size; at += piece) {
        const size_t n = std::min(piece, size - at);
        // Each link gets the same bytes, with the stream offset as its time, so time moves forward
        // without a real clock.
        for (Link* link : {&host, &join, &running}) receive(*link, data + at, n, static_cast<int64_t>(at));
        // The local input is the low byte of the frame number, which makes it repeatable; frame
        // 256 gives 0 again.
        sendLocalInput(running, [](void*, uint32_t f) { return static_cast<uint8_t>(f); }, nullptr);
        // A frame is finished only when it is ready, and a hash goes out only when finishing it
        // succeeds.
        if (frameReady(running) && frameDone(running)) sendHash(running, running.frame);
    }
    return 0;
}

}  // namespace velnor::fuzz
