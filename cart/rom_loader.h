// Reading a cartridge image into a machine, from a plain file or from the
// first image inside a ZIP archive.
#pragma once

#include <cstdint>
#include <string>

namespace velnor {

struct Machine;

bool loadRom(Machine& machine, const std::string& path);
// Frees the machine's ROM image: the only place one is freed. The machine
// then runs on the blank image until the next load.
void unloadRom(Machine& machine);
bool loadRomFromArchive(Machine& machine, const std::string& path);

// The next power of two strictly above n, at least 64 KiB; n itself from
// 8 MiB up.
uint32_t romBufferSize(uint32_t imageSize);

// The file name without directory and without its last extension.
std::u16string romDisplayName(const std::string& path);

}  // namespace velnor
