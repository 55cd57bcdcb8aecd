// PNG screenshots of a machine's picture.
#pragma once

#include <string>

namespace velnor {

struct App;
struct Machine;

// F12: the first machine, or the second with Ctrl held when it exists;
// nothing without a loaded ROM. Returns the file written ("" if none).
std::string takeScreenshot(App& app, bool ctrlDown);
// "<rom name>_NNNN.png" with the first number whose file does not exist in
// `folder` ("" = current directory), or "[<title>]_NNNN.png" when the ROM
// name cannot be converted.
std::string screenshotFileName(App& app, Machine& machine, const std::string& folder);
// The render target as a 160 x 144 RGB PNG; false on any failure.
bool writeScreenshotPng(Machine& machine, const std::string& path);

}  // namespace velnor
