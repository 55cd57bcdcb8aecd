// The cheat list window: the first machine's game's codes, each with a name
// and an on/off switch, Game Genie or GameShark.
#pragma once

namespace velnor {

struct Shell;

// Modal; OK keeps the list (and writes its file), Cancel puts it back.
void openCheatListDialog(Shell& shell);

}  // namespace velnor
