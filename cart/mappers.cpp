#include "cart/mappers.h"

#include <ctime>

#include "core/bus.h"
#include "core/machine.h"

namespace velnor {

void storeAboveRom(Machine& m, uint16_t address, uint8_t value) {
    if (!ioWrite(m, address, value)) m.readPage[address >> 12][address & 0xFFF] = value;
}

void mapperWrite(Machine& m, uint16_t address, uint8_t value) {
    if (address >= 0x8000) storeAboveRom(m, address, value);
}

uint8_t mapperRead(Machine& m, uint16_t address) { return plainRead(m, address); }

void updateMbc3Clock(Machine&) {}

void clearMapperState(Machine& m) {
    m.multicartLatchCount = 0;
    m.cameraRegistersSelected = 0;
    m.rtcLatchToggle = 0;
    m.rtcSeconds = m.rtcMinutes = m.rtcHours = m.rtcDays = m.rtcControl = 0;
    m.rtcBaseTime = static_cast<int32_t>(std::time(nullptr));
    m.rtcRegister = 8;
}

}  // namespace velnor
