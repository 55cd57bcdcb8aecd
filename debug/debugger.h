// Breakpoints, watchpoints and stepping over the one frame loop. A debug
// run takes exactly the steps runFrame would take: it only looks at the
// machine between two steps, so a break stops before an instruction and
// continuing runs it as if nothing had happened. The fast paths keep
// running in between (a run of halted steps taken at once cannot reach a
// breakpoint: PC does not move while the CPU is halted).
#pragma once

#include <cstdint>
#include <vector>

namespace velnor {

struct App;
struct Machine;

struct Breakpoint {
    uint16_t address = 0;
    int bank = -1;  // -1: whatever bank is switched in
};

struct Watchpoint {
    uint16_t first = 0, last = 0;  // inclusive
    bool onRead = true, onWrite = true;
};

// One data access of the CPU inside a watched range.
struct WatchHit {
    uint16_t pc = 0;  // the instruction that made it
    int bank = 0;     // the bank of that instruction
    uint16_t address = 0;
    uint8_t value = 0;
    bool write = false;
};

enum class DebugStop {
    FrameEnd,    // the frame finished with nothing to stop for
    Breakpoint,  // PC reached a breakpoint; the instruction there has not run
    Watchpoint,  // an instruction touched a watched range (it has run)
    Stepped,     // the step, step over or run-to asked for is done
    Halted,      // the machine stopped on an unknown opcode
};

struct Debugger {
    std::vector<Breakpoint> breakpoints;
    std::vector<Watchpoint> watchpoints;
    // The window stops on a hit; velnor-headless only reports it.
    bool stopOnWatch = true;
    void (*watchHit)(const WatchHit& hit, void* context) = nullptr;
    // Called before every instruction the first machine executes, with the
    // CPU clocks taken since the debugger was attached (the trace).
    void (*beforeInstruction)(const Machine& machine, uint64_t clocks, void* context) = nullptr;
    void* context = nullptr;

    // What the last run stopped on.
    DebugStop lastStop = DebugStop::FrameEnd;
    WatchHit lastHit;
    uint64_t clocks = 0;

    // Run state, kept between frames; reset by debuggerAttached.
    bool checked = false;            // the machine's next step has been looked at
    bool nextIsInstruction = false;  // ... and it decodes an instruction
    uint16_t pc = 0;         // the instruction in progress, for watch hits
    int pcBank = 0;
    bool stepping = false;   // stop after the next instruction
    bool runningTo = false;  // stop when PC reaches runTo (with SP at runToSp if >= 0)
    uint16_t runTo = 0;
    int32_t runToSp = -1;
    bool watchPending = false;
};

// Starts or restarts looking at the machine: after a state load, a reset or
// frames run without the debugger.
void debuggerAttached(App& app, Debugger& debugger);
// As debuggerAttached, with the machine's next instruction taken as looked
// at: going on runs it even when a breakpoint sits there (a pause between
// frames, then a step).
void debuggerHoldHere(App& app, Debugger& debugger);
// Puts the debugger's watch hook on the machine (null takes it off).
void attachWatches(Machine& machine, Debugger* debugger);

// One frame of the running session, stopping early for a breakpoint, a
// watchpoint or a step asked for. After a stop the next call goes on from
// the same clock, and the frame that was running is finished first.
DebugStop debugRunFrame(App& app, Debugger& debugger);

// Asks the next debugRunFrame to stop after one instruction / after the
// instruction at PC, a call or restart returning included / at `address`.
void debugStepInstruction(Debugger& debugger);
void debugStepOver(const Machine& machine, Debugger& debugger);
void debugRunTo(Debugger& debugger, uint16_t address);

// True when a breakpoint sits at the machine's PC in its current bank.
bool breakpointAtPc(const Debugger& debugger, const Machine& machine);

// The watch hook the bus calls for every data access of a machine that has
// watches attached.
void watchedAccess(Machine& machine, uint16_t address, uint8_t value, bool write);

}  // namespace velnor
