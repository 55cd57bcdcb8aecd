// Draws the Debug menu's windows for the README: starts the desktop program
// on a ROM in a scratch folder, runs it for a number of frames, opens the
// viewers and the debugger, and writes one PNG with every window side by
// side. Run under a real X server (scripts/debug-tools-screenshot.sh).
//
//   velnor-debug-shot ROM FRAMES OUT.png
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QWidget>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "app/debug/debug_tools.h"
#include "app/menu_ids.h"
#include "app/shell.h"
#include "records/machine.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc != 4) {
        std::fputs("usage: velnor-debug-shot ROM FRAMES OUT.png\n", stderr);
        return 2;
    }
    QTemporaryDir folder;
    velnor::Shell shell;
    velnor::StartOptions options;
    options.programDirectory = folder.path().toStdString();
    options.romPath = argv[1];
    options.testMode = true;
    options.headlessAudio = true;
    velnor::startApplication(shell, options);
    if (!shell.app.firstMachine || !shell.app.firstMachine->romLoaded) {
        std::fprintf(stderr, "velnor-debug-shot: cannot load %s\n", argv[1]);
        return 1;
    }
    const int frames = std::atoi(argv[2]);
    for (int i = 0; i < frames; ++i) velnor::runShellFrame(shell);
    const int views[] = {velnor::MenuDebugger, velnor::MenuDebugTiles, velnor::MenuDebugTileMaps,
                         velnor::MenuDebugSprites, velnor::MenuDebugPalettes,
                         velnor::MenuDebugIoRegisters, velnor::MenuDebugMemory};
    std::vector<QImage> shots;
    for (int id : views) {
        velnor::menuCommand(shell, id);
        QWidget* window = velnor::debugWindow(shell, id);
        application.processEvents();
        shots.push_back(window->grab().toImage());
    }
    // Two rows: the debugger and the picture viewers above, the tables below.
    const int perRow = 4;
    int width = 0, height = 0, rowWidth = 0, rowHeight = 0;
    for (size_t i = 0; i < shots.size(); ++i) {
        rowWidth += shots[i].width() + 8;
        rowHeight = std::max(rowHeight, shots[i].height());
        if (i % perRow == perRow - 1 || i + 1 == shots.size()) {
            width = std::max(width, rowWidth);
            height += rowHeight + 8;
            rowWidth = rowHeight = 0;
        }
    }
    QImage sheet(width, height, QImage::Format_RGB32);
    sheet.fill(QColor(0x30, 0x30, 0x30));
    QPainter painter(&sheet);
    int x = 0, y = 0;
    rowHeight = 0;
    for (size_t i = 0; i < shots.size(); ++i) {
        painter.drawImage(x, y, shots[i]);
        x += shots[i].width() + 8;
        rowHeight = std::max(rowHeight, shots[i].height());
        if (i % perRow == perRow - 1) {
            x = 0;
            y += rowHeight + 8;
            rowHeight = 0;
        }
    }
    painter.end();
    if (!sheet.save(QString::fromLocal8Bit(argv[3]), "PNG")) {
        std::fprintf(stderr, "velnor-debug-shot: cannot write %s\n", argv[3]);
        return 1;
    }
    velnor::shutdownApplication(shell);
    return 0;
}
