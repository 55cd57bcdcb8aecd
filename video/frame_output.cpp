#include "video/frame_output.h"

#include <cstring>
#include <new>

#include "core/machine.h"

namespace velnor {

bool allocFrameBuffers(Machine& m) {
    for (int i = 0; i < 4; ++i) {
        m.frameBuffers[i] = new (std::nothrow) uint8_t[160 * 144 * 4]();
        if (!m.frameBuffers[i]) return false;
        m.frameBufferRing[i] = m.frameBuffers[i];
    }
    return true;
}

void fillAllFrameBuffers(Machine& m) {
    for (uint8_t* buffer : m.frameBuffers)
        if (buffer) std::memset(buffer, 0, 160 * 144 * 4);
}

void presentFrame(App&) {}
void presentBorder(App&) {}

}  // namespace velnor
