#include "cart/battery.h"

#include "cart/cart_clock.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <filesystem>
#include <vector>

#include <unistd.h>

#include "cart/battery_writer.h"
#include "cart/cartridge_info.h"
#include "common/file_reader.h"
#include "common/file_writer.h"
#include "records/shared.h"
#include "records/machine.h"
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
        fields = {&m.rtc.seconds, &m.rtc.minutes, &m.rtc.hours,
                  &m.rtc.days,    &m.rtc.control, &m.rtc.baseTime};
    if (info.mbcFamily == FamilyTama5) fields.push_back(&m.tama5.month);
    if (info.mbcFamily == FamilyHuC3) {
        fields.push_back(&m.huc3.clock);
        fields.push_back(&m.huc3.baseTime);
        fields.push_back(&m.rtc.seconds);
    }
    return fields;
}

}  // namespace

std::string batterySavePath(const Machine& m, bool forceSavName) {
    const MachineShared* shared = m.shared;
    bool second = !forceSavName && m.batteryPlace != BatteryAsFirst && shared && shared->secondMachine == &m && shared->firstMachine != &m;
    std::string name = utf16ToUtf8(m.romFileName) + (second ? ".sv2" : ".sav");
    const std::string dir = shared ? shared->settings.saveDirectory : std::string();
    if (dir.empty()) return name;
    return (std::filesystem::path(dir) / name).string();
}

std::vector<uint8_t> batteryFileBytes(Machine& m) {
    if (m.cartInfo->ramSizeCode == 0) return {};
    RamImage ram = ramImage(m);
    std::vector<uint8_t> bytes(ram.data, ram.data + ram.size);
    const std::vector<uint8_t> clock = batteryClockBytes(m);
    bytes.insert(bytes.end(), clock.begin(), clock.end());
    if (m.batteryExtra) bytes.insert(bytes.end(), m.batteryExtra, m.batteryExtra + m.batteryExtraBytes);
    return bytes;
}

BatteryRam batteryRam(const Machine& m) {
    if (!m.cartInfo || m.cartInfo->ramSizeCode == 0) return {};
    RamImage ram = ramImage(m);
    return {ram.data, ram.size};
}

std::vector<uint8_t> batteryClockBytes(Machine& m) {
    std::vector<uint8_t> bytes;
    if (!m.cartInfo || m.cartInfo->ramSizeCode == 0) return bytes;
    for (int32_t* field : clockFields(m)) putInt32(bytes, *field);
    return bytes;
}

void takeBatteryClockBytes(Machine& m, const uint8_t* bytes, size_t size) {
    std::vector<int32_t*> fields = clockFields(m);
    for (size_t i = 0; i < fields.size() && (i + 1) * 4 <= size; ++i)
        *fields[i] = getInt32(bytes + i * 4);
    if (hasClockPart(*m.cartInfo)) latchClockRegisters(m);
}

// The new image goes to a temporary file beside the old one and takes its
// name only once every byte is on disk, so a full disk or a crash never
// costs the previous save.
bool writeBatterySave(Machine& m) {
    if (m.cartInfo->ramSizeCode == 0 || m.batteryPlace == BatteryInMemory) return true;
    if (m.batteryWriter) finishBatteryWrite(*m.batteryWriter);
    if (m.batteryReadFailed) return false;
    const std::vector<uint8_t> bytes = batteryFileBytes(m);
    // The whole folder path: a save folder that lost more than one level
    // must not cost the run's progress.
    if (m.shared) createFolders(m.shared->settings.saveDirectory);
    if (!writeFileSafely(batterySavePath(m, false), bytes)) return false;
    if (m.batteryWriter) noteBatterySaved(*m.batteryWriter, m);
    return true;
}

