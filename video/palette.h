// Colour values to output pixels, and the palettes of monochrome games.
#pragma once

#include <cstdint>

namespace velnor {

struct MachineShared;
struct Machine;

enum class MonoPaletteForm { Reset, Menu };

// The four monochrome palettes of the "GB Color" menu (gbPalette 0-3).
extern const uint16_t kMonoPalettes[4][4];
// Colour sets for monochrome games on a Color machine, chosen by key:
// background, sprites with OBP0, sprites with OBP1.
extern const uint16_t kCompatBgPalettes[12][4];
extern const uint16_t kCompatObj0Palettes[12][4];
extern const uint16_t kCompatObj1Palettes[12][4];

// Fills the table in use from the first machine's mode and realColors.
void buildColorLut(MachineShared& shared);
void applyMonoPalette(Machine& machine, MonoPaletteForm form);
void applyCompatPalette(Machine& machine, int k);

// "Realistic GBC/GBA Colours": flips realColors; switching off rebuilds the
// table at once, switching on only when the first machine has a game
// loaded and runs in Color mode (otherwise at its next reset).
void toggleRealColors(MachineShared& shared);
// Colour-set keys: set k on each machine in compatibility mode.
void selectCompatPalette(MachineShared& shared, int k);

}  // namespace velnor
