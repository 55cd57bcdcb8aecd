// A small front end of our own around the core, loaded with dlopen as
// RetroArch loads it, for what RetroArch does not show exactly: states
// that resume byte for byte, damaged states refused without a trace, the
// battery RAM in the memory interface, options that take effect, and the
// picture and sound handed out every frame.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <libretro-common/libretro.h>
#include <zip.h>

namespace {

namespace fs = std::filesystem;

std::string gamePath(const char* name) { return std::string(VELNOR_SHARED_GAMES) + "/" + name; }

// What the core told the front end and what it hands out.
struct Front {
    std::map<std::string, std::string> options;
    bool optionsChanged = false;
    bool optionsDeclared = false;
    std::vector<uint8_t> picture;  // last frame, rows packed
    unsigned width = 0, height = 0;
    std::vector<int16_t> sound;    // this frame's values
    retro_game_geometry geometry{};
    int geometryCalls = 0;
    int memoryMapDescriptors = 0;
    std::vector<retro_memory_descriptor> memoryMap;
    uint16_t buttons = 0;  // bit n: RETRO_DEVICE_ID_JOYPAD n held on port 0
    int16_t stickX = 0, stickY = 0;  // the left analog stick of port 0
    std::vector<uint16_t> rumble;    // every strong-motor strength set on port 0
};
Front gFront;

bool environment(unsigned cmd, void* data) {
    switch (cmd) {
    case RETRO_ENVIRONMENT_GET_CORE_OPTIONS_VERSION: *static_cast<unsigned*>(data) = 2; return true;
    case RETRO_ENVIRONMENT_SET_CORE_OPTIONS_V2: {
        auto* o = static_cast<const retro_core_options_v2*>(data);
        for (const retro_core_option_v2_definition* d = o->definitions; d->key; ++d)
            gFront.options.emplace(d->key, d->default_value);
        gFront.optionsDeclared = true;
        return true;
    }
    case RETRO_ENVIRONMENT_GET_VARIABLE: {
        auto* v = static_cast<retro_variable*>(data);
        auto it = gFront.options.find(v->key);
        v->value = it == gFront.options.end() ? nullptr : it->second.c_str();
        return v->value != nullptr;
    }
    case RETRO_ENVIRONMENT_GET_VARIABLE_UPDATE:
        *static_cast<bool*>(data) = gFront.optionsChanged;
        gFront.optionsChanged = false;
        return true;
    case RETRO_ENVIRONMENT_SET_PIXEL_FORMAT:
        return *static_cast<const retro_pixel_format*>(data) == RETRO_PIXEL_FORMAT_XRGB8888;
    case RETRO_ENVIRONMENT_SET_GEOMETRY:
        gFront.geometry = *static_cast<const retro_game_geometry*>(data);
        gFront.geometryCalls += 1;
        return true;
    case RETRO_ENVIRONMENT_SET_MEMORY_MAPS: {
        const auto* map = static_cast<const retro_memory_map*>(data);
        gFront.memoryMapDescriptors = static_cast<int>(map->num_descriptors);
        gFront.memoryMap.assign(map->descriptors, map->descriptors + map->num_descriptors);
        return true;
    }
    case RETRO_ENVIRONMENT_SET_INPUT_DESCRIPTORS: return true;
    case RETRO_ENVIRONMENT_GET_RUMBLE_INTERFACE:
        static_cast<retro_rumble_interface*>(data)->set_rumble_state =
            [](unsigned port, retro_rumble_effect effect, uint16_t strength) {
                if (port == 0 && effect == RETRO_RUMBLE_STRONG) gFront.rumble.push_back(strength);
                return true;
            };
        return true;
    default: return false;
    }
}

void video(const void* data, unsigned width, unsigned height, size_t pitch) {
    if (!data) return;
    gFront.width = width;
    gFront.height = height;
    gFront.picture.resize(static_cast<size_t>(width) * height * 4);
    for (unsigned y = 0; y < height; ++y)
        std::memcpy(&gFront.picture[static_cast<size_t>(y) * width * 4],
                    static_cast<const uint8_t*>(data) + y * pitch, width * 4);
}
size_t audioBatch(const int16_t* data, size_t frames) {
    gFront.sound.insert(gFront.sound.end(), data, data + frames * 2);
    return frames;
}
void inputPoll() {}
int16_t inputState(unsigned port, unsigned device, unsigned index, unsigned id) {
    if (port != 0) return 0;
    if (device == RETRO_DEVICE_ANALOG && index == RETRO_DEVICE_INDEX_ANALOG_LEFT)
        return id == RETRO_DEVICE_ID_ANALOG_X ? gFront.stickX : gFront.stickY;
    return device == RETRO_DEVICE_JOYPAD && id < 16 && (gFront.buttons >> id & 1);
}

// The core's entry points, from the library RetroArch would load.
#define CORE_ENTRIES(ENTRY)                                                                     \
    ENTRY(retro_set_environment) ENTRY(retro_set_video_refresh) ENTRY(retro_set_audio_sample)    \
    ENTRY(retro_set_audio_sample_batch) ENTRY(retro_set_input_poll) ENTRY(retro_set_input_state) \
    ENTRY(retro_init) ENTRY(retro_deinit) ENTRY(retro_load_game) ENTRY(retro_unload_game)        \
    ENTRY(retro_run) ENTRY(retro_reset) ENTRY(retro_serialize_size) ENTRY(retro_serialize)       \
    ENTRY(retro_unserialize) ENTRY(retro_get_memory_data) ENTRY(retro_get_memory_size)           \
    ENTRY(retro_get_system_av_info) ENTRY(retro_get_system_info) ENTRY(retro_cheat_set)          \
    ENTRY(retro_cheat_reset)

struct CoreLibrary {
    void* handle = nullptr;
#define DECLARE_ENTRY(name) decltype(&::name) name = nullptr;
    CORE_ENTRIES(DECLARE_ENTRY)
#undef DECLARE_ENTRY
};

CoreLibrary& library() {
    static CoreLibrary lib = [] {
        CoreLibrary l;
        l.handle = dlopen(VELNOR_LIBRETRO_CORE, RTLD_NOW | RTLD_LOCAL);
        if (!l.handle) return l;
#define LOOK_UP_ENTRY(name) l.name = reinterpret_cast<decltype(l.name)>(dlsym(l.handle, #name));
        CORE_ENTRIES(LOOK_UP_ENTRY)
#undef LOOK_UP_ENTRY
        return l;
    }();
    return lib;
}

// One game loaded into the core for the length of a test.
class CoreTest : public ::testing::Test {
protected:
    CoreLibrary& core = library();

