// velnor-headless as a user runs it: options, exit codes and messages.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "support/fixtures.h"
#include "tools/headless/options.h"
#include "tools/headless/session.h"

namespace velnor {
namespace {

using testing::TempDir;
using testing::makeRomImage;
using testing::writeFile;
using testing::writeZip;

struct CommandResult {
    int status;
    std::string out;
    std::string err;
};

CommandResult runHeadlessBinary(const std::string& arguments, const TempDir& dir) {
    const char* binary = std::getenv("VELNOR_HEADLESS");
    std::string out = dir.file("stdout"), err = dir.file("stderr");
    std::string command = std::string(binary ? binary : "velnor-headless") + " " + arguments +
                          " >" + out + " 2>" + err;
    int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, [&] {
                auto b = testing::readFile(out);
                return std::string(b.begin(), b.end());
            }(),
            [&] {
                auto b = testing::readFile(err);
                return std::string(b.begin(), b.end());
            }()};
}

TEST(HeadlessCommand, ExitCodesAndMessages) {
    if (!std::getenv("VELNOR_HEADLESS")) GTEST_SKIP() << "VELNOR_HEADLESS not set";
    TempDir dir;
    testing::HeaderFields f;
    f.title = "HEADLESS";
    writeFile(dir.file("game.gb"), makeRomImage(f));
    writeFile(dir.file("empty.gb"), {});
    std::filesystem::create_directory(dir.file("folder.gb"));
    writeFile(dir.file("damaged.zip"), {'P', 'K', 3, 4, 0, 0, 0});

    struct Case {
        std::string arguments;
        int status;
        std::string inOut, inErr;
    };
    const Case cases[] = {
        {"--info " + dir.file("game.gb"), 0, "ROM name: \tHEADLESS\n", ""},
        {"--info " + dir.file("missing.gb"), 3, "", "Cannot open file!"},
        {"--info " + dir.file("folder.gb"), 3, "", "Cannot open file!"},
        {"--info " + dir.file("empty.gb"), 3, "", "Error: Read ROM info failed"},
        {"--info " + dir.file("damaged.zip"), 3, "", "Cannot open file!"},
        {"--system nes --info " + dir.file("game.gb"), 2, "", "unknown system kind"},
        {"--bogus", 2, "", "unknown option --bogus"},
        {"--set noSuchSetting=1 " + dir.file("game.gb"), 2, "", "no setting named"},
        {"--frames", 2, "", "--frames needs N"},
        {"--link " + dir.file("missing.gb") + " " + dir.file("game.gb"), 3, "", "Cannot open file!"},
        {"--link", 2, "", "--link needs ROM2"},
        {"--device tape " + dir.file("game.gb"), 2, "", "unknown device 'tape'"},
        {"", 2, "", "no ROM given"},
        // The game is NOPs from 0x0100 on: PC passes 0x0120 at once.
        {"--break 0120 " + dir.file("game.gb"), 0, "break 00:0120\nA=", ""},
        {"--break 0120:3 --frames 2 " + dir.file("game.gb"), 4, "", "before any --break"},
        {"--break G120 " + dir.file("game.gb"), 2, "", "is not an address"},
        {"--watch C000-B000 " + dir.file("game.gb"), 2, "", "ends before it starts"},
        {"--break 0120 --until-ld-bb " + dir.file("game.gb"), 2, "", "does not go with"},
        {"--trace " + dir.file("trace.txt") + " --frames 1 " + dir.file("game.gb"), 0, "", ""},
        {"--trace " + dir.file("folder.gb") + " " + dir.file("game.gb"), 1, "", "cannot write"},
        {"--help", 0, "exit codes:", ""},
        {"--version", 0, "velnor-headless ", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        CommandResult run = runHeadlessBinary(c.arguments, dir);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE(run.out.find(c.inOut), std::string::npos) << run.out;
        EXPECT_NE(run.err.find(c.inErr), std::string::npos) << run.err;
    }
    // The trace starts at the entry point, a line per instruction.
    const std::vector<uint8_t> trace = testing::readFile(dir.file("trace.txt"));
    EXPECT_EQ(std::string(trace.begin(), trace.begin() + std::min<size_t>(trace.size(), 17)),
              "00:0100 00       ");
}

// A run that did not end as asked exits 1, and an output that is a device
// is written in place (and fails on /dev/full), never replaced.
TEST(HeadlessCommand, FailedRunsAndOutputsExitOne) {
    if (!std::getenv("VELNOR_HEADLESS")) GTEST_SKIP() << "VELNOR_HEADLESS not set";
    TempDir dir;
    testing::HeaderFields f;
    f.type = 0x03;  // MBC1 + RAM + battery, 8 KiB
    f.ramSize = 2;
    auto image = makeRomImage(f);
    writeFile(dir.file("game.gb"), image);
    image[0x100] = 0xD3;  // an opcode the CPU does not have
    writeFile(dir.file("stops.gb"), image);
    std::filesystem::create_directories(dir.file("saves/game.sav"));  // exists, cannot be read

    const std::string game = dir.file("game.gb");
    struct Case {
        std::string arguments;
        int status;
        std::string inErr;
    };
    const Case cases[] = {
        {"--frames 5 " + dir.file("stops.gb"), 1, ""},
        {"--frames 5 --save-dir " + dir.file("saves") + " " + game, 1, "Reading save file failed!"},
        {"--frames 5 --screenshot /dev/full " + game, 1, "could not write /dev/full"},
        {"--frames 5 --wav /dev/full " + game, 1, "could not write /dev/full"},
        {"--frames 5 --screenshot /dev/null --wav /dev/null " + game, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        CommandResult run = runHeadlessBinary(c.arguments, dir);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE(run.err.find(c.inErr), std::string::npos) << run.err;
    }
    for (const char* device : {"/dev/full", "/dev/null"})
        EXPECT_TRUE(std::filesystem::is_character_file(device)) << device;
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("saves/game.sav")));
}

// SIGTERM ends a long run between two frames with its outputs written:
// the battery file holds the game's RAM and the WAV is complete.
TEST(HeadlessCommand, SigtermEndsCleanlyWithTheBatteryWritten) {
#ifndef VELNOR_DEMO_ROM
    GTEST_SKIP() << "demo ROM not built (sdcc missing)";
#else
    const char* binary = std::getenv("VELNOR_HEADLESS");
    if (!binary) GTEST_SKIP() << "VELNOR_HEADLESS not set";
    TempDir dir;
    const std::string command = "exec " + std::string(binary) + " --frames 100000000 --save-dir " +
                                dir.file("saves") + " --wav " + dir.file("out.wav") + " " +
                                VELNOR_DEMO_ROM + " 2>" + dir.file("err");
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // The demo counts its boot in battery RAM within its first frames: a
    // WAV of 100 frames' sound shows them run (waited for up to a minute).
    // (The WAV is written beside its name and renamed at the end.)
    const auto wavBytes = [&] {
        std::uintmax_t most = 0;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path, error))
            if (entry.path().filename().string().rfind("out.wav", 0) == 0)
                most = std::max(most, entry.file_size(error));
        return most;
    };
    for (int i = 0; i < 12000 && wavBytes() < 100 * 735 * 4; ++i) usleep(5000);
    ASSERT_GE(wavBytes(), 100u * 735 * 4u) << "the run made no sound within a minute";
    kill(pid, SIGTERM);
    int raw = 0;
    waitpid(pid, &raw, 0);
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 128 + SIGTERM);
    const auto save = testing::readFile(dir.file("saves/demo.sav"));
    ASSERT_EQ(save.size(), 8192u);
    EXPECT_EQ(save[0], 'V');
    EXPECT_EQ(save[2] | save[3] << 8, 1);  // the first boot
    const auto wav = testing::readFile(dir.file("out.wav"));
    ASSERT_GT(wav.size(), 44u);
    EXPECT_EQ(wav[40] | wav[41] << 8 | wav[42] << 16 | static_cast<uint32_t>(wav[43]) << 24,
              wav.size() - 44);
    EXPECT_EQ(testing::folderEntries(dir.path.string()),
              (std::vector<std::string>{"err", "out.wav", "saves"}));
