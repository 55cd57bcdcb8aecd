#include "core/bus.h"

#include "core/event_deadline.h"

#include "input/joypad.h"
#include "records/io_register.h"
#include "records/sound_state.h"
#include "video/sgb.h"

namespace velnor {

namespace {

// P1: the select lines (bits 4-5, 0 = selected) choose which button group
// drives bits 0-3; a bit reads 0 while a pressed button of a selected group
// pulls it low.
uint8_t composeJoypad(Machine& m) {
    MachineShared& shared = *m.shared;
    SgbState& sgb = shared.sgb;
    if (sgb.superGbActive) {
        sgbJoypadRead(shared.sgb);
        if (sgb.sgbMultiplayer && sgb.sgbPlayerId >= 12 && sgb.sgbPlayerId <= 15)
            pollJoypad(shared, m, 15 - sgb.sgbPlayerId);
    }
    uint8_t value;
    switch (m.memory[P1] & 0x30) {
    case 0x00:
        value = static_cast<uint8_t>(0xC0 | (m.buttonA | m.buttonRight) |
                                     (m.buttonB | m.buttonLeft) << 1 |
                                     (m.buttonSelect | m.buttonUp) << 2 |
                                     (m.buttonStart | m.buttonDown) << 3);
        break;
    case 0x20:
        value = static_cast<uint8_t>(0xE0 | m.buttonRight | m.buttonLeft << 1 | m.buttonUp << 2 |
                                     m.buttonDown << 3);
        break;
    case 0x10:
        value = static_cast<uint8_t>(0xD0 | m.buttonA | m.buttonB << 1 | m.buttonSelect << 2 |
                                     m.buttonStart << 3);
        break;
    default:
        // With no group selected the Super GB answers with the id of the
        // player whose pad it reads next.
        value = (sgb.superGbActive && sgb.sgbMultiplayer)
                    ? static_cast<uint8_t>(0xF0 | sgb.sgbPlayerId)
                    : 0xFF;
        break;
    }
    m.memory[P1] = value;
    return value;
}

// RP (infrared): with reading enabled (bits 6-7), bit 1 reads 0 while
// light is received from the other machine's LED or from our own.
uint8_t readInfrared(const Machine& m) {
    uint8_t stored = m.memory[RP];
    bool peerLight = m.shared->secondMachineActive && m.linkPeerMemory &&
                     (m.linkPeerMemory[RP] & 1);
    if ((stored & 0xC0) == 0xC0 && (peerLight || (stored & 1)))
        return static_cast<uint8_t>(stored & ~0x02);
    return static_cast<uint8_t>(stored | 0x02);
}

}  // namespace

namespace {

uint8_t unwatchedRead(Machine& m, uint16_t address) {
    const unsigned a = address;
    uint8_t value;
    if ((m.shared->cheats.cheatCount | m.shared->cheats.listedCount) != 0 && cheatLookup(m, address, value))
        return value;
    if (a < 0x8000) return romWindowRead(m, address, value) ? value : pageByte(m, address);
    if (a - 0xA000 < 0x2000) return ramWindowRead(m, address, value) ? value : pageByte(m, address);
    return plainRead(m, address);
}

}  // namespace

uint8_t checkedRead(Machine& m, uint16_t address) {
    const uint8_t value = unwatchedRead(m, address);
    if (m.watchHook) [[unlikely]]
        m.watchHook(m, address, value, false);
    return value;
}

namespace {

// The pages of the codes in a table.
uint16_t cheatPages(const Cheat* cheats, int count) {
    uint16_t pages = 0;
    for (int i = 0; i < count; ++i) pages |= static_cast<uint16_t>(1u << (cheats[i].address >> 12));
    return pages;
}

}  // namespace

void findDirectPages(Machine& m) {
    const CheatTable& table = m.shared->cheats;
    const uint16_t patched =
        cheatPages(table.cheats, table.cheatCount) | cheatPages(table.listed.data(), table.listedCount);
    // Instruction bytes: the XOR covers the switchable bank, 0x4000-0x7FFF.
    // Page 15 (OAM, the registers, high RAM) is checked: a run of
    // instructions (core/step.cpp) leaves before one fetched from the
    // registers.
    uint16_t fetch = static_cast<uint16_t>(0x7FFF & ~patched);
    if (m.sintax.romXor != 0) fetch &= 0xFF0F;
    // Data reads: the registers (page 15 holds 0xFF00-0xFFFF) and the
    // controller's windows with a hook are asked; a watch sees every read.
    uint16_t read = static_cast<uint16_t>(0x7FFF & ~patched);
    if (romWindowHooked(m)) read &= 0xFF00;
    if (ramWindowHooked(m)) read &= 0xF3FF;
    if (m.watchHook) read = 0;
    m.fetchDirectPages = fetch;
    m.readDirectPages = read;
}

uint8_t readHighRegister(Machine& m, uint16_t address) {
    if (address < HRAM) catchUpLag(m);
    if (soundRegister(address)) makeDueSamples(m);
    switch (address) {
    case P1:
        // A Super GB reads its pads through its receiver.
        syncCounters(m);
        return composeJoypad(m);
    case RP:
        if (m.cgbMode) return readInfrared(m);
        break;
    case OPRI:
        if (m.cgbMode) return m.memory[address] & 0x01;
        break;
    case UNDOC75:
        if (m.cgbMode) return m.memory[address] & 0x70;
        break;
    default:
        // Wave RAM is busy while channel 3 plays it.
        if (address >= WAVE_RAM && address <= WAVE_RAM_END && m.sound.wave.on) return 0xFF;
        break;
    }
    return pageByte(m, address);
}

void storeWordDirect(Machine& m, uint16_t address, uint16_t value) {
    uint16_t next = static_cast<uint16_t>(address + 1);
    // The counters' and the sound's bytes are brought up to date before
    // they are overwritten (the timer's deadline is asked again).
    if (static_cast<unsigned>(address - 0xFEFF) < 0x81u) {
        syncCounters(m);
        makeDueSamples(m);
    }
    // IE (0xFFFF) written behind the register's back.
    if (address >= 0xFFFE) endInstructionRun(m);
    if (m.watchHook) [[unlikely]] {
        m.watchHook(m, address, static_cast<uint8_t>(value), true);
        m.watchHook(m, next, static_cast<uint8_t>(value >> 8), true);
    }
    m.readPage[address >> 12][address & 0xFFF] = static_cast<uint8_t>(value);
    m.readPage[next >> 12][next & 0xFFF] = static_cast<uint8_t>(value >> 8);
}

namespace {

void copyBytes(Machine& m, uint16_t dest, uint16_t source, int count, uint16_t destMask,
               uint16_t destBase) {
    const uint8_t mask = romXorApplies(m, source) ? m.sintax.romXor : 0;
    // A copy from the registers sees the status bits of the samples made.
    if (source + count > 0xFF10) makeDueSamples(m);
    for (int i = 0; i < count; ++i) {
        const uint16_t to = static_cast<uint16_t>(destBase | (dest & destMask));
        m.readPage[to >> 12][to & 0xFFF] = pageByte(m, source) ^ mask;
        dest = static_cast<uint16_t>(dest + 1);
        source = static_cast<uint16_t>(source + 1);
    }
}

}  // namespace

void copyMemory(Machine& m, uint16_t dest, uint16_t source, int count) {
    copyBytes(m, dest, source, count, 0xFFFF, 0);
}

void copyToVideoRam(Machine& m, uint16_t dest, uint16_t source, int count) {
    copyBytes(m, dest, source, count, 0x1FFF, 0x8000);
}

void setStatMode(Machine& m, int mode) {
    m.memory[STAT] = static_cast<uint8_t>((m.memory[STAT] & 0x7C) | 0x80 | mode);
}

void updateLycFlag(Machine& m) {
    uint8_t& stat = m.memory[STAT];
    if (m.memory[LY] == m.memory[LYC]) stat |= 0x04;
    else stat &= static_cast<uint8_t>(~0x04);
}

void requestInterrupt(Machine& m, uint8_t bit) {
    // At most one LCD STAT request per line: the sources share one line
    // into IF.
    if (bit == IntStat) {
        if (m.lastStatIrqLine == m.memory[LY]) return;
        m.lastStatIrqLine = m.memory[LY];
    }
    m.memory[IF] |= bit;
    endInstructionRun(m);
}

void hdmaStep(Machine& m) {
    uint8_t* mem = m.memory;
    copyToVideoRam(m, static_cast<uint16_t>(m.hdmaDest), static_cast<uint16_t>(m.hdmaSource), 16);
    m.hdmaDest += 16;
    m.hdmaSource += 16;
    mem[HDMA2] = static_cast<uint8_t>(mem[HDMA2] + 16);
    if (mem[HDMA2] == 0) mem[HDMA1] += 1;
    mem[HDMA4] = static_cast<uint8_t>(mem[HDMA4] + 16);
    if (mem[HDMA4] == 0) mem[HDMA3] += 1;
    m.hdmaLength -= 16;
    mem[HDMA5] -= 1;
    if (mem[HDMA5] == 0xFF) m.hdmaActive = 0;
}

void applyRamPatches(Machine& m) {
    for (const RamPatch& p : m.shared->cheats.ramPatches) {
        switch (p.kind) {
        case RamPatchKind::Plain: storeByte(m, p.address, p.value); break;
        case RamPatchKind::CartRamBank: m.cartRam[p.bank * 0x2000 + (p.address - 0xA000)] = p.value; break;
        case RamPatchKind::WorkRamBank:
            // Without Color mode there is one fixed bank at D000.
            if (m.cgbMode) m.wram[p.bank * 0x1000 + (p.address - 0xD000)] = p.value;
            else storeByte(m, p.address, p.value);
            break;
        }
    }
}

}  // namespace velnor
