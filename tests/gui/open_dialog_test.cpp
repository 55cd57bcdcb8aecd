/*
 * Sends the load command, menu id 1, with a DialogAnswer armed beforehand to answer the file
 * dialog, and checks the shell once the command has returned. With a file in the answer, the
 * dialog's folder and filters, the loaded game and the remembered folder are compared; without
 * one, the running game must stay.
 */
#include <QApplication>
#include <QMainWindow>

#include <gtest/gtest.h>

#include "records/machine.h"
#include "shell_fixture.h"

namespace velnor::gui {
namespace {

TEST(OpenDialog, StartsInTheRomFolderAndRemembersThePickedOne) {
    // Two folders, so that romDirectory visibly moves from one to the other.
    testing::TempDir start, picked;
    std::string game = writeTestRom(picked, "picked.gb", "PICKED");
    StartedShell s;
    s.app().settings.romDirectory = start.path.string();
    DialogAnswer answer;
    answer.file = game;
    answer.arm();
    menuCommand(s.shell, 1);
    EXPECT_EQ(answer.seenDirectory.toStdString(), start.path.string());
    EXPECT_EQ(answer.seenFilters,
              QStringList({"GB roms (*.gb *.gbc *.sgb *.zip)", "All files (*)"}));
    EXPECT_TRUE(s.first().romLoaded);
    EXPECT_EQ(s.title(), "velnor - picked");
    EXPECT_EQ(s.app().settings.romDirectory, picked.path.string());
    EXPECT_EQ(s.shell.lastRomPath, game);
    // The game has the keyboard again, not the closed dialog.
    QApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), s.shell.mainWindow);
    EXPECT_EQ(QApplication::focusWidget(), s.shell.mainWindow);
}

TEST(OpenDialog, CancelKeepsTheRunningGame) {
    testing::TempDir roms;
    StartedShell s(writeTestRom(roms, "running.gb"));
    // No file is set, which makes this answer the cancel.
    DialogAnswer answer;
    answer.arm();
    menuCommand(s.shell, 1);
    EXPECT_TRUE(s.first().romLoaded);
    EXPECT_EQ(s.title(), "velnor - running");
    EXPECT_TRUE(s.messages().empty());
}

}  // namespace
}  // namespace velnor::gui
