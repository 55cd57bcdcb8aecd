// Super GB: the mode choice at reset, the packet receiver on the joypad
// register, the commands and the border.
#pragma once

#include <cstdint>

namespace velnor {

struct Machine;
struct MachineShared;
struct Settings;
struct SgbState;

// The border tile and map buffers, allocated once at start-up; false when
// either allocation failed.
bool sgbAllocBuffers(SgbState& sgb);
void sgbFreeBuffers(SgbState& sgb);

void sgbReset(SgbState& sgb);
// Every write to P1 while Super GB mode and packet reception are on.
void sgbJoypadWrite(MachineShared& shared, Machine& machine, uint8_t value);
// Every read of P1 in Super GB mode, before the value is composed: it
// sets the handshake bit and leaves a packet being received alone.
void sgbJoypadRead(SgbState& sgb);

// Draws all border tiles into sgbBorderImage and presents the border.
void renderBorder(MachineShared& shared);

// The border is shown around the game picture: Super GB mode, or a Color
// game that received its border before it restarted in colour.
bool sgbBorderShown(const SgbState& sgb, const Settings& settings);

}  // namespace velnor
