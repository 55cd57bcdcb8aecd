// The Super GB's inside: the command dispatch and the screen transfers the
// commands use. Only the receiver and the commands include this.
#pragma once

#include <cstdint>

namespace velnor {

struct App;

// Carries out the command in sgbPacketBuffer, then clears the buffer.
void sgbDispatch(App& app, Machine& machine);

// Reads the 4160-byte block the game shows on its background into
// sgbTransferBuffer.
void sgbVramTransfer(App& app, const Machine& machine);

// The transfer commands; p is the packet buffer.
void sgbPalTrn(App& app, const Machine& machine);
void sgbAttrTrn(App& app, const Machine& machine);
void sgbChrTrn(App& app, Machine& machine, const uint8_t* p);
void sgbPctTrn(App& app, Machine& machine);

}  // namespace velnor
