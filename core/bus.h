// The memory bus behind the cartridge controller: plain reads, I/O register
// writes with their side effects, instruction fetches and the LCD/interrupt
// helpers the execution step uses.
//
// The read and fetch paths run for nearly every instruction, so their
// common case (a page-table byte) is inline here; the registers with
// computed values are read out of line.
#pragma once

#include <cstdint>

#include "cart/mappers.h"
#include "cart/cheats.h"
#include "records/shared.h"
#include "core/io_registers.h"
#include "records/io_register.h"
#include "records/machine.h"
#include "records/page_table.h"

namespace velnor {

enum InterruptBit : uint8_t {
    IntVblank = 1,
    IntStat = 2,
    IntTimer = 4,
    IntSerial = 8,
    IntJoypad = 16,
};

void storeWordDirect(Machine& machine, uint16_t address, uint16_t value);
void copyMemory(Machine& machine, uint16_t dest, uint16_t source, int count);
// As copyMemory, with the destination kept inside video RAM (0x8000-0x9FFF)
// the way the Color DMA address counter wraps.
void copyToVideoRam(Machine& machine, uint16_t dest, uint16_t source, int count);
void setStatMode(Machine& machine, int mode);
void updateLycFlag(Machine& machine);
void requestInterrupt(Machine& machine, uint8_t bit);
void hdmaStep(Machine& machine);
// Writes every GameShark patch into the machine, through the bus as the
// game would for the plain kinds; called once per frame.
void applyRamPatches(Machine& machine);

// 0xFF00-0xFFFF: the registers whose value is computed when read.
uint8_t readHighRegister(Machine& machine, uint16_t address);

// Some unlicensed carts scramble the switchable ROM bank with one XOR byte.
[[gnu::always_inline]] inline bool romXorApplies(const Machine& machine, uint16_t address) {
    return machine.sintax.romXor != 0 && (address & 0xC000) == 0x4000;
}

// The pages a frame may read directly, from the codes, the XOR, the
// controller's hooks and the watch (the masks of the machine); asked again
// after a controller write that changes the XOR or the controller's kind.
void findDirectPages(Machine& machine);

// How the inline paths below make their out-of-line calls (invoke): plainly,
// or (a run of instructions, core/step.cpp) with the event budget the run
// keeps in a local written back before the call and read again after.
// kWatched: whether a watch may be set (a run is never made with one).
struct PlainCall {
    static constexpr bool kWatched = true;
    void before() const {}
    void after() const {}
    template <auto Function, class... Args>
    [[gnu::always_inline]] auto invoke(Machine& machine, Args... args) const {
        return Function(machine, args...);
    }
};

// A write to the controller's registers or its RAM window.
[[gnu::always_inline]] inline void controllerWrite(Machine& machine, uint16_t address, uint8_t value) {
    // Of what the direct pages are found from, a controller write can
    // change only the XOR and the controller's kind.
    const uint8_t romXor = machine.sintax.romXor;
    const MapperKind kind = machine.mapperReadKind;
    mapperWrite(machine, address, value);
    if (machine.fetchDirectPages != 0 &&
        (machine.sintax.romXor != romXor || machine.mapperReadKind != kind))
        findDirectPages(machine);
}

// A CPU write. The cartridge sees what reaches it on the hardware: the ROM
// area (its registers) and the RAM window. Video RAM, work RAM, OAM, the
// registers and high RAM are stored here.
template <class Call = PlainCall>
[[gnu::always_inline]] inline void storeByte(Machine& machine, uint16_t address, uint8_t value,
                                             const Call& call = {}) {
    if (Call::kWatched && machine.watchHook) [[unlikely]]
        machine.watchHook(machine, address, value, true);
    const unsigned a = address;
    if (a < 0x8000 || a - 0xA000 < 0x2000) {
        call.template invoke<controllerWrite>(machine, address, value);
        return;
    }
    if (a - 0xC000 < 0x2000u) {
        // Work RAM (games keep their stacks at its top). Below 0xDE00 the
        // echo (0xE000-0xFDFF) holds the same byte, so that reads there
        // need no special case.
        if (a < 0xDE00) machine.memory[a + 0x2000] = value;
        machine.readPage[a >> 12][a & 0xFFF] = value;
        return;
    }
    // Video RAM and high RAM are plain bytes.
    if (a < 0xA000 || a - 0xFF80 < 0x7Fu ||
        !call.template invoke<ioWrite>(machine, address, value))
        machine.readPage[a >> 12][a & 0xFFF] = value;
}

inline uint8_t plainRead(Machine& machine, uint16_t address) {
    if (address < IO_PAGE) return pageByte(machine, address);
    return readHighRegister(machine, address);
}

// A CPU data read ((BC), (DE), (HL), (nn), 0xFF00+n, POP, RET). Game Genie
// codes answer first at any address; then the controller is asked inside
// its windows (0x0000-0x7FFF, 0xA000-0xBFFF); everything else, and what
// the controller leaves, is the plain read. 16-bit reads and DMA copies do
// not come through here.
uint8_t checkedRead(Machine& machine, uint16_t address);

// Whether page n of the address space may be read straight from the page
// table: the bit of the page in a mask of readDirectPages or
// fetchDirectPages.
[[gnu::always_inline]] inline bool directPage(uint16_t mask, uint16_t address) {
    const unsigned a = address;
    return (mask >> (a >> 12)) & 1;
}

// The data read: a page with nothing to check on it is one indexed load.
template <class Call = PlainCall>
[[gnu::always_inline]] inline uint8_t mapperRead(Machine& machine, uint16_t address, const Call& call = {}) {
    if (directPage(machine.readDirectPages, address)) [[likely]]
        return pageByte(machine, address);
    return call.template invoke<checkedRead>(machine, address);
}

// An instruction byte: Game Genie codes answer first, the switchable bank
// reads through the ROM XOR.
[[gnu::always_inline]] inline uint8_t checkedFetch(Machine& machine, uint16_t address) {
    if ((machine.shared->cheats.cheatCount | machine.shared->cheats.listedCount) != 0) {
        uint8_t patched;
        if (cheatLookup(machine, address, patched)) return patched;
    }
    uint8_t byte = pageByte(machine, address);
    if (romXorApplies(machine, address)) byte ^= machine.sintax.romXor;
    return byte;
}

[[gnu::always_inline]] inline uint8_t fetchByte(Machine& machine, uint16_t address) {
    if (directPage(machine.fetchDirectPages, address)) [[likely]]
        return pageByte(machine, address);
    return checkedFetch(machine, address);
}

// Word operands: the XOR of the first byte's bank applies to both bytes,
// and no code patches them.
[[gnu::always_inline]] inline uint16_t fetchWord(Machine& machine, uint16_t address) {
    uint8_t low = pageByte(machine, address);
    uint8_t high = pageByte(machine, static_cast<uint16_t>(address + 1));
    if (romXorApplies(machine, address)) {
        low ^= machine.sintax.romXor;
        high ^= machine.sintax.romXor;
    }
    return static_cast<uint16_t>(low | high << 8);
}

// Every access checked again (outside a frame run without single steps).
inline void clearDirectPages(Machine& machine) {
    machine.fetchDirectPages = 0;
    machine.readDirectPages = 0;
}

}  // namespace velnor
