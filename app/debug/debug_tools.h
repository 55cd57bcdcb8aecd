// The Debug menu: viewers of video memory, memory and registers, and the
// debugger window, for people who make Game Boy games. They read the
// machine's records between frames, never from inside the step; closed,
// they cost nothing.
#pragma once

#include <QImage>

class QAbstractItemModel;
class QWidget;

namespace velnor {

struct Shell;

// The Debug menu's commands; false when id is none of them.
bool debugToolsCommand(Shell& shell, int id);

// One frame of the running session: through the debugger while it has
// breakpoints, watchpoints or a step to finish, else the plain frame loop;
// then the open viewers are brought up to date.
void runShellFrame(Shell& shell);

// The debugger stopped the game (a breakpoint, a watchpoint, a step or
// Pause): no frame runs until it goes on.
bool debuggerHolds(const Shell& shell);

// Closes the windows and frees what the tools hold (at exit).
void closeDebugTools(Shell& shell);

// For the tests: a viewer's window (opened by its menu command), the
// picture it shows at 1x, and the memory viewer's table.
QWidget* debugWindow(Shell& shell, int id);
QImage debugViewPicture(Shell& shell, int id);
QAbstractItemModel* memoryViewModel(Shell& shell);

}  // namespace velnor
