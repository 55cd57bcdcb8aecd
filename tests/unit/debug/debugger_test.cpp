#include "debug/debugger.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "system/run_frame.h"
#include "core/step.h"
#include "debug/disassembler.h"
#include "debug/machine_view.h"
#include "debug/symbols.h"
#include "support/fixtures.h"
#include "debug/points_text.h"
#include "tools/headless/session.h"

namespace velnor::testing {
namespace {

// A program at 0x0150 (the entry point jumps there) in a 64 KiB MBC1 image
// whose bank 2 holds `bank2` at 0x4000.
struct Program : TestApp {
    Program(const std::vector<uint8_t>& code, bool singleStep,
            const std::vector<uint8_t>& bank2 = {}) {
        HeaderFields fields;
        fields.type = 0x01;
        fields.romSize = 0x01;
        std::vector<uint8_t> image = makeRomImage(fields, 0x10000);
        const uint8_t jump[] = {0x00, 0xC3, 0x50, 0x01};
        std::memcpy(&image[0x100], jump, sizeof jump);
        std::memcpy(&image[0x150], code.data(), code.size());
        if (!bank2.empty()) std::memcpy(&image[0x8000], bank2.data(), bank2.size());
        installRom(*machine, image);
        app.step.singleStep = singleStep;
    }
    Machine& m() { return *machine; }
    // Frames until the debugger stops (at most `frames`).
    DebugStop runUntilStop(Debugger& d, int frames = 20) {
        debuggerAttached(app, d);
        for (int i = 0; i < frames; ++i) {
            const DebugStop stop = debugRunFrame(app, d);
            if (stop != DebugStop::FrameEnd) return stop;
        }
        return DebugStop::FrameEnd;
    }
};

struct StopCase {
    const char* name;
    std::vector<uint8_t> code;
    std::vector<Breakpoint> breakpoints;
    std::vector<Watchpoint> watchpoints;
    DebugStop stop;
    uint16_t pc;
    uint8_t a;
    uint16_t bc;
    uint16_t hl;
    uint16_t hitPc;  // for a watch: the instruction that touched the range
};

const std::vector<uint8_t> kBank2 = {0x3E, 0x77, 0x06, 0x02, 0x18, 0xFE};  // LD A,77 LD B,2 JR $

std::vector<StopCase> stopCases() {
    return {
        // LD A,5 / loop: DEC A / JR NZ,loop / LD B,A / JR $
        {"breakAfterLoop", {0x3E, 0x05, 0x3D, 0x20, 0xFD, 0x47, 0x18, 0xFE},
         {{0x0155, -1}}, {}, DebugStop::Breakpoint, 0x0155, 0x00, 0x0013, 0x014D, 0},
        // The first pass of the loop already stops at DEC A.
        {"breakInLoop", {0x3E, 0x05, 0x3D, 0x20, 0xFD, 0x47, 0x18, 0xFE},
         {{0x0152, -1}}, {}, DebugStop::Breakpoint, 0x0152, 0x05, 0x0013, 0x014D, 0},
        // LD HL,C000 / LD (HL),42 / INC HL / JR $: the write stops after it ran.
        {"watchWrite", {0x21, 0x00, 0xC0, 0x36, 0x42, 0x23, 0x18, 0xFE},
         {}, {{0xC000, 0xC000, false, true}}, DebugStop::Watchpoint, 0x0155, 0x01, 0x0013, 0xC000,
         0x0153},
        // A read of the range with reads not watched goes on to the write.
        {"watchOnlyWrites", {0xFA, 0x10, 0xC0, 0xEA, 0x10, 0xC0, 0x18, 0xFE},
         {}, {{0xC010, 0xC010, false, true}}, DebugStop::Watchpoint, 0x0156, 0x00, 0x0013, 0x014D,
         0x0153},
        // LD A,(C010): a read.
        {"watchRead", {0x00, 0xFA, 0x10, 0xC0, 0x18, 0xFE},
         {}, {{0xC00F, 0xC011, true, false}}, DebugStop::Watchpoint, 0x0154, 0x00, 0x0013, 0x014D,
         0x0151},
        // A push is a write: LD SP,D000 / PUSH BC watched at CFFE-CFFF.
        {"watchPush", {0x31, 0x00, 0xD0, 0xC5, 0x18, 0xFE},
         {}, {{0xCFFE, 0xCFFF, false, true}}, DebugStop::Watchpoint, 0x0154, 0x01, 0x0013, 0x014D,
         0x0153},
        // LD A,2 / LD (2000),A / JP 4000: a break on 4000 in bank 2 only.
        {"breakInBank2", {0x3E, 0x02, 0xEA, 0x00, 0x20, 0xC3, 0x00, 0x40},
         {{0x4000, 1}, {0x4004, 2}}, {}, DebugStop::Breakpoint, 0x4004, 0x77, 0x0213, 0x014D, 0},
        // Timer interrupt out of HALT: the break on the vector stops there.
        // LD A,05 / LDH (FF07),A / LD A,04 / LDH (FFFF),A / EI / HALT / JR $
        {"breakOnVectorAfterHalt",
         {0x3E, 0x05, 0xE0, 0x07, 0x3E, 0x04, 0xE0, 0xFF, 0xFB, 0x76, 0x18, 0xFE},
         {{0x0050, -1}}, {}, DebugStop::Breakpoint, 0x0050, 0x04, 0x0013, 0x014D, 0},
    };
}

// Every stop shows the same machine with the halted fast-forward on and off.
TEST(Debugger, StopsWhereTheProgramSays) {
    for (const StopCase& c : stopCases()) {
        for (bool singleStep : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (singleStep ? " single steps" : " fast"));
            Program p(c.code, singleStep, kBank2);
            Debugger d;
            d.breakpoints = c.breakpoints;
            d.watchpoints = c.watchpoints;
            ASSERT_EQ(p.runUntilStop(d), c.stop);
            EXPECT_EQ(p.m().regPC, c.pc);
            EXPECT_EQ(p.m().regA, c.a);
            EXPECT_EQ(p.m().regBC, c.bc);
            EXPECT_EQ(p.m().regHL, c.hl);
            if (c.stop == DebugStop::Watchpoint) {
                EXPECT_EQ(d.lastHit.pc, c.hitPc);
            }
        }
    }
}

// CALL sub / LD B,1 / JR $ ; sub: LD C,7 / RET
const std::vector<uint8_t> kCall = {0xCD, 0x60, 0x01, 0x06, 0x01, 0x18, 0xFE, 0, 0, 0, 0, 0, 0, 0,
                                    0,    0,    0x0E, 0x07, 0xC9};

TEST(Debugger, StepsOverACallAndIntoIt) {
    Program over(kCall, false);
    Debugger d;
    d.breakpoints = {{0x0150, -1}};
    ASSERT_EQ(over.runUntilStop(d), DebugStop::Breakpoint);
    debugStepOver(over.m(), d);
    ASSERT_EQ(debugRunFrame(over.app, d), DebugStop::Stepped);
    EXPECT_EQ(over.m().regPC, 0x0153);
    EXPECT_EQ(over.m().regBC & 0xFF, 0x07);

    Program into(kCall, false);
    Debugger e;
    e.breakpoints = {{0x0150, -1}};
    ASSERT_EQ(into.runUntilStop(e), DebugStop::Breakpoint);
    debugStepInstruction(e);
    ASSERT_EQ(debugRunFrame(into.app, e), DebugStop::Stepped);
    EXPECT_EQ(into.m().regPC, 0x0160);
    // Going on from a breakpoint does not stop on it again at once.
    debugRunTo(e, 0x0155);
    ASSERT_EQ(debugRunFrame(into.app, e), DebugStop::Stepped);
    EXPECT_EQ(into.m().regBC, 0x0107);
}

// A write through the memory viewer is a CPU write: the controller switches
// the bank.
TEST(Debugger, APokeReachesTheController) {
    Program p({0x18, 0xFE}, false);
    EXPECT_EQ(mappedBank(p.m(), 0x4000), 1);
    pokeByte(p.m(), 0x2000, 3);
    EXPECT_EQ(mappedBank(p.m(), 0x4000), 3);
    EXPECT_EQ(peekByte(p.m(), 0x4000), 3);  // the first byte of each bank is its number
}

TEST(Disassembler, NamesTheInstructionsAndTheirTargets) {
    SymbolTable symbols;
    EXPECT_EQ(parseSymbols("; comment\n00:0150 Start\n01:4000 BankOne\nnot a label\n"
                           "[definitions]\n00000010 SOME_CONST\n", symbols),
              2);
    struct Case {
        uint8_t bytes[3];
        uint16_t address;
        const char* text;
        int length;
    } cases[] = {
        {{0x00}, 0x100, "NOP", 1},
        {{0x3E, 0x05}, 0x100, "LD A,$05", 2},
        {{0x21, 0x34, 0x12}, 0x100, "LD HL,$1234", 3},
        {{0xC3, 0x50, 0x01}, 0x100, "JP Start", 3},
        {{0xCD, 0x00, 0x40}, 0x100, "CALL BankOne", 3},
        {{0x18, 0xFE}, 0x150, "JR Start", 2},
        {{0x20, 0x02}, 0x200, "JR NZ,$0204", 2},
        {{0xE0, 0x44}, 0x100, "LDH ($FF44),A", 2},
        {{0xF8, 0xFE}, 0x100, "LD HL,SP+-2", 2},
        {{0xCB, 0x7C}, 0x100, "BIT 7,H", 2},
        {{0xCB, 0x36}, 0x100, "SWAP (HL)", 2},
        {{0x76}, 0x100, "HALT", 1},
        {{0x86}, 0x100, "ADD A,(HL)", 1},
        {{0xEA, 0x00, 0xC0}, 0x100, "LD ($C000),A", 3},
        {{0xD3}, 0x100, "DB $D3", 1},
        {{0xFF}, 0x100, "RST $38", 1},
    };
    for (const Case& c : cases) {
        const Disassembly d = disassembleBytes(c.bytes, c.address, &symbols, 1);
        EXPECT_EQ(d.text, c.text);
        EXPECT_EQ(d.length, c.length) << c.text;
    }
    EXPECT_EQ(nearestLabel(symbols, 0, 0x0153), "Start+3");
    EXPECT_EQ(nearestLabel(symbols, 0, 0x0100), "");
}

const char* game(const char* name) {
    static std::string path;
    path = std::string(VELNOR_SHARED_GAMES) + "/" + name;
    return path.c_str();
}

struct GameRun {
    headless::Session session;
    explicit GameRun(const char* rom) { ok = headless::openRom(session, rom, 0); }
    bool ok;
    std::string result() {
        const Machine& m = *session.machine;
        return headless::registerLine(m) + " " + headless::memoryHashLine(m) + " " +
               std::to_string(m.totalFrames);
    }
};

// Stopping and going on changes nothing: a run that breaks on every pass
// through an address (and traces) ends where a plain run ends.
TEST(Debugger, BreakingAndGoingOnChangesNothing) {
    GameRun plain(game("tobu.gb")), debugged(game("tobu.gb"));
    if (!plain.ok) GTEST_SKIP() << "no tobu.gb";
    headless::runFrames(plain.session, 200, false);

    Debugger d;
    // The first address of the vertical-blank handler's vector.
    d.breakpoints = {{0x0040, -1}};
    d.watchpoints = {{0xC000, 0xC0FF, true, true}};
    d.stopOnWatch = true;
    uint64_t traced = 0;
    d.context = &traced;
    d.beforeInstruction = [](const Machine&, uint64_t, void* c) { ++*static_cast<uint64_t*>(c); };
    debuggerAttached(debugged.session.app, d);
    int stops = 0;
    App& app = debugged.session.app;
    while (app.firstMachine->totalFrames < plain.session.machine->totalFrames) {
        const DebugStop stop = debugRunFrame(app, d);
        if (stop != DebugStop::FrameEnd) ++stops;
    }
    EXPECT_GT(stops, 100);
    EXPECT_GT(traced, 100000u);
    EXPECT_EQ(debugged.result(), plain.result());
    EXPECT_EQ(std::memcmp(app.firstMachine->frameBuffers[0],
                          plain.session.machine->frameBuffers[0], 160 * 144 * 4),
              0);
}

// The trace before every instruction is the register sequence of single
// steps, with the fast-forward of a halted CPU on.
TEST(Debugger, TraceFollowsSingleSteps) {
    GameRun traced(game("tobudx.gb")), stepped(game("tobudx.gb"));
    if (!traced.ok) GTEST_SKIP() << "no tobudx.gb";
    struct Lines {
        std::vector<std::string> lines;
    } lines;
    Debugger d;
    d.context = &lines;
    d.beforeInstruction = [](const Machine& m, uint64_t clocks, void* c) {
        auto& l = static_cast<Lines*>(c)->lines;
        if (l.size() < 10000) l.push_back(traceLine(m, clocks));
    };
    debuggerAttached(traced.session.app, d);
    while (lines.lines.size() < 10000) debugRunFrame(traced.session.app, d);

    Machine& m = *stepped.session.machine;
    stepped.session.app.step.singleStep = true;
    uint64_t clocks = 0;
    std::vector<std::string> expected;
    while (expected.size() < 10000) {
        if (m.haltState != HaltHalted && m.dmaStall == 0) expected.push_back(traceLine(m, clocks));
        stepMachine(m, 1);
        clocks += static_cast<uint64_t>(stepped.session.app.step.stepClocksUnscaled);
    }
    for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(lines.lines[i], expected[i]) << "line " << i;
}

TEST(DebugPoints, ParseAddressesAndRanges) {
    Breakpoint b;
    EXPECT_EQ(parseBreakpoint("0150", b), "");
    EXPECT_EQ(b.address, 0x150);
    EXPECT_EQ(b.bank, -1);
    EXPECT_EQ(parseBreakpoint("$4000:1F", b), "");
    EXPECT_EQ(b.bank, 0x1F);
    Watchpoint w;
    EXPECT_EQ(parseWatchpoint("0xC000-C0FF:w", w), "");
    EXPECT_EQ(w.first, 0xC000);
    EXPECT_EQ(w.last, 0xC0FF);
    EXPECT_FALSE(w.onRead);
    for (const char* bad : {"", "12345", "G000", " 150", "-150", "0150:", "0150:fffff"})
        EXPECT_NE(parseBreakpoint(bad, b), "") << bad;
    for (const char* bad : {"C0FF-C000", "C000:x", "C000-", "C000-+1"})
        EXPECT_NE(parseWatchpoint(bad, w), "") << bad;
}

}  // namespace
}  // namespace velnor::testing
