// Compares two PNG pictures pixel for pixel. Exit 0 when they have the
// same size and pixels; 1 with the size or the first differing pixel and
// the count on standard error; 2 when a file cannot be read.
#include <png++/png.hpp>

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: png_same A.png B.png\n", stderr);
        return 2;
    }
    try {
        png::image<png::rgb_pixel> a(argv[1]), b(argv[2]);
        if (a.get_width() != b.get_width() || a.get_height() != b.get_height()) {
            std::fprintf(stderr, "%s is %ux%u, %s is %ux%u\n", argv[1], a.get_width(),
                         a.get_height(), argv[2], b.get_width(), b.get_height());
            return 1;
        }
        long differ = 0;
        for (png::uint_32 y = 0; y < a.get_height(); ++y)
            for (png::uint_32 x = 0; x < a.get_width(); ++x) {
                const png::rgb_pixel p = a.get_pixel(x, y), q = b.get_pixel(x, y);
                if (p.red == q.red && p.green == q.green && p.blue == q.blue) continue;
                if (differ++ == 0)
                    std::fprintf(stderr, "first difference at (%u, %u): %02x%02x%02x vs %02x%02x%02x\n",
                                 x, y, p.red, p.green, p.blue, q.red, q.green, q.blue);
            }
        if (differ) {
            std::fprintf(stderr, "%ld pixels differ\n", differ);
            return 1;
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "png_same: %s\n", e.what());
        return 2;
    }
}
