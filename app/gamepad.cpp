// Controls > Gamepad... and Pad Rumble: the pad layer started with the
// program, and the rumble cartridges' motors passed on to the pads.
#include "app/dialogs/gamepad_dialog.h"
#include "app/menu_ids.h"
#include "app/shell.h"
#include "cart/cartridge_info.h"
#include "records/machine.h"

namespace velnor {

void startGamepadLayer(Shell& shell) {
    GamepadLayer& layer = shell.gamepads;
    layer.bindings = &shell.options.gamepads;
    // No game controller layer: the program runs with keys and the joystick.
    if (startGamepads(layer, shell.folders.configDirectory)) hookGamepads(shell.app.input.gamepads, layer);
}

bool gamepadCommand(Shell& shell, int id) {
    if (id == MenuGamepad) {
        openGamepadDialog(shell);
        return true;
    }
    if (id == MenuRumble) {
        shell.options.rumble = !shell.options.rumble;
        checkItem(shell, MenuRumble, shell.options.rumble);
        updatePadRumble(shell);  // a motor running stops now
        return true;
    }
    return false;
}

// The cartridge asks for a few frames of shake each time the game sets its
// motor bit; the visual rumble counts them down as it shakes the picture,
// and without it the count goes down here, one a frame, so the pad stops
// soon after the game stops setting the bit. The first machine is player
// 1's pad, the second player 2's.
void updatePadRumble(Shell& shell) {
    App& app = shell.app;
    Machine* machines[2] = {app.firstMachine, app.secondMachine};
    for (int player = 0; player < 2; ++player) {
        Machine* m = machines[player];
        bool on = false;
        if (m && m->romLoaded && m->cartInfo && m->cartInfo->hasRumble && m->rumbleFrames > 0) {
            on = true;
            if (!app.settings.visualRumble) --m->rumbleFrames;
        }
        rumblePad(shell.gamepads, player, on && shell.options.rumble);
    }
}

}  // namespace velnor
