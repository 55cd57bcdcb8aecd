// The running state kept in memory for undo and rewind: what a later
// restore needs to carry on exactly from that point.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velnor {

struct App;
struct Machine;

// Whether a restored session runs on exactly as the captured one did: both
// are exact states (system/exact_state.h), not bare save-state bytes.
constexpr bool kSessionSnapshotExact = true;

// One machine (undo of a load).
struct MachineSnapshot {
    std::vector<uint8_t> state;    // the save-state bytes
    std::vector<uint8_t> section;  // the exact section that belongs to them
};
MachineSnapshot takeSnapshot(Machine& machine);
// All or nothing, as a state load.
bool restoreSnapshot(Machine& machine, const MachineSnapshot& snapshot);

// The whole session (rewind): both machines when linked, the Super GB
// state, the step values.
std::vector<uint8_t> captureSession(App& app);
// For rewind, which restores only states it took itself: the same bytes
// into `out` (its room reused) with their check value left out;
// restoreUncheckedSession writes it into `bytes` and restores them.
void captureUncheckedSession(App& app, std::vector<uint8_t>& out);
bool restoreUncheckedSession(App& app, std::vector<uint8_t>& bytes);
bool restoreSession(App& app, const uint8_t* bytes, size_t size);

}  // namespace velnor
