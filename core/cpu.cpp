#include "core/cpu.h"

#include <cstdio>

#include "core/cpu_decode.h"
#include "common/messages.h"

namespace velnor {

// Clocks per opcode (4.194304 MHz single-speed clocks). Conditional jumps,
// calls and returns are listed at their not-taken cost; the decoder raises
// stepClocks when the branch is taken. Undefined opcodes cost nothing.
const uint8_t opcodeClocks[256] = {
    //  0   1   2   3   4   5   6   7   8   9   A   B   C   D   E   F
    4, 12,  8,  8,  4,  4,  8,  4, 20,  8,  8,  8,  4,  4,  8,  4,   // 0x00
    4, 12,  8,  8,  4,  4,  8,  4, 12,  8,  8,  8,  4,  4,  8,  4,   // 0x10
    8, 12,  8,  8,  4,  4,  8,  4,  8,  8,  8,  8,  4,  4,  8,  4,   // 0x20
    8, 12,  8,  8, 12, 12, 12,  4,  8,  8,  8,  8,  4,  4,  8,  4,   // 0x30
    4,  4,  4,  4,  4,  4,  8,  4,  4,  4,  4,  4,  4,  4,  8,  4,   // 0x40
    4,  4,  4,  4,  4,  4,  8,  4,  4,  4,  4,  4,  4,  4,  8,  4,   // 0x50
    4,  4,  4,  4,  4,  4,  8,  4,  4,  4,  4,  4,  4,  4,  8,  4,   // 0x60
    8,  8,  8,  8,  8,  8,  4,  8,  4,  4,  4,  4,  4,  4,  8,  4,   // 0x70
    4,  4,  4,  4,  4,  4,  8,  4,  4,  4,  4,  4,  4,  4,  8,  4,   // 0x80
    4,  4,  4,  4,  4,  4,  8,  4,  4,  4,  4,  4,  4,  4,  8,  4,   // 0x90
    4,  4,  4,  4,  4,  4,  8,  4,  4,  4,  4,  4,  4,  4,  8,  4,   // 0xA0
    4,  4,  4,  4,  4,  4,  8,  4,  4,  4,  4,  4,  4,  4,  8,  4,   // 0xB0
    8, 12, 12, 16, 12, 16,  8, 16,  8, 16, 12,  4, 12, 24,  8, 16,   // 0xC0
    8, 12, 12,  0, 12, 16,  8, 16,  8, 16, 12,  0, 12,  0,  8, 16,   // 0xD0
   12, 12,  8,  0,  0, 16,  8, 16, 16,  4, 16,  0,  0,  0,  8, 16,   // 0xE0
   12, 12,  8,  4,  0, 16,  8, 16, 12,  8, 16,  4,  0,  0,  8, 16,   // 0xF0
};

// CB-prefixed operations: 8 on a register, 16 read-modify-write on (HL),
// 12 for BIT n,(HL), which only reads.
#define VELNOR_CB_ROW(hl) 8, 8, 8, 8, 8, 8, hl, 8, 8, 8, 8, 8, 8, 8, hl, 8
const uint8_t cbOpcodeClocks[256] = {
    VELNOR_CB_ROW(16), VELNOR_CB_ROW(16), VELNOR_CB_ROW(16), VELNOR_CB_ROW(16),
    VELNOR_CB_ROW(12), VELNOR_CB_ROW(12), VELNOR_CB_ROW(12), VELNOR_CB_ROW(12),
    VELNOR_CB_ROW(16), VELNOR_CB_ROW(16), VELNOR_CB_ROW(16), VELNOR_CB_ROW(16),
    VELNOR_CB_ROW(16), VELNOR_CB_ROW(16), VELNOR_CB_ROW(16), VELNOR_CB_ROW(16),
};
#undef VELNOR_CB_ROW

namespace cpu {

void unknownOpcode(Machine& m, uint8_t opcode) {
    MachineShared& shared = *m.shared;
    if (!shared.settings.haltOnUnknownOpcode) return;
    char text[160];
    std::snprintf(text, sizeof text, "%s PC:%x, %s:%x bank %x", message(MsgUnknownOpcode),
                  static_cast<unsigned>(m.regPC), message(MsgOpcode), static_cast<unsigned>(opcode),
                  static_cast<unsigned>(m.romBankLow));
    showMessage(shared, text);
    shared.emulationRunning = 0;
    m.frameCounter += 1;  // ends the frame that is running
    endInstructionRun(m);
}

int32_t executeCb(Machine& m, uint8_t& opcode) { return decodeCb(m, m, opcode); }

}  // namespace cpu

void executeInstruction(Machine& m) {
    uint8_t opcode;
    StepValues& step = m.shared->step;
    step.stepClocks = cpu::decodeInstruction<false>(m, m, opcode);
    step.currentOpcode = opcode;
}

}  // namespace velnor
