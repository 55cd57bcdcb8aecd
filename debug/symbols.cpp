/*
 * Loads labels from symbol text into a table and looks them up by bank and address. parseSymbols
 * appends to the table and then sorts it whole; both lookups are binary searches that rely on that
 * order, so symbols added in another way must be sorted too. The pointer findSymbol returns points
 * into the table's vector and may dangle once more symbols are parsed.
 */
#include "debug/symbols.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace velnor {

namespace {

bool parseHex(const std::string& text, unsigned long max, unsigned long& value) {
    // Eight hexadecimal digits fit in 32 bits, so the value cannot overflow before it is compared
    // with max.
    if (text.empty() || text.size() > 8) return false;
    value = 0;
    for (char c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
        value = value * 16 + static_cast<unsigned long>(std::isdigit(static_cast<unsigned char>(c))
                                                            ? c - '0'
                                                            : std::tolower(c) - 'a' + 10);
    }
    return value <= max;
}

bool lessThan(const Symbol& a, int bank, uint16_t address) {
    return a.bank != bank ? a.bank < bank : a.address < address;
}

}  // namespace

int parseSymbols(const std::string& text, SymbolTable& table) {
    std::istringstream in(text);
    std::string line;
    // Starts true so that a file without section headers is read from its first line.
    bool inLabels = true;
    int taken = 0;
    while (std::getline(in, line)) {
        if (size_t semi = line.find(';'); semi != std::string::npos) line.resize(semi);
        std::istringstream words(line);
        std::string place, name;
        // Extraction splits at whitespace, which also removes the carriage return of CRLF lines;
        // blank and comment-only lines end here.
        if (!(words >> place)) continue;
        if (place.front() == '[') {
            inLabels = place == "[labels]";
            continue;
        }
        if (!inLabels || !(words >> name)) continue;
        const size_t colon = place.find(':');
        unsigned long bank, address;
        if (colon == std::string::npos || !parseHex(place.substr(0, colon), 0xFFFF, bank) ||
            !parseHex(place.substr(colon + 1), 0xFFFF, address))
            continue;
        table.symbols.push_back({static_cast<int>(bank), static_cast<uint16_t>(address), name});
        ++taken;
    }
    // Stable, so labels sharing a place keep the order they were added in: findSymbol returns the
    // first of them, nearestLabel the last.
    std::stable_sort(table.symbols.begin(), table.symbols.end(), [](const Symbol& a, const Symbol& b) {
        return lessThan(a, b.bank, b.address);
    });
    return taken;
}

bool readSymbolFileBeside(const std::string& romPath, SymbolTable& table) {
    std::string path = romPath;
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    // A dot counts only after the last slash: "roms.v1/game" becomes "roms.v1/game.sym", not
    // "roms.sym".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) path.resize(dot);
    path += ".sym";
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > (16 << 20))
        return false;
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    std::ostringstream text;
    text << file.rdbuf();
    parseSymbols(text.str(), table);
    return true;
}

const Symbol* findSymbol(const SymbolTable& table, int bank, uint16_t address) {
    // The 0 is a dummy value; the lambda ignores it and compares with the captured bank and
    // address.
    auto it = std::lower_bound(table.symbols.begin(), table.symbols.end(), 0,
                               [&](const Symbol& s, int) { return lessThan(s, bank, address); });
    if (it == table.symbols.end() || it->bank != bank || it->address != address) return nullptr;
    return &*it;
}

std::string nearestLabel(const SymbolTable& table, int bank, uint16_t address) {
    auto it = std::upper_bound(table.symbols.begin(), table.symbols.end(), 0,
                               [&](int, const Symbol& s) {
                                   return s.bank != bank ? bank < s.bank : address < s.address;
                               });
    if (it == table.symbols.begin()) return {};
    // The search stopped at the first label past the address, so the one before it is the nearest,
    // though it may belong to a lower bank.
    --it;
    if (it->bank != bank) return {};
    if (it->address == address) return it->name;
    // The distance is decimal: address 4010 after a label at 4000 gives "+16".
    return it->name + "+" + std::to_string(address - it->address);
}

}  // namespace velnor
