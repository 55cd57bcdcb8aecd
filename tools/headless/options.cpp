#include "tools/headless/options.h"

#include <cstdlib>

namespace velnor::headless {

namespace {

struct OptionSpec {
    const char* name;
    const char* argument;  // null for a flag
    const char* help;
    // Takes the option's value; returns an error text or an empty string.
    std::string (*apply)(Options& options, const std::string& value);
};

std::string setSystem(Options& o, const std::string& v) {
    static const char* const kKinds[] = {"auto", "gb", "pocket", "gba", "color", "sgb", "sgb2"};
    for (int i = 0; i < 7; ++i) {
        if (v == kKinds[i]) {
            o.systemKind = i;
            return {};
        }
    }
    return "unknown system kind '" + v + "'";
}

const OptionSpec kOptions[] = {
    {"--info", "ROM", "load ROM into a fresh machine, reset it and print its ROM information",
     [](Options& o, const std::string& v) {
         o.info = true;
         o.romPath = v;
         return std::string();
     }},
    {"--system", "KIND", "auto|gb|pocket|gba|color|sgb|sgb2 (default auto)", setSystem},
    {"--help", nullptr, "print this text",
     [](Options& o, const std::string&) {
         o.help = true;
         return std::string();
     }},
    {"--version", nullptr, "print the version",
     [](Options& o, const std::string&) {
         o.version = true;
         return std::string();
     }},
};

const OptionSpec* findOption(const std::string& name) {
    for (const OptionSpec& spec : kOptions)
        if (name == spec.name) return &spec;
    return nullptr;
}

}  // namespace

ParseResult parseOptions(const std::vector<std::string>& args, Options& options) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
            if (!options.romPath.empty()) return {false, "more than one ROM given: " + arg};
            options.romPath = arg;
            continue;
        }
        std::string name = arg;
        std::string value;
        bool inlineValue = false;
        if (size_t eq = arg.find('='); eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            inlineValue = true;
        }
        const OptionSpec* spec = findOption(name);
        if (!spec) return {false, "unknown option " + name};
        if (spec->argument && !inlineValue) {
            if (i + 1 >= args.size()) return {false, name + " needs " + spec->argument};
            value = args[++i];
        } else if (!spec->argument && inlineValue) {
            return {false, name + " takes no value"};
        }
        std::string error = spec->apply(options, value);
        if (!error.empty()) return {false, name + ": " + error};
    }
    return {};
}

std::string usageText() {
    std::string text =
        "usage: velnor-headless [OPTIONS] [ROM]\n"
        "Runs a Game Boy machine without a window.\n\noptions:\n";
    for (const OptionSpec& spec : kOptions) {
        std::string left = std::string("  ") + spec.name;
        if (spec.argument) left += std::string(" ") + spec.argument;
        if (left.size() < 24) left.resize(24, ' ');
        else left += ' ';
        text += left + spec.help + "\n";
    }
    text +=
        "\nexit codes: 0 success, 1 run failed, 2 usage error, 3 the ROM could not be "
        "loaded\n";
    return text;
}

}  // namespace velnor::headless
