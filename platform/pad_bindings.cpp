/*
 * Translates gamepad bindings to and from the text lines of the options file. padBindingLines
 * writes a block for each player with a pad, making the value of each button with padInputText;
 * readPadBindingLine takes one line back, finds the player by its prefix and hands a button's
 * value to parsePadInput. Both directions work from the same two tables, so a word or key changed
 * there changes for writing and reading together, and files already saved no longer match it.
 */
#include "platform/pad_bindings.h"

namespace velnor {

namespace {

struct ButtonRow {
    const char* name;  // as the window shows it
    const char* key;   // as velnor-options.cfg names it
    uint8_t mask;
};

// Indexed by button number, so the rows must stay in the order of PadButton.
const ButtonRow kButtons[kPadButtons] = {
    {"Up", "up", 0x10},      {"Down", "down", 0x20}, {"Left", "left", 0x40},
    {"Right", "right", 0x80}, {"A", "a", 0x01},      {"B", "b", 0x02},
    {"Start", "start", 0x04}, {"Select", "select", 0x08},
};

struct KindRow {
    PadInputKind kind;
    const char* word;
};

// None has no row: padInputText returns empty text for it and no word parses to it.
const KindRow kKinds[] = {
    {PadInputKind::Button, "button"},       {PadInputKind::Axis, "axis"},
    {PadInputKind::JoyButton, "joybutton"}, {PadInputKind::JoyAxis, "joyaxis"},
    {PadInputKind::Hat, "hat"},
};

bool isAxis(PadInputKind k) { return k == PadInputKind::Axis || k == PadInputKind::JoyAxis; }

// A number 0..255 with nothing else.
bool readIndex(const std::string& text, uint8_t& out) {
    // Three digits at the most keep value small; 300 gets through here and fails the 255 test.
    if (text.empty() || text.size() > 3) return false;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    if (value > 255) return false;
    out = static_cast<uint8_t>(value);
    return true;
}

bool validHatBit(int bit) { return bit == 1 || bit == 2 || bit == 4 || bit == 8; }

// "gamepadN-" with N 1..4: the player index, else -1.
int playerOf(const std::string& name, std::string& rest) {
    const std::string prefix = "gamepad";
    // The length test leaves room for the digit and the dash, read by position below. "gamepad2-a"
    // gives player 1 and rest "a".
    if (name.size() < prefix.size() + 2 || name.compare(0, prefix.size(), prefix) != 0) return -1;
    const char digit = name[prefix.size()];
    if (digit < '1' || digit > '0' + kPadPlayers || name[prefix.size() + 1] != '-') return -1;
    rest = name.substr(prefix.size() + 2);
    return digit - '1';
}

// Names and GUIDs are one line of the file.
std::string oneLine(const std::string& text) {
    // A line break inside a name would end its line early and leave the remainder to be read as
    // another one.
    std::string out = text;
    for (char& c : out)
        if (c == '\n' || c == '\r') c = ' ';
    return out;
}

}  // namespace

const char* padButtonName(int button) {
    return button >= 0 && button < kPadButtons ? kButtons[button].name : "";
}

uint8_t padButtonMask(int button) {
    return button >= 0 && button < kPadButtons ? kButtons[button].mask : 0;
}

std::string padInputText(const PadInput& input) {
    for (const KindRow& k : kKinds) {
        if (k.kind != input.kind) continue;
        std::string text = std::string(k.word) + " " + std::to_string(input.index);
        if (isAxis(input.kind)) text += input.direction < 0 ? "-" : "+";
        if (input.kind == PadInputKind::Hat) text += " " + std::to_string(input.direction);
        return text;
    }
    return {};
}

bool parsePadInput(const std::string& text, PadInput& out) {
    const size_t space = text.find(' ');
    if (space == std::string::npos) return false;
    const std::string word = text.substr(0, space);
    std::string rest = text.substr(space + 1);
    for (const KindRow& k : kKinds) {
        if (word != k.word) continue;
        // Filled apart from out, so a refused text leaves the caller's value as it was.
        PadInput input;
        input.kind = k.kind;
        if (isAxis(k.kind)) {
            if (rest.empty() || (rest.back() != '-' && rest.back() != '+')) return false;
            input.direction = rest.back() == '-' ? -1 : 1;
            // Without its sign, "1-" leaves the index "1" for readIndex.
            rest.pop_back();
        } else if (k.kind == PadInputKind::Hat) {
            const size_t gap = rest.find(' ');
            uint8_t bit = 0;
            // For "hat 0 4" rest is "0 4": the part after the gap is the direction bit, the part
            // before it the hat number.
            if (gap == std::string::npos || !readIndex(rest.substr(gap + 1), bit) || !validHatBit(bit))
                return false;
            input.direction = static_cast<int8_t>(bit);
            rest = rest.substr(0, gap);
        }
        if (!readIndex(rest, input.index)) return false;
        out = input;
        return true;
    }
    return false;
}

std::string padBindingLines(const PadBindings& bindings) {
    std::string out;
    for (int p = 0; p < kPadPlayers; ++p) {
        const PlayerPad& pad = bindings.players[p];
        if (pad.guid.empty()) continue;
        const std::string prefix = "gamepad" + std::to_string(p + 1) + "-";
        out += prefix + "guid=" + oneLine(pad.guid) + "\n";
        out += prefix + "name=" + oneLine(pad.name) + "\n";
        // An unbound button is written with an empty value, which the reader turns back into no
        // binding.
        for (int b = 0; b < kPadButtons; ++b)
            out += prefix + kButtons[b].key + "=" + padInputText(pad.inputs[b]) + "\n";
    }
    return out;
}

bool readPadBindingLine(PadBindings& bindings, const std::string& name, const std::string& value) {
    std::string rest;
    const int player = playerOf(name, rest);
    if (player < 0) return false;
    PlayerPad& pad = bindings.players[player];
    if (rest == "guid") pad.guid = value;
    else if (rest == "name") pad.name = value;
    for (int b = 0; b < kPadButtons; ++b) {
        if (rest != kButtons[b].key) continue;
        PadInput input;
        // An empty value clears the button; an unreadable one leaves the binding it had.
        if (value.empty()) pad.inputs[b] = {};
        else if (parsePadInput(value, input)) pad.inputs[b] = input;
    }
    return true;
}

}  // namespace velnor
