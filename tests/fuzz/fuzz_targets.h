// Fuzz entry points over the files the program reads. Each takes arbitrary
// bytes, feeds them through the real loader and, where a machine results,
// resets it and runs a few frames.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velnor::fuzz {

int fuzzRomImage(const uint8_t* data, size_t size);
int fuzzZipArchive(const uint8_t* data, size_t size);
// Bytes as velnor.cfg: read by position, written back and read again.
int fuzzConfiguration(const uint8_t* data, size_t size);

}  // namespace velnor::fuzz
