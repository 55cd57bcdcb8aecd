// One source row of Scale2x, pixels [from, to) of a row `width` wide, into
// the two destination rows. Shared by the plain and the wide filters, which
// use it for the edge pixels.
#pragma once

namespace velnor {

template <typename T>
inline void scale2xRow(T* d0, T* d1, const T* rowB, const T* rowE, const T* rowH, int from,
                       int to, int width) {
    for (int x = from; x < to; ++x) {
        const T E = rowE[x], B = rowB[x], H = rowH[x];
        const T D = x > 0 ? rowE[x - 1] : E;
        const T F = x < width - 1 ? rowE[x + 1] : E;
        if (B != H && D != F) {
            d0[2 * x] = D == B ? D : E;
            d0[2 * x + 1] = B == F ? F : E;
            d1[2 * x] = D == H ? D : E;
            d1[2 * x + 1] = H == F ? F : E;
        } else {
            d0[2 * x] = d0[2 * x + 1] = d1[2 * x] = d1[2 * x + 1] = E;
        }
    }
}

}  // namespace velnor
