// Exact states: a running session captured so that loading it and running
// on gives the same registers, memory, pictures and sound, frame for frame,
// as the session that was saved. The save-state bytes (system/save_state.h)
// leave out fields that later running depends on (the frame counter, the
// delays of the LCD sequencer, the Super GB receiver's timer, the step
// values, ...); an exact state is those bytes followed by a versioned
// section that holds every such field.
//
// Section layout (all values little-endian):
//   "VLNXSTAT"  u32 version (1)  u32 flags  u32 length and u32 CRC-32 of the
//   save-state bytes before it  u32 ROM identity
//   the machine record; with flag 2 the Super GB record; with flag 1 the
//   session record (step values, link cable, serial device, emulated
//   clock, ...); with flag 4 the second machine: u32 length, its
//   save-state bytes, u32 ROM identity and its machine record
//   u32 section length  "VLNX"
// An exact state of a session is a little under 1 MiB and mostly zeros: a
// store that keeps many (rewind) does well to compress them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace velnor {

struct App;
struct Machine;

constexpr uint32_t kExactStateVersion = 1;

// The whole running session: the first machine's save-state bytes and the
// section with the first machine, the second machine when one is linked
// (app.secondMachineActive), the Super GB state and the session's values.
std::vector<uint8_t> encodeExactState(App& app);
// The same bytes into `bytes`, whose room is reused (a store that takes a
// state every few frames need not allocate a megabyte each time).
void encodeExactState(App& app, std::vector<uint8_t>& bytes);

// For a store in memory that restores only its own states (rewind): the
// same bytes with the CRC-32 of the save-state bytes left zero (the CRC
// was most of the encoding's time). sealExactState writes the CRC-32 into such bytes
// (whatever the field held) before they are decoded; false when they are
// not an exact state.
void encodeUncheckedExactState(App& app, std::vector<uint8_t>& bytes);
bool sealExactState(uint8_t* bytes, size_t size);

// All or nothing: the session takes over the whole state, or nothing is
// changed and false is returned. Refused: a damaged or foreign section, a
// version this program does not know, another game (ROM identity), a
// second machine present in one and not the other, a picture depth other
// than the one the session draws in, and every value decodeState refuses
// (the same range checks) or that would become an out-of-range index.
bool decodeExactState(App& app, const uint8_t* bytes, size_t size);

// One machine's section, for the file beside its save-state slot: the
// machine record, and for the first machine also the Super GB and session
// records. `stateBytes` are the slot's save-state bytes it belongs to.
std::vector<uint8_t> encodeMachineSection(Machine& machine, const std::vector<uint8_t>& stateBytes);

// Takes over the save state `stateBytes` exactly with `section` when the
// section belongs to those bytes and this machine's game; false (nothing
// changed) otherwise, and the caller loads the bare state.
bool decodeMachineSection(Machine& machine, const uint8_t* stateBytes, size_t stateSize,
                          const uint8_t* section, size_t sectionSize);

// The section file beside a slot: the slot's file name followed by ".x".
std::string exactSidecarPath(const std::string& statePath);

}  // namespace velnor
