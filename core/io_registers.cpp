// The bus's stores from 0xC000 up: the echo copies of work RAM and the I/O
// registers with their side effects.
#include "core/io_registers.h"

#include "cart/cartridge_info.h"
#include "core/bus.h"
#include "core/event_deadline.h"
#include "records/io_register.h"
#include "sound/sound.h"
#include "video/sgb.h"

namespace velnor {

namespace {

void writeTac(Machine& m, uint8_t v) {
    uint8_t* mem = m.memory;
    mem[TAC] = v | 0xF8;
    m.timerEnabled = v & 4;
    switch (v & 3) {
    case 0:
        m.timerPeriod = 1024;
        // With TMA at 0xD8 the running count is kept; otherwise the
        // slowest rate restarts a full period.
        if (mem[TMA] != 0xD8) m.timerClock = 1024;
        break;
    case 1: m.timerPeriod = m.timerClock = 16; break;
    case 2: m.timerPeriod = m.timerClock = 64; break;
    default: m.timerPeriod = m.timerClock = 256; break;
    }
}

void writeSerialControl(Machine& m, uint8_t v) {
    m.memory[SC] = v;
    if (!(v & 0x80)) return;
    m.serialPeriod = (m.cgbMode && (v & 2)) ? 16 : 512;
    m.serialProgress = 0;
    m.serialClock = m.serialPeriod * 8;
}

void writeLcdc(Machine& m, uint8_t v) {
    uint8_t* mem = m.memory;
    const uint8_t old = mem[LCDC];
    if (!(old & 0x80) && (v & 0x80)) {
        m.lcdEnabled = 1;
        m.lcdClock = 350;
        m.lcdWarmupFrames = m.cgbMode ? 1 : 4;
        setStatMode(m, 2);
        mem[LY] = 0;
    } else if ((old & 0x80) && !(v & 0x80)) {
        m.lcdEnabled = 0;
        m.lcdOffLineClock = 456;
        mem[STAT] &= 0xFC;
        mem[LY] = 0;
        m.lcdJustDisabled = 1;
    }
    // A window switched on below its top line stays hidden until the next
    // frame.
    if (!(old & 0x20) && (v & 0x20) && m.windowLineMarker == -1 && mem[LY] > mem[WY] &&
        mem[LY] <= 143)
        m.windowLineMarker = 154;
    mem[LCDC] = v;
    m.bgMapBase = (v & 0x08) ? 0x1C00 : 0x1800;
    m.winMapBase = (v & 0x40) ? 0x1C00 : 0x1800;
    m.tileDataBase = (v & 0x10) ? 0 : 0x800;
}

void writeStat(Machine& m, uint8_t v) {
    uint8_t* mem = m.memory;
    mem[STAT] = static_cast<uint8_t>((v & 0x78) | (mem[STAT] & 0x07) | 0x80);
    m.lastStatIrqLine = -1;
    // The monochrome STAT write glitch: any write during vertical blank
    // raises the interrupt.
    if (!m.cgbMode && m.lcdEnabled && (mem[STAT] & 3) == 1 && mem[LY] != 0)
        requestInterrupt(m, IntStat);
}

void writeLyc(Machine& m, uint8_t v) {
    m.memory[LYC] = v;
    if (!m.lcdEnabled) return;
    updateLycFlag(m);
    if ((m.memory[STAT] & 0x44) == 0x44) requestInterrupt(m, IntStat);
}

void writeWy(Machine& m, uint8_t v) {
    uint8_t* mem = m.memory;
    const bool windowOn = mem[LCDC] & 0x20;
    const int ly = mem[LY];
    // Moving a visible window up near the top of the frame takes effect at
    // the next vertical blank.
    if (windowOn && ly <= 9 && ly > mem[WY]) {
        m.pendingWy = v;
        return;
    }
    if (ly != 0x59 && ly <= 143 && m.windowLineMarker == -1 && ly > v && windowOn)
        m.windowLineMarker = 154;
    else if (m.windowLineMarker == 154 && ly < v)
        m.windowLineMarker = 0;
    mem[WY] = v;
}

void writeShades(uint8_t shades[4], uint8_t v, int first) {
    for (int n = first; n < 4; ++n) shades[n] = (v >> (2 * n)) & 3;
}

void writeVbk(Machine& m, uint8_t v) {
    m.vramBank = v & 1;
    m.readPage[8] = m.vram + m.vramBank * 0x2000;
    m.readPage[9] = m.readPage[8] + 0x1000;
    m.memory[VBK] = v | 0xFE;
}

void writeSvbk(Machine& m, uint8_t v) {
    int bank = v & 7;
    if (bank == 0) bank = 1;
    m.wramBank = bank;
    m.readPage[13] = m.wram + bank * 0x1000;
    m.memory[SVBK] = (v & 7) | 0xF8;
}

void writeHdma5(Machine& m, uint8_t v) {
    uint8_t* mem = m.memory;
    m.hdmaLength = ((v & 0x7F) + 1) * 16;
    if (m.hdmaActive) {
        if (v & 0x80) {
            mem[HDMA5] = v & 0x7F;
        } else {
            mem[HDMA5] = 0xFF;
            m.hdmaActive = 0;
        }
    } else if (v & 0x80) {
        m.hdmaActive = 1;
        mem[HDMA5] = v & 0x7F;
        if ((mem[STAT] & 3) == 0) hdmaStep(m);
    } else {
        // General-purpose DMA: the whole block at once, the CPU waits 8
        // clocks per 16 bytes; HDMA5 is left as it was.
        m.dmaStall = ((v & 0x7F) + 1) * 8;
        copyToVideoRam(m, static_cast<uint16_t>(m.hdmaDest),
                       static_cast<uint16_t>(m.hdmaSource), m.hdmaLength);
        m.hdmaDest += m.hdmaLength;
        m.hdmaSource += m.hdmaLength;
        mem[HDMA3] = static_cast<uint8_t>(((m.hdmaDest - 0x8000) >> 8) & 0x1F);
        mem[HDMA4] = static_cast<uint8_t>(m.hdmaDest & 0xF0);
        mem[HDMA1] = static_cast<uint8_t>(m.hdmaSource >> 8);
        mem[HDMA2] = static_cast<uint8_t>(m.hdmaSource & 0xF0);
    }
}

// Palette index registers address one byte of 32 colour words: bits 1-5
// the word, bit 0 the high byte; bit 7 auto-increments after a data write.
uint8_t paletteByte(const uint16_t* ram, uint8_t index) {
    uint16_t word = ram[(index & 0x3F) >> 1];
    return static_cast<uint8_t>((index & 1) ? word >> 8 : word);
}

void writePaletteIndex(Machine& m, uint16_t indexRegister, const uint16_t* ram, uint8_t v) {
    m.memory[indexRegister] = v;
    m.memory[indexRegister + 1] = paletteByte(ram, v);
}

void writePaletteData(Machine& m, uint16_t indexRegister, uint16_t* ram, uint8_t v) {
    uint8_t* mem = m.memory;
    uint8_t index = mem[indexRegister];
    mem[indexRegister + 1] = v;
    uint16_t& word = ram[(index & 0x3F) >> 1];
    if (index & 1) word = static_cast<uint16_t>(((word & 0x00FF) | v << 8) & 0x7FFF);
    else word = static_cast<uint16_t>(((word & 0xFF00) | v) & 0x7FFF);
    if (index & 0x80) {
        index = static_cast<uint8_t>((index & 0x80) | ((index + 1) & 0x3F));
        mem[indexRegister] = index;
        mem[indexRegister + 1] = paletteByte(ram, index);
    }
}

// NR20 and NR40 are not among them: they stay plain bytes.
bool isSoundRegister(uint16_t a) {
    return (a >= NR10 && a <= NR14) || (a >= NR21 && a <= NR34) || (a >= NR41 && a <= NR52);
}

// Registers that exist only in Color mode; elsewhere they are plain bytes.
bool writeColorRegister(Machine& m, uint16_t address, uint8_t v) {
    uint8_t* mem = m.memory;
    switch (address) {
    case KEY1: mem[KEY1] = static_cast<uint8_t>((mem[KEY1] & 0x80) | (v & 1)); return true;
    case VBK: writeVbk(m, v); return true;
    case HDMA1:
        // A source in video RAM is taken as 0x0000.
        if (v >= 0x80 && v <= 0x9F) v = 0;
        m.hdmaSource = v << 8 | (mem[HDMA2] & 0xF0);
        mem[HDMA1] = v;
        return true;
    case HDMA2:
        v &= 0xF0;
        m.hdmaSource = mem[HDMA1] << 8 | v;
        mem[HDMA2] = v;
        return true;
    case HDMA3:
        v &= 0x1F;
        m.hdmaDest = 0x8000 + (v << 8 | (mem[HDMA4] & 0xF0));
        mem[HDMA3] = v;
        return true;
    case HDMA4:
        v &= 0xF0;
        m.hdmaDest = 0x8000 + ((mem[HDMA3] & 0x1F) << 8 | v);
        mem[HDMA4] = v;
        return true;
    case HDMA5: writeHdma5(m, v); return true;
    case RP: mem[RP] = v & 0xFD; return true;
    case BCPS:
        // A monochrome cartridge that touches the palettes gets Color
        // palettes from then on.
        if (m.cartInfo && m.cartInfo->cgbSupport == 0) m.cartInfo->cgbSupport = 1;
        writePaletteIndex(m, BCPS, m.bgPaletteRam, v);
        return true;
    case BCPD: writePaletteData(m, BCPS, m.bgPaletteRam, v); return true;
    case OCPS: writePaletteIndex(m, OCPS, m.objPaletteRam, v); return true;
    case OCPD: writePaletteData(m, OCPS, m.objPaletteRam, v); return true;
    case OPRI: mem[address] = v & 1; return true;
    case SVBK: writeSvbk(m, v); return true;
    case UNDOC72:
    case UNDOC73:
    case UNDOC74: mem[address] = v; return true;
    case UNDOC75: mem[address] = v & 0x70; return true;
    case PCM12:
    case PCM34: return true;
    default: return false;
    }
}

bool writeRegister(Machine& m, uint16_t address, uint8_t v) {
    uint8_t* mem = m.memory;
    MachineShared& shared = *m.shared;
    if (isSoundRegister(address)) {
        writeSoundRegister(m, address, v);
        return true;
    }
    switch (address) {
    case P1:
        if (shared.sgb.superGbActive && shared.sgb.sgbPacketsEnabled) sgbJoypadWrite(shared, m, v);
        mem[P1] = static_cast<uint8_t>((v & 0x30) | (mem[P1] & 0xCF));
        return true;
    case SC: writeSerialControl(m, v); return true;
    case DIV: mem[DIV] = 0; return true;
    case TAC: writeTac(m, v); return true;
    case IF: mem[IF] = v | 0xE0; return true;
    case LCDC: writeLcdc(m, v); return true;
    case STAT: writeStat(m, v); return true;
    case LY: return true;
    case LYC: writeLyc(m, v); return true;
    case DMA:
        // OAM DMA, all 160 bytes at once.
        copyMemory(m, 0xFE00, static_cast<uint16_t>(v << 8), 160);
        mem[address] = v;
        return true;
    case BGP:
        writeShades(m.bgpShades, v, 0);
        mem[address] = v;
        return true;
    case OBP0:
        writeShades(m.obp0Shades, v, 1);
        mem[address] = v;
        return true;
    case OBP1:
        writeShades(m.obp1Shades, v, 1);
        mem[address] = v;
        return true;
    case WY: writeWy(m, v); return true;
    case IE:
        mem[IE] = v & 0x1F;
        endInstructionRun(m);
        return true;
    case SB:
    case TIMA:
    case TMA:
    case SCY:
    case SCX:
    case WX:
        mem[address] = v;
        return true;
    default:
        if (address >= WAVE_RAM && address <= WAVE_RAM_END) {
            mem[address] = v;
            return true;
        }
        if (m.cgbMode && address >= KEY1 && address <= PCM34)
            return writeColorRegister(m, address, v);
        return false;
    }
}

}  // namespace

bool ioWrite(Machine& m, uint16_t address, uint8_t value) {
    if (address < 0xC000) return false;
    if (address < 0xFE00) {
        // Echo RAM: 0xE000-0xFDFF mirrors 0xC000-0xDDFF. Writes to either
        // side land in both so that reads need no special case.
        if (address >= 0xE000) {
            uint16_t mirrored = static_cast<uint16_t>(address - 0x2000);
            m.readPage[mirrored >> 12][address & 0xFFF] = value;
        } else if (address < 0xDE00) {
            m.memory[address + 0x2000] = value;
        }
        return false;
    }
    if (address < IO_PAGE) return false;
    if (address < HRAM) {
        // P1 (the Super GB receiver), serial, the timer, LCDC, the DMA that
        // stalls the CPU, and what decides which LCD mode events may be
        // taken late (the STAT sources, LYC, an HDMA) change the deadline.
        if (address < NR10 || address == LCDC || address == STAT || address == LYC ||
            address == HDMA5)
            syncCounters(m);
        else catchUpLag(m);
        if (soundRegister(address)) makeDueSamples(m);
    }
    return writeRegister(m, address, value);
}

}  // namespace velnor
