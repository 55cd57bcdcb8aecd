/*
 * Turns the desktop options into lines of text and back. Two tables tie each name to a member of
 * DesktopOptions, and both writing and reading walk them, so a new flag or number needs only a new
 * row. Reading changes just the options whose lines hold acceptable values, which leaves the
 * earlier value in place for the rest. Gamepad bindings have line formats of their own and are
 * handed to the pad binding functions. The load records whether the file was unusable, and the
 * save depends on that mark, so load first.
 */
#include "app/options_file.h"

#include <cstdio>
#include <initializer_list>

#include "common/file_reader.h"
#include "common/file_writer.h"

namespace velnor {

namespace {

// More than any version of the file holds: a larger file is not read, and
// parsing stops there.
constexpr size_t kMaxBytes = 64 * 1024;

struct Flag {
    const char* name;
    bool DesktopOptions::*field;
};

// The names are the file's format: renaming one makes the program pass over that setting in files
// already written.
const Flag kFlags[] = {
    {"integer-scaling", &DesktopOptions::integerScaling},
    {"rewind", &DesktopOptions::rewind},
    {"rumble", &DesktopOptions::rumble},
    {"pause-when-inactive", &DesktopOptions::pauseWhenInactive},
};

// Numbers taken only when they are one of the values listed (or, with no
// list, within 1..255: a scan code).
struct Number {
    const char* name;
    int DesktopOptions::*field;
    std::initializer_list<int> allowed;
};

// Keep these lists in step with what the program offers: a value missing here is still saved but
// ignored at the next start.
const Number kNumbers[] = {
    {"fast-forward-speed", &DesktopOptions::fastForwardSpeed, {0, 2, 3, 4, 8}},
    {"rewind-seconds", &DesktopOptions::rewindSeconds, {10, 30, 60, 120}},
    {"rewind-key", &DesktopOptions::rewindKey, {}},
};

bool readNumber(const std::string& text, int& out) {
    // Four digits at most keep the value within 9999, so the sum below can't overflow. Signs and
    // inner blanks fail the digit test.
    if (text.empty() || text.size() > 4) return false;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    out = value;
    return true;
}

bool allowed(const Number& n, int value) {
    if (n.allowed.size() == 0) return value >= 1 && value <= 255;
    for (int v : n.allowed)
        if (v == value) return true;
    return false;
}

std::string trimmed(const std::string& s) {
    // The carriage return is stripped too, so files with Windows line ends read the same.
    const size_t first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

void readLine(DesktopOptions& options, const std::string& raw) {
    const std::string line = trimmed(raw);
    if (line.empty() || line[0] == '#') return;
    const size_t eq = line.find('=');
    if (eq == std::string::npos) return;
    const std::string name = trimmed(line.substr(0, eq)), value = trimmed(line.substr(eq + 1));
    // Pad lines are tried first; one that is taken never reaches the tables.
    if (readPadBindingLine(options.gamepads, name, value)) return;
    for (const Flag& f : kFlags)
        if (name == f.name && (value == "0" || value == "1")) options.*f.field = value == "1";
    int number = 0;
    // "rewind-seconds=45" is a number but not a listed one, so the old value stays. When a name
    // occurs twice, the last acceptable line wins.
    for (const Number& n : kNumbers)
        if (name == n.name && readNumber(value, number) && allowed(n, number)) options.*n.field = number;
}

}  // namespace

std::string optionsBytes(const DesktopOptions& options) {
    std::string out = "# velnor desktop options (velnor.cfg holds the rest)\n";
    for (const Flag& f : kFlags) out += std::string(f.name) + "=" + (options.*f.field ? "1" : "0") + "\n";
    for (const Number& n : kNumbers) out += std::string(n.name) + "=" + std::to_string(options.*n.field) + "\n";
    return out + padBindingLines(options.gamepads);
}

void parseOptions(DesktopOptions& options, const std::string& bytes) {
    const size_t end = bytes.size() < kMaxBytes ? bytes.size() : kMaxBytes;
    size_t start = 0;
    while (start < end) {
        size_t nl = bytes.find('\n', start);
        // A last line without a newline ends at the limit. start then becomes end + 1 and the loop
        // stops.
        if (nl == std::string::npos || nl > end) nl = end;
        readLine(options, bytes.substr(start, nl - start));
        start = nl + 1;
    }
}

void loadOptionsFile(DesktopOptions& options, const std::string& path) {
    std::string bytes;
    const FileOpen read = readSmallFile(path, kMaxBytes, bytes);
    // Set anew on each load, so a later good read allows saving again.
    options.fileUnusable = read == FileOpen::Unusable;
    if (options.fileUnusable)
        std::fprintf(stderr, "velnor: %s is no readable file of settings; using defaults\n",
                     path.c_str());
    if (read == FileOpen::Opened) parseOptions(options, bytes);
}

bool saveOptionsFile(const DesktopOptions& options, const std::string& path) {
    if (options.fileUnusable) return true;  // left as it is
    const std::string bytes = optionsBytes(options);
    return writeFileSafely(path, bytes.data(), bytes.size());
}

}  // namespace velnor
