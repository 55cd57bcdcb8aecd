/*
 * Turns the bytes of one SM83 instruction into text, a length and, where the destination is fixed
 * by the bytes, a target address. Opcodes 0x40 to 0xBF and those behind the CB prefix are put
 * together from their bit fields; the rest come from form strings whose small letters mark the
 * operand. Length and text are read from the same form, so changing a form changes both. Nothing
 * is kept between calls.
 */
#include "debug/disassembler.h"

#include <cstdio>
#include <string_view>

#include "debug/machine_view.h"
#include "debug/symbols.h"
#include "records/io_register.h"

namespace velnor {

namespace {

// In the order of an opcode's three-bit register field; index 6 is the byte at HL, not a register.
const char* const kRegs[8] = {"B", "C", "D", "E", "H", "L", "(HL)", "A"};
// Each entry brings its own separator, because the register name is appended straight after it.
const char* const kAlu[8] = {"ADD A,", "ADC A,", "SUB ", "SBC A,", "AND ", "XOR ", "OR ", "CP "};
const char* const kRotates[8] = {"RLC", "RRC", "RL", "RR", "SLA", "SRA", "SWAP", "SRL"};

// The opcodes outside the two regular blocks (LD r,r' and the ALU rows).
// Operand marks: b an 8-bit value, w a 16-bit value, a a 16-bit address,
// h a high-page address (0xFF00 + n), r a relative jump, s a signed offset.
const char* const kLow[64] = {
    "NOP", "LD BC,w", "LD (BC),A", "INC BC", "INC B", "DEC B", "LD B,b", "RLCA",
    "LD (a),SP", "ADD HL,BC", "LD A,(BC)", "DEC BC", "INC C", "DEC C", "LD C,b", "RRCA",
    "STOP", "LD DE,w", "LD (DE),A", "INC DE", "INC D", "DEC D", "LD D,b", "RLA",
    "JR r", "ADD HL,DE", "LD A,(DE)", "DEC DE", "INC E", "DEC E", "LD E,b", "RRA",
    "JR NZ,r", "LD HL,w", "LD (HL+),A", "INC HL", "INC H", "DEC H", "LD H,b", "DAA",
    "JR Z,r", "ADD HL,HL", "LD A,(HL+)", "DEC HL", "INC L", "DEC L", "LD L,b", "CPL",
    "JR NC,r", "LD SP,w", "LD (HL-),A", "INC SP", "INC (HL)", "DEC (HL)", "LD (HL),b", "SCF",
    "JR C,r", "ADD HL,SP", "LD A,(HL-)", "DEC SP", "INC A", "DEC A", "LD A,b", "CCF",
};
// Indexed by opcode - 0xC0. PREFIX only holds the place of 0xCB, which is handled before this
// table is looked at. The DB rows are opcodes without an instruction; their hex digits must stay
// capitals, or a small b would be taken for an operand mark.
const char* const kHigh[64] = {
    "RET NZ", "POP BC", "JP NZ,a", "JP a", "CALL NZ,a", "PUSH BC", "ADD A,b", "RST $00",
    "RET Z", "RET", "JP Z,a", "PREFIX", "CALL Z,a", "CALL a", "ADC A,b", "RST $08",
    "RET NC", "POP DE", "JP NC,a", "DB $D3", "CALL NC,a", "PUSH DE", "SUB b", "RST $10",
    "RET C", "RETI", "JP C,a", "DB $DB", "CALL C,a", "DB $DD", "SBC A,b", "RST $18",
    "LDH (h),A", "POP HL", "LD ($FF00+C),A", "DB $E3", "DB $E4", "PUSH HL", "AND b", "RST $20",
    "ADD SP,s", "JP HL", "LD (a),A", "DB $EB", "DB $EC", "DB $ED", "XOR b", "RST $28",
    "LDH A,(h)", "POP AF", "LD A,($FF00+C)", "DI", "DB $F4", "PUSH AF", "OR b", "RST $30",
    "LD HL,SP+s", "LD SP,HL", "LD A,(a)", "EI", "DB $FC", "DB $FD", "CP b", "RST $38",
};

std::string hex(unsigned value, int digits) {
    char text[8];
    std::snprintf(text, sizeof text, "$%0*X", digits, value);
    return text;
}

std::string targetName(uint16_t target, const SymbolTable* symbols, int bank) {
    if (symbols) {
        // Addresses below 0x4000 sit in bank 0 whatever is switched in above.
        const Symbol* symbol = findSymbol(*symbols, target < 0x4000 ? 0 : bank, target);
        if (symbol) return symbol->name;
    }
    return hex(target, 4);
}

// The top two bits pick the group, the middle three a bit number or, in group 0, the rotate. So
// 0x7C gives "BIT 7,H" and 0x37 gives "SWAP A". Group 0 never reaches the null entry of kBitOps.
Disassembly cbInstruction(uint8_t code) {
    Disassembly d;
    d.length = 2;
    const int group = code >> 6, bit = (code >> 3) & 7;
    const char* reg = kRegs[code & 7];
    static const char* const kBitOps[4] = {nullptr, "BIT", "RES", "SET"};
    if (group == 0) d.text = std::string(kRotates[bit]) + " " + reg;
    else d.text = std::string(kBitOps[group]) + " " + std::to_string(bit) + "," + reg;
    return d;
}

}  // namespace

int instructionLength(uint8_t opcode) {
    if (opcode == 0xCB) return 2;
    if (opcode >= 0x40 && opcode < 0xC0) return 1;
    const char* form = opcode < 0x40 ? kLow[opcode] : kHigh[opcode - 0xC0];
    // No form has more than one operand mark, so the first one found settles the length.
    for (const char* p = form; *p; ++p) {
        if (*p == 'w' || *p == 'a') {
            // "LD (a),SP" and the like; a mnemonic's own letters are capitals.
            return 3;
        }
        if (*p == 'b' || *p == 'h' || *p == 'r' || *p == 's') return 2;
    }
    return 1;
}

Disassembly disassembleBytes(const uint8_t bytes[3], uint16_t address, const SymbolTable* symbols,
                             int bank) {
    const uint8_t opcode = bytes[0];
    if (opcode == 0xCB) return cbInstruction(bytes[1]);
    Disassembly d;
    // HALT sits where the pattern of the next block would give LD (HL),(HL), so it has to be
    // picked out first.
    if (opcode == 0x76) {
        d.text = "HALT";
        return d;
    }
    if (opcode >= 0x40 && opcode < 0x80) {
        d.text = std::string("LD ") + kRegs[(opcode >> 3) & 7] + "," + kRegs[opcode & 7];
        return d;
    }
    if (opcode >= 0x80 && opcode < 0xC0) {
        d.text = std::string(kAlu[(opcode >> 3) & 7]) + kRegs[opcode & 7];
        return d;
    }
    const char* form = opcode < 0x40 ? kLow[opcode] : kHigh[opcode - 0xC0];
    d.length = instructionLength(opcode);
    // Low byte first: 0x50, 0x01 gives $0150. The third byte is read here even for shorter
    // instructions, so the array must really hold three.
    const uint16_t word = static_cast<uint16_t>(bytes[1] | bytes[2] << 8);
    const std::string_view name(form);
    const bool isRestart = name.starts_with("RST");
    d.isCall = name.starts_with("CALL") || isRestart;
    // Only code addresses get a symbol name; the address in LD A,(a) stays a number. JP HL passes
    // this test too but has no operand mark, so it ends up without a target.
    const bool jumpOrCall = d.isCall || name.starts_with("JP");
    for (const char* p = form; *p; ++p) {
        switch (*p) {
        case 'b': d.text += hex(bytes[1], 2); break;
        case 'w': d.text += hex(word, 4); break;
        case 'h': d.text += hex(IO_PAGE + bytes[1], 4); break;
        case 's': d.text += std::to_string(static_cast<int8_t>(bytes[1])); break;
        case 'a':
            if (jumpOrCall) {
                d.target = word;
                d.hasTarget = true;
                d.text += targetName(word, symbols, bank);
            } else {
                d.text += hex(word, 4);
            }
            break;
        case 'r':
            // The offset counts from the end of the two-byte instruction: at 0x0150 an offset byte
            // of 0xFE (-2) leads back to 0x0150. The cast wraps the sum to 16 bits.
            d.target = static_cast<uint16_t>(address + 2 + static_cast<int8_t>(bytes[1]));
            d.hasTarget = true;
            d.text += targetName(d.target, symbols, bank);
            break;
        default: d.text += *p;
        }
    }
    // A restart has no operand; its target is in bits 3 to 5 of the opcode, so 0xEF goes to 0x28.
    if (isRestart) {
        d.target = opcode & 0x38;
        d.hasTarget = true;
    }
    return d;
}

Disassembly disassembleAt(const Machine& machine, uint16_t address, const SymbolTable* symbols) {
    uint8_t bytes[3];
    // The cast lets an instruction at the very top of memory take its operand bytes from address 0
    // on.
    for (int i = 0; i < 3; ++i) bytes[i] = peekByte(machine, static_cast<uint16_t>(address + i));
    return disassembleBytes(bytes, address, symbols, mappedBank(machine, address));
}

}  // namespace velnor
