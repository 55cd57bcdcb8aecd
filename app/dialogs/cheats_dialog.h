// The modal Game Genie dialog (711): the stored codes, a field to type a
// new one, Add and Remove.
#pragma once

namespace velnor {

struct Shell;

// Runs the dialog; Cancel (or closing it) puts the table back as it was
// when the dialog opened.
void openCheatsDialog(Shell& shell);

}  // namespace velnor
