/*
 * Starts a complete shell for a test and supplies the inputs it needs. The start-up settings go
 * into a temporary folder, which is also given as the program directory, so the shell reads and
 * writes there. The other helpers build a tiny game image, read files back, and drive Qt's events
 * while a test waits or a file dialog is open.
 */
#include "shell_fixture.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFileDialog>
#include <QMainWindow>
#include <QTimer>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace velnor::gui {

StartedShell::StartedShell(const std::string& romPath, const std::string& config) {
    // This has to come before startApplication, or start-up would not find the file. An empty
    // config leaves no file at all.
    if (!config.empty()) {
        std::ofstream out(dir.file("velnor.cfg"), std::ios::binary);
        out << config;
    }
    StartOptions options;
    options.programDirectory = dir.path.string();
    options.romPath = romPath;
    options.testMode = true;
    options.headlessAudio = true;
    startApplication(shell, options);
}

std::string StartedShell::title() const {
    return shell.mainWindow->windowTitle().toStdString();
}

QSize StartedShell::picture() const { return shell.pictureArea->size(); }

std::string writeTestRom(const testing::TempDir& dir, const std::string& name,
                         const std::string& title) {
    testing::HeaderFields fields;
    fields.title = title;
    std::vector<uint8_t> image = testing::makeRomImage(fields);
    image[0x100] = 0x18;  // JR -2: the program spins in place
    // 0xFE is -2 as a signed byte, counted from the next instruction: 0x102 - 2 = 0x100.
    image[0x101] = 0xFE;
    std::string path = dir.file(name);
    testing::writeFile(path, image);
    return path;
}

std::string readText(const std::string& path) {
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool waitUntil(const std::function<bool()>& done) {
    QDeadlineTimer deadline(60000);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QTest::qWait(5);
    }
    return true;
}

void DialogAnswer::arm() {
    // The timer fires inside the dialog's own event loop, so arm() must come before the command
    // that opens it, and this object must outlive the timer.
    QTimer::singleShot(0, [this] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        seenDirectory = dialog->directory().absolutePath();
        seenFilters = dialog->nameFilters();
        if (file.empty()) {
            dialog->reject();
        } else {
            dialog->selectFile(QString::fromStdString(file));
            // accept() is protected in QFileDialog, so it is invoked by name.
            QMetaObject::invokeMethod(dialog, "accept");
        }
    });
}

}  // namespace velnor::gui
