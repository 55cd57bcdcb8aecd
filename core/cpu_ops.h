// Building blocks of the SM83 instructions, inlined into the decoder of
// core/cpu_decode.h. Operand indices follow the opcode encoding: 0 B, 1 C, 2 D,
// 3 E, 4 H, 5 L, 6 (HL), 7 A; with a constant index every accessor folds to
// a single field access (or one controller call for (HL)). They are forced
// inline: the decoder is itself inlined into the execution step, a body
// too large for the compiler to inline them by its own measure.
#pragma once

#include <cstdint>
#include <type_traits>

#include "cart/mappers.h"
#include "records/shared.h"
#include "core/bus.h"
#include "core/event_deadline.h"
#include "records/machine.h"

namespace velnor::cpu {

// The CPU registers the decoder works on: the machine's own fields, or a
// copy of them in locals (a run of instructions under the event deadline,
// core/step.cpp) that the compiler keeps in host registers, as no store
// through a byte pointer can reach them. The copy is written back before
// anything outside the decoder can look at the registers. The run keeps
// the event budget in the copy too: every out-of-line call that may read
// or change it (a register access, a controller, the catch-up of the
// counters, an end of the run) goes through outOfLine, which writes it
// back to the machine first and reads it again after.
struct CpuRegisters {
    uint8_t regA, regF;
    uint16_t regBC, regDE, regHL, regSP, regPC;
    int32_t flagC, flagH, flagZ, flagN;
    int32_t budget;
};

// Out-of-line calls of a run: the budget in memory while they run.
struct RunCall {
    static constexpr bool kWatched = false;
    Machine& m;
    int32_t& budget;
    [[gnu::always_inline]] void before() const { m.shared->step.eventBudget = budget; }
    [[gnu::always_inline]] void after() const { budget = m.shared->step.eventBudget; }
    template <auto Function, class... Args>
    [[gnu::always_inline]] auto invoke(Machine& machine, Args... args) const {
        before();
        if constexpr (std::is_void_v<decltype(Function(machine, args...))>) {
            Function(machine, args...);
            after();
        } else {
            const auto result = Function(machine, args...);
            after();
            return result;
        }
    }
};

[[gnu::always_inline]] inline PlainCall outOfLine(Machine&, Machine&) { return {}; }
[[gnu::always_inline]] inline RunCall outOfLine(Machine& m, CpuRegisters& c) { return {m, c.budget}; }

// The decoder's own end of a run (EI, RETI, HALT).
template <class Regs>
[[gnu::always_inline]] inline void endRun(Machine& m, Regs& c) {
    const auto call = outOfLine(m, c);
    call.before();
    endInstructionRun(m);
    call.after();
}

[[gnu::always_inline]] inline uint8_t high(uint16_t pair) { return static_cast<uint8_t>(pair >> 8); }
[[gnu::always_inline]] inline uint8_t low(uint16_t pair) { return static_cast<uint8_t>(pair); }
[[gnu::always_inline]] inline void setHigh(uint16_t& pair, uint8_t v) { pair = static_cast<uint16_t>((pair & 0x00FF) | (v << 8)); }
[[gnu::always_inline]] inline void setLow(uint16_t& pair, uint8_t v) { pair = static_cast<uint16_t>((pair & 0xFF00) | v); }

template <int R, class Regs>
[[gnu::always_inline]] inline uint8_t getReg(Machine& m, Regs& c) {
    if constexpr (R == 0) return high(c.regBC);
    else if constexpr (R == 1) return low(c.regBC);
    else if constexpr (R == 2) return high(c.regDE);
    else if constexpr (R == 3) return low(c.regDE);
    else if constexpr (R == 4) return high(c.regHL);
    else if constexpr (R == 5) return low(c.regHL);
    else if constexpr (R == 6) return mapperRead(m, c.regHL, outOfLine(m, c));
    else return c.regA;
}

template <int R, class Regs>
[[gnu::always_inline]] inline void setReg(Machine& m, Regs& c, uint8_t v) {
    if constexpr (R == 0) setHigh(c.regBC, v);
    else if constexpr (R == 1) setLow(c.regBC, v);
    else if constexpr (R == 2) setHigh(c.regDE, v);
    else if constexpr (R == 3) setLow(c.regDE, v);
    else if constexpr (R == 4) setHigh(c.regHL, v);
    else if constexpr (R == 5) setLow(c.regHL, v);
    else if constexpr (R == 6) storeByte(m, c.regHL, v, outOfLine(m, c));
    else c.regA = v;
}

// Immediate operands.
template <class Regs>
[[gnu::always_inline]] inline uint8_t imm8(Machine& m, Regs& c) { return fetchByte(m, c.regPC++); }
template <class Regs>
[[gnu::always_inline]] inline uint16_t imm16(Machine& m, Regs& c) {
    uint16_t v = fetchWord(m, c.regPC);
    c.regPC = static_cast<uint16_t>(c.regPC + 2);
    return v;
}

// Stack: the high byte goes to SP-1 first, then the low byte to SP-2.
template <class Regs>
[[gnu::always_inline]] inline void push(Machine& m, Regs& c, uint16_t v) {
    c.regSP = static_cast<uint16_t>(c.regSP - 1);
    storeByte(m, c.regSP, high(v), outOfLine(m, c));
    c.regSP = static_cast<uint16_t>(c.regSP - 1);
    storeByte(m, c.regSP, low(v), outOfLine(m, c));
}
template <class Regs>
[[gnu::always_inline]] inline uint16_t pop(Machine& m, Regs& c) {
    uint8_t lo = mapperRead(m, c.regSP, outOfLine(m, c));
    c.regSP = static_cast<uint16_t>(c.regSP + 1);
    uint8_t hi = mapperRead(m, c.regSP, outOfLine(m, c));
    c.regSP = static_cast<uint16_t>(c.regSP + 1);
    return static_cast<uint16_t>(lo | hi << 8);
}

// 8-bit arithmetic. Half carry comes from bit 3, carry from bit 7.
template <class Regs>
[[gnu::always_inline]] inline void add8(Machine& m, Regs& c, uint8_t v, int carry) {
    int a = c.regA;
    int r = a + v + carry;
    c.flagH = ((a & 0xF) + (v & 0xF) + carry) > 0xF;
    c.flagC = r > 0xFF;
    c.flagN = 0;
    c.regA = static_cast<uint8_t>(r);
    c.flagZ = c.regA == 0;
}
template <class Regs>
[[gnu::always_inline]] inline uint8_t sub8(Machine& m, Regs& c, uint8_t v, int carry) {
    int a = c.regA;
    int r = a - v - carry;
    c.flagH = (a & 0xF) < (v & 0xF) + carry;
    c.flagC = r < 0;
    c.flagN = 1;
    uint8_t result = static_cast<uint8_t>(r);
    c.flagZ = result == 0;
    return result;
}
template <class Regs>
[[gnu::always_inline]] inline void logic(Machine& m, Regs& c, uint8_t result, int halfCarry) {
    c.regA = result;
    c.flagZ = result == 0;
    c.flagN = 0;
    c.flagH = halfCarry;
    c.flagC = 0;
}

// The eight ALU operations of opcodes 0x80-0xBF and 0xC6-0xFE, in encoding
// order: ADD ADC SUB SBC AND XOR OR CP.
template <int Op, class Regs>
[[gnu::always_inline]] inline void alu(Machine& m, Regs& c, uint8_t v) {
    if constexpr (Op == 0) add8(m, c, v, 0);
    else if constexpr (Op == 1) add8(m, c, v, c.flagC);
    else if constexpr (Op == 2) c.regA = sub8(m, c, v, 0);
    else if constexpr (Op == 3) c.regA = sub8(m, c, v, c.flagC);
    else if constexpr (Op == 4) logic(m, c, c.regA & v, 1);
    else if constexpr (Op == 5) logic(m, c, c.regA ^ v, 0);
    else if constexpr (Op == 6) logic(m, c, c.regA | v, 0);
    else sub8(m, c, v, 0);
}

template <class Regs>
[[gnu::always_inline]] inline uint8_t inc8(Machine& m, Regs& c, uint8_t v) {
    uint8_t r = static_cast<uint8_t>(v + 1);
    c.flagZ = r == 0;
    c.flagN = 0;
    c.flagH = (r & 0xF) == 0;
    return r;
}
template <class Regs>
[[gnu::always_inline]] inline uint8_t dec8(Machine& m, Regs& c, uint8_t v) {
    uint8_t r = static_cast<uint8_t>(v - 1);
    c.flagZ = r == 0;
    c.flagN = 1;
    c.flagH = (r & 0xF) == 0xF;
    return r;
}

template <class Regs>
[[gnu::always_inline]] inline void addHl(Machine& m, Regs& c, uint16_t v) {
    int hl = c.regHL;
    int r = hl + v;
    c.flagN = 0;
    c.flagH = ((hl & 0xFFF) + (v & 0xFFF)) > 0xFFF;
    c.flagC = r > 0xFFFF;
    c.regHL = static_cast<uint16_t>(r);
}

// SP plus a signed byte, shared by ADD SP,e and LD HL,SP+e. H is taken from
// bit 12 of the carry vector and C from the direction of the 16-bit wrap.
template <class Regs>
[[gnu::always_inline]] inline uint16_t spOffset(Machine& m, Regs& c) {
    int e = static_cast<int8_t>(imm8(m, c));
    uint16_t sp = c.regSP;
    uint16_t r = static_cast<uint16_t>(sp + e);
    c.flagZ = 0;
    c.flagN = 0;
    c.flagH = ((sp ^ static_cast<uint16_t>(e) ^ r) >> 12) & 1;
    c.flagC = e >= 0 ? r < sp : r > sp;
    return r;
}

// Decimal adjust as this machine defines it: both corrections test the
// nibbles of A (the high one after the low correction) and carry is only
// ever set.
template <class Regs>
[[gnu::always_inline]] inline void daa(Machine& m, Regs& c) {
    uint8_t a = c.regA;
    if (!c.flagN) {
        if ((a & 0xF) > 9 || c.flagH) a = static_cast<uint8_t>(a + 0x06);
        if ((a >> 4) >= 0xA || c.flagC) {
            a = static_cast<uint8_t>(a + 0x60);
            c.flagC = 1;
        }
    } else {
        if ((a & 0xF) > 9 || c.flagH) a = static_cast<uint8_t>(a - 0x06);
        if ((a >> 4) >= 0xA || c.flagC) {
            a = static_cast<uint8_t>(a - 0x60);
            c.flagC = 1;
        }
    }
    c.regA = a;
    c.flagZ = a == 0;
    c.flagH = 0;
}

// Rotates and shifts of the CB set, in encoding order:
// RLC RRC RL RR SLA SRA SWAP SRL. Z from the result, N and H cleared.
template <int Op, class Regs>
[[gnu::always_inline]] inline uint8_t shift(Machine& m, Regs& c, uint8_t v) {
    uint8_t r;
    if constexpr (Op == 0) { c.flagC = v >> 7; r = static_cast<uint8_t>(v << 1 | v >> 7); }
    else if constexpr (Op == 1) { c.flagC = v & 1; r = static_cast<uint8_t>(v >> 1 | v << 7); }
    else if constexpr (Op == 2) { r = static_cast<uint8_t>(v << 1 | c.flagC); c.flagC = v >> 7; }
    else if constexpr (Op == 3) { r = static_cast<uint8_t>(v >> 1 | c.flagC << 7); c.flagC = v & 1; }
    else if constexpr (Op == 4) { c.flagC = v >> 7; r = static_cast<uint8_t>(v << 1); }
    else if constexpr (Op == 5) { c.flagC = v & 1; r = static_cast<uint8_t>((v >> 1) | (v & 0x80)); }
    else if constexpr (Op == 6) { c.flagC = 0; r = static_cast<uint8_t>(v << 4 | v >> 4); }
    else { c.flagC = v & 1; r = static_cast<uint8_t>(v >> 1); }
    c.flagZ = r == 0;
    c.flagN = 0;
    c.flagH = 0;
    return r;
}

// One CB-prefixed operation, decoded from its constant second byte.
template <int Code, class Regs>
[[gnu::always_inline]] inline void cbOperation(Machine& m, Regs& c) {
    constexpr int kind = Code >> 6;
    constexpr int y = (Code >> 3) & 7;
    constexpr int r = Code & 7;
    if constexpr (kind == 0) {
        setReg<r>(m, c, shift<y>(m, c, getReg<r>(m, c)));
    } else if constexpr (kind == 1) {
        c.flagZ = !((getReg<r>(m, c) >> y) & 1);
        c.flagN = 0;
        c.flagH = 1;
    } else if constexpr (kind == 2) {
        setReg<r>(m, c, static_cast<uint8_t>(getReg<r>(m, c) & ~(1 << y)));
    } else {
        setReg<r>(m, c, static_cast<uint8_t>(getReg<r>(m, c) | (1 << y)));
    }
}

// Opcodes 0x40-0xBF: LD r,r' (with HALT at the place of LD (HL),(HL)) and
// the ALU operations on registers.
template <int Code, class Regs>
[[gnu::always_inline]] inline void registerBlock(Machine& m, Regs& c) {
    constexpr int y = (Code >> 3) & 7;
    constexpr int r = Code & 7;
    if constexpr (Code < 0x80) {
        // LD B,B doubles as the breakpoint test programs use to say "done".
        if constexpr (Code == 0x40) m.shared->step.ldBbHit = 1;
        setReg<y>(m, c, getReg<r>(m, c));
    } else {
        alu<y>(m, c, getReg<r>(m, c));
    }
}

}  // namespace velnor::cpu
