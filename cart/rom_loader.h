// Reading a cartridge image into a machine, from a plain file or from the
// first image inside a ZIP archive.
#pragma once

#include <cstdint>
#include <string>

namespace velnor {

struct Machine;

bool loadRom(Machine& machine, const std::string& path);
bool loadRomFromArchive(Machine& machine, const std::string& path);

// The next power of two strictly above n, at least 64 KiB; n itself from
// 8 MiB up.
uint32_t romBufferSize(uint32_t imageSize);

// The file name without directory and without its last extension.
std::u16string romDisplayName(const std::string& path);

}  // namespace velnor