#endif
}

// A ROM that loads A from 0x0150 and stops at LD B,B: a code for 0x0150
// changes what it reads; --set unlicensedMode reaches the header decoding.
TEST(HeadlessCommand, CheatsAndUnlicensedMode) {
    if (!std::getenv("VELNOR_HEADLESS")) GTEST_SKIP() << "VELNOR_HEADLESS not set";
    TempDir dir;
    testing::HeaderFields f;
    f.title = "CHEATS";
    auto image = makeRomImage(f);
    const uint8_t program[] = {0xFA, 0x50, 0x01, 0x40};  // LD A,(0x0150); LD B,B
    std::copy(std::begin(program), std::end(program), image.begin() + 0x100);
    image[0x150] = 0x12;
    const std::string rom = dir.file("cheats.gb");
    writeFile(rom, image);
    std::string eleven;
    for (int i = 0; i < 11; ++i) eleven += " --cheat 000-000";
    // Waits until 0xC000 holds 0x77, which only a GameShark code puts there.
    const uint8_t wait[] = {0xFA, 0x00, 0xC0, 0xFE, 0x77, 0x20, 0xF9, 0x40};  // LD A,(C000); CP 77; JR NZ; LD B,B
    std::copy(std::begin(wait), std::end(wait), image.begin() + 0x100);
    const std::string waiting = dir.file("wait.gb");
    writeFile(waiting, image);

    struct Case {
        std::string arguments;
        int status;
        std::string inOut, inErr;
    };
    const Case cases[] = {
        {"--until-ld-bb --regs " + rom, 0, "A=12 ", ""},
        {"--until-ld-bb --regs --cheat 991-50F " + rom, 0, "A=99 ", ""},
        {"--until-ld-bb --regs --cheat 551-50F --cheat=991-50F " + rom, 0, "A=55 ", ""},
        {"--cheat 00A17BC49 " + rom, 2, "", "GG cheat format: xxx-xxx-xxx or xxx-xxx"},
        {eleven + " " + rom, 2, "", "at most 10 codes"},
        {"--until-ld-bb --regs --cheat 017700c0 " + eleven.substr(0, 160) + " " + waiting, 0, "A=77 ", ""},
        {"--cheat 01770040 " + rom, 2, "", "GameShark code ttVVLLHH"},  // ROM is not patched this way
        {"--info " + rom, 0, "Cartridge type: \t0\n", ""},
        {"--set unlicensedMode=2 --info " + rom, 0, "Cartridge type: \t1B\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        CommandResult run = runHeadlessBinary(c.arguments, dir);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE(run.out.find(c.inOut), std::string::npos) << run.out;
        EXPECT_NE(run.err.find(c.inErr), std::string::npos) << run.err;
    }
}

// The demo moves its sprite with the D-pad: holding Right from frame 10
// changes the picture, holding nothing does not, and single steps draw
// what the fast path draws.
TEST(HeadlessCommand, InputScriptDrivesTheJoypad) {
#ifndef VELNOR_DEMO_ROM
    GTEST_SKIP() << "demo ROM not built (sdcc missing)";
#else
    const char* demo = VELNOR_DEMO_ROM;
    if (!std::getenv("VELNOR_HEADLESS")) GTEST_SKIP() << "VELNOR_HEADLESS not set";
    TempDir dir;
    auto shot = [&](const std::string& input, const char* name) {
        std::string args = "--frames 90 --screenshot " + dir.file(name) + " " + input + " " + demo;
        EXPECT_EQ(runHeadlessBinary(args, dir).status, 0) << args;
        return testing::readFile(dir.file(name));
    };
    auto still = shot("", "still.png");
    auto idle = shot("--input 0:-", "idle.png");
    auto moved = shot("--input 10:right", "moved.png");
    auto movedSingle = shot("--input 10:right --single-step", "single.png");
    ASSERT_FALSE(still.empty());
    EXPECT_EQ(still, idle);
    EXPECT_NE(still, moved);
    EXPECT_EQ(moved, movedSingle);  // halted steps one by one: the same picture
#endif
}

// A run split by a save state ends where one long run ends: same picture,
// registers and memory. The second half holds from its own frame 0 the
// buttons the first was holding.
TEST(HeadlessCommand, SaveStateSplitsARun) {
#ifndef VELNOR_DEMO_ROM
    GTEST_SKIP() << "demo ROM not built (sdcc missing)";
#else
    const std::string demo = VELNOR_DEMO_ROM;
    if (!std::getenv("VELNOR_HEADLESS")) GTEST_SKIP() << "VELNOR_HEADLESS not set";
    TempDir dir;
    const std::string state = dir.file("demo.state");
    const std::string report = " --regs --memory-hash --screenshot ";
    CommandResult first = runHeadlessBinary(
        "--frames 300 --input 10:right+a --save-state " + state + " " + demo, dir);
    ASSERT_EQ(first.status, 0) << first.err;
    CommandResult second = runHeadlessBinary("--load-state " + state +
                                                 " --frames 300 --input 0:right+a" + report +
                                                 dir.file("split.png") + " " + demo,
                                             dir);
    ASSERT_EQ(second.status, 0) << second.err;
    CommandResult whole = runHeadlessBinary(
        "--frames 600 --input 10:right+a" + report + dir.file("whole.png") + " " + demo, dir);
    ASSERT_EQ(whole.status, 0) << whole.err;
    EXPECT_EQ(second.out, whole.out);
    EXPECT_EQ(testing::readFile(dir.file("split.png")), testing::readFile(dir.file("whole.png")));

    std::vector<uint8_t> damaged = testing::readFile(state);
    damaged.resize(damaged.size() / 2);
    writeFile(dir.file("half.state"), damaged);
    struct Case {
        std::string arguments;
        const char* inErr;
    };
    const Case failures[] = {
        {"--load-state " + dir.file("missing.state"), "loading the state"},
        {"--load-state " + dir.file("half.state"), "loading the state"},
        {"--frames 1 --save-state " + dir.file("no/such/folder/x.state"), "saving the state"},
    };
    for (const Case& c : failures) {
        CommandResult run = runHeadlessBinary(c.arguments + " " + demo, dir);
        EXPECT_EQ(run.status, 1) << c.arguments;
        EXPECT_NE(run.err.find(c.inErr), std::string::npos) << run.err;
    }
#endif
}

// PNG width and height from the IHDR chunk; 0 x 0 when there is none.
std::pair<int, int> pngSize(const std::vector<uint8_t>& png) {
    if (png.size() < 24) return {0, 0};
    auto be = [&](size_t at) { return png[at] << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3]; };
    return {be(16), be(20)};
}

