// velnor: the desktop program.
#include <QApplication>
#include <QIcon>

#include <malloc.h>

#include <cstdio>

#include "app/command_line.h"
#include "app/shell.h"
#include "app/window_icon.h"

int main(int argc, char** argv) {
    const int64_t processStart = velnor::clockNow();
    const velnor::CommandLine command = velnor::parseCommandLine(argc, argv);
    switch (command.action) {
    case velnor::CommandAction::Help:
        std::fputs(velnor::helpText().c_str(), stdout);
        return 0;
    case velnor::CommandAction::Version:
        std::fputs(velnor::versionText().c_str(), stdout);
        return 0;
    case velnor::CommandAction::UsageError:
        std::fprintf(stderr, "velnor: %s\nTry 'velnor --help' for more information.\n",
                     command.error.c_str());
        return 2;
    case velnor::CommandAction::Run:
        break;
    }
    // Before anything else: a signal from here on closes the program the
    // way its window does.
    velnor::installStopSignals();
    // The rewind ring takes a state of most of a megabyte a few times a
    // second; glibc would hand such blocks back to the kernel when freed
    // and take every page again, faulting, for the next. Kept in the heap
    // they cost nothing to take again.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("velnor"));
    QApplication::setDesktopFileName(QStringLiteral("velnor"));
    QApplication::setWindowIcon(velnor::velnorIcon());
    velnor::StartOptions options;
    options.processStart = processStart;
    // Qt has taken its own options out of argv; the first one left is the
    // ROM ("--" before it lets a ROM name start with a dash).
    QStringList args = QApplication::arguments();
    args.removeFirst();
    if (!args.isEmpty() && args.first() == QLatin1String("--")) args.removeFirst();
    if (!args.isEmpty()) options.romPath = args.first().toStdString();
    velnor::Shell shell;
    velnor::startApplication(shell, options);
    return velnor::runMainLoop(shell);
}
