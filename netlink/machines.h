// The two machines of a network link session: set up the same way on both
// sides from what the set-up exchanged, fed the agreed buttons, hashed for
// the check, and left to the own machine when the other side is gone.
#pragma once

#include <cstdint>
#include <string>

#include "netlink/session.h"

namespace velnor {
struct App;
struct Machine;
}  // namespace velnor

namespace velnor::netlink {

// This side's game as loaded now: the ROM file's hash, the machine's
// system kind and the battery data as the file would hold it.
bool describeGame(Machine& machine, const std::string& romPath, Game& game);
MachineSettings machineSettings(const App& app);

// Loads the host's game into the first machine and the joining player's
// into the second (started beside it), with the host's settings and clock
// start, resets both and gives each the battery data its side sent. Only
// this side's own machine ever writes a battery file. False when a ROM
// could not be loaded or the second machine not created (the message was
// shown).
bool prepareMachines(App& app, const Link& link, const std::string& hostRomPath,
                     const std::string& joinRomPath);

// The cartridge clocks of both machines run on emulated time: the host's
// time at the start plus the frames run since. Every clock start goes
// through here.
void applyClockStart(App& app, const Link& link);

// Both players' buttons for the next frame onto their machines' joypads.
void holdFrameButtons(App& app, const Link& link);

// The hash of both machines (their save states) and the link cable.
uint64_t machinesHash(App& app);

// The other side is gone: this side's machine goes on alone as if the
// cable were pulled, as the first machine (the joining side's game moves
// there, and its battery file keeps its ".sav" name).
void goAlone(App& app, const Link& link);

}  // namespace velnor::netlink