// --screenshot is the game picture alone; --screenshot-window what the
// window shows at 1x: the border's size in Super GB mode only.
TEST(HeadlessCommand, WindowScreenshotSizes) {
#if !defined(VELNOR_DEMO_ROM) || !defined(VELNOR_SGB_TEST_ROM)
    GTEST_SKIP() << "test ROMs not built (sdcc missing)";
#else
    if (!std::getenv("VELNOR_HEADLESS")) GTEST_SKIP() << "VELNOR_HEADLESS not set";
    TempDir dir;
    struct Case {
        std::string arguments;
        std::pair<int, int> game, window;
    };
    const Case cases[] = {
        {std::string("--system sgb ") + VELNOR_DEMO_ROM, {160, 144}, {256, 224}},
        {std::string("--set videoSize=3 ") + VELNOR_SGB_TEST_ROM, {160, 144}, {256, 224}},
        {std::string("--system color ") + VELNOR_SGB_TEST_ROM, {160, 144}, {160, 144}},
        {VELNOR_DEMO_ROM, {160, 144}, {160, 144}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        std::filesystem::remove(dir.file("game.png"));
        std::filesystem::remove(dir.file("window.png"));
        const std::string args = "--frames 20 --screenshot " + dir.file("game.png") +
                                 " --screenshot-window " + dir.file("window.png") + " " + c.arguments;
        CommandResult run = runHeadlessBinary(args, dir);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(pngSize(testing::readFile(dir.file("game.png"))), c.game);
        EXPECT_EQ(pngSize(testing::readFile(dir.file("window.png"))), c.window);
    }
#endif
}

TEST(HeadlessOptions, InputScriptParsing) {
    std::vector<headless::InputStep> steps;
    EXPECT_EQ(headless::parseInputScript("0:a+start,30:-,31:up+left", steps), "");
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[0].frame, 0);
    EXPECT_EQ(steps[0].buttons, 1 | 4);
    EXPECT_EQ(steps[1].buttons, 0);
    EXPECT_EQ(steps[2].frame, 31);
    EXPECT_EQ(steps[2].buttons, 16 | 64);
    for (const char* bad : {"a", "x:a", "3:jump", ":a", "3:a,,"}) {
        std::vector<headless::InputStep> ignored;
        EXPECT_NE(headless::parseInputScript(bad, ignored), "") << bad;
    }
}

TEST(HeadlessOptions, SetAcceptsSettingsByName) {
    headless::Options o;
    auto ok = headless::parseOptions({"--set", "haltOnUnknownOpcode=0", "--set=frameSkip=3",
                                      "--frames", "5", "rom.gb"},
                                     o);
    ASSERT_TRUE(ok.ok) << ok.error;
    ASSERT_EQ(o.settings.size(), 2u);
    EXPECT_EQ(o.frames, 5);
    EXPECT_EQ(o.romPath, "rom.gb");
    headless::Options bad;
    EXPECT_FALSE(headless::parseOptions({"--set", "frameSkip=lots"}, bad).ok);
    EXPECT_FALSE(headless::parseOptions({"--set", "realColors=2"}, bad).ok);
}

}  // namespace
}  // namespace velnor
