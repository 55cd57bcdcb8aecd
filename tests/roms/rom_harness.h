// Running a public test ROM and reading its verdict the way its suite
// reports it.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace velnor::roms {

// The folder holding the suites, or "" when it is not there.
std::string testRomDirectory();

struct Expectation {
    std::string rom;     // path below the test-ROM folder
    int systemKind = 1;  // gb, color, ...
    std::string read;    // "serial" (Blargg text) or "ldbb" (Mooneye registers)
    int frames = 0;      // frame limit
    bool pass = false;
    std::string text;    // serial: text the output must contain
    std::string reason;  // why it fails, for every expected failure
};

// For test names and failure reports.
inline void PrintTo(const Expectation& e, std::ostream* out) { *out << e.rom; }

std::vector<Expectation> loadExpectations(const std::string& path);

struct Verdict {
    bool passed = false;
    std::string output;  // serial text, or the register line at LD B,B
    bool finished = false;
};

Verdict runExpectation(const Expectation& expectation, const std::string& romDirectory);

}  // namespace velnor::roms
