// Compares two PNG pictures of the same size: prints how many pixels turned
// darkest-shade, and the mean x and y of those that turned dark and of
// those that stopped being dark, so a script can tell where a sprite went.
#include <png++/png.hpp>

#include <cstdio>

namespace {

int shade(const png::rgb_pixel& p) { return p.red + p.green + p.blue; }

int darkestOf(const png::image<png::rgb_pixel>& image) {
    int darkest = 256 * 3;
    for (png::uint_32 y = 0; y < image.get_height(); ++y)
        for (png::uint_32 x = 0; x < image.get_width(); ++x)
            if (shade(image.get_pixel(x, y)) < darkest) darkest = shade(image.get_pixel(x, y));
    return darkest;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: png_probe BEFORE.png AFTER.png\n", stderr);
        return 2;
    }
    try {
        png::image<png::rgb_pixel> before(argv[1]), after(argv[2]);
        if (before.get_width() != after.get_width() || before.get_height() != after.get_height())
            return 1;
        int dark = darkestOf(before);
        long appeared = 0, ax = 0, ay = 0, vanished = 0, vx = 0, vy = 0;
        for (png::uint_32 y = 0; y < before.get_height(); ++y)
            for (png::uint_32 x = 0; x < before.get_width(); ++x) {
                bool was = shade(before.get_pixel(x, y)) == dark;
                bool is = shade(after.get_pixel(x, y)) == dark;
                if (is && !was) { ++appeared; ax += x; ay += y; }
                if (was && !is) { ++vanished; vx += x; vy += y; }
            }
        std::printf("%ld %ld %ld %ld %ld %ld\n", appeared, appeared ? ax / appeared : -1,
                    appeared ? ay / appeared : -1, vanished, vanished ? vx / vanished : -1,
                    vanished ? vy / vanished : -1);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "png_probe: %s\n", e.what());
        return 1;
    }
    return 0;
}
