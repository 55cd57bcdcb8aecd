#include "cart/battery.h"

#include "cart/cart_clock.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "cart/cartridge_info.h"
#include "common/file_writer.h"
#include "core/app.h"
#include "core/machine.h"
#include "common/text.h"

namespace velnor {

namespace {

struct RamImage {
    uint8_t* data;
    size_t size;
};

// Small RAM (up to 8 KiB, MBC2, and the MBC7/TAMA5 storage) lives in the
// memory image at 0xA000, larger RAM in the cartRam buffer.
RamImage ramImage(const Machine& m) {
    const CartridgeInfo& info = *m.cartInfo;
    uint8_t* small = m.memory + 0xA000;
    if (info.mbcFamily == FamilyMbc7 || info.mbcFamily == FamilyTama5) return {small, 256};
    if (info.cartType == 0x06) return {small, 512};
    switch (info.ramSizeCode) {
    case 1: return {small, 2048};
    case 2: return {small, 8192};
    case 3: return {m.cartRam, 32768};
    case 4: return {m.cartRam, 131072};
    default: return {m.cartRam, 65536};  // codes 5-7
    }
}

bool hasClockPart(const CartridgeInfo& info) {
    return info.hasClock || info.mbcFamily == FamilyTama5;
}

void putInt32(std::vector<uint8_t>& out, int32_t value) {
    uint32_t v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

int32_t getInt32(const uint8_t* in) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t{in[i]} << (8 * i);
    return static_cast<int32_t>(v);
}

// The integers behind the RAM image, in file order.
std::vector<int32_t*> clockFields(Machine& m) {
    const CartridgeInfo& info = *m.cartInfo;
    std::vector<int32_t*> fields;
    if (hasClockPart(info))
        fields = {&m.rtcSeconds, &m.rtcMinutes, &m.rtcHours,
                  &m.rtcDays,    &m.rtcControl, &m.rtcBaseTime};
    if (info.mbcFamily == FamilyTama5) fields.push_back(&m.rtcMonth);
    if (info.mbcFamily == FamilyHuC3) {
        fields.push_back(&m.huc3Clock);
        fields.push_back(&m.huc3BaseTime);
        fields.push_back(&m.rtcSeconds);
    }
    return fields;
}

void ensureDirectory(const std::string& dir) {
    if (dir.empty()) return;
    std::error_code ec;
    std::filesystem::create_directory(dir, ec);  // one level; failure shows at open
}

}  // namespace

std::string batterySavePath(const Machine& m, bool forceSavName) {
    const App* app = m.app;
    bool second = !forceSavName && app && app->secondMachine == &m && app->firstMachine != &m;
    std::string name = utf16ToUtf8(m.romFileName) + (second ? ".sv2" : ".sav");
    const std::string dir = app ? app->settings.saveDirectory : std::string();
    if (dir.empty()) return name;
    return (std::filesystem::path(dir) / name).string();
}

std::string batteryTempPath(const std::string& savePath) { return savePath + ".tmp"; }

// The new image replaces the old file only once it is complete on disk.
bool writeBatterySave(Machine& m) {
    if (m.cartInfo->ramSizeCode == 0) return true;
    RamImage ram = ramImage(m);
    std::vector<uint8_t> bytes(ram.data, ram.data + ram.size);
    for (int32_t* field : clockFields(m)) putInt32(bytes, *field);

    if (m.app) ensureDirectory(m.app->settings.saveDirectory);
    return writeFileSafely(batterySavePath(m, false), bytes);
}

bool readBatterySave(Machine& m, bool forceSavName) {
    if (m.cartInfo->ramSizeCode == 0) return true;
    if (m.app) ensureDirectory(m.app->settings.saveDirectory);
    std::FILE* file = std::fopen(batterySavePath(m, forceSavName).c_str(), "rb");
    if (!file) return true;  // no save yet: RAM and clock keep their reset contents

    RamImage ram = ramImage(m);
    if (std::fread(ram.data, 1, ram.size, file) != ram.size) {
        std::fclose(file);
        return false;
    }
    // A short clock part leaves the missing integers at their reset values.
    std::vector<int32_t*> fields = clockFields(m);
    std::vector<uint8_t> tail(fields.size() * 4);
    size_t got = std::fread(tail.data(), 1, tail.size(), file);
    std::fclose(file);
    for (size_t i = 0; i < fields.size() && (i + 1) * 4 <= got; ++i)
        *fields[i] = getInt32(tail.data() + i * 4);

    if (hasClockPart(*m.cartInfo)) latchClockRegisters(m);
    return true;
}

}  // namespace velnor
