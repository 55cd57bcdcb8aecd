// Small fixtures shared by the unit tests: an App whose messages are
// recorded, ROM images with a chosen header, temporary directories and ZIP
// archives written with minizip's own writer.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "system/app.h"
#include "system/machine.h"

namespace velnor::testing {

// An application record with a first machine; every message is recorded.
struct TestApp {
    App app;
    Machine* machine = nullptr;
    std::vector<std::string> messages;
    std::vector<std::string> romFilesLoaded;  // what the loader told the host

    TestApp();
    ~TestApp();
    TestApp(const TestApp&) = delete;
    TestApp& operator=(const TestApp&) = delete;
};

struct HeaderFields {
    std::string title;
    uint8_t cgb = 0;
    uint8_t sgb = 0;
    uint8_t type = 0;
    uint8_t romSize = 0;
    uint8_t ramSize = 0;
    uint8_t destination = 1;
    uint8_t oldLicensee = 0x01;
    char newLicensee[2] = {'0', '0'};
    bool fixChecksum = true;
};

// An image of `size` bytes (at least 0x150) with the header filled in and
// the first byte of every 16 KiB bank set to the bank number.
std::vector<uint8_t> makeRomImage(const HeaderFields& fields, size_t size = 0x8000);

// Decodes the header of `image` into the machine as the loader would.
int decodeHeader(Machine& machine, const std::vector<uint8_t>& image);

// Installs the image as the machine's ROM (as the loader would, under the
// display name `name`) and resets the machine.
void installRom(Machine& machine, const std::vector<uint8_t>& image,
                const char16_t* name = u"");

struct TempDir {
    std::filesystem::path path;
    TempDir();
    ~TempDir();
    std::string file(const std::string& name) const { return (path / name).string(); }
};

// While alive, no file of this process may grow beyond `bytes`: a write
// past it fails as on a full disk (EFBIG), whatever the file system.
struct FileSizeLimit {
    explicit FileSizeLimit(uint64_t bytes);
    ~FileSizeLimit();
    uint64_t previous[2];
};

// Names in a folder, sorted.
std::vector<std::string> folderEntries(const std::string& path);

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> readFile(const std::string& path);

struct ZipEntry {
    std::string name;
    std::vector<uint8_t> bytes;
};
void writeZip(const std::string& path, const std::vector<ZipEntry>& entries);

}  // namespace velnor::testing
