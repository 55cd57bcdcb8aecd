/*
 * Keeps the keyboard snapshot that the joypad polling reads, and gives scan codes their display
 * names. Key events enter through setKey and focus changes through setKeyboardFocus; both write
 * the same InputState, where a key's byte is 0x80 while down and 0 while up.
 */
#include "input/key_names.h"

#include <cstring>

namespace velnor {

namespace {

// The position is the scan code, so unused codes need their "none" to keep later names in place:
// entry 28 (0x1C) is "Enter". Too few entries would leave null pointers at the end.
const char* const kKeyNames[kKeyNameCount] = {
    "none", "Escape", "1", "2", "3", "4",
    "5", "6", "7", "8", "9", "0",
    "Minus", "Equals", "Backspace", "Tab", "Q", "W",
    "E", "R", "T", "Y", "U", "I",
    "O", "P", "LBracket", "RBracket", "Enter", "LControl",
    "A", "S", "D", "F", "G", "H",
    "J", "K", "L", "Semicolon", "Apostrophe", "Grave",
    "LShift", "Backslash", "Z", "X", "C", "V",
    "B", "N", "M", "Comma", "Period", "Slash",
    "RShift", "Multiply", "LAlt", "Space", "Capital", "F1",
    "F2", "F3", "F4", "F5", "F6", "F7",
    "F8", "F9", "F10", "Numlock", "ScrollLock", "Numpad 7",
    "Numpad 8", "Numpad 9", "Substract", "Numpad 4", "Numpad 5", "Numpad 6",
    "Add", "Numpad 1", "Numpad 2", "Numpad 3", "Numpad 0", "Decimal",
    "none", "none", "OEM 102", "F11", "F12", "none",
    "none", "none", "none", "none", "none", "none",
    "none", "none", "none", "none", "F13", "F14",
    "F15", "none", "none", "none", "none", "none",
    "none", "none", "none", "none", "Kana", "none",
    "none", "Abnt C1", "none", "none", "none", "none",
    "none", "Convert", "none", "NoConvert", "none", "Yen",
    "Abnt C2", "none", "none", "none", "none", "none",
    "none", "none", "none", "none", "none", "none",
    "none", "none", "none", "Numpad Equals", "none", "none",
    "Prev Track", "At", "Colon", "Underline", "Kanji", "Stop",
    "AX", "Unlabeled", "none", "Next Track", "none", "none",
    "NumpadEnter", "RControl", "none", "none", "Mute", "Calculator",
    "Play/Pause", "none", "Media Stop", "none", "none", "none",
    "none", "none", "none", "none", "none", "none",
    "Volume -", "none", "Volume +", "none", "WebHome", "NumpadComma",
    "none", "Divide", "none", "SysRq", "RAlt", "none",
    "none", "none", "none", "none", "none", "none",
    "none", "none", "none", "none", "none", "Pause",
    "none", "Home", "UpArrow", "PgUp", "none", "LeftArrow",
    "none", "RightArrow", "none", "End", "DownArrow", "PgDown",
    "Insert", "Delete", "none", "none", "none", "none",
    "none", "none", "none", "LWin", "RWin", "Apps",
    "Power", "Sleep", "none", "none", "none", "Wake",
    "none", "WebSearch", "WebFavorites", "WebRefresh", "WebStop", "WebForward",
    "WebBack", "My Computer", "Mail", "MediaSelect",
};

}  // namespace

// A code from 238 to 255 can still be set by setKey, but shows as "none". The returned text is a
// constant that callers must not free.
const char* keyName(int code) {
    return code >= 0 && code < kKeyNameCount ? kKeyNames[code] : "none";
}

// Code 0 stays out because the polling treats it as an unassigned key.
void setKey(InputState& input, int code, bool down) {
    if (code <= 0 || code > 255) return;
    input.keys[code] = down ? 0x80 : 0;
}

void setKeyboardFocus(InputState& input, bool focus) {
    input.keyboardFocus = focus;
    // Clearing keeps a key released while the focus was elsewhere from reading as down on return.
    // The sizeof covers the whole snapshot only while keys is an array member.
    if (!focus) std::memset(input.keys, 0, sizeof input.keys);
}

}  // namespace velnor
