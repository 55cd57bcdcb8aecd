// PNG screenshots of a machine's picture.
#pragma once

#include <cstdint>
#include <string>

namespace velnor {

struct MachineShared;
struct Machine;
struct ScreenState;

// F12: the first machine, or the second with Ctrl held when it exists;
// nothing without a loaded ROM. Returns the file written ("" if none).
std::string takeScreenshot(MachineShared& shared, bool ctrlDown);
// "<rom name>_NNNN.png" with the first number whose file does not exist in
// `folder` ("" = current directory), or "[<title>]_NNNN.png" when the ROM
// name cannot be converted.
std::string screenshotFileName(MachineShared& shared, Machine& machine, const std::string& folder);
// The render target as a 160 x 144 RGB PNG; false on any failure.
bool writeScreenshotPng(Machine& machine, const std::string& path);
// Any picture in the output pixel format as an RGB PNG, written beside the
// path and renamed over it; false on any failure.
bool writePixelsPng(const ScreenState& screen, const uint8_t* pixels, int width, int height,
                    int pitchBytes, const std::string& path);

}  // namespace velnor
