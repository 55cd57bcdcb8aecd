// PNG screenshots of a machine's picture.
#pragma once

#include <string>

namespace velnor {

struct Machine;

bool writeScreenshotPng(Machine& machine, const std::string& path);

}  // namespace velnor
