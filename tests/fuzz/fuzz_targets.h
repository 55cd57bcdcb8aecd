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
// Bytes as velnor-options.cfg: read, written back and read again to the
// same options.
int fuzzOptions(const uint8_t* data, size_t size);
// A save state loaded into a running machine, then a few frames. Byte 0
// picks the cartridge (and Super GB mode); byte 1 the form of the rest:
// even, the state file itself; odd, edits (3-byte offset, value) of the
// machine's own state, which bit 1 also cuts short by the next two bytes.
int fuzzSaveState(const uint8_t* data, size_t size);

// Bytes from the other side of a network link: decoded message by message
// (each decoded one must encode back to the same bytes), then fed in
// pieces of 1 + (byte 0 mod 64) bytes to a host and a joining side in
// set-up and to a side already running.
int fuzzNetMessages(const uint8_t* data, size_t size);

}  // namespace velnor::fuzz
