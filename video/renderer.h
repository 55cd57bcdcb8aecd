// The LCD line renderer.
#pragma once

namespace velnor {

struct Machine;

void drawLine(Machine& machine);
void blankScreen(Machine& machine);

}  // namespace velnor
