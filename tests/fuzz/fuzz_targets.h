// Fuzz entry points over the files the program reads. Each takes arbitrary
// bytes, feeds them through the real loader and, where a machine results,
// resets it and runs a few frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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
// machine's own state, which bit 1 also cuts short by the next two bytes;
// with bit 2 as well, the edits are of whole fields of that state (field,
// element, how, value: fuzz_targets.cpp) rather than of bytes.
int fuzzSaveState(const uint8_t* data, size_t size);

// A state handed to the RetroArch core's retro_unserialize while a game
// runs, then a few frames. Byte 0 picks the cartridge as for
// fuzzSaveState; byte 1 the form of the rest: even, the bytes themselves
// (with bit 1: as the exact state inside a well-formed header, so the
// machine's own checks see them); odd, edits (3-byte offset, value) of the
// core's own state, with bit 1 its checksums made right again so the edits
// reach the machine's checks. A refused state must leave the core's state
// as it was; a taken one must be saved and taken again.
// fuzz_core.cpp: only where the core is built.
int fuzzCoreState(const uint8_t* data, size_t size);

// The cartridges of the state targets (byte 0 of their input), and the
// scratch file the loaders read.
std::vector<uint8_t> stateFuzzCartridge(uint8_t pick, bool& superGb);
std::string fuzzScratchFile(const char* suffix);
bool writeFuzzScratch(const std::string& path, const uint8_t* data, size_t size);

// Bytes from the other side of a network link: decoded message by message
// (each decoded one must encode back to the same bytes), then fed in
// pieces of 1 + (byte 0 mod 64) bytes to a host and a joining side in
// set-up and to a side already running.
int fuzzNetMessages(const uint8_t* data, size_t size);

}  // namespace velnor::fuzz
