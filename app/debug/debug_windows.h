// What the Debug menu's windows share: the tools record the shell points
// at, and the window makers of each viewer.
#pragma once

#include <QImage>
#include <QString>

#include <functional>
#include <string>

#include "debug/debugger.h"
#include "debug/symbols.h"
#include "debug/video_views.h"

class QAbstractItemModel;
class QLabel;
class QWidget;

namespace velnor {

struct Shell;

enum DebugView {
    ViewTiles,
    ViewTileMaps,
    ViewSprites,
    ViewPalettes,
    ViewMemory,
    ViewIoRegisters,
    ViewDebugger,
    ViewCount,
};

struct DebugWindow {
    QWidget* window = nullptr;
    std::function<void()> refresh;  // brings the window up to date
    QImage picture;                 // what it shows, at 1x (the picture viewers)
};

struct DebugTools {
    Debugger debugger;
    SymbolTable symbols;
    std::string symbolsFor;  // the ROM the symbols were read for
    bool held = false;       // stopped: no frame runs
    bool debugging = false;  // the last frame ran through the debugger
    bool resuming = false;   // the next frame goes on from a stop
    QString status;          // why it stopped, for the debugger window
    DebugWindow windows[ViewCount];
    QAbstractItemModel* memoryModel = nullptr;
};

DebugTools& debugTools(Shell& shell);

// A top-level window of the main window, titled `title`.
QWidget* makeToolWindow(Shell& shell, const QString& title);
// Shows `picture` in `label` at `zoom` times its size (nearest neighbour).
QImage showPicture(QLabel* label, const Picture& picture, int zoom);

// Each builds its window into `w` (window and refresh).
void makeTilesWindow(Shell& shell, DebugWindow& w);
void makeTileMapsWindow(Shell& shell, DebugWindow& w);
void makeSpritesWindow(Shell& shell, DebugWindow& w);
void makePalettesWindow(Shell& shell, DebugWindow& w);
void makeMemoryWindow(Shell& shell, DebugWindow& w);
void makeIoRegistersWindow(Shell& shell, DebugWindow& w);
void makeDebuggerWindow(Shell& shell, DebugWindow& w);

// The debugger's commands, for its window.
void debuggerContinue(Shell& shell);
void debuggerPause(Shell& shell);
void debuggerStep(Shell& shell, int kind);  // 0 one instruction, 1 over, 2 to `address`
void debuggerRunTo(Shell& shell, uint16_t address);
void refreshDebugWindows(Shell& shell);
// Brings one window up to date when a game is loaded.
void refreshWindow(Shell& shell, DebugWindow& window);

}  // namespace velnor
