// The cartridge controller in front of the bus: the write handler and read
// hook chosen by the machine's mapper kinds, and the controller reset.
#include "cart/mappers.h"

#include "cart/battery.h"
#include "cart/cart_clock.h"
#include "cart/cartridge_info.h"
#include "cart/mbc_standard.h"
#include "core/bus.h"
#include "core/machine.h"

namespace velnor {

namespace {

// TAMA5 reaches its bank registers through 0xA000/0xA001 only; every write
// below 0x8000 is ignored.
void writeRomIgnored(Machine& m, uint16_t address, uint8_t value) {
    if (address >= 0x8000) storeAboveRom(m, address, value);
}

// Indexed by MapperKind. The clock, sensor and unlicensed boards run on
// the nearest standard controller until their own handlers are in place.
constexpr MapperWriteHandler kWriteHandlers[] = {
    writeNone,        // None
    writeMbc1,        // Mbc1
    writeMbc2,        // Mbc2
    writeMbc3,        // Mbc3
    writeMbc5,        // Mbc5
    writeCamera,      // Camera
    writeMbc1,        // HuC3: own controller to come
    writeMbc3,        // Mbc7: own controller to come
    writeRomIgnored,  // Tama5: own controller to come
    writeMbc1,        // Rockman99: own controller to come
    writeMbc1,        // Mbc1Collection: own controller to come
    writeMbc1,        // Multicart4000: own controller to come
    writeMbc1,        // Mmm01: own controller to come
    writeMbc1,        // Multicart5000: own controller to come
    writeMbc1,        // MulticartA100: own controller to come
    writeMbc5,        // LiCheng: own controller to come
    writeMbc5,        // Sintax: own controller to come
};

// Null: plain reads. HuC3, Mbc7, Tama5 and Sintax get their hooks with
// their controllers.
constexpr MapperReadHook kReadHooks[] = {
    nullptr,     // None
    nullptr,     // Mbc1
    nullptr,     // Mbc2
    readMbc3,    // Mbc3
    nullptr,     // Mbc5
    readCamera,  // Camera
    nullptr,     // HuC3
    nullptr,     // Mbc7
    nullptr,     // Tama5
    nullptr,     // Rockman99
    nullptr,     // Mbc1Collection
    nullptr,     // Multicart4000
    nullptr,     // Mmm01
    nullptr,     // Multicart5000
    nullptr,     // MulticartA100
    nullptr,     // LiCheng
    nullptr,     // Sintax
};

constexpr int kKindCount = static_cast<int>(sizeof kWriteHandlers / sizeof kWriteHandlers[0]);
static_assert(kKindCount == Sintax + 1);
static_assert(sizeof kReadHooks / sizeof kReadHooks[0] == kKindCount);

}  // namespace

void storeAboveRom(Machine& m, uint16_t address, uint8_t value) {
    // The cartridge RAM window: the battery data changes.
    if (address >= 0xA000 && address < 0xC000) markBatteryDirty(m);
    if (!ioWrite(m, address, value)) m.readPage[address >> 12][address & 0xFFF] = value;
}

// A kind out of range (a damaged save state) behaves as no controller.
void mapperWrite(Machine& m, uint16_t address, uint8_t value) {
    int kind = m.mapperWriteKind;
    kWriteHandlers[kind >= 0 && kind < kKindCount ? kind : None](m, address, value);
}

uint8_t mapperRead(Machine& m, uint16_t address) {
    // CHEAT HOOK: the Game Genie lookup (cheatLookup) answers first, before
    // any read hook, once the cheat list is in App.
    int kind = m.mapperReadKind;
    if (kind >= 0 && kind < kKindCount && kReadHooks[kind]) {
        uint8_t value;
        if (kReadHooks[kind](m, address, value)) return value;
    }
    return plainRead(m, address);
}

// Runs after the reset has set up the page windows. The Sintax state and
// the MBC7 EEPROM protocol survive; a battery save read afterwards restores
// the clocks.
void clearMapperState(Machine& m) {
    const int32_t now = cartridgeNow(m);
    m.multicartLatchCount = 0;
    m.cameraRegistersSelected = 0;
    m.rtcLatchToggle = 0;
    m.rtcSeconds = m.rtcMinutes = m.rtcHours = m.rtcDays = m.rtcControl = 0;
    m.rtcBaseTime = now;
    m.rtcRegister = 8;

    m.huc3Mode = 0;
    m.huc3Writing = 2;  // neither reading nor writing
    m.huc3Shift = 0;
    m.huc3Value = 1;
    m.huc3Clock = 0;
    m.huc3BaseTime = now;

    m.tama5Register = 0;
    m.tama5DataLow = m.tama5DataHigh = 0;
    m.tama5AddressHigh = m.tama5AddressLow = 0;
    m.tama5WriteCount = 0;
    m.tama5LastSeconds = 0;
    m.rtcMonth = 0;
    m.tama5ClockUnlock = 0;
}

}  // namespace velnor
