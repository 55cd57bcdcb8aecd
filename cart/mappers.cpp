// The cartridge controller in front of the bus: the write handler and read
// hook chosen by the machine's mapper kinds, and the controller reset.
#include "cart/mappers.h"

#include "cart/cart_clock.h"
#include "cart/cartridge_info.h"
#include "cart/controllers.h"
#include "cart/mbc_standard.h"
#include "core/bus.h"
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

// Null: plain reads.
constexpr MapperReadHook kReadHooks[] = {
    nullptr,              // None
    nullptr,              // Mbc1
    nullptr,              // Mbc2
    readMbc3,             // Mbc3
    nullptr,              // Mbc5
    readCamera,           // Camera
    readHuC3,             // HuC3
    readMbc7,             // Mbc7
    readTama5,            // Tama5
    nullptr,              // Rockman99
    nullptr,              // Mbc1Collection
    nullptr,              // Multicart4000
    nullptr,              // Mmm01
    nullptr,              // Multicart5000
    nullptr,              // MulticartA100
    nullptr,              // LiCheng
    readSintax,           // Sintax
};

static_assert(sizeof kWriteHandlers / sizeof kWriteHandlers[0] == kMapperKindCount);
static_assert(sizeof kReadHooks / sizeof kReadHooks[0] == kMapperKindCount);

// A kind out of range (a damaged save state) behaves as no controller.
int kindIndex(MapperKind kind) {
    const int k = static_cast<int>(kind);
    return k >= 0 && k < kMapperKindCount ? k : 0;
}

}  // namespace

void mapperWrite(Machine& m, uint16_t address, uint8_t value) {
    kWriteHandlers[kindIndex(m.mapperWriteKind)](m, address, value);
}

namespace {

uint8_t unwatchedRead(Machine& m, uint16_t address) {
    // Game Genie codes answer first, before any read hook; 16-bit reads and
    // DMA copies do not come through here.
    if ((m.app->cheats.cheatCount | m.app->cheats.listedCount) != 0) {
        uint8_t patched;
        if (cheatLookup(m, address, patched)) return patched;
    }
    if (MapperReadHook hook = kReadHooks[kindIndex(m.mapperReadKind)]) {
        uint8_t value;
        if (hook(m, address, value)) return value;
    }
    return plainRead(m, address);
}

}  // namespace

uint8_t mapperRead(Machine& m, uint16_t address) {
    const uint8_t value = unwatchedRead(m, address);
    if (m.watchHook) [[unlikely]]
        m.watchHook(m, address, value, false);
    return value;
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
