/*
 * Creates the second machine at most once and points each machine's linkPeerMemory at the other's
 * memory; starting it also sets the active flag.
 */
#include "system/second_machine.h"

#include "common/messages.h"
#include "system/app.h"
#include "system/machine.h"

namespace velnor {

bool startSecondMachine(App& app) {
    if (app.sgb.superGbActive) {
        // The reset sees the machines linked and leaves Super GB mode.
        app.secondMachineActive = 1;
        resetMachine(*app.firstMachine, 1);
        // Cleared before the creation below, so a failure there leaves no second machine marked
        // active.
        app.secondMachineActive = 0;
    }
    if (!createSecondMachine(app)) return false;
    app.secondMachineActive = 1;
    return true;
}

bool createSecondMachine(App& app) {
    if (app.secondMachine) return true;
    Machine* second = createMachine(app);
    if (!second) {
        showMessage(app, MsgNotEnoughMemory);
        return false;
    }
    app.secondMachine = second;
    app.firstMachine->linkPeerMemory = second->memory;
    second->linkPeerMemory = app.firstMachine->memory;
    return true;
}

}  // namespace velnor
