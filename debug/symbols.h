// Symbol files of the common Game Boy assemblers and linkers (RGBDS, WLA-DX,
// SDCC's no$gmb form): one label a line, "BB:AAAA name", bank and address in
// hexadecimal; ';' starts a comment; WLA-DX's "[labels]" section holds the
// labels and its other sections are skipped.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velnor {

struct Symbol {
    int bank;
    uint16_t address;
    std::string name;
};

struct SymbolTable {
    std::vector<Symbol> symbols;  // sorted by bank, then address
};

// Reads `text`; a line that is not a label is skipped. Returns the number of
// labels taken.
int parseSymbols(const std::string& text, SymbolTable& table);

// The ROM's .sym file (the ROM's path with its extension replaced), if
// there is one; false when none could be read. Files over 16 MiB are not
// symbol files and are refused.
bool readSymbolFileBeside(const std::string& romPath, SymbolTable& table);

// The label at exactly this bank and address, or null.
const Symbol* findSymbol(const SymbolTable& table, int bank, uint16_t address);

// The label at or before the address in that bank ("name+3"), or "".
std::string nearestLabel(const SymbolTable& table, int bank, uint16_t address);

}  // namespace velnor
