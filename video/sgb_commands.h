// The Super GB's inside: the command dispatch and the screen transfers the
// commands use. Only the receiver and the commands include this.
#pragma once

#include <cstdint>

namespace velnor {

struct App;

// Carries out the command in sgbPacketBuffer, then clears the buffer.
void sgbDispatch(App& app);

// Reads the 4160-byte block the game shows on its background into
// sgbTransferBuffer.
void sgbVramTransfer(App& app);

// The transfer commands; p is the packet buffer.
void sgbPalTrn(App& app);
void sgbAttrTrn(App& app);
void sgbChrTrn(App& app, const uint8_t* p);
void sgbPctTrn(App& app);

}  // namespace velnor
