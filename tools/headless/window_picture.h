// The picture of the window velnor-headless stands in for, as a PNG.
#pragma once

#include <string>

namespace velnor {
struct HeadlessDisplay;
}

namespace velnor::headless {

// What the window shows at 1x: 160 x 144, 256 x 224 with the Super GB
// border, 320 x 144 with two machines side by side. Black where nothing
// was drawn. False on any failure; an earlier file of that name is then
// left as it was.
bool writeWindowPicture(const HeadlessDisplay& display, const std::string& path);

}  // namespace velnor::headless
