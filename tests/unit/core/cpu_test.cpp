/*
 * Checks the CPU core one instruction at a time: results, flags, clock costs, stack layout,
 * halting, interrupt enabling and speed switching. A test writes opcodes into work RAM, sets
 * registers and flags by hand, executes, then compares the machine's fields with fixed numbers.
 * Table-driven tests reuse one machine for all their rows, so whatever a row depends on has to be
 * set again before it runs. Costs are read back from the App's step state, and messages meant for
 * the user are collected in a list instead of being displayed.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "records/io_register.h"
#include "system/app.h"
#include "core/cpu.h"
#include "system/machine.h"

using namespace velnor;

namespace {

// A machine without a cartridge running a small program from work RAM.
struct CpuTest : ::testing::Test {
    App app;
    Machine* m = nullptr;
    // Texts passed to the message callback, in order of arrival; the undefined-opcode tests check
    // both that it stays empty and what it holds.
    std::vector<std::string> shown;

    void SetUp() override {
        // The callback has no captures, so it reaches the list through the context pointer. The
        // list is a member of the fixture and lives as long as the App that holds the pointer.
        app.host.messages.context = &shown;
        app.host.messages.show = [](void* context, const std::string& text) {
            static_cast<std::vector<std::string>*>(context)->push_back(text);
        };
        m = createMachine(app);
        ASSERT_NE(m, nullptr);
        resetMachine(*m, 1);
        // The tests start from monochrome mode; the colour speed-switch test turns cgbMode on
        // itself.
        ASSERT_EQ(m->cgbMode, 0);
    }
    // Runs before the members are destroyed, so the machine goes while the App it was created from
    // still exists.
    void TearDown() override { destroyMachine(m); }

    // Direct access through the page table, past the cartridge controller and the I/O handlers:
    // the top four address bits pick a 4 KiB page, the rest the offset. 0xC100 is page 12, offset
    // 0x100. The reference is writable, so a test can plant data as well as inspect it.
    uint8_t& at(uint16_t address) { return m->readPage[address >> 12][address & 0xFFF]; }

    // Places the program and points PC at it, nothing else: registers, flags, halt state and bytes
    // beyond the program keep what earlier steps left.
    void load(std::initializer_list<uint8_t> bytes, uint16_t origin = 0xC000) {
        uint16_t a = origin;
        for (uint8_t b : bytes) at(a++) = b;
        m->regPC = origin;
    }
    // Runs one instruction and returns its cost.
    int step() {
        executeInstruction(*m);
        return app.step.stepClocks;
    }
    // Sets the four separate flag fields and leaves regF alone; PUSH AF is what packs them into
    // regF.
    void setFlags(int z, int n, int h, int c) {
        m->flagZ = z;
        m->flagN = n;
        m->flagH = h;
        m->flagC = c;
    }
};

TEST_F(CpuTest, DecimalAdjustFollowsTheNibbleTests) {
    struct Case {
        uint8_t a;
        int n, h, c;
        uint8_t result;
        int carry, zero;
    };
    const Case cases[] = {
        {0x3C, 0, 0, 0, 0x42, 0, 0},  // 0x27 + 0x15
        {0x3C, 0, 0, 1, 0xA2, 1, 0},  // carry in: +0x66, carry stays set
        {0x9A, 0, 0, 0, 0x00, 1, 1},  // 0xA0 after the low fix, then +0x60
        {0x45, 0, 1, 0, 0x4B, 0, 0},  // half carry alone adds 6
        {0x9A, 1, 0, 0, 0x94, 0, 0},  // subtraction still tests the nibble of A
        {0xA0, 1, 0, 0, 0x40, 1, 0},  // high nibble 0xA: -0x60 and carry set
        {0x06, 1, 1, 0, 0x00, 0, 1},
        {0x12, 1, 0, 1, 0xB2, 1, 0},  // carry in: -0x60, never cleared
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "A=" << int(k.a) << " N=" << k.n << " H=" << k.h << " C=" << k.c);
        load({0x27});
        m->regA = k.a;
        setFlags(0, k.n, k.h, k.c);
        EXPECT_EQ(step(), 4);
        EXPECT_EQ(m->regA, k.result);
        EXPECT_EQ(m->flagC, k.carry);
        EXPECT_EQ(m->flagZ, k.zero);
        // H ends clear whatever it was before, while N passes through unchanged.
        EXPECT_EQ(m->flagH, 0);
        EXPECT_EQ(m->flagN, k.n);
    }
}

// The operand is a signed byte, so 0xFF means -1: 0x0000 becomes 0xFFFF and 0x1000 becomes 0x0FFF.
// Both opcodes that add it to SP must agree on result and flags.
TEST_F(CpuTest, StackPointerOffsetFlags) {
    struct Case {
        uint16_t sp;
        uint8_t e;
        uint16_t result;
        int h, c;
    };
    const Case cases[] = {
        {0x0FFF, 0x01, 0x1000, 1, 0},
        {0xFFFF, 0x01, 0x0000, 1, 1},
        {0x0000, 0xFF, 0xFFFF, 0, 1},
        {0x1000, 0xFF, 0x0FFF, 0, 0},
        {0x00FF, 0x01, 0x0100, 0, 0},  // no carry out of bit 3 or 7 is seen
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "SP=" << k.sp << " e=" << int(k.e));
        load({0xE8, k.e});
        m->regSP = k.sp;
        // The flags start as the opposite of what is expected, so an instruction that leaves one
        // untouched fails the row.
        setFlags(1, 1, !k.h, !k.c);
        EXPECT_EQ(step(), 16);
        EXPECT_EQ(m->regSP, k.result);
        EXPECT_EQ(m->flagH, k.h);
        EXPECT_EQ(m->flagC, k.c);
        EXPECT_EQ(m->flagZ, 0);
        EXPECT_EQ(m->flagN, 0);

        // The same sum delivered to HL: SP must keep its value and the cost is 12 instead of 16.
        load({0xF8, k.e});
        m->regSP = k.sp;
        setFlags(1, 1, !k.h, !k.c);
        EXPECT_EQ(step(), 12);
        EXPECT_EQ(m->regHL, k.result);
        EXPECT_EQ(m->regSP, k.sp);
        EXPECT_EQ(m->flagH, k.h);
        EXPECT_EQ(m->flagC, k.c);
        EXPECT_EQ(m->flagZ, 0);
        EXPECT_EQ(m->flagN, 0);
    }
}

// In haltState, 2 is halted, 3 means the next byte will be run twice, and 0 means execution simply
// goes on. A pending EI counts as IME already set, which is why that row halts and ends with ime
// at 1.
TEST_F(CpuTest, HaltOutcomes) {
    struct Case {
        const char* what;
        int ime, imePending;
        uint8_t ie, iflag;
        int haltState, imeAfter;
    };
    const Case cases[] = {
        {"ime set", 1, 0, 0x00, 0x00, 2, 1},
        {"ei pending", 0, 1, 0x01, 0x00, 2, 1},
        {"pending interrupt without ime", 0, 0, 0x01, 0x01, 3, 0},
        {"nothing enabled", 0, 0, 0x00, 0x1F, 2, 0},
        {"enabled but not pending", 0, 0, 0x04, 0x01, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        load({0x76, 0x00});
        // The previous row may have left the machine halted or in the repeat state.
        m->haltState = 0;
        m->ime = k.ime;
        m->imePending = k.imePending;
        m->memory[IE] = k.ie;
        m->memory[IF] = k.iflag;
        EXPECT_EQ(step(), 4);
        EXPECT_EQ(m->haltState, k.haltState);
        EXPECT_EQ(m->ime, k.imeAfter);
        EXPECT_EQ(m->imePending, 0);
        // PC stands just past HALT in the repeat case too; the repetition only shows in the
        // following step.
        EXPECT_EQ(m->regPC, 0xC001);
    }
}

// After HALT, PC is 0xC001. The first INC A runs without moving PC and clears the repeat state, so
// A is 1; the same byte runs again for 2, and the second INC A makes 3 with PC at 0xC003. Four
// steps thus execute three increments from two bytes.
TEST_F(CpuTest, HaltRepeatRunsTheNextByteTwice) {
    load({0x76, 0x3C, 0x3C, 0x00});  // HALT; INC A; INC A
    m->regA = 0;
    m->ime = 0;
    m->memory[IE] = 0x01;
    m->memory[IF] = 0x01;
    step();
    ASSERT_EQ(m->haltState, 3);
    step();
    EXPECT_EQ(m->haltState, 0);
    EXPECT_EQ(m->regPC, 0xC001);
    step();
    step();
    EXPECT_EQ(m->regA, 3);
    EXPECT_EQ(m->regPC, 0xC003);
}

// EI only marks the enable as pending; ime turns on during the next instruction. HALT is that
// instruction here, and it has to see the enable before choosing its outcome, so it ends in state
// 2.
TEST_F(CpuTest, EiThenHaltHaltsWithImeSet) {
    load({0xFB, 0x76});
    m->ime = 0;
    m->memory[IE] = 0x01;
    m->memory[IF] = 0x00;
    step();
    EXPECT_EQ(m->ime, 0);
    EXPECT_EQ(m->imePending, 1);
    step();
    EXPECT_EQ(m->haltState, 2);
    EXPECT_EQ(m->ime, 1);
    EXPECT_EQ(m->imePending, 0);
}

// DI also cancels an enable still pending from EI, or interrupts would come on one instruction
// later. RETI pops the low byte first, 0x34 then 0x12 giving 0x1234, and sets ime at once.
TEST_F(CpuTest, InterruptControl) {
    load({0xF3});  // DI
    m->ime = 1;
    m->imePending = 1;
    step();
    EXPECT_EQ(m->ime, 0);
    EXPECT_EQ(m->imePending, 0);

    load({0xD9});  // RETI
    m->regSP = 0xC100;
    at(0xC100) = 0x34;
    at(0xC101) = 0x12;
    EXPECT_EQ(step(), 16);
    EXPECT_EQ(m->regPC, 0x1234);
    EXPECT_EQ(m->regSP, 0xC102);
    EXPECT_EQ(m->ime, 1);
}

// The byte after STOP is INC A, so PC at 0xC002 shows that it was consumed as part of STOP.
TEST_F(CpuTest, StopOnMonochromeIsATwoByteNop) {
    load({0x10, 0x3C, 0x00});
    m->memory[KEY1] = 0x01;  // a speed switch request the monochrome machine ignores
    EXPECT_EQ(step(), 4);
    EXPECT_EQ(m->regPC, 0xC002);
    EXPECT_EQ(m->doubleSpeed, 0);
    EXPECT_EQ(m->memory[KEY1], 0x01);
    EXPECT_EQ(m->haltState, 0);
}

// Bit 0 of KEY1 requests a switch and bit 7 reports the current speed. A switch flips the speed
// and clears the request: 0x01 becomes 0x80, and 0x81 becomes 0x00.
TEST_F(CpuTest, StopSwitchesSpeedInColorMode) {
    m->cgbMode = 1;
    load({0x10, 0x00});
    m->memory[KEY1] = 0x00;
    step();
    EXPECT_EQ(m->doubleSpeed, 0);  // no request: nothing happens

    load({0x10, 0x00});
    m->memory[KEY1] = 0x01;
    step();
    EXPECT_EQ(m->doubleSpeed, 1);
    EXPECT_EQ(m->memory[KEY1], 0x80);

    // Relies on the double speed left by the switch above, so this one goes back to normal speed.
    load({0x10, 0x00});
    m->memory[KEY1] = 0x81;
    step();
    EXPECT_EQ(m->doubleSpeed, 0);
    EXPECT_EQ(m->memory[KEY1], 0x00);
}

// Opcodes with no instruction behind them, costing 0 in the table; shared by the skipping test and
// the cost test.
const uint8_t kUndefined[] = {0xD3, 0xDB, 0xDD, 0xE3, 0xE4, 0xEB, 0xEC, 0xED, 0xF4, 0xFC, 0xFD};

TEST_F(CpuTest, UndefinedOpcodesAreSkippedWhenAllowed) {
    app.settings.haltOnUnknownOpcode = false;
    for (uint8_t op : kUndefined) {
        SCOPED_TRACE(int(op));
        load({op, 0x3C});
        m->regA = 0;
        EXPECT_EQ(step(), 0);
        EXPECT_EQ(m->regPC, 0xC001);
        // INC A must run normally afterwards, which shows that just the one undefined byte was
        // skipped.
        step();
        EXPECT_EQ(m->regA, 1);
    }
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(app.emulationRunning, 1);
    EXPECT_EQ(m->frameCounter, 0);
}

// The NOP sits at 0xC0FF and the undefined opcode at 0xC100. The message gives PC after the fetch,
// hence c101. Stopping also clears emulationRunning and advances frameCounter by one.
TEST_F(CpuTest, UndefinedOpcodeStopsEmulationWhenAsked) {
    app.settings.haltOnUnknownOpcode = true;
    load({0x00, 0xED}, 0xC0FF);
    step();
    EXPECT_EQ(step(), 0);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "Unknown opcode! PC:c101, opcode:ed bank 1");
    EXPECT_EQ(app.emulationRunning, 0);
    EXPECT_EQ(m->frameCounter, 1);
    EXPECT_EQ(m->regPC, 0xC101);
}

TEST_F(CpuTest, CostTables) {
    EXPECT_EQ(opcodeClocks[0x00], 4);
    EXPECT_EQ(opcodeClocks[0x08], 20);
    EXPECT_EQ(opcodeClocks[0x34], 12);
    EXPECT_EQ(opcodeClocks[0x46], 8);
    EXPECT_EQ(opcodeClocks[0xCB], 4);
    EXPECT_EQ(opcodeClocks[0xCD], 24);
    EXPECT_EQ(opcodeClocks[0xF8], 12);
    for (uint8_t op : kUndefined) EXPECT_EQ(opcodeClocks[op], 0) << int(op);
    for (int i = 0; i < 256; ++i) {
        // Low three bits equal to 6 select the (HL) operand. Among those, the 0x40 to 0x7F group
        // is BIT, which only reads and costs 12; the others also write back and cost 16. So 0x46
        // gives 12, 0x06 gives 16 and 0x37 gives 8. The prefix is already included.
        int expected = (i & 7) != 6 ? 8 : (i >> 6) == 1 ? 12 : 16;
        EXPECT_EQ(cbOpcodeClocks[i], expected) << i;
    }
}

// Relative jumps count from the byte after the instruction: 0xC002 + 0x10 is 0xC012, and 0xFE, or
// -2, leads back to 0xC000.
TEST_F(CpuTest, ConditionalCosts) {
    struct Case {
        std::vector<uint8_t> program;
        int z, c;
        int clocks;
        uint16_t pc;
    };
    const Case cases[] = {
        {{0x20, 0x10}, 0, 0, 12, 0xC012},              // JR NZ taken
        {{0x20, 0x10}, 1, 0, 8, 0xC002},               // not taken
        {{0x18, 0xFE}, 0, 0, 12, 0xC000},              // JR -2
        {{0xCA, 0x00, 0xD0}, 1, 0, 16, 0xD000},        // JP Z taken
        {{0xCA, 0x00, 0xD0}, 0, 0, 12, 0xC003},
        {{0xDC, 0x00, 0xD0}, 0, 1, 24, 0xD000},        // CALL C taken
        {{0xDC, 0x00, 0xD0}, 0, 0, 12, 0xC003},
        {{0xD0}, 0, 0, 20, 0x1234},                    // RET NC taken
        {{0xD0}, 0, 1, 8, 0xC001},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "opcode " << int(k.program[0]) << " Z=" << k.z << " C=" << k.c);
        uint16_t a = 0xC000;
        // The row holds a vector, which load() cannot take, so its work is done here by hand.
        for (uint8_t b : k.program) at(a++) = b;
        m->regPC = 0xC000;
        m->regSP = 0xC100;
        // The return address 0x1234 for the RET rows; the other rows never read it.
        at(0xC100) = 0x34;
        at(0xC101) = 0x12;
        setFlags(k.z, 0, 0, k.c);
        EXPECT_EQ(step(), k.clocks);
        EXPECT_EQ(m->regPC, k.pc);
    }
}

// The return address is 0xC003, the byte after the three-byte CALL. Its high byte lands at the
// higher address, 0xC0FF, and its low byte at 0xC0FE, where SP ends.
TEST_F(CpuTest, CallAndPushWriteHighByteFirst) {
    load({0xCD, 0x00, 0xD0});
    m->regSP = 0xC100;
    step();
    EXPECT_EQ(m->regSP, 0xC0FE);
    EXPECT_EQ(at(0xC0FF), 0xC0);
    EXPECT_EQ(at(0xC0FE), 0x03);
    EXPECT_EQ(m->regPC, 0xD000);
}

// Z, N, H and C occupy bits 7 to 4 of F. Z and H set give 0xA0; popping 0x5F, whose high nibble is
// 0101, sets N and C and clears the other two.
TEST_F(CpuTest, PushAndPopAfPackTheFlags) {
    load({0xF5, 0xF1});
    m->regSP = 0xC100;
    m->regA = 0x12;
    setFlags(1, 0, 1, 0);
    EXPECT_EQ(step(), 16);
    EXPECT_EQ(m->regF, 0xA0);
    EXPECT_EQ(at(0xC0FF), 0x12);
    EXPECT_EQ(at(0xC0FE), 0xA0);

    at(0xC0FE) = 0x5F;  // low nibble is kept in regF as popped
    at(0xC0FF) = 0x34;
    EXPECT_EQ(step(), 12);
    EXPECT_EQ(m->regA, 0x34);
    EXPECT_EQ(m->regF, 0x5F);
    EXPECT_EQ(m->flagZ, 0);
    EXPECT_EQ(m->flagN, 1);
    EXPECT_EQ(m->flagH, 0);
    EXPECT_EQ(m->flagC, 1);
    EXPECT_EQ(m->regSP, 0xC100);
}

// Opcodes with an immediate operand, so all cost 8. In the first SBC row, 0x10 - 0x0F - 1 is 0,
// and H is set because the low nibble 0 cannot cover 0x0F plus the carry. The AND and XOR rows
// start with carry set to show that they clear it.
TEST_F(CpuTest, ArithmeticFlags) {
    struct Case {
        uint8_t opcode, a, operand;
        int carryIn;
        uint8_t result;
        int z, n, h, c;
    };
    const Case cases[] = {
        {0xC6, 0x0F, 0x01, 0, 0x10, 0, 0, 1, 0},  // ADD
        {0xC6, 0xF0, 0x10, 0, 0x00, 1, 0, 0, 1},
        {0xCE, 0x0F, 0x00, 1, 0x10, 0, 0, 1, 0},  // ADC: carry feeds the half carry
        {0xCE, 0xFF, 0x00, 1, 0x00, 1, 0, 1, 1},
        {0xD6, 0x10, 0x01, 0, 0x0F, 0, 1, 1, 0},  // SUB
        {0xD6, 0x01, 0x01, 0, 0x00, 1, 1, 0, 0},
        {0xDE, 0x10, 0x0F, 1, 0x00, 1, 1, 1, 0},  // SBC
        {0xDE, 0x00, 0x00, 1, 0xFF, 0, 1, 1, 1},
        {0xE6, 0xF0, 0x0F, 1, 0x00, 1, 0, 1, 0},  // AND sets H
        {0xEE, 0xFF, 0x0F, 1, 0xF0, 0, 0, 0, 0},  // XOR
        {0xFE, 0x3C, 0x40, 0, 0x3C, 0, 1, 0, 1},  // CP leaves A
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "op " << int(k.opcode) << " A=" << int(k.a) << " n=" << int(k.operand));
        load({k.opcode, k.operand});
        m->regA = k.a;
        setFlags(0, 0, 0, k.carryIn);
        EXPECT_EQ(step(), 8);
        EXPECT_EQ(m->regA, k.result);
        EXPECT_EQ(m->flagZ, k.z);
        EXPECT_EQ(m->flagN, k.n);
        EXPECT_EQ(m->flagH, k.h);
        EXPECT_EQ(m->flagC, k.c);
    }
}

TEST_F(CpuTest, IncDecAndAddHl) {
    load({0x34, 0x35, 0x35, 0x09});  // INC (HL); DEC (HL); DEC (HL); ADD HL,BC
    m->regHL = 0xC100;
    at(0xC100) = 0x0F;
    setFlags(0, 1, 0, 1);
    EXPECT_EQ(step(), 12);
    EXPECT_EQ(at(0xC100), 0x10);
    EXPECT_EQ(m->flagH, 1);
    EXPECT_EQ(m->flagN, 0);
    step();
    EXPECT_EQ(at(0xC100), 0x0F);
    EXPECT_EQ(m->flagH, 1);
    EXPECT_EQ(m->flagN, 1);
    // Lowered so that the second DEC reaches zero, which sets Z without a borrow from the high
    // nibble.
    at(0xC100) = 0x01;
    step();
    EXPECT_EQ(m->flagZ, 1);
    EXPECT_EQ(m->flagH, 0);
    EXPECT_EQ(m->flagC, 1);  // untouched by INC/DEC

    // 0x8FFF + 0x7001 is 0x10000: the low twelve bits overflow, setting H, and so does the whole
    // word, setting C and leaving 0.
    m->regHL = 0x8FFF;
    m->regBC = 0x7001;
    m->flagZ = 1;
    EXPECT_EQ(step(), 8);
    EXPECT_EQ(m->regHL, 0x0000);
    EXPECT_EQ(m->flagH, 1);
    EXPECT_EQ(m->flagC, 1);
    EXPECT_EQ(m->flagZ, 1);
    EXPECT_EQ(m->flagN, 0);
}

// One byte carries through the sequence: 0x80 rotates to 0x01, SET 7 makes 0x81, RES 0 returns
// 0x80. BIT must preserve the carry left by RLC, while SWAP ends with it clear.
TEST_F(CpuTest, PrefixedOperationsOnMemory) {
    load({0xCB, 0x06, 0xCB, 0x46, 0xCB, 0xFE, 0xCB, 0x86, 0xCB, 0x37});
    m->regHL = 0xC100;
    at(0xC100) = 0x80;
    EXPECT_EQ(step(), 16);  // RLC (HL)
    // After a prefixed instruction this holds the second byte, not 0xCB.
    EXPECT_EQ(app.step.currentOpcode, 0x06);
    EXPECT_EQ(at(0xC100), 0x01);
    EXPECT_EQ(m->flagC, 1);
    EXPECT_EQ(m->flagZ, 0);
    EXPECT_EQ(step(), 12);  // BIT 0,(HL)
    EXPECT_EQ(m->flagZ, 0);
    EXPECT_EQ(m->flagH, 1);
    EXPECT_EQ(m->flagC, 1);
    EXPECT_EQ(step(), 16);  // SET 7,(HL)
    EXPECT_EQ(at(0xC100), 0x81);
    EXPECT_EQ(step(), 16);  // RES 0,(HL)
    EXPECT_EQ(at(0xC100), 0x80);
    m->regA = 0x1F;
    EXPECT_EQ(step(), 8);  // SWAP A
    EXPECT_EQ(m->regA, 0xF1);
    EXPECT_EQ(m->flagC, 0);
}

TEST_F(CpuTest, DataWritesGoThroughTheController) {
    // (HL) forms must not be able to change the ROM image.
    uint8_t before = at(0x0100);
    load({0xCB, 0xC6, 0x36, 0x12, 0x34});  // SET 0,(HL); LD (HL),0x12; INC (HL)
    // An address in the ROM area, hit by a prefixed read-modify-write, a plain store and an
    // increment.
    m->regHL = 0x0100;
    step();
    step();
    step();
    EXPECT_EQ(at(0x0100), before);
}

TEST_F(CpuTest, StoreStackPointerBypassesIoWrites) {
    // LCDC bit 7 cleared straight in memory: the LCD never hears of it.
    load({0x08, 0x40, 0xFF});
    // The low byte 0x11 goes to 0xFF40 and the high byte 0x00 to 0xFF41. Bit 7 of 0x11 is clear,
    // yet lcdEnabled must stay 1.
    m->regSP = 0x0011;
    EXPECT_EQ(step(), 20);
    EXPECT_EQ(m->memory[LCDC], 0x11);
    EXPECT_EQ(m->memory[STAT], 0x00);
    EXPECT_EQ(m->lcdEnabled, 1);
    EXPECT_EQ(m->lcdJustDisabled, 0);
}

// The first opcode, LD B,C, is a neighbour that must not raise the flag; only LD B,B does.
TEST_F(CpuTest, LdBbRaisesTheBreakpointFlag) {
    load({0x41, 0x40});
    step();
    EXPECT_EQ(app.step.ldBbHit, 0);
    step();
    EXPECT_EQ(app.step.ldBbHit, 1);
}

}  // namespace
