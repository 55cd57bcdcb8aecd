// Two machines in velnor-headless: the link exchange ROM pair in lock-step,
// the per-machine output and the split picture of the window.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <png++/png.hpp>

#include "support/fixtures.h"

namespace velnor {
namespace {

using testing::TempDir;

struct HeadlessRun {
    int status;
    std::string out;
};

HeadlessRun headless(const std::string& arguments, const TempDir& dir) {
    const std::string out = dir.file("stdout");
    const std::string command = std::string(std::getenv("VELNOR_HEADLESS")) + " " + arguments +
                                " >" + out + " 2>" + dir.file("stderr");
    const int raw = std::system(command.c_str());
    const std::vector<uint8_t> bytes = testing::readFile(out);
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, std::string(bytes.begin(), bytes.end())};
}

#if defined(VELNOR_LINK_MASTER_ROM) && defined(VELNOR_LINK_SLAVE_ROM)
const std::string kMaster = VELNOR_LINK_MASTER_ROM, kSlave = VELNOR_LINK_SLAVE_ROM;
#endif

// Each side sends what it last received plus one, so the chains below only
// come out when every byte crossed both ways; each side then reports what
// it received and its own verdict, and ends with A = the bytes that differed.
TEST(Link, RomPairExchangesItsSequenceInLockStep) {
#if !defined(VELNOR_LINK_MASTER_ROM) || !defined(VELNOR_LINK_SLAVE_ROM)
    GTEST_SKIP() << "link ROMs not built (sdcc missing)";
#else
    if (!std::getenv("VELNOR_HEADLESS")) GTEST_SKIP() << "VELNOR_HEADLESS not set";
    TempDir dir;
    const std::string fromMaster = "A1C3E5G7I9K;", fromSlave = "0B2D4F6H8J:L";
    struct Case {
        std::string arguments;
        std::vector<std::string> expected;  // lines in stdout
        std::vector<std::string> absent;
    };
    const Case cases[] = {
        {"--link " + kSlave + " " + kMaster,
         {"1: " + fromSlave + " OK\n", "2: " + fromMaster + " OK\n", "1: A=00 ", "2: A=00 "},
         {}},
        // The slave as the first machine: the same exchange.
        {"--link " + kMaster + " " + kSlave,
         {"1: " + fromMaster + " OK\n", "2: " + fromSlave + " OK\n", "1: A=00 ", "2: A=00 "},
         {}},
        // Alone, the driving side's bytes go to the empty port (its chain
        // then sends 0xFF + 1) and it receives 0xFF every time.
        {kMaster,
         {"A" + std::string(11, '\0') + std::string(12, '\xFF') + " FAIL\n", "A=0C "},
         {"1: "}},
        // With the Barcode Boy on the port, the bytes go to the reader.
        {"--device barcode " + kMaster, {"A=0C "}, {"FAIL"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        HeadlessRun run = headless("--serial --regs --frames 30 " + c.arguments, dir);
        EXPECT_EQ(run.status, 0);
        for (const std::string& line : c.expected)
            EXPECT_NE(run.out.find(line), std::string::npos) << line << " in:\n" << run.out;
        for (const std::string& text : c.absent)
            EXPECT_EQ(run.out.find(text), std::string::npos) << text << " in:\n" << run.out;
    }
#endif
}

// The window's picture at 1x is the first machine's picture, and with a
// second machine the second's sits beside it: the same game from the same
// reset shows the same picture twice.
TEST(Link, WindowPictureSplitsForTwoMachines) {
#ifndef VELNOR_DEMO_ROM
    GTEST_SKIP() << "demo ROM not built (sdcc missing)";
#else
    if (!std::getenv("VELNOR_HEADLESS")) GTEST_SKIP() << "VELNOR_HEADLESS not set";
    TempDir dir;
    const std::string demo = VELNOR_DEMO_ROM;
    const std::string one = dir.file("one.png"), two = dir.file("two.png"),
                      shot = dir.file("shot.png");
    ASSERT_EQ(headless("--frames 90 --screenshot " + shot + " --screenshot-window " + one + " " +
                           demo, dir).status, 0);
    ASSERT_EQ(headless("--frames 90 --link " + demo + " --screenshot-window " + two + " " + demo,
                       dir).status, 0);
    png::image<png::rgb_pixel> single(one), split(two), machine(shot);
    ASSERT_EQ(single.get_width(), 160u);
    ASSERT_EQ(single.get_height(), 144u);
    ASSERT_EQ(split.get_width(), 320u);
    ASSERT_EQ(split.get_height(), 144u);
    int differing = 0, shades = 0;
    for (uint32_t y = 0; y < 144; ++y) {
        for (uint32_t x = 0; x < 160; ++x) {
            const png::rgb_pixel p = machine[y][x];
            auto same = [&](const png::rgb_pixel& q) {
                return q.red == p.red && q.green == p.green && q.blue == p.blue;
            };
            differing += !same(single[y][x]) + !same(split[y][x]) + !same(split[y][x + 160]);
            shades += !same(machine[0][0]);
        }
    }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(shades, 100);  // a real picture, not an empty one
#endif
}

}  // namespace
}  // namespace velnor
