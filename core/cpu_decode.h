// The SM83 decoder: one instruction from PC, its cost left in the
// application's stepClocks. It is inline so that the execution step can
// take it into its own body (no call, no second register save per
// instruction); executeInstruction in cpu.cpp is the same decoder behind a
// plain call.
#pragma once

#include <cstdint>

#include "core/cpu.h"
#include "core/cpu_ops.h"
#include "core/event_deadline.h"
#include "records/io_register.h"

namespace velnor::cpu {

[[gnu::always_inline]] inline void jumpRelative(Machine& m, bool taken) {
    int e = static_cast<int8_t>(imm8(m));
    if (taken) {
        m.regPC = static_cast<uint16_t>(m.regPC + e);
        m.shared->step.stepClocks = 12;
    }
}

[[gnu::always_inline]] inline void jumpAbsolute(Machine& m, bool taken) {
    uint16_t target = imm16(m);
    if (taken) {
        m.regPC = target;
        m.shared->step.stepClocks = 16;
    }
}

[[gnu::always_inline]] inline void call(Machine& m, bool taken) {
    uint16_t target = imm16(m);
    if (taken) {
        push(m, m.regPC);
        m.regPC = target;
        m.shared->step.stepClocks = 24;
    }
}

[[gnu::always_inline]] inline void returnIf(Machine& m, bool taken) {
    if (taken) {
        m.regPC = pop(m);
        m.shared->step.stepClocks = 20;
    }
}

[[gnu::always_inline]] inline void restart(Machine& m, uint16_t vector) {
    push(m, m.regPC);
    m.regPC = vector;
}

[[gnu::always_inline]] inline void rotateA(Machine& m, uint8_t result, int carry) {
    m.regA = result;
    m.flagC = carry;
    m.flagZ = 0;
    m.flagN = 0;
    m.flagH = 0;
}

[[gnu::always_inline]] inline void pushAf(Machine& m) {
    m.regF = static_cast<uint8_t>(m.flagZ << 7 | m.flagN << 6 | m.flagH << 5 | m.flagC << 4);
    push(m, static_cast<uint16_t>(m.regA << 8 | m.regF));
}

[[gnu::always_inline]] inline void popAf(Machine& m) {
    uint16_t v = pop(m);
    m.regF = low(v);
    m.regA = high(v);
    m.flagZ = (m.regF >> 7) & 1;
    m.flagN = (m.regF >> 6) & 1;
    m.flagH = (m.regF >> 5) & 1;
    m.flagC = (m.regF >> 4) & 1;
}

[[gnu::always_inline]] inline void halt(Machine& m) {
    uint8_t pending = m.memory[IF] & m.memory[IE];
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

[[gnu::always_inline]] inline void stop(Machine& m) {
    m.regPC = static_cast<uint16_t>(m.regPC + 1);
    // A prepared speed switch (KEY1 bit 0) takes effect on STOP.
    if (m.cgbMode && (m.memory[KEY1] & 1)) {
        // The counters take the clocks so far at the old speed.
        syncCounters(m);
        m.doubleSpeed = !m.doubleSpeed;
        m.memory[KEY1] = m.doubleSpeed ? 0x80 : 0x00;
    }
}

// Out of line: the CB-prefixed set (its own 256-way switch) and the rare
// undefined opcodes.
void executeCb(Machine& m);
[[gnu::cold, gnu::noinline]] void unknownOpcode(Machine& m, uint8_t opcode);

[[gnu::always_inline]] inline void decodeInstruction(Machine& m) {
    MachineShared& shared = *m.shared;
    uint8_t opcode = fetchByte(m, m.regPC);
    m.regPC = static_cast<uint16_t>(m.regPC + 1);
    shared.step.currentOpcode = opcode;
    shared.step.stepClocks = opcodeClocks[opcode];
    if (m.haltState == HaltRepeatNext) [[unlikely]] {
        // The halt bug: PC fails to advance past the byte after HALT.
        m.haltState = HaltRunning;
        m.regPC = static_cast<uint16_t>(m.regPC - 1);
    }

    switch (opcode) {
    case 0x00: break;
    case 0x01: m.regBC = imm16(m); break;
    case 0x02: storeByte(m, m.regBC, m.regA); break;
    case 0x03: m.regBC = static_cast<uint16_t>(m.regBC + 1); break;
    case 0x04: setReg<0>(m, inc8(m, getReg<0>(m))); break;
    case 0x05: setReg<0>(m, dec8(m, getReg<0>(m))); break;
    case 0x06: setReg<0>(m, imm8(m)); break;
    case 0x07: rotateA(m, static_cast<uint8_t>(m.regA << 1 | m.regA >> 7), m.regA >> 7); break;
    case 0x08: storeWordDirect(m, imm16(m), m.regSP); break;
    case 0x09: addHl(m, m.regBC); break;
    case 0x0A: m.regA = mapperRead(m, m.regBC); break;
    case 0x0B: m.regBC = static_cast<uint16_t>(m.regBC - 1); break;
    case 0x0C: setReg<1>(m, inc8(m, getReg<1>(m))); break;
    case 0x0D: setReg<1>(m, dec8(m, getReg<1>(m))); break;
    case 0x0E: setReg<1>(m, imm8(m)); break;
    case 0x0F: rotateA(m, static_cast<uint8_t>(m.regA >> 1 | m.regA << 7), m.regA & 1); break;

    case 0x10: stop(m); break;
    case 0x11: m.regDE = imm16(m); break;
    case 0x12: storeByte(m, m.regDE, m.regA); break;
    case 0x13: m.regDE = static_cast<uint16_t>(m.regDE + 1); break;
    case 0x14: setReg<2>(m, inc8(m, getReg<2>(m))); break;
    case 0x15: setReg<2>(m, dec8(m, getReg<2>(m))); break;
    case 0x16: setReg<2>(m, imm8(m)); break;
    case 0x17: rotateA(m, static_cast<uint8_t>(m.regA << 1 | m.flagC), m.regA >> 7); break;
    case 0x18: jumpRelative(m, true); break;
    case 0x19: addHl(m, m.regDE); break;
    case 0x1A: m.regA = mapperRead(m, m.regDE); break;
    case 0x1B: m.regDE = static_cast<uint16_t>(m.regDE - 1); break;
    case 0x1C: setReg<3>(m, inc8(m, getReg<3>(m))); break;
    case 0x1D: setReg<3>(m, dec8(m, getReg<3>(m))); break;
    case 0x1E: setReg<3>(m, imm8(m)); break;
    case 0x1F: rotateA(m, static_cast<uint8_t>(m.regA >> 1 | m.flagC << 7), m.regA & 1); break;

    case 0x20: jumpRelative(m, !m.flagZ); break;
    case 0x21: m.regHL = imm16(m); break;
    case 0x22: storeByte(m, m.regHL, m.regA); m.regHL = static_cast<uint16_t>(m.regHL + 1); break;
    case 0x23: m.regHL = static_cast<uint16_t>(m.regHL + 1); break;
    case 0x24: setReg<4>(m, inc8(m, getReg<4>(m))); break;
    case 0x25: setReg<4>(m, dec8(m, getReg<4>(m))); break;
    case 0x26: setReg<4>(m, imm8(m)); break;
    case 0x27: daa(m); break;
    case 0x28: jumpRelative(m, m.flagZ); break;
    case 0x29: addHl(m, m.regHL); break;
    case 0x2A: m.regA = mapperRead(m, m.regHL); m.regHL = static_cast<uint16_t>(m.regHL + 1); break;
    case 0x2B: m.regHL = static_cast<uint16_t>(m.regHL - 1); break;
    case 0x2C: setReg<5>(m, inc8(m, getReg<5>(m))); break;
    case 0x2D: setReg<5>(m, dec8(m, getReg<5>(m))); break;
    case 0x2E: setReg<5>(m, imm8(m)); break;
    case 0x2F: m.regA = static_cast<uint8_t>(~m.regA); m.flagN = 1; m.flagH = 1; break;

    case 0x30: jumpRelative(m, !m.flagC); break;
    case 0x31: m.regSP = imm16(m); break;
    case 0x32: storeByte(m, m.regHL, m.regA); m.regHL = static_cast<uint16_t>(m.regHL - 1); break;
    case 0x33: m.regSP = static_cast<uint16_t>(m.regSP + 1); break;
    case 0x34: setReg<6>(m, inc8(m, getReg<6>(m))); break;
    case 0x35: setReg<6>(m, dec8(m, getReg<6>(m))); break;
    case 0x36: setReg<6>(m, imm8(m)); break;
    case 0x37: m.flagN = 0; m.flagH = 0; m.flagC = 1; break;
    case 0x38: jumpRelative(m, m.flagC); break;
    case 0x39: addHl(m, m.regSP); break;
    case 0x3A: m.regA = mapperRead(m, m.regHL); m.regHL = static_cast<uint16_t>(m.regHL - 1); break;
    case 0x3B: m.regSP = static_cast<uint16_t>(m.regSP - 1); break;
    case 0x3C: setReg<7>(m, inc8(m, getReg<7>(m))); break;
    case 0x3D: setReg<7>(m, dec8(m, getReg<7>(m))); break;
    case 0x3E: setReg<7>(m, imm8(m)); break;
    case 0x3F: m.flagN = 0; m.flagH = 0; m.flagC = !m.flagC; break;

#define VELNOR_REG(n) case n: registerBlock<n>(m); break;
#define VELNOR_REG8(n) VELNOR_REG(n) VELNOR_REG(n + 1) VELNOR_REG(n + 2) VELNOR_REG(n + 3) \
    VELNOR_REG(n + 4) VELNOR_REG(n + 5) VELNOR_REG(n + 6) VELNOR_REG(n + 7)
    VELNOR_REG8(0x40) VELNOR_REG8(0x48) VELNOR_REG8(0x50) VELNOR_REG8(0x58)
    VELNOR_REG8(0x60) VELNOR_REG8(0x68)
    VELNOR_REG(0x70) VELNOR_REG(0x71) VELNOR_REG(0x72) VELNOR_REG(0x73)
    VELNOR_REG(0x74) VELNOR_REG(0x75) VELNOR_REG(0x77)
    case 0x76: halt(m); break;
    VELNOR_REG8(0x78) VELNOR_REG8(0x80) VELNOR_REG8(0x88) VELNOR_REG8(0x90) VELNOR_REG8(0x98)
    VELNOR_REG8(0xA0) VELNOR_REG8(0xA8) VELNOR_REG8(0xB0) VELNOR_REG8(0xB8)
#undef VELNOR_REG8
#undef VELNOR_REG

    case 0xC0: returnIf(m, !m.flagZ); break;
    case 0xC1: m.regBC = pop(m); break;
    case 0xC2: jumpAbsolute(m, !m.flagZ); break;
    case 0xC3: m.regPC = imm16(m); break;
    case 0xC4: call(m, !m.flagZ); break;
    case 0xC5: push(m, m.regBC); break;
    case 0xC6: alu<0>(m, imm8(m)); break;
    case 0xC7: restart(m, 0x00); break;
    case 0xC8: returnIf(m, m.flagZ); break;
    case 0xC9: m.regPC = pop(m); break;
    case 0xCA: jumpAbsolute(m, m.flagZ); break;
    case 0xCB: executeCb(m); break;
    case 0xCC: call(m, m.flagZ); break;
    case 0xCD: call(m, true); break;
    case 0xCE: alu<1>(m, imm8(m)); break;
    case 0xCF: restart(m, 0x08); break;

    case 0xD0: returnIf(m, !m.flagC); break;
    case 0xD1: m.regDE = pop(m); break;
    case 0xD2: jumpAbsolute(m, !m.flagC); break;
    case 0xD4: call(m, !m.flagC); break;
    case 0xD5: push(m, m.regDE); break;
    case 0xD6: alu<2>(m, imm8(m)); break;
    case 0xD7: restart(m, 0x10); break;
    case 0xD8: returnIf(m, m.flagC); break;
    case 0xD9: m.regPC = pop(m); m.ime = 1; break;
    case 0xDA: jumpAbsolute(m, m.flagC); break;
    case 0xDC: call(m, m.flagC); break;
    case 0xDE: alu<3>(m, imm8(m)); break;
    case 0xDF: restart(m, 0x18); break;

    case 0xE0: storeByte(m, static_cast<uint16_t>(IO_PAGE + imm8(m)), m.regA); break;
    case 0xE1: m.regHL = pop(m); break;
    case 0xE2: storeByte(m, static_cast<uint16_t>(IO_PAGE + low(m.regBC)), m.regA); break;
    case 0xE5: push(m, m.regHL); break;
    case 0xE6: alu<4>(m, imm8(m)); break;
    case 0xE7: restart(m, 0x20); break;
    case 0xE8: m.regSP = spOffset(m); break;
    case 0xE9: m.regPC = m.regHL; break;
    case 0xEA: storeByte(m, imm16(m), m.regA); break;
    case 0xEE: alu<5>(m, imm8(m)); break;
    case 0xEF: restart(m, 0x28); break;

    case 0xF0: m.regA = mapperRead(m, static_cast<uint16_t>(IO_PAGE + imm8(m))); break;
    case 0xF1: popAf(m); break;
    case 0xF2: m.regA = mapperRead(m, static_cast<uint16_t>(IO_PAGE + low(m.regBC))); break;
    case 0xF3: m.ime = 0; m.imePending = 0; break;
    case 0xF5: pushAf(m); break;
    case 0xF6: alu<6>(m, imm8(m)); break;
    case 0xF7: restart(m, 0x30); break;
    case 0xF8: m.regHL = spOffset(m); break;
    case 0xF9: m.regSP = m.regHL; break;
    case 0xFA: m.regA = mapperRead(m, imm16(m)); break;
    case 0xFB: m.imePending = 1; break;
    case 0xFE: alu<7>(m, imm8(m)); break;
    case 0xFF: restart(m, 0x38); break;

    case 0xD3: case 0xDB: case 0xDD: case 0xE3: case 0xE4: case 0xEB:
    case 0xEC: case 0xED: case 0xF4: case 0xFC: case 0xFD:
        unknownOpcode(m, opcode);
        break;
    }
}

}  // namespace velnor::cpu
