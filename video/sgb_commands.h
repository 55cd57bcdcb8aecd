// The Super GB's inside: the command dispatch and the screen transfers the
// commands use. Only the receiver and the commands include this.
#pragma once

#include <cstdint>

namespace velnor {

struct MachineShared;

// Carries out the command in sgbPacketBuffer, then clears the buffer.
void sgbDispatch(MachineShared& shared, Machine& machine);

// Reads the 4160-byte block the game shows on its background into
// sgbTransferBuffer.
void sgbVramTransfer(MachineShared& shared, const Machine& machine);

// The transfer commands; p is the packet buffer.
void sgbPalTrn(MachineShared& shared, const Machine& machine);
void sgbAttrTrn(MachineShared& shared, const Machine& machine);
void sgbChrTrn(MachineShared& shared, Machine& machine, const uint8_t* p);
void sgbPctTrn(MachineShared& shared, Machine& machine);

}  // namespace velnor
