#include "video/screenshot.h"

namespace velnor {

bool writeScreenshotPng(Machine&, const std::string&) { return false; }

}  // namespace velnor
