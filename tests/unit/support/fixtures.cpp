/*
 * Test support that stands in for the emulator's host and for its input files. TestApp routes the
 * host callbacks into vectors that a test can inspect. makeRomImage builds a cartridge image in
 * memory, which decodeHeader feeds to the header decoder and installRom places in a machine, or
 * which writeFile and writeZip put on disk. TempDir and FileSizeLimit change the file system or
 * the process for their lifetime and undo this in their destructors.
 */
#include "support/fixtures.h"

#include <sys/resource.h>
#include <zip.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <fstream>
#include <random>

#include "cart/cartridge_info.h"
#include "cart/rom_loader.h"
#include "common/text.h"

namespace velnor::testing {

TestApp::TestApp() {
    app.host.messages.context = &messages;
    app.host.messages.show = [](void* context, const std::string& text) {
        static_cast<std::vector<std::string>*>(context)->push_back(text);
    };
    // The callback below casts this pointer back to TestApp, so it must keep pointing at the
    // fixture.
    app.host.shell = this;
    app.host.romFileLoaded = [](MachineShared& a, const Machine&, const std::string& path) {
        static_cast<TestApp*>(a.host.shell)->romFilesLoaded.push_back(path);
    };
    // The callbacks are installed first, so a message shown during creation is recorded too.
    machine = createMachine(app);
    app.firstMachine = app.currentMachine = machine;
}

TestApp::~TestApp() { destroyMachine(machine); }

std::vector<uint8_t> makeRomImage(const HeaderFields& f, size_t size) {
    // The minimum of 0x150 bytes keeps every header write below inside the image.
    std::vector<uint8_t> image(size < 0x150 ? 0x150 : size, 0);
    for (size_t bank = 0; bank * 0x4000 < image.size(); ++bank)
        image[bank * 0x4000] = static_cast<uint8_t>(bank);
    // At most 15 title bytes fit: 0x134 + 15 is 0x143, which holds the next field.
    std::memcpy(&image[0x134], f.title.data(), f.title.size() < 15 ? f.title.size() : 15);
    image[0x143] = f.cgb;
    image[0x144] = static_cast<uint8_t>(f.newLicensee[0]);
    image[0x145] = static_cast<uint8_t>(f.newLicensee[1]);
    image[0x146] = f.sgb;
    image[0x147] = f.type;
    image[0x148] = f.romSize;
    image[0x149] = f.ramSize;
    image[0x14A] = f.destination;
    image[0x14B] = f.oldLicensee;
    if (f.fixChecksum) {
        unsigned sum = 0;
        for (int a = 0x134; a <= 0x14C; ++a) sum += image[a];
        // The sum covers 25 bytes, and the checksum subtracts each byte and one more per byte,
        // modulo 256. Default fields with an empty title sum to 98, so 98 + 25 = 123 is stored as
        // 0x85.
        image[0x14D] = static_cast<uint8_t>(-(sum + 25));
    }
    return image;
}

int decodeHeader(Machine& machine, const std::vector<uint8_t>& image) {
    uint8_t areas[3][48];
    const size_t offsets[3] = {0x134, 0x104, 0x184};
    const size_t lengths[3] = {28, 48, 48};
    for (int i = 0; i < 3; ++i) {
        // Bytes past the end of the image stay 0xFF; an image of 0x150 bytes leaves the whole
        // third area so.
        std::memset(areas[i], 0xFF, sizeof areas[i]);
        for (size_t k = 0; k < lengths[i] && offsets[i] + k < image.size(); ++k)
            areas[i][k] = image[offsets[i] + k];
    }
    return readCartridgeHeader(machine, areas[0], areas[1], areas[2]);
}

void installRom(Machine& machine, const std::vector<uint8_t>& image, const char16_t* name) {
    decodeHeader(machine, image);
    copyToField(machine.romFileName, kRomFileNameLength + 1, name);
    delete[] machine.rom;
    machine.romBufferBytes = romBufferSize(static_cast<uint32_t>(image.size()));
    machine.rom = new uint8_t[machine.romBufferBytes];
    // Whatever the buffer holds beyond the image reads as 0xFF.
    std::memset(machine.rom, 0xFF, machine.romBufferBytes);
    std::memcpy(machine.rom, image.data(), image.size());
    machine.romLoaded = 1;
    resetMachine(machine, 1);
}

FileSizeLimit::FileSizeLimit(uint64_t bytes) {
    std::signal(SIGXFSZ, SIG_IGN);  // the write fails instead of ending the process
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    previous[0] = limit.rlim_cur;
    previous[1] = limit.rlim_max;
    // Only the soft limit is lowered; with the hard limit untouched, the destructor may raise it
    // again without privileges.
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit() {
    rlimit limit{previous[0], previous[1]};
    setrlimit(RLIMIT_FSIZE, &limit);
}

std::vector<std::string> folderEntries(const std::string& path) {
    std::vector<std::string> names;
    std::error_code ec;
    // A folder that cannot be opened gives an empty list, not an exception.
    for (const auto& entry : std::filesystem::directory_iterator(path, ec))
        names.push_back(entry.path().filename().string());
    // Directory order is unspecified, so sorting lets tests compare against a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

TempDir::TempDir() {
    std::random_device random;
    path = std::filesystem::temp_directory_path() /
           ("velnor-test-" + std::to_string(random()) + std::to_string(random()));
    std::filesystem::create_directories(path);
}

TempDir::~TempDir() {
    std::error_code ignored;
    // A test may have taken away permissions on the folder; its owner needs them back to delete
    // the contents.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path, ignored);
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened yields an empty vector, just as an empty file does.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void writeZip(const std::string& path, const std::vector<ZipEntry>& entries) {
    zipFile zip = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
    for (const ZipEntry& entry : entries) {
        zip_fileinfo info{};
        zipOpenNewFileInZip(zip, entry.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                            Z_DEFLATED, Z_DEFAULT_COMPRESSION);
        zipWriteInFileInZip(zip, entry.bytes.data(), static_cast<unsigned>(entry.bytes.size()));
        zipCloseFileInZip(zip);
    }
    // Closing writes the central directory, which readers need to find the entries.
    zipClose(zip, nullptr);
}

}  // namespace velnor::testing
