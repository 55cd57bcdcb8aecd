// Where the program's messages go: a modal box in the desktop program, a
// line on standard error in headless runs, a list in tests.
#pragma once

#include <string>

namespace velnor {

struct MessageSink {
    void (*show)(void* context, const std::string& text) = nullptr;
    void* context = nullptr;
};

// Writes each message as one line to standard error.
MessageSink stderrMessageSink();

}  // namespace velnor
