// A started shell in test mode: its message boxes are recorded, its
// velnor.cfg lives in a temporary program directory.
#pragma once

#include <QSize>
#include <QStringList>

#include <functional>
#include <string>
#include <vector>

#include "app/shell.h"
#include "support/fixtures.h"

namespace velnor::gui {

struct StartedShell {
    testing::TempDir dir;
    Shell shell;
    explicit StartedShell(const std::string& romPath = {}, const std::string& config = {});
    App& app() { return shell.app; }
    Machine& first() { return *shell.app.firstMachine; }
    const std::vector<std::string>& messages() { return shell.boxes.recorded; }
    std::string title() const;
    QSize picture() const;
    std::string cfgPath() const { return dir.file("velnor.cfg"); }
};

// A 32 KiB image whose code spins on one JR; written into `dir`.
std::string writeTestRom(const testing::TempDir& dir, const std::string& name,
                         const std::string& title = "TESTROM");

std::string readText(const std::string& path);

// Serves Qt's events until `done`, up to a minute of a loaded machine's
// time; false when it never came.
bool waitUntil(const std::function<bool()>& done);

// Answers the next open dialog once it is up: picks `file`, or cancels when
// empty, after noting its folder and filters.
struct DialogAnswer {
    std::string file;
    QString seenDirectory;
    QStringList seenFilters;
    void arm();
};

}  // namespace velnor::gui
