// GameShark patches and the per-game cheat list with its text file.
#include <filesystem>

#include "cart/cheats.h"
#include "common/text.h"
#include "records/machine.h"
#include "records/shared.h"

namespace velnor {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The caller makes sure that at + 1 is inside the string. A bad digit gives -1, which no byte can
// equal.
int hexByte(std::string_view s, size_t at) {
    const int high = hexValue(s[at]), low = hexValue(s[at + 1]);
    return high < 0 || low < 0 ? -1 : high << 4 | low;
}

// More entries than any list of codes for one game.
constexpr size_t kMaxListEntries = 256;
constexpr size_t kMaxListBytes = 64 * 1024;

// Splits at newlines and drops a trailing carriage return. Bytes past the size limit are not
// looked at, and a line that crosses it is cut there. Empty lines are kept for the caller to skip.
std::vector<std::string> lines(const std::string& bytes) {
    std::vector<std::string> out;
    size_t start = 0;
    const size_t end = std::min(bytes.size(), kMaxListBytes);
    while (start < end) {
        size_t nl = bytes.find('\n', start);
        if (nl == std::string::npos || nl > end) nl = end;
        std::string line = bytes.substr(start, nl - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.push_back(line);
        start = nl + 1;
    }
    return out;
}

// The name may be missing, and only the first two tabs separate fields, so later tabs stay in the
// name. On false the entry may be partly filled.
bool readEntry(const std::string& line, CheatListEntry& entry) {
    const size_t tab1 = line.find('\t');
    if (tab1 == std::string::npos) return false;
    const size_t tab2 = line.find('\t', tab1 + 1);
    const std::string state = line.substr(0, tab1);
    if (state != "on" && state != "off") return false;
    entry.enabled = state == "on";
    entry.code = line.substr(tab1 + 1, tab2 == std::string::npos ? std::string::npos : tab2 - tab1 - 1);
    entry.name = tab2 == std::string::npos ? std::string() : line.substr(tab2 + 1);
    return validCheatCode(entry.code);
}

}  // namespace

// The bytes are type, value, address low, address high: "010A34C1" writes 0x0A to 0xC134. The
// patch is assigned only on success.
bool parseGameShark(std::string_view code, RamPatch& patch) {
    if (code.size() != 8) return false;
    int bytes[4];
    for (int i = 0; i < 4; ++i)
        if ((bytes[i] = hexByte(code, 2 * i)) < 0) return false;
    RamPatch p;
    p.value = static_cast<uint8_t>(bytes[1]);
    p.address = static_cast<uint16_t>(bytes[3] << 8 | bytes[2]);
    const int type = bytes[0];
    if (type == 0x00 || type == 0x01) {
        p.kind = RamPatchKind::Plain;
        if (p.address < 0x8000) return false;  // the adapter writes RAM; ROM writes would switch banks
    } else if ((type & 0xF0) == 0x80) {
        p.kind = RamPatchKind::CartRamBank;
        p.bank = static_cast<uint8_t>(type & 0x0F);
        if (p.address < 0xA000 || p.address > 0xBFFF) return false;
    } else if ((type & 0xF0) == 0x90) {
        p.kind = RamPatchKind::WorkRamBank;
        p.bank = static_cast<uint8_t>(type & 0x07);  // eight banks, as SVBK's three bits
        // Bank 0 is not selectable at 0xD000, as with SVBK, so types 0x90 and 0x98 both mean bank
        // 1.
        if (p.bank == 0) p.bank = 1;
        if (p.address < 0xD000 || p.address > 0xDFFF) return false;
    } else {
        return false;
    }
    patch = p;
    return true;
}

bool validCheatCode(const std::string& code) {
    RamPatch patch;
    Cheat cheat;
    return parseGameShark(code, patch) || parseGameGenie(utf8ToUtf16(code), cheat);
}

// Rebuilds both tables from nothing, so switching an entry off removes its effect. GameShark is
// tried first, and only codes it rejects are tried as Game Genie; codes that fit neither are
// skipped.
void applyCheatList(CheatTable& table, const CheatList& list) {
    table.listed.clear();
    table.ramPatches.clear();
    for (const CheatListEntry& e : list.entries) {
        if (!e.enabled) continue;
        RamPatch patch;
        Cheat cheat;
        if (parseGameShark(e.code, patch)) table.ramPatches.push_back(patch);
        else if (parseGameGenie(utf8ToUtf16(e.code), cheat)) table.listed.push_back(cheat);
    }
    // Mirrors the vector's size and must be renewed whenever listed changes.
    table.listedCount = static_cast<int32_t>(table.listed.size());
}

std::string cheatListBytes(const CheatList& list) {
    std::string out = "# velnor cheat list: on or off, a tab, the code, a tab, the name\n";
    for (const CheatListEntry& e : list.entries)
        out += (e.enabled ? "on\t" : "off\t") + e.code + "\t" + e.name + "\n";
    // Lines the parser could not take are written back after the entries, so saving the list does
    // not lose them. Comment lines from the file are not kept; the header is written anew and
    // skipped on reading by its '#'.
    for (const std::string& line : list.unreadable) out += line + "\n";
    return out;
}

// Replaces the whole list and returns how many lines were set aside. Valid entries beyond the
// 256th also go to unreadable, so they count as bad but survive the next save.
int parseCheatList(const std::string& bytes, CheatList& list) {
    list = CheatList{};
    int bad = 0;
    for (const std::string& line : lines(bytes)) {
        if (line.empty() || line[0] == '#') continue;
        CheatListEntry entry;
        if (list.entries.size() < kMaxListEntries && readEntry(line, entry)) {
            list.entries.push_back(entry);
        } else {
            list.unreadable.push_back(line);
            ++bad;
        }
    }
    return bad;
}

// Uses the same folder setting as the battery save, and the bare file name when none is set.
std::string cheatListPath(const Machine& m) {
    const std::string name = utf16ToUtf8(m.romFileName) + ".cht";
    const std::string dir = m.shared ? m.shared->settings.saveDirectory : std::string();
    if (dir.empty()) return name;
    return (std::filesystem::path(dir) / name).string();
}

}  // namespace velnor
