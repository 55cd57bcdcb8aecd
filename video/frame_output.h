// Finished frames to the screen: frame buffers, presentation and the
// status message.
#pragma once

namespace velnor {

struct App;
struct Machine;

bool allocFrameBuffers(Machine& machine);
void fillAllFrameBuffers(Machine& machine);
void presentFrame(App& app);   // calls the selected presentFrameCallback
void presentBorder(App& app);  // calls the selected presentBorderCallback

}  // namespace velnor
