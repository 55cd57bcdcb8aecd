#include "debug/io_register_table.h"

#include <cstdio>

#include "records/machine.h"

namespace velnor {

const std::vector<IoRegisterInfo>& ioRegisterTable() {
    static const std::vector<IoRegisterInfo> kTable = {
        // P1's lines read 1 when not selected or not pressed.
        {0xFF00, "P1", {"", "", "buttons not selected", "directions not selected", "", "", "", ""}, false},
        {0xFF01, "SB", {}, false},
        {0xFF02, "SC", {"transfer", "", "", "", "", "", "fast clock", "internal clock"}, false},
        {0xFF04, "DIV", {}, false},
        {0xFF05, "TIMA", {}, false},
        {0xFF06, "TMA", {}, false},
        {0xFF07, "TAC", {"", "", "", "", "", "timer on", "rate bit 1", "rate bit 0"}, false},
        {0xFF0F, "IF", {"", "", "", "joypad", "serial", "timer", "STAT", "vertical blank"}, false},
        {0xFF10, "NR10", {}, false}, {0xFF11, "NR11", {}, false}, {0xFF12, "NR12", {}, false},
        {0xFF13, "NR13", {}, false}, {0xFF14, "NR14", {"trigger", "length on", "", "", "", "", "", ""}, false},
        {0xFF16, "NR21", {}, false}, {0xFF17, "NR22", {}, false}, {0xFF18, "NR23", {}, false},
        {0xFF19, "NR24", {"trigger", "length on", "", "", "", "", "", ""}, false},
        {0xFF1A, "NR30", {"DAC on", "", "", "", "", "", "", ""}, false},
        {0xFF1B, "NR31", {}, false}, {0xFF1C, "NR32", {}, false}, {0xFF1D, "NR33", {}, false},
        {0xFF1E, "NR34", {"trigger", "length on", "", "", "", "", "", ""}, false},
        {0xFF20, "NR41", {}, false}, {0xFF21, "NR42", {}, false}, {0xFF22, "NR43", {}, false},
        {0xFF23, "NR44", {"trigger", "length on", "", "", "", "", "", ""}, false},
        {0xFF24, "NR50", {"VIN left", "", "", "", "VIN right", "", "", ""}, false},
        {0xFF25, "NR51", {"4 left", "3 left", "2 left", "1 left", "4 right", "3 right", "2 right", "1 right"}, false},
        {0xFF26, "NR52", {"sound on", "", "", "", "4 on", "3 on", "2 on", "1 on"}, false},
        {0xFF40, "LCDC", {"LCD on", "window map 9C00", "window on", "tiles 8000", "BG map 9C00", "tall sprites", "sprites on", "BG on"}, false},
        {0xFF41, "STAT", {"", "LYC interrupt", "mode 2 interrupt", "mode 1 interrupt", "mode 0 interrupt", "LY = LYC", "mode bit 1", "mode bit 0"}, false},
        {0xFF42, "SCY", {}, false}, {0xFF43, "SCX", {}, false}, {0xFF44, "LY", {}, false},
        {0xFF45, "LYC", {}, false}, {0xFF46, "DMA", {}, false}, {0xFF47, "BGP", {}, false},
        {0xFF48, "OBP0", {}, false}, {0xFF49, "OBP1", {}, false}, {0xFF4A, "WY", {}, false},
        {0xFF4B, "WX", {}, false},
        {0xFF4D, "KEY1", {"double speed", "", "", "", "", "", "", "switch prepared"}, true},
        {0xFF4F, "VBK", {"", "", "", "", "", "", "", "bank 1"}, true},
        {0xFF51, "HDMA1", {}, true}, {0xFF52, "HDMA2", {}, true}, {0xFF53, "HDMA3", {}, true},
        {0xFF54, "HDMA4", {}, true}, {0xFF55, "HDMA5", {"idle", "", "", "", "", "", "", ""}, true},
        {0xFF56, "RP", {"read on", "read on", "", "", "", "", "receiving", "sending"}, true},
        {0xFF68, "BCPS", {"increment", "", "", "", "", "", "", ""}, true},
        {0xFF69, "BCPD", {}, true},
        {0xFF6A, "OCPS", {"increment", "", "", "", "", "", "", ""}, true},
        {0xFF6B, "OCPD", {}, true},
        {0xFF70, "SVBK", {}, true},
        {0xFFFF, "IE", {"", "", "", "joypad", "serial", "timer", "STAT", "vertical blank"}, false},
    };
    return kTable;
}

std::string setBitNames(const IoRegisterInfo& info, uint8_t value) {
    std::string text;
    for (int bit = 7; bit >= 0; --bit) {
        const char* name = info.bits[7 - bit];
        if (!name || !*name || !(value & (1 << bit))) continue;
        if (!text.empty()) text += ", ";
        text += name;
    }
    return text;
}

std::vector<std::string> machineStateLines(const Machine& m) {
    const uint8_t* mem = m.memory;
    static const int kRates[4] = {4096, 262144, 65536, 16384};
    char line[200];
    std::vector<std::string> lines;
    std::snprintf(line, sizeof line, "Timer: DIV $%02X, TIMA $%02X of $%02X, %s at %d Hz; next DIV step in %d clocks, "
                  "next TIMA step in %d", mem[0xFF04], mem[0xFF05], mem[0xFF06],
                  m.timerEnabled ? "on" : "off", kRates[mem[0xFF07] & 3], m.divClock, m.timerClock);
    lines.push_back(line);
    static const char* const kModes[4] = {"0 (horizontal blank)", "1 (vertical blank)",
                                          "2 (OAM scan)", "3 (drawing)"};
    std::snprintf(line, sizeof line, "LCD: %s, mode %s, line %d (LYC %d), next mode event in %d clocks",
                  m.lcdEnabled ? "on" : "off", kModes[mem[0xFF41] & 3], mem[0xFF44], mem[0xFF45],
                  m.lcdClock);
    lines.push_back(line);
    std::snprintf(line, sizeof line, "Interrupts: IME %d%s, IF $%02X, IE $%02X, pending $%02X, CPU %s",
                  m.ime, m.imePending ? " (EI pending)" : "", mem[0xFF0F], mem[0xFFFF],
                  mem[0xFF0F] & mem[0xFFFF] & 0x1F,
                  m.haltState == HaltHalted ? "halted" : m.haltState == HaltRepeatNext ? "past HALT (bug)" : "running");
    lines.push_back(line);
    const uint8_t nr52 = mem[0xFF26];
    for (int channel = 0; channel < 4; ++channel) {
        const uint16_t base = static_cast<uint16_t>(0xFF10 + channel * 5);
        const int period = (mem[base + 4] & 7) << 8 | mem[base + 3];
        if (channel == 3) {
            std::snprintf(line, sizeof line, "Sound 4 (noise): %s, NR43 $%02X, volume %d", nr52 & 8 ? "on" : "off",
                          mem[0xFF22], mem[0xFF21] >> 4);
        } else if (channel == 2) {
            static const char* const kLevels[4] = {"mute", "100%", "50%", "25%"};
            std::snprintf(line, sizeof line, "Sound 3 (wave): %s, %.1f Hz, level %s", nr52 & 4 ? "on" : "off",
                          65536.0 / (2048 - period), kLevels[(mem[0xFF1C] >> 5) & 3]);
        } else {
            std::snprintf(line, sizeof line, "Sound %d (square): %s, %.1f Hz, duty %d, volume %d", channel + 1,
                          nr52 & (1 << channel) ? "on" : "off", 131072.0 / (2048 - period),
                          mem[base + 1] >> 6, mem[base + 2] >> 4);
        }
        lines.push_back(line);
    }
    return lines;
}

}  // namespace velnor
