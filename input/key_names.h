// The keyboard snapshot of the input state: the scan codes' names, and the
// platform layers' key events and focus changes.
#pragma once

#include "records/input_state.h"

namespace velnor {

// The names the controls dialogs show for scan codes 0x00..0xED ("none"
// for codes without a key).
constexpr int kKeyNameCount = 238;
const char* keyName(int code);

// Marks a key down or up in the snapshot; codes outside 1..255 are ignored.
void setKey(InputState& input, int code, bool down);
// Focus lost: the snapshot no longer reads, and every key reads released.
void setKeyboardFocus(InputState& input, bool focus);

}  // namespace velnor
