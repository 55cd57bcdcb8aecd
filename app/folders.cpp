/*
 * Decides whether the configuration and the data live beside the executable or under the XDG base
 * folders. The executable's folder and a snapshot of the environment go into chooseFolders, which
 * only looks at the disk; createFolders then acts on the result. File system errors end as false
 * or a fallback, not as exceptions.
 */
#include "app/folders.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace velnor {

namespace fs = std::filesystem;

namespace {

bool isDirectory(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(p, ec);
}

bool pathExists(const fs::path& p) {
    std::error_code ec;
    return fs::exists(p, ec);
}

// An installed prefix: <prefix>/bin/velnor with <prefix>/share/velnor/.
bool installedLayout(const fs::path& programDirectory) {
    return programDirectory.filename() == "bin" &&
           isDirectory(programDirectory.parent_path() / "share" / "velnor");
}

// An XDG base folder: the variable when it names an absolute path, else
// the default under the home folder.
std::string xdgFolder(const std::string& variable, const std::string& home, const char* fallback) {
    // The XDG rules say to ignore a relative path: "/data/cfg" gives "/data/cfg/velnor", while
    // "cfg" falls through to the home default, such as "/home/u/.config/velnor".
    if (!variable.empty() && variable[0] == '/') return variable + "/velnor";
    return home + "/" + fallback + "/velnor";
}

}  // namespace

FolderEnvironment folderEnvironment() {
    FolderEnvironment env;
    if (const char* v = std::getenv("XDG_CONFIG_HOME")) env.xdgConfigHome = v;
    if (const char* v = std::getenv("XDG_DATA_HOME")) env.xdgDataHome = v;
    if (const char* v = std::getenv("HOME")) env.home = v;
    return env;
}

ProgramFolders chooseFolders(const std::string& programDirectory, const FolderEnvironment& env) {
    const fs::path dir(programDirectory);
    const bool writable = access(programDirectory.c_str(), W_OK) == 0;
    // A velnor.cfg already beside a writable program keeps it portable.
    const bool portable = writable && pathExists(dir / "velnor.cfg");
    // An empty home forces the program's own folder even when it is not writable, since the
    // defaults would otherwise land in "/.config" at the root.
    if (portable || (writable && !installedLayout(dir)) || env.home.empty())
        return {programDirectory, programDirectory, true};
    return {xdgFolder(env.xdgConfigHome, env.home, ".config"),
            xdgFolder(env.xdgDataHome, env.home, ".local/share"), false};
}

bool createFolders(const ProgramFolders& folders) {
    if (folders.beside) return true;
    std::error_code ec;
    // The error code is not read, as the second call overwrites it; the check of both folders
    // below decides.
    fs::create_directories(folders.configDirectory, ec);
    fs::create_directories(folders.dataDirectory, ec);
    return isDirectory(folders.configDirectory) && isDirectory(folders.dataDirectory);
}

std::string executableDirectory() {
    std::error_code ec;
    // On Linux this link names the real binary, so a start through a symlink still finds the
    // binary's own folder.
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(".") : exe.parent_path().string();
}

}  // namespace velnor
