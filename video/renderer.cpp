#include "video/renderer.h"

namespace velnor {

void drawLine(Machine&) {}
void blankScreen(Machine&) {}

}  // namespace velnor
