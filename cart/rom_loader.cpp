#include "cart/rom_loader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unzip.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "cart/cartridge_info.h"
#include "records/shared.h"
#include "records/machine.h"
#include "common/messages.h"
#include "common/settings.h"
#include "common/text.h"

namespace velnor {

namespace {

// "Cannot open file!", with the file on a line of its own below.
void cannotOpen(MachineShared& shared, const std::string& path) {
    showMessage(shared, std::string(message(MsgCannotOpenFile)) + "\n" + path);
}

}  // namespace

namespace {

// No cartridge of the family is larger than 8 MiB; a file or archive entry
// claiming far more is damaged and is refused as the allocation failure it
// would otherwise become.
constexpr uint64_t kLargestImage = 256u << 20;

// The three header areas, taken only from bytes of the image; bytes the
// image does not have read as 0xFF, like an empty cartridge bus.
struct HeaderAreas {
    uint8_t header[28];
    uint8_t logo[48];
    uint8_t signature[48];
};

void fillFromImage(uint8_t* area, size_t length, const uint8_t* image, uint64_t imageSize,
                   uint64_t offset) {
    std::memset(area, 0xFF, length);
    if (offset >= imageSize) return;
    uint64_t available = imageSize - offset;
    std::memcpy(area, image + offset, available < length ? available : length);
}

void readArea(std::FILE* file, uint8_t* area, size_t length, long offset) {
    std::memset(area, 0xFF, length);
    if (std::fseek(file, offset, SEEK_SET) == 0) (void)std::fread(area, 1, length, file);
}

// A new image is read into its own buffer; the machine's buffer is
// replaced only when the load succeeds.
struct FreshRom {
    uint8_t* bytes = nullptr;
    uint32_t size = 0;
    ~FreshRom() { delete[] bytes; }
};

bool allocateRom(FreshRom& fresh, uint64_t imageSize) {
    if (imageSize > kLargestImage) return false;
    uint32_t bytes = romBufferSize(static_cast<uint32_t>(imageSize));
    fresh.bytes = new (std::nothrow) uint8_t[bytes];
    if (!fresh.bytes) return false;
    fresh.size = bytes;
    // Behind the image the buffer reads like an open bus.
    std::memset(fresh.bytes, 0xFF, bytes);
    return true;
}

void commitRom(Machine& machine, FreshRom& fresh) {
    unloadRom(machine);
    machine.rom = fresh.bytes;
    machine.romBufferBytes = fresh.size;
    fresh.bytes = nullptr;
    // A game loaded here is this side's own: its battery file goes by the
    // machine's place again (a network link sets it after the load).
    machine.batteryPlace = BatteryByPlace;
}

// A failed load must leave the running game as it was: its name (and with
// it the battery file it saves to), its image and its decoded header. The
// loader works on the machine record and puts this copy back on failure;
// romLoaded stays 0 then, and the shell lets the game go on.
struct LoadScratch {
    Machine machine;
    CartridgeInfo info;
    explicit LoadScratch(const Machine& m) : machine(m), info(*m.cartInfo) {}
    bool fail(Machine& m) const {
        m = machine;
        *m.cartInfo = info;
        m.romLoaded = 0;
        return false;
    }
};

std::string lastComponent(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

uint32_t romBufferSize(uint32_t n) {
    if (n >= 0x800000) return n;
    uint32_t size = 0x10000;
    while (size <= n) size <<= 1;
    return size;
}

std::u16string romDisplayName(const std::string& path) {
    std::string name = lastComponent(path);
    size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.erase(dot);
    return utf8ToUtf16(name);
}

bool loadRom(Machine& machine, const std::string& path) {
    if (path.find(".zip") != std::string::npos || path.find(".ZIP") != std::string::npos)
        return loadRomFromArchive(machine, path);

    MachineShared& shared = *machine.shared;
    const LoadScratch before(machine);
    machine.romLoaded = 0;

    // Only a regular file is read: a FIFO or a device would block or never
    // end. The check is made on the opened file, so nothing is swapped in
    // between.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat status {};
    if (fd < 0 || ::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        if (fd >= 0) ::close(fd);
        cannotOpen(shared, path);
        return before.fail(machine);
    }
    std::FILE* file = ::fdopen(fd, "rb");
    if (!file) {
        ::close(fd);
        cannotOpen(shared, path);
        return before.fail(machine);
    }
    if (std::fseek(file, 0x134, SEEK_SET) != 0) {
        showMessage(shared, MsgFseekFailed);
        std::fclose(file);
        return before.fail(machine);
    }
    HeaderAreas areas;
    if (std::fread(areas.header, 1, sizeof areas.header, file) < sizeof areas.header) {
        showMessage(shared, MsgReadRomInfoFailed);
        std::fclose(file);
        return before.fail(machine);
    }
    readArea(file, areas.logo, sizeof areas.logo, 0x104);
    readArea(file, areas.signature, sizeof areas.signature, 0x184);

    readCartridgeHeader(machine, areas.header, areas.logo, areas.signature);

    const uint64_t size = static_cast<uint64_t>(status.st_size);
    applyImageSizeRules(machine, static_cast<uint32_t>(size), SizeRuleVariant::PlainFile);

    std::rewind(file);
    FreshRom fresh;
    if (!allocateRom(fresh, size)) {
        showMessage(shared, MsgNotEnoughMemory);
        std::fclose(file);
        return before.fail(machine);
    }
    size_t got = std::fread(fresh.bytes, 1, size, file);
    if (got < size && machine.cartInfo->romSizeCode != 0)
        showMessage(shared, MsgReadRomIntoMemoryFailed);

    commitRom(machine, fresh);
    std::memset(machine.romFileName, 0, sizeof machine.romFileName);
    copyToField(machine.romFileName, kRomFileNameLength + 1, romDisplayName(path));
    machine.romLoaded = 1;
    std::fclose(file);
    if (shared.host.romFileLoaded) shared.host.romFileLoaded(shared, machine, path);
    return true;
}

bool loadRomFromArchive(Machine& machine, const std::string& path) {
    MachineShared& shared = *machine.shared;
    const LoadScratch before(machine);
    std::u16string name = utf8ToUtf16(lastComponent(path));
    name.erase(name.size() < 4 ? 0 : name.size() - 4);
    machine.romLoaded = 0;

    // The archive is opened through the narrow path; on Linux that is the
    // path's own bytes. Only a regular file is handed to minizip.
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        cannotOpen(shared, path);
        return before.fail(machine);
    }
    unzFile zip = unzOpen(path.c_str());
    if (!zip) {
        cannotOpen(shared, path);
        return before.fail(machine);
    }
    if (unzGoToFirstFile(zip) != UNZ_OK) {
        unzClose(zip);
        showMessage(shared, MsgFindingFileFromZipFailed);
        return before.fail(machine);
    }
    unz_file_info info{};
    for (;;) {
        // The entry name is only compared, never used as a path.
        char entryName[300] = {};
        if (unzGetCurrentFileInfo(zip, &info, entryName, sizeof entryName - 1, nullptr, 0,
                                  nullptr, 0) != UNZ_OK) {
            unzClose(zip);
            showMessage(shared, MsgBadZipFile);
            return before.fail(machine);
        }
        std::string entry(entryName);
        if (entry.find(".gb") != std::string::npos || entry.find(".GB") != std::string::npos ||
            entry.find(".SGB") != std::string::npos || entry.find(".sgb") != std::string::npos)
            break;
        if (unzGoToNextFile(zip) != UNZ_OK) {
            unzClose(zip);
            showMessage(shared, MsgNoRomInZip);
            return before.fail(machine);
        }
    }
    uint64_t size = info.uncompressed_size;
    if (unzOpenCurrentFile(zip) != UNZ_OK) {
        unzClose(zip);
        showMessage(shared, MsgErrorOpeningRomFromZip);
        return before.fail(machine);
    }
    FreshRom fresh;
    if (!allocateRom(fresh, size)) {
        unzCloseCurrentFile(zip);
        unzClose(zip);
        showMessage(shared, MsgNotEnoughMemory);
        return before.fail(machine);
    }
    int got = size == 0 ? 0 : unzReadCurrentFile(zip, fresh.bytes, static_cast<unsigned>(size));
    if (got < 0 || static_cast<uint64_t>(got) != size) {
        showMessage(shared, MsgErrorReadingFile);
        unzCloseCurrentFile(zip);
        unzClose(zip);
        return before.fail(machine);
    }
    unzCloseCurrentFile(zip);  // its checksum verdict is not used
    unzClose(zip);

    HeaderAreas areas;
    fillFromImage(areas.header, sizeof areas.header, fresh.bytes, size, 0x134);
    fillFromImage(areas.logo, sizeof areas.logo, fresh.bytes, size, 0x104);
    fillFromImage(areas.signature, sizeof areas.signature, fresh.bytes, size, 0x184);
    commitRom(machine, fresh);
    std::memset(machine.romFileName, 0, sizeof machine.romFileName);
    copyToField(machine.romFileName, kRomFileNameLength + 1, name);
    readCartridgeHeader(machine, areas.header, areas.logo, areas.signature);
    applyImageSizeRules(machine, static_cast<uint32_t>(size), SizeRuleVariant::Archive);
    machine.romLoaded = 1;
    return true;
}

void unloadRom(Machine& machine) {
    delete[] machine.rom;
    machine.rom = nullptr;
    machine.romBufferBytes = 0;
    machine.romLoaded = 0;
}

}  // namespace velnor
