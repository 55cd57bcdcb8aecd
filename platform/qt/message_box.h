// The program's messages as modal boxes captioned "velnor". In test mode
// the texts are recorded instead, so nothing waits for a user.
#pragma once

#include <string>
#include <vector>

#include "platform/message_sink.h"

namespace velnor {

struct QtMessageBoxes {
    bool testMode = false;
    std::vector<std::string> recorded;  // every text, in test mode and out of it
};

MessageSink qtMessageSink(QtMessageBoxes& boxes);

}  // namespace velnor
