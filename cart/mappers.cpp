// The cartridge controller behind the bus: the write handler and the read
// hooks of its two windows chosen by the machine's mapper kinds, and the
// controller reset.
#include "cart/mappers.h"

#include "cart/cart_clock.h"
#include "cart/cartridge_info.h"
#include "cart/controllers.h"
#include "cart/mbc_standard.h"
#include "records/machine.h"

namespace velnor {

namespace {

// Indexed by MapperKind.
constexpr MapperWriteHandler kWriteHandlers[] = {
    writeNone,            // None
    writeMbc1,            // Mbc1
    writeMbc2,            // Mbc2
    writeMbc3,            // Mbc3
    writeMbc5,            // Mbc5
    writeCamera,          // Camera
    writeHuC3,            // HuC3
    writeMbc7,            // Mbc7
    writeTama5,           // Tama5
    writeRockman99,       // Rockman99
    writeMbc1Collection,  // Mbc1Collection
    writeMulticart4000,   // Multicart4000
    writeMmm01,           // Mmm01
    writeMulticart5000,   // Multicart5000
    writeMulticartA100,   // MulticartA100
    writeLiCheng,         // LiCheng
    writeSintax,          // Sintax
};

// The hooks of the ROM window (0x0000-0x7FFF) and of the RAM window
// (0xA000-0xBFFF); null: plain reads there.
constexpr MapperReadHook kRomReadHooks[] = {
    nullptr,     nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr,     nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    readSintax,  // Sintax: the switchable bank through its XOR byte
};
constexpr MapperReadHook kRamReadHooks[] = {
    nullptr,     // None
    nullptr,     // Mbc1
    nullptr,     // Mbc2
    readMbc3,    // Mbc3
    nullptr,     // Mbc5
    readCamera,  // Camera
    readHuC3,    // HuC3
    readMbc7,    // Mbc7
    readTama5,   // Tama5
    nullptr,     nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr,     // Sintax
};

static_assert(sizeof kWriteHandlers / sizeof kWriteHandlers[0] == kMapperKindCount);
static_assert(sizeof kRomReadHooks / sizeof kRomReadHooks[0] == kMapperKindCount);
static_assert(sizeof kRamReadHooks / sizeof kRamReadHooks[0] == kMapperKindCount);

// A kind out of range (a damaged save state) behaves as no controller.
int kindIndex(MapperKind kind) {
    const int k = static_cast<int>(kind);
    return k >= 0 && k < kMapperKindCount ? k : 0;
}

}  // namespace

void mapperWrite(Machine& m, uint16_t address, uint8_t value) {
    kWriteHandlers[kindIndex(m.mapperWriteKind)](m, address, value);
}

bool romWindowRead(Machine& m, uint16_t address, uint8_t& value) {
    const MapperReadHook hook = kRomReadHooks[kindIndex(m.mapperReadKind)];
    return hook && hook(m, address, value);
}

bool ramWindowRead(Machine& m, uint16_t address, uint8_t& value) {
    const MapperReadHook hook = kRamReadHooks[kindIndex(m.mapperReadKind)];
    return hook && hook(m, address, value);
}

bool romWindowHooked(const Machine& m) { return kRomReadHooks[kindIndex(m.mapperReadKind)] != nullptr; }

bool ramWindowHooked(const Machine& m) { return kRamReadHooks[kindIndex(m.mapperReadKind)] != nullptr; }

// Runs after the reset has set up the page windows. The Sintax state and
// the MBC7 EEPROM protocol survive; a battery save read afterwards restores
// the clocks.
void clearMapperState(Machine& m) {
    const int32_t now = cartridgeNow(m);
    m.multicart.latchCount = 0;
    m.camera.registersSelected = 0;
    m.mbc3.latchToggle = 0;
    m.rtc.seconds = m.rtc.minutes = m.rtc.hours = m.rtc.days = m.rtc.control = 0;
    m.rtc.baseTime = now;
    m.mbc3.clockRegister = 8;

    m.huc3.mode = 0;
    m.huc3.writing = 2;  // neither reading nor writing
    m.huc3.shift = 0;
    m.huc3.value = 1;
    m.huc3.clock = 0;
    m.huc3.baseTime = now;

    m.tama5.selected = 0;
    m.tama5.dataLow = m.tama5.dataHigh = 0;
    m.tama5.addressHigh = m.tama5.addressLow = 0;
    m.tama5.writeCount = 0;
    m.tama5.lastSeconds = 0;
    m.tama5.month = 0;
    m.tama5.clockUnlock = 0;
}

}  // namespace velnor
