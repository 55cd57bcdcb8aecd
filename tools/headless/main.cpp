#include <clocale>
#include <cstdio>

#include "tools/headless/options.h"
#include "tools/headless/runner.h"

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    std::vector<std::string> args(argv + 1, argv + argc);
    velnor::headless::Options options;
    velnor::headless::ParseResult parsed = velnor::headless::parseOptions(args, options);
    if (!parsed.ok) {
        std::fprintf(stderr, "velnor-headless: %s (see --help)\n", parsed.error.c_str());
        return velnor::headless::ExitUsage;
    }
    return velnor::headless::runHeadless(options);
}
