/*
 * Turns the command line into options, runs the machine with them and gives the outcome back as
 * the exit status, with complaints on standard error.
 */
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
    int status = velnor::headless::runHeadless(options);
    // With SIGPIPE ignored a reader that went away (| head) shows here.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fputs("velnor-headless: writing to standard output failed\n", stderr);
        // A status that already tells of a failure or a signal is kept; only success is turned
        // into failure.
        if (status == velnor::headless::ExitOk) status = velnor::headless::ExitFailure;
    }
    return status;
}
