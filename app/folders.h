// Where the program keeps its files. A program run from a folder of its own
// keeps velnor.cfg, the options file, save/, state/ and its screenshots
// beside itself. An installed one (a bin/ folder with share/velnor/ beside
// it, or a folder it cannot write) keeps them in the XDG folders.
#pragma once

#include <string>

namespace velnor {

struct ProgramFolders {
    std::string configDirectory;  // velnor.cfg and velnor-options.cfg
    std::string dataDirectory;    // base of save/, state/ and screenshots
    bool beside = true;           // both are the program's own folder
};

struct FolderEnvironment {
    std::string xdgConfigHome, xdgDataHome, home;  // empty when unset
};

FolderEnvironment folderEnvironment();  // from the process environment

// The choice the start-up makes; it creates nothing.
ProgramFolders chooseFolders(const std::string& programDirectory, const FolderEnvironment& env);

// Creates the folders of an XDG choice (parents included); false when one
// cannot be made.
bool createFolders(const ProgramFolders& folders);

// The folder of the running executable.
std::string executableDirectory();

}  // namespace velnor
