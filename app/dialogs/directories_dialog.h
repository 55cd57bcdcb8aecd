// The modal directories dialog (701): the battery save and save state folders.
#pragma once

namespace velnor {

struct Shell;

// Runs the dialog; the folders change only on OK.
void openDirectoriesDialog(Shell& shell);

}  // namespace velnor
