/*
 * Copies the display's client area into a PNG pixel by pixel, writing a temporary file beside the
 * target and renaming it over the target only once it is complete.
 */
#include "tools/headless/window_picture.h"

#include <cstdio>
#include <png++/png.hpp>

#include "platform/headless/display.h"

namespace velnor::headless {

bool writeWindowPicture(const HeadlessDisplay& d, const std::string& path) {
    const int width = d.client.width(), height = d.client.height();
    // A PNG cannot have a zero width or height.
    if (width <= 0 || height <= 0) return false;
    png::image<png::rgb_pixel> image(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint32_t rgb = windowRgb(d, x, y);
            image.set_pixel(x, y, png::rgb_pixel((rgb >> 16) & 255, (rgb >> 8) & 255, rgb & 255));
        }
    }
    const std::string temp = path + ".tmp";
    try {
        image.write(temp);
    } catch (const std::exception&) {
        // A failed write may leave a partial temporary file behind.
        std::remove(temp.c_str());
        return false;
    }
    // Both names are in the same directory, so the rename replaces the old picture in one step.
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace velnor::headless
