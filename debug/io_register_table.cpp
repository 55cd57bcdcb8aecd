/*
 * Describes the I/O registers and the state behind them as text for a person to read. A fixed
 * table gives each register its name and the names of its bits, setBitNames picks out the names
 * for a given value, and machineStateLines formats the timer, LCD, interrupts and sound. The state
 * lines decode the machine's memory array and a few of its fields directly, without going through
 * the table, and change nothing in the machine.
 */
#include "debug/io_register_table.h"

#include <cstdio>

#include "records/io_register.h"
#include "records/machine.h"

namespace velnor {

// Built on the first call and shared from then on, so the reference stays good for the rest of the
// program. Bit names are listed from bit 7 down to bit 0, the way a byte is written, and {} means
// no bit has a name. The closing flag is true for the registers that belong to the Game Boy Color.
const std::vector<IoRegisterInfo>& ioRegisterTable() {
    static const std::vector<IoRegisterInfo> kTable = {
        // P1's lines read 1 when not selected or not pressed.
        {P1, "P1", {"", "", "buttons not selected", "directions not selected", "", "", "", ""}, false},
        {SB, "SB", {}, false},
        {SC, "SC", {"transfer", "", "", "", "", "", "fast clock", "internal clock"}, false},
        {DIV, "DIV", {}, false},
        {TIMA, "TIMA", {}, false},
        {TMA, "TMA", {}, false},
        {TAC, "TAC", {"", "", "", "", "", "timer on", "rate bit 1", "rate bit 0"}, false},
        {IF, "IF", {"", "", "", "joypad", "serial", "timer", "STAT", "vertical blank"}, false},
        {NR10, "NR10", {}, false}, {NR11, "NR11", {}, false}, {NR12, "NR12", {}, false},
        {NR13, "NR13", {}, false}, {NR14, "NR14", {"trigger", "length on", "", "", "", "", "", ""}, false},
        {NR21, "NR21", {}, false}, {NR22, "NR22", {}, false}, {NR23, "NR23", {}, false},
        {NR24, "NR24", {"trigger", "length on", "", "", "", "", "", ""}, false},
        {NR30, "NR30", {"DAC on", "", "", "", "", "", "", ""}, false},
        {NR31, "NR31", {}, false}, {NR32, "NR32", {}, false}, {NR33, "NR33", {}, false},
        {NR34, "NR34", {"trigger", "length on", "", "", "", "", "", ""}, false},
        {NR41, "NR41", {}, false}, {NR42, "NR42", {}, false}, {NR43, "NR43", {}, false},
        {NR44, "NR44", {"trigger", "length on", "", "", "", "", "", ""}, false},
        {NR50, "NR50", {"VIN left", "", "", "", "VIN right", "", "", ""}, false},
        {NR51, "NR51", {"4 left", "3 left", "2 left", "1 left", "4 right", "3 right", "2 right", "1 right"}, false},
        {NR52, "NR52", {"sound on", "", "", "", "4 on", "3 on", "2 on", "1 on"}, false},
        {LCDC, "LCDC", {"LCD on", "window map 9C00", "window on", "tiles 8000", "BG map 9C00", "tall sprites", "sprites on", "BG on"}, false},
        {STAT, "STAT", {"", "LYC interrupt", "mode 2 interrupt", "mode 1 interrupt", "mode 0 interrupt", "LY = LYC", "mode bit 1", "mode bit 0"}, false},
        {SCY, "SCY", {}, false}, {SCX, "SCX", {}, false}, {LY, "LY", {}, false},
        {LYC, "LYC", {}, false}, {DMA, "DMA", {}, false}, {BGP, "BGP", {}, false},
        {OBP0, "OBP0", {}, false}, {OBP1, "OBP1", {}, false}, {WY, "WY", {}, false},
        {WX, "WX", {}, false},
        {KEY1, "KEY1", {"double speed", "", "", "", "", "", "", "switch prepared"}, true},
        {VBK, "VBK", {"", "", "", "", "", "", "", "bank 1"}, true},
        {HDMA1, "HDMA1", {}, true}, {HDMA2, "HDMA2", {}, true}, {HDMA3, "HDMA3", {}, true},
        {HDMA4, "HDMA4", {}, true}, {HDMA5, "HDMA5", {"idle", "", "", "", "", "", "", ""}, true},
        {RP, "RP", {"read on", "read on", "", "", "", "", "receiving", "sending"}, true},
        {BCPS, "BCPS", {"increment", "", "", "", "", "", "", ""}, true},
        {BCPD, "BCPD", {}, true},
        {OCPS, "OCPS", {"increment", "", "", "", "", "", "", ""}, true},
        {OCPD, "OCPD", {}, true},
        {SVBK, "SVBK", {}, true},
        {IE, "IE", {"", "", "", "joypad", "serial", "timer", "STAT", "vertical blank"}, false},
    };
    return kTable;
}

// Names run from the highest bit down: for STAT, 0x45 gives "LYC interrupt, LY = LYC, mode bit 0".
// Set bits without a name are left out, so an empty result does not mean the value is zero.
std::string setBitNames(const IoRegisterInfo& info, uint8_t value) {
    std::string text;
    for (int bit = 7; bit >= 0; --bit) {
        const char* name = info.bits[7 - bit];
        // A register listed with {} has null names, so the null test must come before the look at
        // the first character.
        if (!name || !*name || !(value & (1 << bit))) continue;
        if (!text.empty()) text += ", ";
        text += name;
    }
    return text;
}

// Gives seven lines in a fixed order: timer, LCD, interrupts, then sound channels 1 to 4.
std::vector<std::string> machineStateLines(const Machine& m) {
    const uint8_t* mem = m.memory;
    // Indexed by the low two bits of TAC, whose order is not by speed: 0 is the slowest rate and 1
    // the fastest.
    static const int kRates[4] = {4096, 262144, 65536, 16384};
    // One buffer serves every line; push_back copies the text into a string before the next
    // snprintf writes over it. Longer text would be cut off, not overflow.
    char line[200];
    std::vector<std::string> lines;
    std::snprintf(line, sizeof line, "Timer: DIV $%02X, TIMA $%02X of $%02X, %s at %d Hz; next DIV step in %d clocks, "
                  "next TIMA step in %d", mem[DIV], mem[TIMA], mem[TMA],
                  m.timerEnabled ? "on" : "off", kRates[mem[TAC] & 3], m.divClock, m.timerClock);
    lines.push_back(line);
    static const char* const kModes[4] = {"0 (horizontal blank)", "1 (vertical blank)",
                                          "2 (OAM scan)", "3 (drawing)"};
    std::snprintf(line, sizeof line, "LCD: %s, mode %s, line %d (LYC %d), next mode event in %d clocks",
                  m.lcdEnabled ? "on" : "off", kModes[mem[STAT] & 3], mem[LY], mem[LYC],
                  m.lcdClock);
    lines.push_back(line);
    // The mask keeps the five interrupt sources: IF $E1 with IE $05 shows pending $01. Pending is
    // worked out without regard to IME, so it can be nonzero while interrupts are off.
    std::snprintf(line, sizeof line, "Interrupts: IME %d%s, IF $%02X, IE $%02X, pending $%02X, CPU %s",
                  m.ime, m.imePending ? " (EI pending)" : "", mem[IF], mem[IE],
                  mem[IF] & mem[IE] & 0x1F,
                  m.haltState == HaltHalted ? "halted" : m.haltState == HaltRepeatNext ? "past HALT (bug)" : "running");
    lines.push_back(line);
    const uint8_t nr52 = mem[NR52];
    for (int channel = 0; channel < 4; ++channel) {
        // The channels' registers lie five addresses apart, so base + 1 to base + 4 are NRx1 to
        // NRx4 of the channel, even for channels 2 and 4, which have no NRx0.
        const uint16_t base = static_cast<uint16_t>(NR10 + channel * 5);
        // An 11-bit value, at most 2047, so the divisions by 2048 - period below cannot meet a
        // zero. The noise channel has no such period and does not use it.
        const int period = (mem[base + 4] & 7) << 8 | mem[base + 3];
        if (channel == 3) {
            // The upper half of NR42 is the volume a note starts with, not where the envelope has
            // got to; the same holds for the square channels below.
            std::snprintf(line, sizeof line, "Sound 4 (noise): %s, NR43 $%02X, volume %d", nr52 & 8 ? "on" : "off",
                          mem[NR43], mem[NR42] >> 4);
        } else if (channel == 2) {
            static const char* const kLevels[4] = {"mute", "100%", "50%", "25%"};
            // At the same period the wave channel sounds at half a square channel's frequency:
            // period 1792 gives 65536 / 256 = 256 Hz here and 512 Hz there.
            std::snprintf(line, sizeof line, "Sound 3 (wave): %s, %.1f Hz, level %s", nr52 & 4 ? "on" : "off",
                          65536.0 / (2048 - period), kLevels[(mem[NR32] >> 5) & 3]);
        } else {
            // The channel index is also the channel's bit in NR52. Duty is printed as the raw
            // setting 0 to 3, not as a percentage.
            std::snprintf(line, sizeof line, "Sound %d (square): %s, %.1f Hz, duty %d, volume %d", channel + 1,
                          nr52 & (1 << channel) ? "on" : "off", 131072.0 / (2048 - period),
                          mem[base + 1] >> 6, mem[base + 2] >> 4);
        }
        lines.push_back(line);
    }
    return lines;
}

}  // namespace velnor
