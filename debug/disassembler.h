// SM83 disassembly for the debugger and the trace: one instruction from its
// bytes, in the common assemblers' syntax (LD A,($FF44)), with jump and call
// targets named from a symbol table when one is given.
#pragma once

#include <cstdint>
#include <string>

namespace velnor {

struct Machine;
struct SymbolTable;

struct Disassembly {
    std::string text;
    int length = 1;       // bytes, 1-3
    uint16_t target = 0;  // the address a jump, call or restart goes to
    bool hasTarget = false;
    bool isCall = false;  // CALL or RST: "step over" runs until it returns
};

// Bytes at least `length` long: the opcode and up to two operand bytes.
// `address` is where the instruction sits (for relative jumps); `bank`
// the bank the target is looked up in for a name.
Disassembly disassembleBytes(const uint8_t bytes[3], uint16_t address,
                             const SymbolTable* symbols = nullptr, int bank = 0);

// The instruction at `address` as the CPU would fetch it, peeked through
// the page table (no register is computed, nothing is read on the bus).
Disassembly disassembleAt(const Machine& machine, uint16_t address,
                          const SymbolTable* symbols = nullptr);

// Bytes of an instruction from its opcode (the CB prefix counts as 2).
int instructionLength(uint8_t opcode);

}  // namespace velnor