    void SetUp() override { ASSERT_NE(core.handle, nullptr) << dlerror(); }

    // Options are the front end's before the load, as RetroArch's are.
    bool load(const char* game, std::map<std::string, std::string> options = {}) {
        if (!fs::exists(gamePath(game))) return false;
        return loadPath(gamePath(game), options);
    }
    bool loadPath(const std::string& path, std::map<std::string, std::string> options = {}) {
        gFront = Front{};
        core.retro_set_environment(environment);
        for (auto& [key, value] : options) gFront.options[key] = value;
        core.retro_set_video_refresh(video);
        core.retro_set_audio_sample_batch(audioBatch);
        core.retro_set_input_poll(inputPoll);
        core.retro_set_input_state(inputState);
        core.retro_init();
        retro_game_info info{path.c_str(), nullptr, 0, nullptr};
        loaded = core.retro_load_game(&info);
        return loaded;
    }
    // A 32 KiB cartridge of the given type, no RAM, running `program` from
    // 0x150, loaded from a file of its own.
    bool loadCartridge(uint8_t type, const std::vector<uint8_t>& program) {
        std::vector<uint8_t> image(0x8000, 0);
        const uint8_t entry[] = {0xC3, 0x50, 0x01};  // JP 0x150
        std::copy(std::begin(entry), std::end(entry), image.begin() + 0x100);
        image[0x147] = type;
        unsigned sum = 0;
        for (int a = 0x134; a <= 0x14C; ++a) sum += image[a];
        image[0x14D] = static_cast<uint8_t>(-(sum + 25));
        std::copy(program.begin(), program.end(), image.begin() + 0x150);
        const fs::path rom = fs::temp_directory_path() /
                             ("velnor-core-cart-" + std::to_string(::getpid()) + ".gb");
        std::ofstream(rom, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), image.size());
        const bool ok = loadPath(rom.string());
        fs::remove(rom);
        return ok;
    }
    void TearDown() override {
        if (!core.handle) return;
        if (loaded) core.retro_unload_game();
        core.retro_deinit();
    }

