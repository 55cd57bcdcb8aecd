// Command line of velnor-headless: one table of options, each with the
// function that takes its value.
#pragma once

#include <string>
#include <vector>

namespace velnor::headless {

enum ExitCode { ExitOk = 0, ExitFailure = 1, ExitUsage = 2, ExitLoadFailed = 3 };

struct Options {
    std::string romPath;
    int systemKind = 0;
    bool info = false;
    bool help = false;
    bool version = false;
};

struct ParseResult {
    bool ok = true;
    std::string error;
};

ParseResult parseOptions(const std::vector<std::string>& args, Options& options);
std::string usageText();

}  // namespace velnor::headless
