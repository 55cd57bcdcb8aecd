/*
 * Runs one public test ROM in a headless session and turns what it prints, or what it leaves in
 * the registers, into a verdict. Rows come from loadExpectations; runExpectation opens the row's
 * ROM below the given folder and picks the reader by the row's read cell. The verdict says what
 * the ROM reported: the row's pass and text cells are not compared here, so that is the caller's
 * part.
 */
#include "rom_harness.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tools/headless/session.h"

namespace velnor::roms {

namespace {

// Takes a trailing carriage return too, so a table with CRLF line ends reads the same. For a lone
// "\r", a is 0 and b is npos, so the length wraps to 0 and the result is empty.
std::string trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t");
    size_t b = s.find_last_not_of(" \t\r");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// The position in the list is the number handed to openRom, so the order must not change: "gb" is
// 1, the default of Expectation::systemKind. An unknown name gives -1.
int systemKindByName(const std::string& name) {
    static const char* const kKinds[] = {"auto", "gb", "pocket", "gba", "color", "sgb", "sgb2"};
    for (int i = 0; i < 7; ++i)
        if (name == kKinds[i]) return i;
    return -1;
}

// Later Blargg suites also leave their text in cartridge RAM: 0xA000 holds
// the status (0x80 while running), 0xA001-0xA003 the signature DE B0 61 and
// the text starts at 0xA004.
std::string cartridgeRamText(const Machine& m) {
    auto read = [&](int a) { return m.readPage[a >> 12][a & 0xFFF]; };
    if (read(0xA001) != 0xDE || read(0xA002) != 0xB0 || read(0xA003) != 0x61) return {};
    std::string text;
    for (int a = 0xA004; a < 0xC000 && read(a) != 0; ++a) text += static_cast<char>(read(a));
    return text;
}

Verdict runSerial(headless::Session& s, const Expectation& e) {
    Verdict v;
    // Stays -1 until a verdict word appears, then holds the frame to stop at: a word seen at frame
    // 200 ends the run at 260, or earlier at the row's limit.
    int settle = -1;
    while (s.framesRun < e.frames) {
        // The target is an absolute frame number. Steps of ten can overshoot the limit: with 95
        // frames the run ends at 100.
        headless::runFrames(s, s.framesRun + 10, false);
        const std::string& text = s.serialText.empty() ? cartridgeRamText(*s.machine)
                                                        : s.serialText;
        bool done = text.find("Passed") != std::string::npos ||
                    text.find("Failed") != std::string::npos;
        if (done && settle < 0) settle = s.framesRun + 60;  // let the last line arrive
        if (settle >= 0 && s.framesRun >= settle) break;
    }
    v.output = s.serialText.empty() ? cartridgeRamText(*s.machine) : s.serialText;
    v.finished = settle >= 0;
    v.passed = v.output.find("Passed") != std::string::npos &&
               v.output.find("Failed") == std::string::npos;
    return v;
}

Verdict runLdBb(headless::Session& s, const Expectation& e) {
    Verdict v;
    headless::StopReason stop = headless::runFrames(s, e.frames, true);
    const Machine& m = *s.machine;
    v.finished = stop == headless::StopReason::LdBb;
    v.output = headless::registerLine(m);
    // These are the Fibonacci numbers 3, 5, 8, 13, 21 and 34 in B to L, Mooneye's sign of success.
    // They count only if LD B,B was reached before the frame limit.
    v.passed = v.finished && m.regBC == 0x0305 && m.regDE == 0x080D && m.regHL == 0x1522;
    return v;
}

}  // namespace

std::string testRomDirectory() {
    const char* env = std::getenv("VELNOR_TESTROMS");
    std::string dir = env && *env ? env : VELNOR_DEFAULT_TESTROMS;
    return std::filesystem::is_directory(dir) ? dir : std::string();
}

// One row per line: rom | system | read | frames | pass/fail | text | reason
std::vector<Expectation> loadExpectations(const std::string& path) {
    std::vector<Expectation> rows;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (trim(line).empty() || trim(line)[0] == '#') continue;
        std::vector<std::string> cells;
        std::stringstream split(line);
        std::string cell;
        while (std::getline(split, cell, '|')) cells.push_back(trim(cell));
        // The first five cells are required; text and reason may be missing.
        if (cells.size() < 5) continue;
        Expectation e;
        e.rom = cells[0];
        e.systemKind = systemKindByName(cells[1]);
        e.read = cells[2];
        e.frames = std::atoi(cells[3].c_str());
        e.pass = cells[4] == "pass";
        if (cells.size() > 5) e.text = cells[5];
        if (cells.size() > 6) e.reason = cells[6];
        // Texts may carry "\n" for line ends.
        for (size_t p; (p = e.text.find("\\n")) != std::string::npos;) e.text.replace(p, 2, "\n");
        rows.push_back(e);
    }
    return rows;
}

Verdict runExpectation(const Expectation& e, const std::string& romDirectory) {
    headless::Session session;
    session.app.host.messages = {};  // a test ROM's load messages are not the verdict
    if (!headless::openRom(session, romDirectory + "/" + e.rom, e.systemKind)) return {};
    return e.read == "ldbb" ? runLdBb(session, e) : runSerial(session, e);
}

}  // namespace velnor::roms