    // What a run shows: every picture, all the sound, and the memories.
    struct Trace {
        std::vector<std::vector<uint8_t>> pictures;
        std::vector<int16_t> sound;
        std::vector<uint8_t> memory;
    };
    std::vector<uint8_t> memories() {
        std::vector<uint8_t> all;
        for (unsigned id : {RETRO_MEMORY_SYSTEM_RAM, RETRO_MEMORY_VIDEO_RAM, RETRO_MEMORY_SAVE_RAM}) {
            const auto* p = static_cast<const uint8_t*>(core.retro_get_memory_data(id));
            if (p) all.insert(all.end(), p, p + core.retro_get_memory_size(id));
        }
        return all;
    }
    // Buttons change every 16 frames so that the game moves on.
    Trace run(int frames, int firstFrame) {
        Trace t;
        for (int f = 0; f < frames; ++f) {
            const int frame = firstFrame + f;
            gFront.buttons = (frame / 16) % 4 == 1 ? 1 << RETRO_DEVICE_ID_JOYPAD_START
                           : (frame / 16) % 4 == 3 ? 1 << RETRO_DEVICE_ID_JOYPAD_A : 0;
            gFront.sound.clear();
            core.retro_run();
            t.pictures.push_back(gFront.picture);
            t.sound.insert(t.sound.end(), gFront.sound.begin(), gFront.sound.end());
        }
        t.memory = memories();
        return t;
    }
    std::vector<uint8_t> state() {
        std::vector<uint8_t> s(core.retro_serialize_size());
        EXPECT_TRUE(core.retro_serialize(s.data(), s.size()));
        return s;
    }

    bool loaded = false;
};

#define LOAD_OR_SKIP(...) \
    if (!load(__VA_ARGS__)) GTEST_SKIP() << "no game or the core refused it"

struct ResumeCase {
    const char* game;
    const char* option;  // one core option for the run
    const char* value;
    int framesBefore;
};

void PrintTo(const ResumeCase& c, std::ostream* os) {
    *os << c.game << " " << c.option << "=" << c.value << " from frame " << c.framesBefore;
}

class ResumeTest : public CoreTest, public ::testing::WithParamInterface<ResumeCase> {};

// serialize / run 300 / unserialize / run 300: the same pictures, sound
// and memory both times, whatever frame the state was taken at (the
// LCD, the Super GB packets, the mixer's block are all somewhere inside
// their work). On the emulated clock, as netplay and movies run: a reset
// inside the run (the Super GB's restart in colour) takes the time of
// day, and the host's clock may have moved on by a second.
TEST_P(ResumeTest, RunAfterUnserializeRepeatsTheRun) {
    const ResumeCase& c = GetParam();
    LOAD_OR_SKIP(c.game, {{c.option, c.value}, {"velnor_cart_clock", "emulated"}});
    const size_t size = core.retro_serialize_size();
    run(c.framesBefore, 0);
    const std::vector<uint8_t> saved = state();
    const Trace first = run(300, c.framesBefore);
    const std::vector<uint8_t> after = state();
    ASSERT_TRUE(core.retro_unserialize(saved.data(), saved.size()));
    const Trace second = run(300, c.framesBefore);
    for (size_t f = 0; f < first.pictures.size(); ++f)
        ASSERT_EQ(first.pictures[f], second.pictures[f]) << "picture of frame " << f << " after the load";
    EXPECT_EQ(first.sound, second.sound);
    EXPECT_EQ(first.memory, second.memory);
    EXPECT_EQ(state(), after) << "the machine is not where the first run left it";
    EXPECT_EQ(core.retro_serialize_size(), size) << "the state's size changed while the game ran";
}