namespace {

// Only a file that is not there means "no save yet". One that is there
// but cannot be opened, or is no regular file (a FIFO would block), is a
// save that must not be replaced by a fresh game's RAM.
FileOpen openSave(const std::string& path, std::FILE*& file) {
    file = nullptr;
    int fd = -1;
    const FileOpen opened = openRegularFile(path, fd);
    if (opened != FileOpen::Opened) return opened;
    file = ::fdopen(fd, "rb");
    if (!file) {
        ::close(fd);
        return FileOpen::Unusable;
    }
    return FileOpen::Opened;
}

void dropExtraBytes(Machine& m) {
    delete[] m.batteryExtra;
    m.batteryExtra = nullptr;
    m.batteryExtraBytes = 0;
}

// Bytes after velnor's own part are kept for the next write, up to a size
// no clock or footer of another program comes near; the rest (a huge or
// sparse file) is not read.
constexpr size_t kLargestExtra = 64 * 1024;

void keepExtraBytes(Machine& m, std::FILE* file, const std::string& path) {
    std::vector<uint8_t> extra(kLargestExtra + 1);
    const size_t got = std::fread(extra.data(), 1, extra.size(), file);
    if (got == 0 || std::ferror(file)) return;
    const size_t kept = got < kLargestExtra ? got : kLargestExtra;
    m.batteryExtra = new (std::nothrow) uint8_t[kept];
    if (!m.batteryExtra) return;
    std::memcpy(m.batteryExtra, extra.data(), kept);
    m.batteryExtraBytes = static_cast<uint32_t>(kept);
    if (got > kLargestExtra)
        std::fprintf(stderr,
                     "velnor: %s holds more than velnor reads; the first %zu bytes after its "
                     "part are kept, the rest is dropped at the next write\n",
                     path.c_str(), kept);
    else
        std::fprintf(stderr, "velnor: %s holds %zu bytes more than velnor reads; they are kept\n",
                     path.c_str(), kept);
}

}  // namespace

bool readBatterySave(Machine& m, bool forceSavName) {
    dropExtraBytes(m);
    if (m.cartInfo->ramSizeCode == 0 || m.batteryPlace == BatteryInMemory) return true;
    if (m.batteryWriter) finishBatteryWrite(*m.batteryWriter);
    // The forced read takes the first machine's file, which its own
    // write-behind may be writing.
    if (forceSavName && m.shared && m.shared->firstMachine && m.shared->firstMachine->batteryWriter)
        finishBatteryWrite(*m.shared->firstMachine->batteryWriter);
    if (m.shared) createFolders(m.shared->settings.saveDirectory);
    std::FILE* file = nullptr;
    switch (openSave(batterySavePath(m, forceSavName), file)) {
    case FileOpen::Missing:
        // No save yet: RAM and clock keep their reset contents.
        m.batteryReadFailed = 0;
        if (m.batteryWriter) noteBatterySaved(*m.batteryWriter, m);
        return true;
    case FileOpen::Unusable:
        m.batteryReadFailed = 1;
        return false;
    case FileOpen::Opened:
        break;
    }

    RamImage ram = ramImage(m);
    const size_t got = std::fread(ram.data, 1, ram.size, file);
    if (got != ram.size) {
        // A short file keeps its usual rule (later writes allowed); an I/O
        // error leaves the file alone.
        m.batteryReadFailed = std::ferror(file) ? 1 : 0;
        std::fclose(file);
        return false;
    }
    // A short clock part leaves the missing integers at their reset values.
    std::vector<int32_t*> fields = clockFields(m);
    std::vector<uint8_t> tail(fields.size() * 4);
    const size_t tailGot = std::fread(tail.data(), 1, tail.size(), file);
    if (tailGot == tail.size()) keepExtraBytes(m, file, batterySavePath(m, forceSavName));
    const bool readError = std::ferror(file) != 0;
    std::fclose(file);
    takeBatteryClockBytes(m, tail.data(), tailGot);
    m.batteryReadFailed = readError ? 1 : 0;
    if (m.batteryWriter) noteBatterySaved(*m.batteryWriter, m);
    return !readError;
}

void loadBatteryBytes(Machine& m, const std::vector<uint8_t>& bytes) {
    if (m.cartInfo->ramSizeCode == 0) return;
    RamImage ram = ramImage(m);
    const size_t ramBytes = std::min(ram.size, bytes.size());
    std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(ramBytes), ram.data);
    if (ramBytes < ram.size) return;  // as a short file: the clock part is not reached
    takeBatteryClockBytes(m, bytes.data() + ram.size, bytes.size() - ram.size);
}

}  // namespace velnor
