// The modeless controls dialogs: keys of player 1 (720), of players 2-4
// (750), the tilt sensor keys (745) and the joystick buttons (790). While
// one is open a 100 ms timer stores the held key or button into the
// binding whose box has the focus.
#pragma once

namespace velnor {

struct Shell;

enum class ControlsDialogKind { PlayerOne = 720, OtherPlayer = 750, Sensor = 745, JoystickButtons = 790 };

// Opens the dialog for shell.controlsPlayer (closing one already open),
// shows it with the focus, then opens its capture device.
void openControlsDialog(Shell& shell, ControlsDialogKind kind);
// OK and the close box: closes the capture device, stops the timer.
void closeControlsDialog(Shell& shell);
// One timer tick, as the dialog's 100 ms timer runs it.
void controlsCaptureTick(Shell& shell);

}  // namespace velnor
