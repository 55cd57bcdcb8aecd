/*
 * Turns a Qt key event into a scan code and a Windows virtual-key code, with 0 as the answer for a
 * key that has neither. The scan code comes from the native key code on X11 and Wayland, so it
 * names the key's position whatever the layout. Elsewhere, or when that gives 0, the tables here
 * work it out from the Qt key. The virtual-key code is built on top: the scan code is tried first
 * for the digit row and a few symbol keys, then the Qt key decides.
 */
#include "platform/qt/key_events.h"

#include <QGuiApplication>
#include <QKeyEvent>

#include "platform/scan_codes.h"

namespace velnor {

namespace {

struct Pair {
    int key, code;
};

// US-layout keys by their Qt key, shifted symbols included, for platforms
// that report no native key code (offscreen, some remote displays).
const Pair kQtToScan[] = {
    {Qt::Key_Escape, 0x01}, {Qt::Key_Minus, 0x0C}, {Qt::Key_Underscore, 0x0C},
    {Qt::Key_Equal, 0x0D}, {Qt::Key_Plus, 0x0D}, {Qt::Key_Backspace, 0x0E},
    {Qt::Key_Tab, 0x0F}, {Qt::Key_Backtab, 0x0F}, {Qt::Key_BracketLeft, 0x1A},
    {Qt::Key_BraceLeft, 0x1A}, {Qt::Key_BracketRight, 0x1B}, {Qt::Key_BraceRight, 0x1B},
    {Qt::Key_Return, 0x1C}, {Qt::Key_Control, 0x1D}, {Qt::Key_Semicolon, 0x27},
    {Qt::Key_Colon, 0x27}, {Qt::Key_Apostrophe, 0x28}, {Qt::Key_QuoteDbl, 0x28},
    {Qt::Key_QuoteLeft, 0x29}, {Qt::Key_AsciiTilde, 0x29}, {Qt::Key_Shift, 0x2A},
    {Qt::Key_Backslash, 0x2B}, {Qt::Key_Bar, 0x2B}, {Qt::Key_Comma, 0x33},
    {Qt::Key_Less, 0x33}, {Qt::Key_Period, 0x34}, {Qt::Key_Greater, 0x34},
    {Qt::Key_Slash, 0x35}, {Qt::Key_Question, 0x35}, {Qt::Key_Alt, 0x38},
    {Qt::Key_Space, 0x39}, {Qt::Key_CapsLock, 0x3A}, {Qt::Key_NumLock, 0x45},
    {Qt::Key_ScrollLock, 0x46}, {Qt::Key_Print, 0xB7}, {Qt::Key_AltGr, 0xB8},
    {Qt::Key_Pause, 0xC5}, {Qt::Key_Home, 0xC7}, {Qt::Key_Up, 0xC8},
    {Qt::Key_PageUp, 0xC9}, {Qt::Key_Left, 0xCB}, {Qt::Key_Right, 0xCD},
    {Qt::Key_End, 0xCF}, {Qt::Key_Down, 0xD0}, {Qt::Key_PageDown, 0xD1},
    {Qt::Key_Insert, 0xD2}, {Qt::Key_Delete, 0xD3}, {Qt::Key_Meta, 0xDB},
    {Qt::Key_Menu, 0xDD}, {Qt::Key_Exclam, 0x02}, {Qt::Key_At, 0x03},
    {Qt::Key_NumberSign, 0x04}, {Qt::Key_Dollar, 0x05}, {Qt::Key_Percent, 0x06},
    {Qt::Key_AsciiCircum, 0x07}, {Qt::Key_Ampersand, 0x08}, {Qt::Key_Asterisk, 0x09},
    {Qt::Key_ParenLeft, 0x0A}, {Qt::Key_ParenRight, 0x0B},
};

// Searched before the main table for keys with the keypad modifier, since one Qt key can stand for
// two physical ones: Key_Minus is 0x4A here but 0x0C in the main block.
const Pair kQtKeypadToScan[] = {
    {Qt::Key_7, 0x47}, {Qt::Key_8, 0x48}, {Qt::Key_9, 0x49}, {Qt::Key_Minus, 0x4A},
    {Qt::Key_4, 0x4B}, {Qt::Key_5, 0x4C}, {Qt::Key_6, 0x4D}, {Qt::Key_Plus, 0x4E},
    {Qt::Key_1, 0x4F}, {Qt::Key_2, 0x50}, {Qt::Key_3, 0x51}, {Qt::Key_0, 0x52},
    {Qt::Key_Period, 0x53}, {Qt::Key_Enter, 0x9C}, {Qt::Key_Slash, 0xB5},
    {Qt::Key_Asterisk, 0x37}, {Qt::Key_Equal, 0x8D}, {Qt::Key_Comma, 0xB3},
};

// Set-1 scan codes of the letters in alphabetical order.
const int kLetterScan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                             0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                             0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

// Linear search where the first match wins. 0 means not found, so no entry may use 0 as its code.
int lookup(const Pair* table, size_t count, int key) {
    for (size_t i = 0; i < count; ++i)
        if (table[i].key == key) return table[i].code;
    return 0;
}

bool platformGivesEvdevCodes() {
    const QString name = QGuiApplication::platformName();
    // Wayland is matched by prefix because its plugins have several names, such as wayland-egl.
    return name == QLatin1String("xcb") || name.startsWith(QLatin1String("wayland"));
}

}  // namespace

// A keypad key missing from the keypad table falls through to the rules below, so Home on the
// keypad gives 0xC7 like the separate Home key.
int scanCodeForQtKey(int key, bool keypad) {
    if (keypad) {
        int code = lookup(kQtKeypadToScan, std::size(kQtKeypadToScan), key);
        if (code) return code;
    }
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return kLetterScan[key - Qt::Key_A];
    if (key >= Qt::Key_1 && key <= Qt::Key_9) return 0x02 + (key - Qt::Key_1);
    // The digit row runs 1 to 9 and then 0, so 0 follows 9 (0x0A) and can't join the range above.
    if (key == Qt::Key_0) return 0x0B;
    // F10 ends this run at 0x44. The next codes, 0x45 and 0x46, belong to NumLock and ScrollLock,
    // so F11 and F12 need lines of their own.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F10) return 0x3B + (key - Qt::Key_F1);
    if (key == Qt::Key_F11) return 0x57;
    if (key == Qt::Key_F12) return 0x58;
    if (key >= Qt::Key_F13 && key <= Qt::Key_F15) return 0x64 + (key - Qt::Key_F13);
    // Enter is the keypad key even without the modifier; the main key arrives as Key_Return and
    // gets 0x1C from the table.
    if (key == Qt::Key_Enter) return 0x9C;
    return lookup(kQtToScan, std::size(kQtToScan), key);
}

int scanCodeForKeyEvent(const QKeyEvent& event) {
    // X11 key codes are evdev codes plus 8, so anything up to 8 has no evdev code. Key code 38
    // becomes evdev 30, which is 0x1E, the A position.
    if (platformGivesEvdevCodes() && event.nativeScanCode() > 8) {
        int code = scanCodeFromEvdev(static_cast<int>(event.nativeScanCode()) - 8);
        if (code) return code;
    }
    return scanCodeForQtKey(event.key(), event.modifiers() & Qt::KeypadModifier);
}

int virtualKeyForQtKey(int key) {
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return 0x41 + (key - Qt::Key_A);
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return 0x30 + (key - Qt::Key_0);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return 0x70 + (key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Escape: return 0x1B;      // VK_ESCAPE
    case Qt::Key_Control: return 0x11;     // VK_CONTROL
    case Qt::Key_Shift: return 0x10;       // VK_SHIFT
    case Qt::Key_Alt: return 0x12;         // VK_MENU
    case Qt::Key_Return:
    case Qt::Key_Enter: return 0x0D;       // VK_RETURN
    case Qt::Key_Space: return 0x20;
    case Qt::Key_Backspace: return 0x08;
    case Qt::Key_Tab: return 0x09;
    case Qt::Key_PageUp: return 0x21;      // VK_PRIOR
    case Qt::Key_PageDown: return 0x22;    // VK_NEXT
    case Qt::Key_End: return 0x23;
    case Qt::Key_Home: return 0x24;
    case Qt::Key_Insert: return 0x2D;
    case Qt::Key_Delete: return 0x2E;
    case Qt::Key_Left: return 0x25;
    case Qt::Key_Up: return 0x26;
    case Qt::Key_Right: return 0x27;
    case Qt::Key_Down: return 0x28;
    case Qt::Key_Backslash:
    case Qt::Key_Bar: return 0xDC;         // VK_OEM_5
    case Qt::Key_Equal:
    case Qt::Key_Plus: return 0xBB;        // VK_OEM_PLUS
    case Qt::Key_Minus:
    case Qt::Key_Underscore: return 0xBD;  // VK_OEM_MINUS
    default: return 0;
    }
}

int virtualKeyForKeyEvent(const QKeyEvent& event) {
    // Shifted digits arrive as symbols; the key's position still names it.
    int fromPosition = virtualKeyFromScanCode(scanCodeForKeyEvent(event));
    // Letters give 0 by position and so follow the layout, while Shift+1 arriving as Key_Exclam
    // goes through scan code 0x02 to 0x31. Keypad keys go by their Qt key.
    if (fromPosition && !(event.modifiers() & Qt::KeypadModifier)) return fromPosition;
    return virtualKeyForQtKey(event.key());
}

}  // namespace velnor
