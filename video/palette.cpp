#include "video/palette.h"

namespace velnor {

void buildColorLut(App&) {}
void applyMonoPalette(Machine&, MonoPaletteForm) {}

}  // namespace velnor
