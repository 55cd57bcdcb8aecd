/*
 * Opens the debug viewers and decides, frame by frame, whether the game runs plainly or through
 * the debugger. The shared state is the DebugTools record, made on first use and hung on the
 * shell; until then runShellFrame goes straight to the plain frame. A stop sets held and shows the
 * debugger window, and the frame loop is expected to ask debuggerHolds before running on. Continue
 * clears held and sets resuming, which the next frame uses up. Windows are built once and
 * refreshed between frames while visible.
 */
#include "app/debug/debug_tools.h"

#include <QLabel>
#include <QMainWindow>
#include <QWidget>

#include <cstring>

#include "app/debug/debug_windows.h"
#include "app/menu_ids.h"
#include "app/shell.h"
#include "records/machine.h"
#include "system/run_frame.h"

namespace velnor {

namespace {

DebugView viewOf(int id) {
    switch (id) {
    case MenuDebugTiles: return ViewTiles;
    case MenuDebugTileMaps: return ViewTileMaps;
    case MenuDebugSprites: return ViewSprites;
    case MenuDebugPalettes: return ViewPalettes;
    case MenuDebugMemory: return ViewMemory;
    case MenuDebugIoRegisters: return ViewIoRegisters;
    case MenuDebugger: return ViewDebugger;
    // ViewCount means "not a debug command"; callers must test for it before using the result as
    // an index.
    default: return ViewCount;
    }
}

bool machineReady(const Shell& shell) {
    const Machine* m = shell.app.firstMachine;
    return m && m->romLoaded;
}

// The debugger only takes over the frame loop when it has something to
// look for: otherwise the frame runs as it always does.
bool debuggerWatches(const DebugTools& t) {
    const Debugger& d = t.debugger;
    return !d.breakpoints.empty() || !d.watchpoints.empty() || d.stepping || d.runningTo;
}

void readSymbols(Shell& shell, DebugTools& t) {
    if (t.symbolsFor == shell.lastRomPath) return;
    t.symbols = SymbolTable{};
    // The path is noted before the file is read, so a ROM without a symbol file is not tried again
    // at every opening.
    t.symbolsFor = shell.lastRomPath;
    if (!shell.lastRomPath.empty()) readSymbolFileBeside(shell.lastRomPath, t.symbols);
}

void openView(Shell& shell, DebugView view) {
    DebugTools& t = debugTools(shell);
    DebugWindow& w = t.windows[view];
    if (!w.window) {
        // Indexed by DebugView, so the order must match the enum.
        static void (*const kMakers[ViewCount])(Shell&, DebugWindow&) = {
            makeTilesWindow,   makeTileMapsWindow,    makeSpritesWindow, makePalettesWindow,
            makeMemoryWindow,  makeIoRegistersWindow, makeDebuggerWindow,
        };
        kMakers[view](shell, w);
    }
    readSymbols(shell, t);
    w.window->show();
    w.window->raise();
    // The refresh functions use the first machine without testing it, hence the check here and in
    // the other callers.
    if (machineReady(shell) && w.refresh) w.refresh();
}

const char* stopText(DebugStop stop) {
    switch (stop) {
    case DebugStop::Breakpoint: return "Breakpoint";
    case DebugStop::Watchpoint: return "Watchpoint";
    case DebugStop::Stepped: return "Stepped";
    case DebugStop::Halted: return "Stopped on an unknown opcode";
    case DebugStop::FrameEnd: return "Running";
    }
    return "";
}

void holdAt(Shell& shell, DebugStop stop) {
    DebugTools& t = debugTools(shell);
    const Debugger& d = t.debugger;
    // held and status are set before openView, because its refresh shows them.
    t.held = true;
    t.status = stopText(stop);
    if (stop == DebugStop::Watchpoint) {
        // Gives, for example, "Watchpoint (write $C000 = $12 by $0150)", the last number being the
        // pc recorded with the hit.
        t.status += QString::asprintf(" (%s $%04X = $%02X by $%04X)", d.lastHit.write ? "write" : "read",
                                      d.lastHit.address, d.lastHit.value, d.lastHit.pc);
    }
    mute(shell);
    openView(shell, ViewDebugger);
}

// Runs the debugger's frame; a stop holds the game.
void debugFrame(Shell& shell, DebugTools& t) {
    const DebugStop stop = debugRunFrame(shell.app, t.debugger);
    if (stop != DebugStop::FrameEnd) holdAt(shell, stop);
}

}  // namespace

DebugTools& debugTools(Shell& shell) {
    if (!shell.debugTools) shell.debugTools = new DebugTools;
    return *shell.debugTools;
}

QWidget* makeToolWindow(Shell& shell, const QString& title) {
    auto* window = new QWidget(shell.mainWindow, Qt::Window);
    window->setWindowTitle(title);
    // Closing merely hides the window, so the pointers kept in DebugTools and in the refresh
    // functions stay valid and openView can show it again.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    return window;
}

QImage showPicture(QLabel* label, const Picture& p, int zoom) {
    QImage image(p.width, p.height, QImage::Format_ARGB32);
    // Copied row by row, because the source rows lie tightly packed while QImage sets its own row
    // length. For a width of 160, row 2 starts at pixel 320.
    for (int y = 0; y < p.height; ++y)
        std::memcpy(image.scanLine(y), &p.pixels[static_cast<size_t>(y) * p.width],
                    static_cast<size_t>(p.width) * 4);
    label->setPixmap(QPixmap::fromImage(
        image.scaled(p.width * zoom, p.height * zoom, Qt::IgnoreAspectRatio, Qt::FastTransformation)));
    // The unscaled image is returned; zoom affects the label alone.
    return image;
}

bool debugToolsCommand(Shell& shell, int id) {
    const DebugView view = viewOf(id);
    if (view == ViewCount) return false;
    openView(shell, view);
    return true;
}

void runShellFrame(Shell& shell) {
    DebugTools* t = shell.debugTools;
    if (!t) {
        runFrame(shell.app);
        return;
    }
    const bool watching = debuggerWatches(*t);
    // Between frames the game may have been reset, loaded or changed by a
    // state: the debugger looks at it afresh, unless it goes on from a stop.
    if (watching && !t->resuming) debuggerAttached(shell.app, t->debugger);
    // Cleared before the frame runs, so it excuses one frame from debuggerAttached and no more.
    t->resuming = false;
    // debugging still tells how the last frame ran, so the watches are taken off once, on the
    // first plain frame after a debugged one.
    if (!watching && t->debugging) attachWatches(*shell.app.firstMachine, nullptr);
    t->debugging = watching;
    if (watching) debugFrame(shell, *t);
    else runFrame(shell.app);
    refreshDebugWindows(shell);
}

bool debuggerHolds(const Shell& shell) { return shell.debugTools && shell.debugTools->held; }

void refreshDebugWindows(Shell& shell) {
    DebugTools* t = shell.debugTools;
    if (!t || !machineReady(shell)) return;
    // Hidden windows are skipped; openView refreshes them when they are shown again.
    for (DebugWindow& w : t->windows)
        if (w.window && w.window->isVisible() && w.refresh) w.refresh();
}

void refreshWindow(Shell& shell, DebugWindow& w) {
    if (machineReady(shell) && w.window && w.refresh) w.refresh();
}

void debuggerContinue(Shell& shell) {
    DebugTools& t = debugTools(shell);
    if (!t.held) return;
    t.held = false;
    t.resuming = true;
    t.status = stopText(DebugStop::FrameEnd);
    Machine* first = shell.app.firstMachine;
    if (first && first->romLoaded && !shell.app.paused) unmute(shell);
    refreshDebugWindows(shell);
}

void debuggerPause(Shell& shell) {
    DebugTools& t = debugTools(shell);
    if (t.held || !machineReady(shell)) return;
    // Between frames: the machine sits before an instruction (or halted).
    debuggerHoldHere(shell.app, t.debugger);
    holdAt(shell, DebugStop::Stepped);
    // holdAt has just written and shown "Stepped", so the text is replaced and the windows are
    // refreshed a second time.
    t.status = "Paused";
    refreshDebugWindows(shell);
}

void debuggerStep(Shell& shell, int kind) {
    DebugTools& t = debugTools(shell);
    if (!machineReady(shell)) return;
    if (!t.held) debuggerPause(shell);
    // Kind 0 steps one instruction; any other value steps over.
    if (kind == 0) debugStepInstruction(t.debugger);
    else debugStepOver(*shell.app.firstMachine, t.debugger);
    // Released for this one frame, which runs here at once instead of in the frame loop. If it
    // stops, holdAt sets held again; if the frame ends first, the game is left running.
    t.held = false;
    debugFrame(shell, t);
    refreshDebugWindows(shell);
}

void debuggerRunTo(Shell& shell, uint16_t address) {
    DebugTools& t = debugTools(shell);
    if (!machineReady(shell)) return;
    debugRunTo(t.debugger, address);
    // Does nothing when the game is not held; the target set above then applies to the frames
    // already running.
    debuggerContinue(shell);
}

void closeDebugTools(Shell& shell) {
    DebugTools* t = shell.debugTools;
    if (!t) return;
    // Cleared first, so code that runs while the windows are being destroyed finds no tools. The
    // windows are children of the main window, so this must happen before Qt deletes that one, or
    // they would be deleted twice.
    shell.debugTools = nullptr;
    for (DebugWindow& w : t->windows) delete w.window;
    delete t;
}

QWidget* debugWindow(Shell& shell, int id) {
    const DebugView view = viewOf(id);
    return view == ViewCount || !shell.debugTools ? nullptr : shell.debugTools->windows[view].window;
}

QImage debugViewPicture(Shell& shell, int id) {
    const DebugView view = viewOf(id);
    return view == ViewCount || !shell.debugTools ? QImage() : shell.debugTools->windows[view].picture;
}

QAbstractItemModel* memoryViewModel(Shell& shell) {
    return shell.debugTools ? shell.debugTools->memoryModel : nullptr;
}

}  // namespace velnor
