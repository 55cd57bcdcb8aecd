#include "debug/debugger.h"

#include "system/app.h"
#include "records/machine.h"
#include "system/run_frame.h"
#include "debug/disassembler.h"
#include "debug/machine_view.h"

namespace velnor {

namespace {

struct RunContext {
    Debugger* debugger;
    FrameRun* run;
    int64_t stepsSeen = 0;
};

// The next step decodes an instruction (not an idle slot of a halted CPU
// or a DMA stall).
bool aboutToExecute(const Machine& m) { return m.haltState != HaltHalted && m.dmaStall == 0; }

// Looks at the machine before its next step. Before an instruction it is
// traced, and with `mayStop` the run stops there when a breakpoint or the
// run-to target says so (the instruction has not run).
bool checkBeforeInstruction(Debugger& d, const Machine& m, bool mayStop) {
    d.checked = true;
    d.nextIsInstruction = aboutToExecute(m);
    if (!d.nextIsInstruction) return false;
    d.pc = m.regPC;
    d.pcBank = mappedBank(m, m.regPC);
    if (d.beforeInstruction) d.beforeInstruction(m, d.clocks, d.context);
    if (!mayStop) return false;
    if (d.runningTo && m.regPC == d.runTo && (d.runToSp < 0 || m.regSP == d.runToSp)) {
        d.runningTo = false;
        d.lastStop = DebugStop::Stepped;
        return true;
    }
    if (breakpointAtPc(d, m)) {
        d.lastStop = DebugStop::Breakpoint;
        return true;
    }
    return false;
}

bool stopAfterStep(App& app, void* context) {
    RunContext& c = *static_cast<RunContext*>(context);
    Debugger& d = *c.debugger;
    const Machine& m = *app.firstMachine;
    // A run of halted steps is taken in one call; each of its steps has the
    // call's own 4 clocks.
    const int64_t steps = c.run->steps - c.stepsSeen;
    c.stepsSeen = c.run->steps;
    d.clocks += static_cast<uint64_t>(steps) * static_cast<uint64_t>(app.step.stepClocksUnscaled);
    const bool ranInstruction = d.nextIsInstruction;
    if (!app.emulationRunning) {
        d.checked = false;
        d.lastStop = DebugStop::Halted;
        return true;
    }
    if (d.watchPending) {
        // Not looked at yet: going on from here still stops at a breakpoint
        // on the next instruction.
        d.watchPending = false;
        d.checked = false;
        d.lastStop = DebugStop::Watchpoint;
        return true;
    }
    if (d.stepping && ranInstruction) {
        // Going on from a step runs the instruction there even if a
        // breakpoint sits on it, as going on from a breakpoint does.
        d.stepping = false;
        checkBeforeInstruction(d, m, false);
        d.lastStop = DebugStop::Stepped;
        return true;
    }
    return checkBeforeInstruction(d, m, true);
}

}  // namespace

void debuggerAttached(App& app, Debugger& d) {
    d.checked = false;
    d.watchPending = false;
    if (app.firstMachine) attachWatches(*app.firstMachine, d.watchpoints.empty() ? nullptr : &d);
}

void debuggerHoldHere(App& app, Debugger& d) {
    debuggerAttached(app, d);
    if (app.firstMachine) checkBeforeInstruction(d, *app.firstMachine, false);
}

void attachWatches(Machine& machine, Debugger* debugger) {
    machine.watchHook = debugger ? watchedAccess : nullptr;
    machine.watchContext = debugger;
}

DebugStop debugRunFrame(App& app, Debugger& d) {
    Machine& m = *app.firstMachine;
    attachWatches(m, d.watchpoints.empty() ? nullptr : &d);
    d.lastStop = DebugStop::FrameEnd;
    if (!d.checked && checkBeforeInstruction(d, m, true)) return d.lastStop;
    FrameRun run;
    RunContext context{&d, &run, 0};
    run.stopAfterStep = stopAfterStep;
    run.context = &context;
    const FrameEnd end = runFrame(app, &run);
    if (end == FrameEnd::Complete && !app.emulationRunning) d.lastStop = DebugStop::Halted;
    return end == FrameEnd::Complete && d.lastStop == DebugStop::FrameEnd ? DebugStop::FrameEnd
                                                                          : d.lastStop;
}

void debugStepInstruction(Debugger& d) { d.stepping = true; }

void debugStepOver(const Machine& machine, Debugger& d) {
    const Disassembly here = disassembleAt(machine, machine.regPC);
    if (!here.isCall) {
        d.stepping = true;
        return;
    }
    d.runningTo = true;
    d.runTo = static_cast<uint16_t>(machine.regPC + here.length);
    d.runToSp = machine.regSP;
}

void debugRunTo(Debugger& d, uint16_t address) {
    d.runningTo = true;
    d.runTo = address;
    d.runToSp = -1;
}

bool breakpointAtPc(const Debugger& d, const Machine& m) {
    for (const Breakpoint& b : d.breakpoints) {
        if (b.address != m.regPC) continue;
        if (b.bank < 0 || b.bank == mappedBank(m, m.regPC)) return true;
    }
    return false;
}

void watchedAccess(Machine& machine, uint16_t address, uint8_t value, bool write) {
    Debugger& d = *static_cast<Debugger*>(machine.watchContext);
    for (const Watchpoint& w : d.watchpoints) {
        if (address < w.first || address > w.last || !(write ? w.onWrite : w.onRead)) continue;
        d.lastHit = {d.pc, d.pcBank, address, value, write};
        if (d.watchHit) d.watchHit(d.lastHit, d.context);
        if (d.stopOnWatch) d.watchPending = true;
        return;
    }
}

}  // namespace velnor
