// The machine's memories as RetroArch reads them: the battery RAM and the
// clock for its .srm and .rtc files, and a map of the address space for
// cheat searches and achievements.
#include "libretro/core.h"

#include <cstring>

#include "cart/battery.h"
#include "cart/cartridge_info.h"
#include "records/io_register.h"

namespace velnor::libretro {

namespace {

bool colorMemory(const Machine& m) { return m.cgbMode != 0; }

}  // namespace

BatteryRam savedMemory(const Machine& m) {
    const BatteryRam ram = batteryRam(m);
    if (ram.size || !m.cartInfo) return ram;
    if (m.cartInfo->mbcFamily == FamilyMbc7 || m.cartInfo->mbcFamily == FamilyTama5)
        return {m.memory + 0xA000, 256};
    return {};
}

void declareMemoryMaps(Core& c) {
    Machine& m = *c.machine;
    // In Color mode video RAM and work RAM banks 1-7 live in their own
    // buffers; otherwise in the memory image. Work RAM bank 0 always sits
    // in the memory image at 0xC000.
    const bool color = colorMemory(m);
    static retro_memory_descriptor descriptors[8];
    unsigned count = 0;
    auto add = [&](uint64_t flags, void* ptr, size_t start, size_t len, const char* name) {
        retro_memory_descriptor& d = descriptors[count++];
        d = retro_memory_descriptor{};
        d.flags = flags;
        d.ptr = ptr;
        d.start = start;
        d.len = len;
        d.addrspace = name;
    };
    add(RETRO_MEMDESC_CONST, m.rom, 0x0000, 0x4000, "ROM");
    add(RETRO_MEMDESC_VIDEO_RAM, color ? m.vram : m.memory + 0x8000, 0x8000, 0x2000, "VRAM");
    const BatteryRam ram = savedMemory(m);
    if (ram.size) add(RETRO_MEMDESC_SAVE_RAM, ram.data, 0xA000, ram.size < 0x2000 ? ram.size : 0x2000, "SRAM");
    add(RETRO_MEMDESC_SYSTEM_RAM, m.memory + 0xC000, 0xC000, 0x1000, "WRAM0");
    add(RETRO_MEMDESC_SYSTEM_RAM, color ? m.wram + 0x1000 : m.memory + 0xD000, 0xD000, 0x1000, "WRAM1");
    add(0, m.memory + 0xFE00, 0xFE00, 0xA0, "OAM");
    add(0, m.memory + IO_PAGE, IO_PAGE, 0x100, "IO");  // I/O registers, high RAM, IE
    // Work RAM banks 2-7 of Color mode, where achievement sets expect them.
    if (color) add(RETRO_MEMDESC_SYSTEM_RAM, m.wram + 0x2000, 0x10000, 0x6000, "WRAMX");
    retro_memory_map map{descriptors, count};
    environment(RETRO_ENVIRONMENT_SET_MEMORY_MAPS, &map);
}

void* memoryData(Core& c, unsigned id) {
    Machine* m = c.machine;
    if (!m || !m->romLoaded) return nullptr;
    switch (id) {
    case RETRO_MEMORY_SAVE_RAM: return savedMemory(*m).data;
    case RETRO_MEMORY_RTC: return c.rtcBytes.empty() ? nullptr : c.rtcBytes.data();
    case RETRO_MEMORY_SYSTEM_RAM: return colorMemory(*m) ? m->wram : m->memory + 0xC000;
    case RETRO_MEMORY_VIDEO_RAM: return colorMemory(*m) ? m->vram : m->memory + 0x8000;
    default: return nullptr;
    }
}

size_t memorySize(Core& c, unsigned id) {
    Machine* m = c.machine;
    if (!m || !m->romLoaded) return 0;
    switch (id) {
    case RETRO_MEMORY_SAVE_RAM: return savedMemory(*m).size;
    case RETRO_MEMORY_RTC: return c.rtcBytes.size();
    case RETRO_MEMORY_SYSTEM_RAM: return colorMemory(*m) ? 0x8000 : 0x2000;
    case RETRO_MEMORY_VIDEO_RAM: return colorMemory(*m) ? 0x4000 : 0x2000;
    default: return 0;
    }
}

// RetroArch writes the .rtc file into the buffer after the load and reads
// it whenever it saves; the machine's clock fields are not one block.
void takeFrontEndClock(Core& c) {
    if (c.rtcBytes == c.rtcExported) return;
    takeBatteryClockBytes(*c.machine, c.rtcBytes.data(), c.rtcBytes.size());
    c.rtcExported = c.rtcBytes;
}

void exportClock(Core& c) {
    std::vector<uint8_t> now = batteryClockBytes(*c.machine);
    if (now.size() != c.rtcBytes.size()) c.rtcBytes.resize(now.size());
    if (!now.empty()) std::memcpy(c.rtcBytes.data(), now.data(), now.size());
    c.rtcExported = std::move(now);
}

}  // namespace velnor::libretro
