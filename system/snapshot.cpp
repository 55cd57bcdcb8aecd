/*
 * Keeps one machine as save-state bytes plus a matching exact section, and hands whole sessions to
 * the exact-state encoder and decoder.
 */
#include "system/snapshot.h"

#include "system/app.h"
#include "system/exact_state.h"
#include "system/save_state.h"

namespace velnor {

MachineSnapshot takeSnapshot(Machine& machine) {
    MachineSnapshot snapshot{encodeState(machine), {}};
    // The section is encoded against the bytes just taken, so the two belong together and must not
    // be mixed between snapshots.
    snapshot.section = encodeMachineSection(machine, snapshot.state);
    return snapshot;
}

bool restoreSnapshot(Machine& machine, const MachineSnapshot& snapshot) {
    return decodeMachineSection(machine, snapshot.state.data(), snapshot.state.size(),
                                snapshot.section.data(), snapshot.section.size());
}

std::vector<uint8_t> captureSession(App& app) { return encodeExactState(app); }

void captureUncheckedSession(App& app, std::vector<uint8_t>& out) { encodeUncheckedExactState(app, out); }

bool restoreUncheckedSession(App& app, std::vector<uint8_t>& bytes) {
    // Sealing changes the caller's bytes, and decoding runs only if it succeeds.
    return sealExactState(bytes.data(), bytes.size()) && decodeExactState(app, bytes.data(), bytes.size());
}

bool restoreSession(App& app, const uint8_t* bytes, size_t size) {
    return decodeExactState(app, bytes, size);
}

}  // namespace velnor
