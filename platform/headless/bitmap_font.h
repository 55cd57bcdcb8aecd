// A 3 x 5 bitmap font for the status message of headless runs: upper-case
// letters (lower case is drawn as upper case), digits and a little
// punctuation, in cells 4 x 8 font pixels.
#pragma once

#include <string>

namespace velnor {

// 15 characters '0'/'1', rows top to bottom; null for a blank glyph.
const char* bitmapGlyph(char c);

template <typename Plot>
void drawBitmapText(const std::string& text, int x, int y, int scale, Plot plot) {
    for (char c : text) {
        if (const char* g = bitmapGlyph(c)) {
            for (int row = 0; row < 5; ++row)
                for (int col = 0; col < 3; ++col)
                    if (g[row * 3 + col] == '1')
                        for (int dy = 0; dy < scale; ++dy)
                            for (int dx = 0; dx < scale; ++dx)
                                plot(x + col * scale + dx, y + (row + 1) * scale + dy);
        }
        x += 4 * scale;
    }
}

}  // namespace velnor
