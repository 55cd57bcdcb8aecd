// velnor: the desktop program.
#include <QApplication>

#include <cstdio>
#include <cstring>

#include "app/shell.h"

namespace {

const char kUsage[] =
    "Usage: velnor [ROM]\n"
    "\n"
    "Starts the Game Boy emulator. ROM, when given, is a cartridge image\n"
    "(.gb, .gbc, .sgb, or a .zip archive holding one) loaded into the first\n"
    "machine at start-up; further arguments are ignored.\n"
    "\n"
    "  --help   show this text and exit\n"
    "\n"
    "Settings are kept in velnor.cfg beside the program.\n"
    "VELNOR_FRAME_LOG=FILE writes the start and duration of every frame (ns)\n"
    "to FILE.\n";

}  // namespace

int main(int argc, char** argv) {
    const int64_t processStart = velnor::clockNow();
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
    // Before anything else: a signal from here on closes the program the
    // way its window does.
    velnor::installStopSignals();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("velnor"));
    velnor::StartOptions options;
    options.processStart = processStart;
    // Qt has taken its own options out of argv; the first one left is the ROM.
    const QStringList args = QApplication::arguments();
    if (args.size() >= 2) options.romPath = args.at(1).toStdString();
    velnor::Shell shell;
    velnor::startApplication(shell, options);
    return velnor::runMainLoop(shell);
}
