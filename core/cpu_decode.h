// The SM83 decoder: one instruction from PC, its cost returned. It is
// inline so that the execution step can take it into its own body (no
// call, no second register save per instruction); executeInstruction in
// cpu.cpp is the same decoder behind a plain call. It works on the
// machine's registers or on a copy of them in locals (CpuRegisters).
#pragma once

#include <cstdint>

#include "core/cpu.h"
#include "core/cpu_ops.h"
#include "core/event_deadline.h"
#include "records/io_register.h"

namespace velnor::cpu {

// The offset byte is read whether or not the jump is taken, since that read is what moves PC past
// the operand. The displacement therefore counts from the next instruction: with the opcode at
// 0x0150 and an offset byte of 0xFE (-2), PC stands at 0x0152 after the operand and the target is
// 0x0150. `clocks` comes in holding the table's cost, 8 for the conditional forms, and is
// overwritten with 12 only when taken.
template <class Regs>
[[gnu::always_inline]] inline void jumpRelative(Machine& m, Regs& c, int32_t& clocks, bool taken) {
    int e = static_cast<int8_t>(imm8(m, c));
    if (taken) {
        c.regPC = static_cast<uint16_t>(c.regPC + e);
        clocks = 12;
    }
}

// Both target bytes are consumed even when the condition fails, so a jump not taken continues at
// the instruction after its operand. The cost then stays at the table's 12.
template <class Regs>
[[gnu::always_inline]] inline void jumpAbsolute(Machine& m, Regs& c, int32_t& clocks, bool taken) {
    uint16_t target = imm16(m, c);
    if (taken) {
        c.regPC = target;
        clocks = 16;
    }
}

// The operand must be read before the push: only then does PC hold the return address. A taken
// call at 0x0200 pushes 0x0203. A call not taken leaves the stack alone and keeps the table's 12
// clocks.
template <class Regs>
[[gnu::always_inline]] inline void call(Machine& m, Regs& c, int32_t& clocks, bool taken) {
    uint16_t target = imm16(m, c);
    if (taken) {
        push(m, c, c.regPC);
        c.regPC = target;
        clocks = 24;
    }
}

// Serves only the conditional returns. The plain RET (0xC9) pops PC directly, because its 16
// clocks are already in the table and the 20 set here would overcharge it. When not taken, neither
// SP nor the stack is touched.
template <class Regs>
[[gnu::always_inline]] inline void returnIf(Machine& m, Regs& c, int32_t& clocks, bool taken) {
    if (taken) {
        c.regPC = pop(m, c);
        clocks = 20;
    }
}

// PC has already passed the one-byte opcode, so the pushed value is the address of the following
// instruction. The callers pass bits 3-5 of the opcode as the vector, for example 0xDF & 0x38 =
// 0x18.
template <class Regs>
[[gnu::always_inline]] inline void restart(Machine& m, Regs& c, uint16_t vector) {
    push(m, c, c.regPC);
    c.regPC = vector;
}

// Ending shared by the four one-byte rotates of A. They clear Z even when the result is 0, unlike
// the CB-prefixed rotates. `result` and `carry` are both worked out by the caller from the old A,
// before it is replaced here.
template <class Regs>
[[gnu::always_inline]] inline void rotateA(Machine& m, Regs& c, uint8_t result, int carry) {
    c.regA = result;
    c.flagC = carry;
    c.flagZ = 0;
    c.flagN = 0;
    c.flagH = 0;
}

// The four flags live in fields of their own while instructions run, so F has to be assembled
// before it can be pushed. Each field must hold exactly 0 or 1, or it would spill into a
// neighbouring bit. Z=1, N=0, H=1, C=1 gives 0xB0; the low four bits come out as 0.
template <class Regs>
[[gnu::always_inline]] inline void pushAf(Machine& m, Regs& c) {
    c.regF = static_cast<uint8_t>(c.flagZ << 7 | c.flagN << 6 | c.flagH << 5 | c.flagC << 4);
    push(m, c, static_cast<uint16_t>(c.regA << 8 | c.regF));
}

// Splits F back into the separate flag fields, which are what later instructions test. The low
// four bits of a popped F reach no flag, so popping 0x12FF and pushing AF again stores 0x12F0.
template <class Regs>
[[gnu::always_inline]] inline void popAf(Machine& m, Regs& c) {
    uint16_t v = pop(m, c);
    c.regF = low(v);
    c.regA = high(v);
    c.flagZ = (c.regF >> 7) & 1;
    c.flagN = (c.regF >> 6) & 1;
    c.flagH = (c.regF >> 5) & 1;
    c.flagC = (c.regF >> 4) & 1;
}

// Chooses what HALT does from IME and the interrupts that are both requested in IF and enabled in
// IE. It works on the machine directly because none of this state is in the register copy.
[[gnu::always_inline]] inline void halt(Machine& m) {
    uint8_t pending = m.memory[IF] & m.memory[IE];
    // An EI directly before HALT has only set imePending. It counts as enabled here and is turned
    // into a full IME at once, so the halted CPU can take the interrupt it waits for.
    if (m.ime || m.imePending) {
        m.haltState = HaltHalted;
        m.imePending = 0;
        m.ime = 1;
    } else if (pending) {
        m.haltState = HaltRepeatNext;  // the next byte runs twice
    } else if (m.memory[IE] == 0) {
        m.haltState = HaltHalted;  // nothing can ever wake it: halted until reset
    }
    // Otherwise interrupts are enabled but none is pending and IME is off:
    // execution simply continues.
}

// STOP is followed by a second byte, which is skipped here without being read.
template <class Regs>
[[gnu::always_inline]] inline void stop(Machine& m, Regs& c) {
    c.regPC = static_cast<uint16_t>(c.regPC + 1);
    // A prepared speed switch (KEY1 bit 0) takes effect on STOP.
    if (m.cgbMode && (m.memory[KEY1] & 1)) {
        // The counters take the clocks so far at the old speed.
        const auto call = outOfLine(m, c);
        // The event budget may be held in a local during a run, so it is written back around the
        // synchronisation and read again afterwards. The synchronisation has to come before
        // doubleSpeed changes, or clocks already spent would be counted at the new speed.
        call.before();
        syncCounters(m);
        call.after();
        m.doubleSpeed = !m.doubleSpeed;
        // Bit 7 reports the speed now in force. Writing the whole byte also clears the request in
        // bit 0, so a second STOP does not switch back unless the game asks again.
        m.memory[KEY1] = m.doubleSpeed ? 0x80 : 0x00;
    }
}

// The initialiser is positional: its order has to match the member order of CpuRegisters. The
// event budget travels with the registers, so a run can count it down without going through the
// shared state.
[[gnu::always_inline]] inline void loadRegisters(CpuRegisters& c, const Machine& m) {
    c = {m.regA, m.regF, m.regBC, m.regDE, m.regHL, m.regSP, m.regPC,
         m.flagC, m.flagH, m.flagZ, m.flagN, m.shared->step.eventBudget};
}
// Counterpart of loadRegisters. A field added to one must be added to the other, or its value is
// lost when a run begins or ends.
[[gnu::always_inline]] inline void storeRegisters(Machine& m, const CpuRegisters& c) {
    m.regA = c.regA;
    m.regF = c.regF;
    m.regBC = c.regBC;
    m.regDE = c.regDE;
    m.regHL = c.regHL;
    m.regSP = c.regSP;
    m.regPC = c.regPC;
    m.flagC = c.flagC;
    m.flagH = c.flagH;
    m.flagZ = c.flagZ;
    m.flagN = c.flagN;
    m.shared->step.eventBudget = c.budget;
}
// Chosen when the decoder works on the machine itself. The registers are already in place, so
// shared code can call storeRegisters without asking which kind it has.
[[gnu::always_inline]] inline void storeRegisters(Machine&, const Machine&) {}

// Out of line: the undefined opcodes, and the CB-prefixed set on the
// machine's registers (its own 256-way switch).
int32_t executeCb(Machine& m, uint8_t& opcode);
// Takes no register copy and reports PC from the machine, so a caller working on a copy must store
// it first. Being cold and not inlined keeps the message formatting out of the decoder's body.
[[gnu::cold, gnu::noinline]] void unknownOpcode(Machine& m, uint8_t opcode);

// One CB-prefixed instruction; returns its clocks and leaves the second
// byte in `opcode`.
template <class Regs>
[[gnu::always_inline]] inline int32_t decodeCb(Machine& m, Regs& c, uint8_t& opcode) {
    // Reading the second byte also moves PC past it. It replaces the 0xCB in `opcode`, so the step
    // records the operation and not the prefix.
    const uint8_t code = imm8(m, c);
    opcode = code;
    switch (code) {
// cbOperation takes the code as a template argument, which must be a constant, so the macros write
// out one case for each value. Four blocks of 64 cover all 256 values of the byte, and no default
// is needed.
#define VELNOR_CB(n) case n: cbOperation<n>(m, c); break;
#define VELNOR_CB4(n) VELNOR_CB(n) VELNOR_CB(n + 1) VELNOR_CB(n + 2) VELNOR_CB(n + 3)
#define VELNOR_CB16(n) VELNOR_CB4(n) VELNOR_CB4(n + 4) VELNOR_CB4(n + 8) VELNOR_CB4(n + 12)
#define VELNOR_CB64(n) VELNOR_CB16(n) VELNOR_CB16(n + 16) VELNOR_CB16(n + 32) VELNOR_CB16(n + 48)
        VELNOR_CB64(0x00) VELNOR_CB64(0x40) VELNOR_CB64(0x80) VELNOR_CB64(0xC0)
#undef VELNOR_CB64
#undef VELNOR_CB16
#undef VELNOR_CB4
#undef VELNOR_CB
    }
    // The figure covers the prefix as well and replaces the 4 clocks listed for 0xCB in
    // opcodeClocks. For example, code 0x46, BIT 0,(HL), returns 12 in total.
    return cbOpcodeClocks[code];
}

// One instruction from PC; returns its clocks (before the speed shift) and
// leaves in `opcode` the byte the step records (the second one of a CB
// instruction). `InRun`: a run of instructions under the event deadline,
// where the CPU is known not to be just past a HALT, and an instruction
// fetched from the registers is left for the ordinary step: nothing is
// done and kLeaveRun returned.
constexpr int32_t kLeaveRun = -1;
template <bool InRun, class Regs>
[[gnu::always_inline]] inline int32_t decodeInstruction(Machine& m, Regs& c, uint8_t& opcode) {
    if constexpr (InRun) {
        // Page 15 is never direct for fetches in a run (findDirectPages),
        // so the test costs nothing on the common path.
        if (!directPage(m.fetchDirectPages, c.regPC)) [[unlikely]] {
            // Covers PC from 0xFEFE to 0xFF7F; a lower PC wraps to a large unsigned value and
            // fails the test. Starting two bytes before 0xFF00 also catches an instruction whose
            // operands would reach into the registers. High RAM from 0xFF80 up passes and is
            // fetched with the checks. On this return PC has not moved and `opcode` has not been
            // set, so the caller must test for kLeaveRun before using it.
            if (static_cast<unsigned>(c.regPC - 0xFEFE) < 0x82u) return kLeaveRun;
            opcode = checkedFetch(m, c.regPC);
        } else {
            opcode = pageByte(m, c.regPC);
        }
    } else {
        opcode = fetchByte(m, c.regPC);
    }
    c.regPC = static_cast<uint16_t>(c.regPC + 1);
    // This is the cost unless a taken branch or a CB instruction overwrites it below.
    int32_t clocks = opcodeClocks[opcode];
    if (!InRun && m.haltState == HaltRepeatNext) [[unlikely]] {
        // The halt bug: PC fails to advance past the byte after HALT.
        m.haltState = HaltRunning;
        // The state is cleared first, so the repeat happens once. With INC A (0x3C) at 0x0101
        // after a HALT, PC stays at 0x0101 and the next step runs it again. An instruction with an
        // operand reads its own opcode as the first operand byte.
        c.regPC = static_cast<uint16_t>(c.regPC - 1);
    }

    // The index given to getReg and setReg is the register field of the opcode: 0 to 5 are B, C,
    // D, E, H and L, 6 is the byte at (HL), and 7 is A. The 16-bit increments and decrements are
    // written out in place and leave the flags alone.
    switch (opcode) {
    case 0x00: break;
    case 0x01: c.regBC = imm16(m, c); break;
    case 0x02: storeByte(m, c.regBC, c.regA, outOfLine(m, c)); break;
    case 0x03: c.regBC = static_cast<uint16_t>(c.regBC + 1); break;
    case 0x04: setReg<0>(m, c, inc8(m, c, getReg<0>(m, c))); break;
    case 0x05: setReg<0>(m, c, dec8(m, c, getReg<0>(m, c))); break;
    case 0x06: setReg<0>(m, c, imm8(m, c)); break;
    case 0x07: rotateA(m, c, static_cast<uint8_t>(c.regA << 1 | c.regA >> 7), c.regA >> 7); break;
    case 0x08: {
        const uint16_t address = imm16(m, c);
        const auto call = outOfLine(m, c);
        // storeWordDirect is called directly and not through `invoke`, so the budget must be
        // written back and reloaded by hand. The store can synchronise the counters or end the
        // run, and a stale local budget would hide that.
        call.before();
        storeWordDirect(m, address, c.regSP);
        call.after();
        break;
    }
    case 0x09: addHl(m, c, c.regBC); break;
    case 0x0A: c.regA = mapperRead(m, c.regBC, outOfLine(m, c)); break;
    case 0x0B: c.regBC = static_cast<uint16_t>(c.regBC - 1); break;
    case 0x0C: setReg<1>(m, c, inc8(m, c, getReg<1>(m, c))); break;
    case 0x0D: setReg<1>(m, c, dec8(m, c, getReg<1>(m, c))); break;
    case 0x0E: setReg<1>(m, c, imm8(m, c)); break;
    case 0x0F: rotateA(m, c, static_cast<uint8_t>(c.regA >> 1 | c.regA << 7), c.regA & 1); break;

    case 0x10: stop(m, c); break;
    case 0x11: c.regDE = imm16(m, c); break;
    case 0x12: storeByte(m, c.regDE, c.regA, outOfLine(m, c)); break;
    case 0x13: c.regDE = static_cast<uint16_t>(c.regDE + 1); break;
    case 0x14: setReg<2>(m, c, inc8(m, c, getReg<2>(m, c))); break;
    case 0x15: setReg<2>(m, c, dec8(m, c, getReg<2>(m, c))); break;
    case 0x16: setReg<2>(m, c, imm8(m, c)); break;
    // Rotates through the carry: the old C enters bit 0, where 0x07 feeds bit 7 back in. With
    // A=0x80 and C=0 this gives 0x00 with C set, while 0x07 would give 0x01.
    case 0x17: rotateA(m, c, static_cast<uint8_t>(c.regA << 1 | c.flagC), c.regA >> 7); break;
    case 0x18: jumpRelative(m, c, clocks, true); break;
    case 0x19: addHl(m, c, c.regDE); break;
    case 0x1A: c.regA = mapperRead(m, c.regDE, outOfLine(m, c)); break;
    case 0x1B: c.regDE = static_cast<uint16_t>(c.regDE - 1); break;
    case 0x1C: setReg<3>(m, c, inc8(m, c, getReg<3>(m, c))); break;
    case 0x1D: setReg<3>(m, c, dec8(m, c, getReg<3>(m, c))); break;
    case 0x1E: setReg<3>(m, c, imm8(m, c)); break;
    case 0x1F: rotateA(m, c, static_cast<uint8_t>(c.regA >> 1 | c.flagC << 7), c.regA & 1); break;

    case 0x20: jumpRelative(m, c, clocks, !c.flagZ); break;
    case 0x21: c.regHL = imm16(m, c); break;
    // The store uses the old HL, and the increment follows as a separate step that wraps from
    // 0xFFFF to 0. The other post-increment and post-decrement forms keep the same order.
    case 0x22: storeByte(m, c.regHL, c.regA, outOfLine(m, c)); c.regHL = static_cast<uint16_t>(c.regHL + 1); break;
    case 0x23: c.regHL = static_cast<uint16_t>(c.regHL + 1); break;
    case 0x24: setReg<4>(m, c, inc8(m, c, getReg<4>(m, c))); break;
    case 0x25: setReg<4>(m, c, dec8(m, c, getReg<4>(m, c))); break;
    case 0x26: setReg<4>(m, c, imm8(m, c)); break;
    case 0x27: daa(m, c); break;
    case 0x28: jumpRelative(m, c, clocks, c.flagZ); break;
    case 0x29: addHl(m, c, c.regHL); break;
    case 0x2A: c.regA = mapperRead(m, c.regHL, outOfLine(m, c)); c.regHL = static_cast<uint16_t>(c.regHL + 1); break;
    case 0x2B: c.regHL = static_cast<uint16_t>(c.regHL - 1); break;
    case 0x2C: setReg<5>(m, c, inc8(m, c, getReg<5>(m, c))); break;
    case 0x2D: setReg<5>(m, c, dec8(m, c, getReg<5>(m, c))); break;
    case 0x2E: setReg<5>(m, c, imm8(m, c)); break;
    case 0x2F: c.regA = static_cast<uint8_t>(~c.regA); c.flagN = 1; c.flagH = 1; break;

    case 0x30: jumpRelative(m, c, clocks, !c.flagC); break;
    case 0x31: c.regSP = imm16(m, c); break;
    case 0x32: storeByte(m, c.regHL, c.regA, outOfLine(m, c)); c.regHL = static_cast<uint16_t>(c.regHL - 1); break;
    case 0x33: c.regSP = static_cast<uint16_t>(c.regSP + 1); break;
    case 0x34: setReg<6>(m, c, inc8(m, c, getReg<6>(m, c))); break;
    case 0x35: setReg<6>(m, c, dec8(m, c, getReg<6>(m, c))); break;
    case 0x36: setReg<6>(m, c, imm8(m, c)); break;
    case 0x37: c.flagN = 0; c.flagH = 0; c.flagC = 1; break;
    case 0x38: jumpRelative(m, c, clocks, c.flagC); break;
    case 0x39: addHl(m, c, c.regSP); break;
    case 0x3A: c.regA = mapperRead(m, c.regHL, outOfLine(m, c)); c.regHL = static_cast<uint16_t>(c.regHL - 1); break;
    case 0x3B: c.regSP = static_cast<uint16_t>(c.regSP - 1); break;
    case 0x3C: setReg<7>(m, c, inc8(m, c, getReg<7>(m, c))); break;
    case 0x3D: setReg<7>(m, c, dec8(m, c, getReg<7>(m, c))); break;
    case 0x3E: setReg<7>(m, c, imm8(m, c)); break;
    // The logical not keeps flagC at 0 or 1, as pushAf and the rotates through carry need when
    // they shift it into a byte.
    case 0x3F: c.flagN = 0; c.flagH = 0; c.flagC = !c.flagC; break;

// The opcode itself is the template argument, so registerBlock is built separately for each one.
// 0x76 is left out of the 0x70 row because its place in the pattern, a load from (HL) to (HL), is
// taken by HALT. HALT also ends the run, since a run assumes the CPU is not just past one.
#define VELNOR_REG(n) case n: registerBlock<n>(m, c); break;
#define VELNOR_REG8(n) VELNOR_REG(n) VELNOR_REG(n + 1) VELNOR_REG(n + 2) VELNOR_REG(n + 3) \
    VELNOR_REG(n + 4) VELNOR_REG(n + 5) VELNOR_REG(n + 6) VELNOR_REG(n + 7)
    VELNOR_REG8(0x40) VELNOR_REG8(0x48) VELNOR_REG8(0x50) VELNOR_REG8(0x58)
    VELNOR_REG8(0x60) VELNOR_REG8(0x68)
    VELNOR_REG(0x70) VELNOR_REG(0x71) VELNOR_REG(0x72) VELNOR_REG(0x73)
    VELNOR_REG(0x74) VELNOR_REG(0x75) VELNOR_REG(0x77)
    case 0x76: halt(m); endRun(m, c); break;
    VELNOR_REG8(0x78) VELNOR_REG8(0x80) VELNOR_REG8(0x88) VELNOR_REG8(0x90) VELNOR_REG8(0x98)
    VELNOR_REG8(0xA0) VELNOR_REG8(0xA8) VELNOR_REG8(0xB0) VELNOR_REG8(0xB8)
#undef VELNOR_REG8
#undef VELNOR_REG

    case 0xC0: returnIf(m, c, clocks, !c.flagZ); break;
    case 0xC1: c.regBC = pop(m, c); break;
    case 0xC2: jumpAbsolute(m, c, clocks, !c.flagZ); break;
    case 0xC3: c.regPC = imm16(m, c); break;
    case 0xC4: call(m, c, clocks, !c.flagZ); break;
    case 0xC5: push(m, c, c.regBC); break;
    // The immediate forms number their operation by bits 3-5 of the opcode, so 0xC6 is operation 0
    // and 0xFE is operation 7.
    case 0xC6: alu<0>(m, c, imm8(m, c)); break;
    case 0xC7: restart(m, c, 0x00); break;
    case 0xC8: returnIf(m, c, clocks, c.flagZ); break;
    case 0xC9: c.regPC = pop(m, c); break;
    case 0xCA: jumpAbsolute(m, c, clocks, c.flagZ); break;
    case 0xCB:
        // Within a run the CB instruction is decoded in place on the caller's register copy. The
        // other path works on the machine's registers, so it is correct only where `c` is the
        // machine itself.
        if constexpr (InRun) clocks = decodeCb(m, c, opcode);
        else clocks = executeCb(m, opcode);
        break;
    case 0xCC: call(m, c, clocks, c.flagZ); break;
    case 0xCD: call(m, c, clocks, true); break;
    case 0xCE: alu<1>(m, c, imm8(m, c)); break;
    case 0xCF: restart(m, c, 0x08); break;

    case 0xD0: returnIf(m, c, clocks, !c.flagC); break;
    case 0xD1: c.regDE = pop(m, c); break;
    case 0xD2: jumpAbsolute(m, c, clocks, !c.flagC); break;
    case 0xD4: call(m, c, clocks, !c.flagC); break;
    case 0xD5: push(m, c, c.regDE); break;
    case 0xD6: alu<2>(m, c, imm8(m, c)); break;
    case 0xD7: restart(m, c, 0x10); break;
    case 0xD8: returnIf(m, c, clocks, c.flagC); break;
    case 0xD9:
        c.regPC = pop(m, c);
        // RETI enables interrupts at once, without the pending stage EI uses. The run then ends so
        // that an interrupt already waiting can be considered before the next instruction.
        m.ime = 1;
        endRun(m, c);
        break;
    case 0xDA: jumpAbsolute(m, c, clocks, c.flagC); break;
    case 0xDC: call(m, c, clocks, c.flagC); break;
    case 0xDE: alu<3>(m, c, imm8(m, c)); break;
    case 0xDF: restart(m, c, 0x18); break;

    case 0xE0: storeByte(m, static_cast<uint16_t>(IO_PAGE + imm8(m, c)), c.regA, outOfLine(m, c)); break;
    case 0xE1: c.regHL = pop(m, c); break;
    case 0xE2: storeByte(m, static_cast<uint16_t>(IO_PAGE + low(c.regBC)), c.regA, outOfLine(m, c)); break;
    case 0xE5: push(m, c, c.regHL); break;
    case 0xE6: alu<4>(m, c, imm8(m, c)); break;
    case 0xE7: restart(m, c, 0x20); break;
    case 0xE8: c.regSP = spOffset(m, c); break;
    // Jumps to the value in HL without reading memory, which is why it costs only 4 clocks.
    case 0xE9: c.regPC = c.regHL; break;
    case 0xEA: storeByte(m, imm16(m, c), c.regA, outOfLine(m, c)); break;
    case 0xEE: alu<5>(m, c, imm8(m, c)); break;
    case 0xEF: restart(m, c, 0x28); break;

    case 0xF0: c.regA = mapperRead(m, static_cast<uint16_t>(IO_PAGE + imm8(m, c)), outOfLine(m, c)); break;
    case 0xF1: popAf(m, c); break;
    case 0xF2: c.regA = mapperRead(m, static_cast<uint16_t>(IO_PAGE + low(c.regBC)), outOfLine(m, c)); break;
    // Also cancels an EI that has not taken effect yet, so EI followed by DI leaves interrupts
    // off. The run may go on, since disabling cannot make an interrupt due.
    case 0xF3: m.ime = 0; m.imePending = 0; break;
    case 0xF5: pushAf(m, c); break;
    case 0xF6: alu<6>(m, c, imm8(m, c)); break;
    case 0xF7: restart(m, c, 0x30); break;
    case 0xF8: c.regHL = spOffset(m, c); break;
    case 0xF9: c.regSP = c.regHL; break;
    case 0xFA: c.regA = mapperRead(m, imm16(m, c), outOfLine(m, c)); break;
    // Only marks the enable as pending; IME itself is not raised here. Ending the run hands the
    // next instruction to the ordinary step.
    case 0xFB: m.imePending = 1; endRun(m, c); break;
    case 0xFE: alu<7>(m, c, imm8(m, c)); break;
    case 0xFF: restart(m, c, 0x38); break;

    case 0xD3: case 0xDB: case 0xDD: case 0xE3: case 0xE4: case 0xEB:
    case 0xEC: case 0xED: case 0xF4: case 0xFC: case 0xFD:
        // PC must be in the machine before the report is made, and it already points past the
        // undefined opcode. These opcodes cost 0 clocks, which stays distinct from the -1 of
        // kLeaveRun.
        storeRegisters(m, c);
        unknownOpcode(m, opcode);
        outOfLine(m, c).after();  // the registers, the budget with them, were written back
        break;
    }
    return clocks;
}

}  // namespace velnor::cpu
