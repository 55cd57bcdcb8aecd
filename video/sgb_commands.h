// The Super GB's inside: the command dispatch and the screen transfers the
// commands use. Only the receiver and the commands include this.
#pragma once

#include <cstdint>

namespace velnor {

struct Machine;
struct MachineShared;
struct SgbState;

// Carries out the command in sgbPacketBuffer, then clears the buffer.
void sgbDispatch(MachineShared& shared, Machine& machine);

// Reads the 4160-byte block the game shows on its background into
// sgbTransferBuffer.
void sgbVramTransfer(SgbState& sgb, const Machine& machine);

// The transfer commands; p is the packet buffer.
void sgbPalTrn(SgbState& sgb, const Machine& machine);
void sgbAttrTrn(SgbState& sgb, const Machine& machine);
void sgbChrTrn(MachineShared& shared, Machine& machine, const uint8_t* p);
void sgbPctTrn(MachineShared& shared, Machine& machine);

}  // namespace velnor
