// What the exact state (system/exact_state.cpp) shares with the save state's
// writer and reader: the bytes of a state from records that need not be
// the live ones, and the checks a loaded value must pass.
#pragma once

#include <cstdint>
#include <vector>

namespace velnor {

struct Machine;
struct SgbState;

// The save-state bytes of `machine` with the Super GB state `sgb` and the
// tilt readings given (encodeState passes the machine's own application's).
std::vector<uint8_t> encodeStateOf(Machine& machine, SgbState& sgb, int32_t& tiltX,
                                   int32_t& tiltY);

// The range checks of decodeState: values that would become an
// out-of-range index, shift or loop bound.
bool stateValuesPlausible(const Machine& machine);
bool superGbValuesPlausible(const SgbState& sgb);

// The live machine takes over a checked scratch record: the scratch's
// memories are copied into the live buffers, which the record keeps, and
// every other field comes from `next` (a copy of the live record).
void adoptCheckedMachine(Machine& live, Machine& next, const uint8_t* memory, const uint8_t* vram,
                         const uint8_t* wram, const uint8_t* cartRam);

}  // namespace velnor
