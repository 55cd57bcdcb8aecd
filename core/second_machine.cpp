/*
 * Activates a second machine beside the first, creating it once and cross-linking their memories.
 */
#include "core/second_machine.h"

#include "core/app.h"
#include "core/machine.h"
#include "common/messages.h"

namespace velnor {

bool startSecondMachine(App& app) {
    Machine& first = *app.firstMachine;
    if (app.sgb.superGbActive) {
        // The reset sees the machines linked and leaves Super GB mode.
        app.secondMachineActive = 1;
        resetMachine(first, 1);
        // Creation below can still fail, so the flag must not stay set.
        app.secondMachineActive = 0;
    }
    // An existing machine already has its links.
    if (app.secondMachine) {
        app.secondMachineActive = 1;
        return true;
    }
    Machine* second = createMachine(app);
    if (!second) {
        showMessage(app, MsgNotEnoughMemory);
        return false;
    }
    app.secondMachine = second;
    first.linkPeerMemory = second->memory;
    second->linkPeerMemory = first.memory;
    app.secondMachineActive = 1;
    return true;
}

// The pointer test matters: during the reset above the flag can be set with no second machine.
bool lockStepRunning(const App& app) {
    return app.secondMachineActive && app.secondMachine && app.secondMachine->romLoaded;
}

}  // namespace velnor
