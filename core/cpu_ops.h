// Building blocks of the SM83 instructions, inlined into the decoder of
// core/cpu_decode.h. Operand indices follow the opcode encoding: 0 B, 1 C, 2 D,
// 3 E, 4 H, 5 L, 6 (HL), 7 A; with a constant index every accessor folds to
// a single field access (or one controller call for (HL)). They are forced
// inline: the decoder is itself inlined into the execution step, a body
// too large for the compiler to inline them by its own measure.
#pragma once

#include <cstdint>

#include "cart/mappers.h"
#include "records/shared.h"
#include "core/bus.h"
#include "records/machine.h"

namespace velnor::cpu {

[[gnu::always_inline]] inline uint8_t high(uint16_t pair) { return static_cast<uint8_t>(pair >> 8); }
[[gnu::always_inline]] inline uint8_t low(uint16_t pair) { return static_cast<uint8_t>(pair); }
[[gnu::always_inline]] inline void setHigh(uint16_t& pair, uint8_t v) { pair = static_cast<uint16_t>((pair & 0x00FF) | (v << 8)); }
[[gnu::always_inline]] inline void setLow(uint16_t& pair, uint8_t v) { pair = static_cast<uint16_t>((pair & 0xFF00) | v); }

template <int R>
[[gnu::always_inline]] inline uint8_t getReg(Machine& m) {
    if constexpr (R == 0) return high(m.regBC);
    else if constexpr (R == 1) return low(m.regBC);
    else if constexpr (R == 2) return high(m.regDE);
    else if constexpr (R == 3) return low(m.regDE);
    else if constexpr (R == 4) return high(m.regHL);
    else if constexpr (R == 5) return low(m.regHL);
    else if constexpr (R == 6) return mapperRead(m, m.regHL);
    else return m.regA;
}

template <int R>
[[gnu::always_inline]] inline void setReg(Machine& m, uint8_t v) {
    if constexpr (R == 0) setHigh(m.regBC, v);
    else if constexpr (R == 1) setLow(m.regBC, v);
    else if constexpr (R == 2) setHigh(m.regDE, v);
    else if constexpr (R == 3) setLow(m.regDE, v);
    else if constexpr (R == 4) setHigh(m.regHL, v);
    else if constexpr (R == 5) setLow(m.regHL, v);
    else if constexpr (R == 6) storeByte(m, m.regHL, v);
    else m.regA = v;
}

// Immediate operands.
[[gnu::always_inline]] inline uint8_t imm8(Machine& m) { return fetchByte(m, m.regPC++); }
[[gnu::always_inline]] inline uint16_t imm16(Machine& m) {
    uint16_t v = fetchWord(m, m.regPC);
    m.regPC = static_cast<uint16_t>(m.regPC + 2);
    return v;
}

// Stack: the high byte goes to SP-1 first, then the low byte to SP-2.
[[gnu::always_inline]] inline void push(Machine& m, uint16_t v) {
    m.regSP = static_cast<uint16_t>(m.regSP - 1);
    storeByte(m, m.regSP, high(v));
    m.regSP = static_cast<uint16_t>(m.regSP - 1);
    storeByte(m, m.regSP, low(v));
}
[[gnu::always_inline]] inline uint16_t pop(Machine& m) {
    uint8_t lo = mapperRead(m, m.regSP);
    m.regSP = static_cast<uint16_t>(m.regSP + 1);
    uint8_t hi = mapperRead(m, m.regSP);
    m.regSP = static_cast<uint16_t>(m.regSP + 1);
    return static_cast<uint16_t>(lo | hi << 8);
}

// 8-bit arithmetic. Half carry comes from bit 3, carry from bit 7.
[[gnu::always_inline]] inline void add8(Machine& m, uint8_t v, int carry) {
    int a = m.regA;
    int r = a + v + carry;
    m.flagH = ((a & 0xF) + (v & 0xF) + carry) > 0xF;
    m.flagC = r > 0xFF;
    m.flagN = 0;
    m.regA = static_cast<uint8_t>(r);
    m.flagZ = m.regA == 0;
}
[[gnu::always_inline]] inline uint8_t sub8(Machine& m, uint8_t v, int carry) {
    int a = m.regA;
    int r = a - v - carry;
    m.flagH = (a & 0xF) < (v & 0xF) + carry;
    m.flagC = r < 0;
    m.flagN = 1;
    uint8_t result = static_cast<uint8_t>(r);
    m.flagZ = result == 0;
    return result;
}
[[gnu::always_inline]] inline void logic(Machine& m, uint8_t result, int halfCarry) {
    m.regA = result;
    m.flagZ = result == 0;
    m.flagN = 0;
    m.flagH = halfCarry;
    m.flagC = 0;
}

// The eight ALU operations of opcodes 0x80-0xBF and 0xC6-0xFE, in encoding
// order: ADD ADC SUB SBC AND XOR OR CP.
template <int Op>
[[gnu::always_inline]] inline void alu(Machine& m, uint8_t v) {
    if constexpr (Op == 0) add8(m, v, 0);
    else if constexpr (Op == 1) add8(m, v, m.flagC);
    else if constexpr (Op == 2) m.regA = sub8(m, v, 0);
    else if constexpr (Op == 3) m.regA = sub8(m, v, m.flagC);
    else if constexpr (Op == 4) logic(m, m.regA & v, 1);
    else if constexpr (Op == 5) logic(m, m.regA ^ v, 0);
    else if constexpr (Op == 6) logic(m, m.regA | v, 0);
    else sub8(m, v, 0);
}

[[gnu::always_inline]] inline uint8_t inc8(Machine& m, uint8_t v) {
    uint8_t r = static_cast<uint8_t>(v + 1);
    m.flagZ = r == 0;
    m.flagN = 0;
    m.flagH = (r & 0xF) == 0;
    return r;
}
[[gnu::always_inline]] inline uint8_t dec8(Machine& m, uint8_t v) {
    uint8_t r = static_cast<uint8_t>(v - 1);
    m.flagZ = r == 0;
    m.flagN = 1;
    m.flagH = (r & 0xF) == 0xF;
    return r;
}

[[gnu::always_inline]] inline void addHl(Machine& m, uint16_t v) {
    int hl = m.regHL;
    int r = hl + v;
    m.flagN = 0;
    m.flagH = ((hl & 0xFFF) + (v & 0xFFF)) > 0xFFF;
    m.flagC = r > 0xFFFF;
    m.regHL = static_cast<uint16_t>(r);
}

// SP plus a signed byte, shared by ADD SP,e and LD HL,SP+e. H is taken from
// bit 12 of the carry vector and C from the direction of the 16-bit wrap.
[[gnu::always_inline]] inline uint16_t spOffset(Machine& m) {
    int e = static_cast<int8_t>(imm8(m));
    uint16_t sp = m.regSP;
    uint16_t r = static_cast<uint16_t>(sp + e);
    m.flagZ = 0;
    m.flagN = 0;
    m.flagH = ((sp ^ static_cast<uint16_t>(e) ^ r) >> 12) & 1;
    m.flagC = e >= 0 ? r < sp : r > sp;
    return r;
}

// Decimal adjust as this machine defines it: both corrections test the
// nibbles of A (the high one after the low correction) and carry is only
// ever set.
[[gnu::always_inline]] inline void daa(Machine& m) {
    uint8_t a = m.regA;
    if (!m.flagN) {
        if ((a & 0xF) > 9 || m.flagH) a = static_cast<uint8_t>(a + 0x06);
        if ((a >> 4) >= 0xA || m.flagC) {
            a = static_cast<uint8_t>(a + 0x60);
            m.flagC = 1;
        }
    } else {
        if ((a & 0xF) > 9 || m.flagH) a = static_cast<uint8_t>(a - 0x06);
        if ((a >> 4) >= 0xA || m.flagC) {
            a = static_cast<uint8_t>(a - 0x60);
            m.flagC = 1;
        }
    }
    m.regA = a;
    m.flagZ = a == 0;
    m.flagH = 0;
}

// Rotates and shifts of the CB set, in encoding order:
// RLC RRC RL RR SLA SRA SWAP SRL. Z from the result, N and H cleared.
template <int Op>
[[gnu::always_inline]] inline uint8_t shift(Machine& m, uint8_t v) {
    uint8_t r;
    if constexpr (Op == 0) { m.flagC = v >> 7; r = static_cast<uint8_t>(v << 1 | v >> 7); }
    else if constexpr (Op == 1) { m.flagC = v & 1; r = static_cast<uint8_t>(v >> 1 | v << 7); }
    else if constexpr (Op == 2) { r = static_cast<uint8_t>(v << 1 | m.flagC); m.flagC = v >> 7; }
    else if constexpr (Op == 3) { r = static_cast<uint8_t>(v >> 1 | m.flagC << 7); m.flagC = v & 1; }
    else if constexpr (Op == 4) { m.flagC = v >> 7; r = static_cast<uint8_t>(v << 1); }
    else if constexpr (Op == 5) { m.flagC = v & 1; r = static_cast<uint8_t>((v >> 1) | (v & 0x80)); }
    else if constexpr (Op == 6) { m.flagC = 0; r = static_cast<uint8_t>(v << 4 | v >> 4); }
    else { m.flagC = v & 1; r = static_cast<uint8_t>(v >> 1); }
    m.flagZ = r == 0;
    m.flagN = 0;
    m.flagH = 0;
    return r;
}

// One CB-prefixed operation, decoded from its constant second byte.
template <int Code>
[[gnu::always_inline]] inline void cbOperation(Machine& m) {
    constexpr int kind = Code >> 6;
    constexpr int y = (Code >> 3) & 7;
    constexpr int r = Code & 7;
    if constexpr (kind == 0) {
        setReg<r>(m, shift<y>(m, getReg<r>(m)));
    } else if constexpr (kind == 1) {
        m.flagZ = !((getReg<r>(m) >> y) & 1);
        m.flagN = 0;
        m.flagH = 1;
    } else if constexpr (kind == 2) {
        setReg<r>(m, static_cast<uint8_t>(getReg<r>(m) & ~(1 << y)));
    } else {
        setReg<r>(m, static_cast<uint8_t>(getReg<r>(m) | (1 << y)));
    }
}

// Opcodes 0x40-0xBF: LD r,r' (with HALT at the place of LD (HL),(HL)) and
// the ALU operations on registers.
template <int Code>
[[gnu::always_inline]] inline void registerBlock(Machine& m) {
    constexpr int y = (Code >> 3) & 7;
    constexpr int r = Code & 7;
    if constexpr (Code < 0x80) {
        // LD B,B doubles as the breakpoint test programs use to say "done".
        if constexpr (Code == 0x40) m.shared->step.ldBbHit = 1;
        setReg<y>(m, getReg<r>(m));
    } else {
        alu<y>(m, getReg<r>(m));
    }
}

}  // namespace velnor::cpu
