#include "system/snapshot.h"

#include "system/app.h"
#include "system/save_state.h"

namespace velnor {

MachineSnapshot takeSnapshot(Machine& machine) { return {encodeState(machine)}; }

bool restoreSnapshot(Machine& machine, const MachineSnapshot& snapshot) {
    return decodeState(machine, snapshot.state.data(), snapshot.state.size());
}

std::vector<uint8_t> captureSession(App& app) { return encodeState(*app.firstMachine); }

bool restoreSession(App& app, const uint8_t* bytes, size_t size) {
    return decodeState(*app.firstMachine, bytes, size);
}

}  // namespace velnor
