// File > Link over Network > Host... and Join...: the port (and the host)
// with the optional session code.
#pragma once

#include <string>

class QWidget;

namespace velnor {

// False when cancelled. `code` comes in as a fresh suggestion to show.
bool askHostLink(QWidget* parent, int& port, std::string& code);
bool askJoinLink(QWidget* parent, std::string& host, int& port, std::string& code);

}  // namespace velnor
