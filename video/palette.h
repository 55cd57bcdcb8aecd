// Colour values to output pixels, and the palettes of monochrome games.
#pragma once

namespace velnor {

struct App;
struct Machine;

enum class MonoPaletteForm { Reset, Menu };

void buildColorLut(App& app);
void applyMonoPalette(Machine& machine, MonoPaletteForm form);

}  // namespace velnor
