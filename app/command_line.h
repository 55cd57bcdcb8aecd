// The options velnor itself takes, read before Qt starts (so --help and
// --version work without a display). Single-dash options and Qt's own
// options (-platform, --platform=..., -style, ...) are left to Qt.
#pragma once

#include <string>

namespace velnor {

enum class CommandAction { Run, Help, Version, UsageError };

struct CommandLine {
    CommandAction action = CommandAction::Run;
    std::string error;  // for UsageError
};

CommandLine parseCommandLine(int argc, const char* const* argv);

// The whole --help text: usage, options, files, and the keys as bound in
// the velnor.cfg the program would read.
std::string helpText();
std::string versionText();

}  // namespace velnor
