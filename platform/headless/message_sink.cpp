/*
 * Prints each message with a prefix to standard error and flushes it at once, needing no context.
 */
#include "platform/message_sink.h"

#include <cstdio>

namespace velnor {

static void showOnStderr(void*, const std::string& text) {
    std::fprintf(stderr, "velnor: %s\n", text.c_str());
    std::fflush(stderr);
}

MessageSink stderrMessageSink() {
    MessageSink sink;
    sink.show = showOnStderr;
    return sink;
}

}  // namespace velnor
