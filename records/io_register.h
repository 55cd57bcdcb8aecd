// The names of the I/O registers, 0xFF00-0xFFFF, as the hardware's
// documentation calls them. Every address of that page the machine names
// is written with one of these, so that a search for a register finds
// every place that reads or changes it.
#pragma once

#include <cstdint>

namespace velnor {

enum IoRegister : uint16_t {
    IO_PAGE = 0xFF00,  // the first address of the page (LDH's 0xFF00 + n)

    P1 = 0xFF00,  // joypad (JOYP)
    JOYP = P1,
    SB = 0xFF01,  // serial data
    SC = 0xFF02,  // serial control
    DIV = 0xFF04,
    TIMA = 0xFF05,
    TMA = 0xFF06,
    TAC = 0xFF07,
    IF = 0xFF0F,

    // Sound: NRx0-NRx4 of channel x; NR20 and NR40 exist on no model and
    // only keep the channels' five-register layout.
    NR10 = 0xFF10,
    NR11 = 0xFF11,
    NR12 = 0xFF12,
    NR13 = 0xFF13,
    NR14 = 0xFF14,
    NR20 = 0xFF15,
    NR21 = 0xFF16,
    NR22 = 0xFF17,
    NR23 = 0xFF18,
    NR24 = 0xFF19,
    NR30 = 0xFF1A,
    NR31 = 0xFF1B,
    NR32 = 0xFF1C,
    NR33 = 0xFF1D,
    NR34 = 0xFF1E,
    NR40 = 0xFF1F,
    NR41 = 0xFF20,
    NR42 = 0xFF21,
    NR43 = 0xFF22,
    NR44 = 0xFF23,
    NR50 = 0xFF24,
    NR51 = 0xFF25,
    NR52 = 0xFF26,
    WAVE_RAM = 0xFF30,  // 16 bytes, two samples each, high nibble first
    WAVE_RAM_END = 0xFF3F,

    LCDC = 0xFF40,
    STAT = 0xFF41,
    SCY = 0xFF42,
    SCX = 0xFF43,
    LY = 0xFF44,
    LYC = 0xFF45,
    DMA = 0xFF46,
    BGP = 0xFF47,
    OBP0 = 0xFF48,
    OBP1 = 0xFF49,
    WY = 0xFF4A,
    WX = 0xFF4B,

    // Color registers: plain bytes on the monochrome models.
    KEY1 = 0xFF4D,  // speed switch
    VBK = 0xFF4F,
    HDMA1 = 0xFF51,
    HDMA2 = 0xFF52,
    HDMA3 = 0xFF53,
    HDMA4 = 0xFF54,
    HDMA5 = 0xFF55,
    RP = 0xFF56,  // infrared
    BCPS = 0xFF68,
    BCPD = 0xFF69,
    OCPS = 0xFF6A,
    OCPD = 0xFF6B,
    OPRI = 0xFF6C,  // sprite priority order (bit 0)
    SVBK = 0xFF70,
    // Undocumented: three plain bytes and one with bits 4-6, no known use.
    UNDOC72 = 0xFF72,
    UNDOC73 = 0xFF73,
    UNDOC74 = 0xFF74,
    UNDOC75 = 0xFF75,
    PCM12 = 0xFF76,  // channel 1 and 2 outputs, read-only
    PCM34 = 0xFF77,  // channel 3 and 4 outputs, read-only

    HRAM = 0xFF80,  // high RAM, up to 0xFFFE
    IE = 0xFFFF,
};

}  // namespace velnor
