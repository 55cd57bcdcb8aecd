/*
 * Sorts the arguments into run, help, version or usage error before Qt sees them, and builds the
 * texts for help and version. parseCommandLine stops at the first argument that decides the matter
 * and otherwise reports a plain run; it leaves argv as it is. helpText fills a temporary Settings
 * record in the order defaults first, file second, so a missing or short file still gives a full
 * list of paths and keys.
 */
#include "app/command_line.h"

#include <cstdio>
#include <cstring>

#include "app/config_file.h"
#include "app/folders.h"
#include "app/keys_help.h"
#include "app/options_file.h"
#include "common/settings.h"

namespace velnor {

namespace {

struct QtOption {
    const char* name;
    bool takesValue;
};

// Options QApplication reads itself, with one dash or two.
const QtOption kQtOptions[] = {
    {"platform", true},   {"platformpluginpath", true}, {"platformtheme", true},
    {"plugin", true},     {"qwindowgeometry", true},    {"qwindowicon", true},
    {"qwindowtitle", true}, {"session", true},          {"display", true},
    {"geometry", true},   {"style", true},              {"stylesheet", true},
    {"dialogs", true},    {"name", true},               {"title", true},
    {"visual", true},     {"fontengine", true},         {"reverse", false},
    {"widgetcount", false}, {"nograb", false},          {"dograb", false},
    {"sync", false},      {"qmljsdebugger", true},
};

// Null stands for an unknown name, which parseCommandLine turns into a usage error. The name comes
// without its dashes and without any "=value".
const QtOption* qtOption(const std::string& name) {
    for (const QtOption& o : kQtOptions)
        if (name == o.name) return &o;
    return nullptr;
}

// A file that cannot be opened gives an empty string, which parseConfiguration takes as a file
// that sets nothing.
std::string readFile(const std::string& path) {
    std::string bytes;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return bytes;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, got);
    std::fclose(file);
    return bytes;
}

}  // namespace

CommandLine parseCommandLine(int argc, const char* const* argv) {
    CommandLine result;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--") break;  // what follows is the ROM, whatever its name
        if (arg == "--help" || arg == "-h") return {CommandAction::Help, {}};
        if (arg == "--version") return {CommandAction::Version, {}};
        if (arg.rfind("--", 0) != 0) continue;
        const size_t eq = arg.find('=');
        // For "--platform=xcb" eq is 10, so 8 characters from position 2 are taken: "platform".
        // Without "=" the rest of the argument is the name.
        const QtOption* qt = qtOption(arg.substr(2, eq == std::string::npos ? std::string::npos : eq - 2));
        if (!qt) return {CommandAction::UsageError, "unknown option " + arg};
        // The value is the next argument and is passed over unread: in "--title --help" the second
        // word is a title, not a call for help. If the value is missing, i runs past argc and the
        // loop ends.
        if (qt->takesValue && eq == std::string::npos) ++i;
    }
    return result;
}

std::string versionText() { return std::string("velnor ") + VELNOR_VERSION + "\n"; }

std::string helpText() {
    const ProgramFolders folders = chooseFolders(executableDirectory(), folderEnvironment());
    Settings settings;
    settings.programDirectory = folders.dataDirectory;
    settings.configDirectory = folders.configDirectory;
    // The defaults must be in place before the file is parsed, since parsing leaves alone what it
    // does not reach.
    setDirectoryDefaults(settings);
    parseConfiguration(settings, readFile(configurationPath(settings)));
    std::string out =
        "Usage: velnor [OPTION]... [--] [ROM]\n"
        "\n"
        "Starts the Game Boy emulator. ROM, when given, is a cartridge image\n"
        "(.gb, .gbc, .sgb, or a .zip archive holding one) loaded into the first\n"
        "machine at start-up; further arguments are ignored.\n"
        "\n"
        "  --help      show this text and exit\n"
        "  --version   show the version and exit\n"
        "  -platform NAME and Qt's other options are passed to Qt.\n"
        "\n"
        "Exit status: 0 after a normal exit, 2 for an unknown option.\n"
        "\n"
        "Files:\n"
        "  " + configurationPath(settings) + "\n" +
        "  " + settings.configDirectory + "/" + kOptionsFileName + "\n" +
        "  " + settings.saveDirectory + "/ (battery saves), " + settings.stateDirectory +
        "/ (save states)\n"
        "VELNOR_FRAME_LOG=FILE writes the start and duration of every frame (ns)\n"
        "to FILE.\n"
        "\n"
        "Keys, as velnor.cfg binds them now (change them in the Controls menu):\n";
    return out + keysHelpText(settings, DesktopOptions{});
}

}  // namespace velnor