INSTANTIATE_TEST_SUITE_P(
    Games, ResumeTest,
    ::testing::Values(ResumeCase{"ucity.gbc", "velnor_system_type", "auto", 150},
                      ResumeCase{"ucity.gbc", "velnor_mix_frames", "more", 37},
                      ResumeCase{"tobu.gb", "velnor_system_type", "auto", 1},
                      ResumeCase{"tobu.gb", "velnor_system_type", "gba", 613},
                      // The border's packets arrive in the first frames.
                      ResumeCase{"tobudx.gb", "velnor_system_type", "sgb", 3},
                      ResumeCase{"tobudx.gb", "velnor_system_type", "sgb2", 250},
                      // Starts on the Super GB, moves to Color mode with the
                      // border: both within one state size.
                      ResumeCase{"tobudx.gb", "velnor_sgb_border", "gbc_initial_border", 5},
                      ResumeCase{"tobudx.gb", "velnor_sgb_border", "gbc_initial_border", 200}),
    [](const ::testing::TestParamInfo<ResumeCase>& info) {
        std::string name = std::string(info.param.game) + "_" + info.param.value + "_" +
                           std::to_string(info.param.framesBefore);
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

// A refused state returns false and leaves the machine exactly as it was.
TEST_F(CoreTest, DamagedAndForeignStatesAreRefusedAndChangeNothing) {
    LOAD_OR_SKIP("tobu.gb");
    run(200, 0);
    const std::vector<uint8_t> good = state();
    run(50, 200);
    const std::vector<uint8_t> before = state();
    const std::vector<uint8_t> memoryBefore = memories();

    std::vector<std::pair<std::string, std::vector<uint8_t>>> bad;
    bad.emplace_back("truncated by one byte", std::vector<uint8_t>(good.begin(), good.end() - 1));
    bad.emplace_back("cut to its header", std::vector<uint8_t>(good.begin(), good.begin() + 20));
    // In the header, in the save-state bytes, in the section of the
    // fields they leave out (at its end), in the padding.
    for (size_t at : {size_t{5}, size_t{17}, size_t{20 + 3}, size_t{20 + 400}, good.size() / 2,
                      good.size() - 100, good.size() - 1}) {
        std::vector<uint8_t> flipped = good;
        flipped[at] ^= 0x10;
        bad.emplace_back("bit flipped at " + std::to_string(at), flipped);
    }
    bad.emplace_back("zeros", std::vector<uint8_t>(good.size(), 0));
    {
        std::ifstream f(gamePath("tobu.gb"), std::ios::binary);  // a file that is no state at all
        std::vector<uint8_t> rom((std::istreambuf_iterator<char>(f)), {});
        rom.resize(good.size());
        bad.emplace_back("a ROM image", rom);
    }
    for (const auto& [what, bytes] : bad) {
        EXPECT_FALSE(core.retro_unserialize(bytes.data(), bytes.size())) << what;
        EXPECT_EQ(state(), before) << what;
        EXPECT_EQ(memories(), memoryBefore) << what;
    }
    // The good state still loads after all that.
    EXPECT_TRUE(core.retro_unserialize(good.data(), good.size()));
}

// Another game's state: the size and the cartridge do not fit.
TEST_F(CoreTest, AnotherGamesStateIsRefused) {
    LOAD_OR_SKIP("ucity.gbc");
    run(30, 0);
    const std::vector<uint8_t> ucity = state();
    core.retro_unload_game();
    core.retro_deinit();
    loaded = false;
    LOAD_OR_SKIP("tobudx.gb");
    run(30, 0);
    const std::vector<uint8_t> before = state();
    std::vector<uint8_t> sized = ucity;
    sized.resize(before.size());
    EXPECT_FALSE(core.retro_unserialize(ucity.data(), ucity.size()));
    EXPECT_FALSE(core.retro_unserialize(sized.data(), sized.size()));
    EXPECT_EQ(state(), before);
}

// What velnor-headless writes to tobu.sav after 600 frames is what the
// core shows RetroArch for its .srm.
TEST_F(CoreTest, BatteryRamIsTheSaveFilesRam) {
    LOAD_OR_SKIP("tobu.gb");
    run(600, 0);
    const auto* ram = static_cast<const uint8_t*>(core.retro_get_memory_data(RETRO_MEMORY_SAVE_RAM));
    const size_t size = core.retro_get_memory_size(RETRO_MEMORY_SAVE_RAM);
    ASSERT_NE(ram, nullptr);
    ASSERT_EQ(size, 8192u);
    EXPECT_EQ(core.retro_get_memory_size(RETRO_MEMORY_RTC), 0u) << "tobu.gb has no clock";

    const fs::path dir = fs::temp_directory_path() / ("velnor-core-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // The buttons run() holds: START from frame 16, A from 48, each for
    // 16 frames of every 64.
    std::string input;
    for (int f = 0; f < 600; f += 64)
        input += std::to_string(f + 16) + ":start," + std::to_string(f + 32) + ":-," +
                 std::to_string(f + 48) + ":a," + std::to_string(f + 64) + ":-,";
    input.pop_back();
    const std::string command = std::string(VELNOR_HEADLESS) + " --save-dir " + dir.string() +
                                " --frames 600 --input " + input + " " + gamePath("tobu.gb");
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream f(dir / "tobu.sav", std::ios::binary);
    std::vector<uint8_t> sav((std::istreambuf_iterator<char>(f)), {});
    fs::remove_all(dir);
    ASSERT_EQ(sav.size(), size);
    EXPECT_NE(std::count(ram, ram + size, 0), static_cast<long>(size)) << "the game saved nothing";
    EXPECT_TRUE(std::equal(sav.begin(), sav.end(), ram));
}

// A game in a ZIP archive runs as the plain image does: the core takes
// the path (need_fullpath, block_extract) and its loader opens archives.
TEST_F(CoreTest, ZipArchiveRunsAsThePlainImage) {
    LOAD_OR_SKIP("tobu.gb");
    const Trace plain = run(120, 0);
    core.retro_unload_game();
    core.retro_deinit();
    loaded = false;

    std::ifstream f(gamePath("tobu.gb"), std::ios::binary);
    const std::vector<char> rom((std::istreambuf_iterator<char>(f)), {});
    const fs::path zip = fs::temp_directory_path() / ("velnor-core-" + std::to_string(::getpid()) + ".zip");
    zipFile out = zipOpen(zip.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(out, nullptr);
    zip_fileinfo info{};
    zipOpenNewFileInZip(out, "tobu.gb", &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 9);
    zipWriteInFileInZip(out, rom.data(), static_cast<unsigned>(rom.size()));
    zipCloseFileInZip(out);
    zipClose(out, nullptr);

    const bool ok = loadPath(zip.string());
    fs::remove(zip);
    ASSERT_TRUE(ok);
    const Trace zipped = run(120, 0);
    EXPECT_EQ(zipped.pictures.back(), plain.pictures.back());
    EXPECT_EQ(zipped.sound, plain.sound);
}

// A cartridge whose header names no RAM: the MBC7's EEPROM (and the
// TAMA5's memory) still goes to RetroArch's .srm, and a reset keeps what
// RetroArch put there, as the chip keeps it.
TEST_F(CoreTest, EepromWithoutRamInTheHeaderIsSaveRam) {
    ASSERT_TRUE(loadCartridge(0x22, {0x18, 0xFE}));  // MBC7; JR -2: waits for ever
    ASSERT_EQ(core.retro_get_memory_size(RETRO_MEMORY_SAVE_RAM), 256u);
    auto* eeprom = static_cast<uint8_t*>(core.retro_get_memory_data(RETRO_MEMORY_SAVE_RAM));
    ASSERT_NE(eeprom, nullptr);
    for (int i = 0; i < 256; ++i) eeprom[i] = static_cast<uint8_t>(i * 7);  // RetroArch reads the .srm in
    run(2, 0);
    core.retro_reset();
    run(2, 2);
    eeprom = static_cast<uint8_t*>(core.retro_get_memory_data(RETRO_MEMORY_SAVE_RAM));
    for (int i = 0; i < 256; ++i) ASSERT_EQ(eeprom[i], static_cast<uint8_t>(i * 7)) << "byte " << i;
}

// The left stick tilts an MBC7 cartridge as the window's tilt keys do
// (left and up raise the readings): the sensor's readings at
// 0xA020-0xA050 (centre 2047, 1897 to 2197), which the program copies to
// work RAM every loop, follow the stick's position.
TEST_F(CoreTest, StickTiltsTheMbc7Sensor) {
    const std::vector<uint8_t> program = {
        0x21, 0x00, 0xC1,                    // LD HL,C100
        0xFA, 0x20, 0xA0, 0xEA, 0x00, 0xC0,  // LD A,(A020); LD (C000),A
        0x22,                                // LD (HL+),A: every X reading, C100-C4FF
        0xFA, 0x30, 0xA0, 0xEA, 0x01, 0xC0,  // LD A,(A030); LD (C001),A
        0xFA, 0x40, 0xA0, 0xEA, 0x02, 0xC0,  // LD A,(A040); LD (C002),A
        0xFA, 0x50, 0xA0, 0xEA, 0x03, 0xC0,  // LD A,(A050); LD (C003),A
        0x7C, 0xFE, 0xC5, 0x20, 0xE2,        // LD A,H; CP C5; JR NZ to the X reading
        0x18, 0xDD,                          // JR to the start
    };
    ASSERT_TRUE(loadCartridge(0x22, program));
    run(1, 0);
    auto tilt = [&](int16_t x, int16_t y) {
        gFront.stickX = x;
        gFront.stickY = y;
        run(4, 0);  // the readings of the last two frames or so fill C100-C4FF
        const auto* ram = static_cast<const uint8_t*>(core.retro_get_memory_data(RETRO_MEMORY_SYSTEM_RAM));
        EXPECT_EQ(std::count(ram + 0x100, ram + 0x500, ram[0]), 0x400) << "X moved within the frames";
        return std::pair<int, int>(ram[0] | ram[1] << 8, ram[2] | ram[3] << 8);
    };
    EXPECT_EQ(tilt(0, 0), std::make_pair(2047, 2047));
    EXPECT_EQ(tilt(32767, -32768), std::make_pair(1897, 2197));  // right, up
    EXPECT_EQ(tilt(-16384, 16384), std::make_pair(2122, 1972));  // half left, half down
    EXPECT_EQ(tilt(0, 0), std::make_pair(2047, 2047));
}

// A rumble cartridge's motor bit drives the pad's strong motor: on while
// the controller's shake lasts, then off.
TEST_F(CoreTest, RumbleCartridgeDrivesThePadsMotor) {
    // MBC5 with rumble: LD A,8; LD (4000),A (motor on); then wait.
    ASSERT_TRUE(loadCartridge(0x1C, {0x3E, 0x08, 0xEA, 0x00, 0x40, 0x18, 0xFE}));
    run(12, 0);
    EXPECT_EQ(gFront.rumble, (std::vector<uint16_t>{0xFFFF, 0}));
}

// Game Genie codes from RetroArch's cheat list, several in one entry
// joined by '+': the program's reads of 0x0200 and 0x0201 (0x11, 0x22 in
// the image) see the codes' values until the list is cleared.
TEST_F(CoreTest, GameGenieCodesJoinedByPlus) {
    std::vector<uint8_t> program = {
        0xFA, 0x00, 0x02, 0xEA, 0x00, 0xC0,  // LD A,(0200); LD (C000),A
        0xFA, 0x01, 0x02, 0xEA, 0x01, 0xC0,  // LD A,(0201); LD (C001),A
        0x18, 0xF2,                          // JR to the start
    };
    program.resize(0x200 - 0x150);
    program.push_back(0x11);
    program.push_back(0x22);
    ASSERT_TRUE(loadCartridge(0x00, program));
    auto reads = [&] {
        run(2, 0);
        const auto* ram = static_cast<const uint8_t*>(core.retro_get_memory_data(RETRO_MEMORY_SYSTEM_RAM));
        return std::pair<int, int>(ram[0], ram[1]);
    };
    EXPECT_EQ(reads(), std::make_pair(0x11, 0x22));
    // 5A2-00F: value 5A at 0200; 6B2-01F: value 6B at 0201.
    core.retro_cheat_set(0, true, "5A2-00F + 6B2-01F");
    EXPECT_EQ(reads(), std::make_pair(0x5A, 0x6B));
    core.retro_cheat_reset();
    core.retro_cheat_set(0, true, "6B2-01F");
    core.retro_cheat_set(1, false, "5A2-00F");  // a code switched off stays out
    EXPECT_EQ(reads(), std::make_pair(0x11, 0x6B));
    core.retro_cheat_reset();
    EXPECT_EQ(reads(), std::make_pair(0x11, 0x22));
}

// The memory map that achievement and cheat tools read: each area where
// the game sees it, over the same bytes as the memory interface.
TEST_F(CoreTest, MemoryMapCoversTheGamesAddressSpace) {
    for (const char* game : {"tobu.gb", "ucity.gbc"}) {
        SCOPED_TRACE(game);
        if (loaded) {
            core.retro_unload_game();
            core.retro_deinit();
            loaded = false;
        }
        LOAD_OR_SKIP(game);
        run(60, 0);
        auto area = [&](size_t start) -> const retro_memory_descriptor* {
            for (const retro_memory_descriptor& d : gFront.memoryMap)
                if (d.start == start) return &d;
            return nullptr;
        };
        const bool color = std::string(game).ends_with(".gbc");
        struct Want { size_t start, len; unsigned id; size_t offset; };
        const Want wants[] = {
            {0x8000, 0x2000, RETRO_MEMORY_VIDEO_RAM, 0},
            {0xA000, 0x2000, RETRO_MEMORY_SAVE_RAM, 0},
            {0xC000, 0x1000, RETRO_MEMORY_SYSTEM_RAM, 0},
            {0xD000, 0x1000, RETRO_MEMORY_SYSTEM_RAM, 0x1000},
        };
        for (const Want& w : wants) {
            const retro_memory_descriptor* d = area(w.start);
            ASSERT_NE(d, nullptr) << std::hex << w.start;
            EXPECT_EQ(d->len, w.len) << std::hex << w.start;
            // In Color mode bank 0 sits apart from banks 1-7 (the memory
            // interface's work RAM is the banks' buffer, where bank 0's
            // place is unused).
            if (color && w.start == 0xC000) continue;
            EXPECT_EQ(static_cast<const uint8_t*>(d->ptr),
                      static_cast<const uint8_t*>(core.retro_get_memory_data(w.id)) + w.offset)
                << std::hex << w.start;
        }
        const retro_memory_descriptor* io = area(0xFF00);  // I/O registers, high RAM, IE
        ASSERT_NE(io, nullptr);
        EXPECT_EQ(io->len, 0x100u);
        EXPECT_EQ(area(0x10000) != nullptr, color) << "work RAM banks 2-7";
        if (color) {
            EXPECT_EQ(area(0x10000)->len, 0x6000u);
        }
    }
}

// Options read at the load and changed while the game runs.
TEST_F(CoreTest, OptionChangesTakeEffect) {
    LOAD_OR_SKIP("tobudx.gb", {{"velnor_gb_palette", "bw"}, {"velnor_system_type", "gb"}});
    ASSERT_TRUE(gFront.optionsDeclared);
    run(120, 0);
    ASSERT_EQ(gFront.width, 160u);
    const std::vector<uint8_t> bw = gFront.picture;

    gFront.options["velnor_gb_palette"] = "green";
    gFront.optionsChanged = true;
    run(1, 120);
    EXPECT_NE(gFront.picture, bw) << "the palette did not change";

    // A new system type restarts the game, here on the Super GB with its
    // border, and the front end hears of the new size.
    gFront.options["velnor_system_type"] = "sgb";
    gFront.optionsChanged = true;
    run(2, 121);
    EXPECT_EQ(gFront.geometryCalls, 1);
    EXPECT_EQ(gFront.geometry.base_width, 256u);
    EXPECT_EQ(gFront.geometry.base_height, 224u);
    EXPECT_EQ(gFront.width, 256u);
    EXPECT_EQ(gFront.height, 224u);
}

// One sample per 94 clocks, handed out in the frame that made it: every
// frame brings its own (none waits for the mixer's 735-sample block to
// fill), and the whole is what velnor-headless writes to a WAV file.
TEST_F(CoreTest, EveryFrameHandsOutItsSound) {
    LOAD_OR_SKIP("ucity.gbc");
    retro_system_av_info av{};
    core.retro_get_system_av_info(&av);
    EXPECT_NEAR(av.timing.sample_rate, 4194304.0 / 94, 0.01);
    EXPECT_NEAR(av.timing.fps, 59.7275, 0.0001);
    EXPECT_EQ(av.geometry.max_width, 256u);
    EXPECT_EQ(av.geometry.max_height, 224u);
    std::vector<int16_t> all;
    for (int f = 0; f < 600; ++f) {
        gFront.sound.clear();
        core.retro_run();
        // 70224 clocks make 747 samples (a little fewer in the first frame,
        // which starts at 96 clocks a sample); a frame in which the LCD was
        // switched makes more.
        EXPECT_GE(gFront.sound.size() / 2, 740u) << "frame " << f;
        all.insert(all.end(), gFront.sound.begin(), gFront.sound.end());
    }
    EXPECT_GT(gFront.memoryMapDescriptors, 5);

    const fs::path wav = fs::temp_directory_path() / ("velnor-core-" + std::to_string(::getpid()) + ".wav");
    const std::string command = std::string(VELNOR_HEADLESS) + " --frames 600 --wav " + wav.string() +
                                " " + gamePath("ucity.gbc");
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream f(wav, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), {});
    fs::remove(wav);
    ASSERT_GT(bytes.size(), 44u);
    std::vector<int16_t> written((bytes.size() - 44) / 2);
    for (size_t i = 0; i < written.size(); ++i)
        written[i] = static_cast<int16_t>(bytes[44 + 2 * i] | bytes[45 + 2 * i] << 8);
    // The file holds the complete blocks; the core also the block begun.
    ASSERT_GE(all.size(), written.size());
    EXPECT_LT(all.size() - written.size(), 735u * 2);
    EXPECT_TRUE(std::equal(written.begin(), written.end(), all.begin()));
}

}  // namespace
