// Helpers shared by the renderer's files.
#pragma once

#include <cstdint>

namespace velnor {

struct Machine;
struct ScreenState;

// The game itself uses Color features (a Color-mode machine without it runs
// the game in compatibility mode).
bool isColorGame(const Machine& machine);
bool hasColorLut(const ScreenState& screen);
// The output pixel of a colour value (0 before video start-up).
uint32_t outputPixel(const ScreenState& screen, uint16_t colour);

}  // namespace velnor
