// The second machine: created on demand beside the first, joined to it by
// the link cable, and stepped in lock-step with it while active.
#pragma once

namespace velnor {

struct App;

// Creates the second machine, or makes an existing one active again, and
// links the two. A first machine in Super GB mode is reset out of it first
// (the Super GB is off while two machines are linked). False, with "Error:
// Not enough memory!" shown, when the machine could not be created.
bool startSecondMachine(App& app);

// The second machine without the lock-step: created and linked if there is
// none, secondMachineActive left as it is, the first machine untouched.
// False, with the message shown, when it could not be created.
bool createSecondMachine(App& app);

}  // namespace velnor
