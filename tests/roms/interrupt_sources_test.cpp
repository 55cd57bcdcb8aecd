// Programs of our own for interrupt corners the public suites also check:
// a dispatch whose own push rewrites IE or IF, and the mode 2 STAT source
// with the LY=LYC source enabled beside it.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "support/fixtures.h"
#include "tools/headless/session.h"

namespace velnor::roms {
namespace {

using Code = std::vector<uint8_t>;

// A 32 KiB image with `code` placed at each address given.
std::string writeProgram(const testing::TempDir& dir, const char* name,
                         const std::vector<std::pair<uint16_t, Code>>& parts) {
    testing::HeaderFields f;
    f.title = name;
    std::vector<uint8_t> image = testing::makeRomImage(f);
    const uint8_t entry[] = {0x00, 0xC3, 0x50, 0x01};  // NOP; JP 0x0150
    std::memcpy(&image[0x100], entry, sizeof entry);
    for (const auto& [address, code] : parts) std::memcpy(&image[address], code.data(), code.size());
    const std::string path = dir.file(std::string(name) + ".gb");
    testing::writeFile(path, image);
    return path;
}

#ifdef VELNOR_IE_PUSH_ROM
// The dispatch's own push lands on IE or IF (tests/roms/own/ie_push.s):
// the pending bits are taken after the high byte, so the high byte can
// cancel the interrupt or choose another one, and the low byte is a plain
// write that comes too late for either.
TEST(OwnRoms, DispatchTakesThePendingBitsAfterTheHighBytePush) {
    struct Round {
        const char* what;
        uint8_t vector, ifValue, ieValue;
    };
    const Round rounds[] = {
        {"SP 0x0000: high byte into IE, cancelled", 0x00, 0xE4, 0x01},
        {"SP 0x0001: low byte into IE, too late", 0x50, 0xE0, 0x02},
        {"SP 0xFF10: high byte into IF, another vector", 0x40, 0xE0, 0x05},
        {"SP 0xFF11: low byte into IF, kept", 0x50, 0xF4, 0x04},
    };
    headless::Session s;
    ASSERT_TRUE(headless::openRom(s, VELNOR_IE_PUSH_ROM, SystemGb));
    ASSERT_EQ(headless::runFrames(s, 10, true), headless::StopReason::LdBb);
    const uint8_t* result = s.machine->memory + 0xC100;
    for (const Round& r : rounds) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(result[0], r.vector);
        EXPECT_EQ(result[1], r.ifValue);
        EXPECT_EQ(result[2], r.ieValue);
        result += 4;
    }
}
#endif

// STAT bits 5 and 6 with LYC never reached: a mode 2 interrupt on every
// line from 1 to 143 of a frame (line 0 enters mode 2 from the vertical
// blank without one), counted in high RAM by the handler.
TEST(OwnRoms, Mode2InterruptsWithTheLycSourceEnabled) {
    testing::TempDir dir;
    const Code handler = {0xF5, 0xF0, 0x80, 0x3C, 0xE0, 0x80, 0xF1, 0xD9};  // (0xFF80) += 1
    const Code main = {
        0xF3, 0x31, 0xFE, 0xFF,  // DI; LD SP,0xFFFE
        0xAF, 0xE0, 0x80,        // count := 0
        0x3E, 0xC8, 0xE0, 0x45,  // LYC := 200, never reached
        0xF0, 0x44, 0xFE, 0x90, 0x20, 0xFA,  // wait for LY 144
        0x3E, 0x60, 0xE0, 0x41,  // STAT: mode 2 and LY=LYC sources
        0xAF, 0xE0, 0x0F, 0xE0, 0x80,  // IF := 0, count := 0
        0x3E, 0x02, 0xE0, 0xFF,  // IE := STAT
        0xFB,                    // EI
        0xF0, 0x44, 0xFE, 0x90, 0x28, 0xFA,  // leave LY 144
        0xF0, 0x44, 0xFE, 0x90, 0x20, 0xFA,  // one frame later: LY 144 again
        0xF3, 0xF0, 0x80,        // DI; A := count
        0x40, 0x18, 0xFE,        // LD B,B
    };
    const std::string rom = writeProgram(dir, "MODE2LYC", {{0x0048, handler}, {0x0150, main}});
    for (int system : {SystemGb, SystemColor}) {
        SCOPED_TRACE(system);
        headless::Session s;
        ASSERT_TRUE(headless::openRom(s, rom, system));
        ASSERT_EQ(headless::runFrames(s, 10, true), headless::StopReason::LdBb);
        EXPECT_EQ(s.machine->regA, 143);
    }
}

}  // namespace
}  // namespace velnor::roms
