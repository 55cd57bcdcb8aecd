// Fast forward: the speed both the held speedup key and the Tab toggle run
// at, and the message that says it.
#include "app/menu_ids.h"
#include "app/shell.h"
#include "video/frame_output.h"

namespace velnor {

namespace {

int speedIndex(int speed) {
    for (int i = 0; i < 5; ++i)
        if (kFastForwardSpeeds[i] == speed) return i;
    return 4;
}

std::string speedText(int speed) { return speed == 0 ? "unlimited" : std::to_string(speed) + "x"; }

}  // namespace

void applyFastForwardSpeed(Shell& shell) {
    shell.app.fastForwardSpeed = shell.options.fastForwardSpeed;
    checkRadio(shell, MenuFastForwardFirst + speedIndex(shell.options.fastForwardSpeed));
}

void chooseFastForwardSpeed(Shell& shell, int index) {
    shell.options.fastForwardSpeed = kFastForwardSpeeds[index];
    applyFastForwardSpeed(shell);
    showScreenMessage(shell.app, "Fast forward speed: " + speedText(shell.app.fastForwardSpeed), 60,
                      shell.app.firstMachine);
}

void toggleFastForward(Shell& shell) {
    App& app = shell.app;
    app.speedupLatched = !app.speedupLatched;
    const std::string text =
        app.speedupLatched ? "Fast forward " + speedText(app.fastForwardSpeed) : std::string("Fast forward off");
    showScreenMessage(app, text, 60, app.firstMachine);
}

}  // namespace velnor
