// The block loop of the triangle passes (see triangle_blocks.h): a front end that
// gathers, tests, shades and sorts a block of triangles lane by lane, then the fill
// of the ones kept, in order. Compiled for two processor levels with the same bits;
// holds no state between calls.
#include "render/triangle_blocks.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace raster {
namespace {

struct Block {
    // The corners as gathered, slot by slot, and what shading needs.
    float cy[3][kBlock], cw[3][kBlock];
    int32_t cx[3][kBlock], crow[3][kBlock];
    float nx[kBlock], ny[kBlock], nz[kBlock];
    int32_t selected[kBlock], hidden[kBlock], colour[kBlock];
    // The corners sorted for the fill, the pixel values, and whether each is drawn.
    int32_t x0[kBlock], y0[kBlock], x1[kBlock], y1[kBlock], x2[kBlock], y2[kBlock];
    float w0[kBlock], w1[kBlock], w2[kBlock];
    uint32_t value[kBlock];
    int32_t drawn[kBlock];
    int32_t keep[kBlock];  // block positions of the triangles to fill, in order
};

// A triangle's rounded corners sorted for the fill: slot 2 becomes a topmost one
// (two compare-and-swaps on the float rows; equal rows are not swapped).
struct Sorted {
    int32_t x0, y0, x1, y1, x2, y2;
    float w0, w1, w2;
};

inline Sorted sortCorners(const ScreenCorner& s0, const ScreenCorner& s1, const ScreenCorner& s2) {
    const bool swap01 = s0.y < s1.y;
    const float ya = swap01 ? s0.y : s1.y;  // slot 1 after the first swap
    const int32_t xa = swap01 ? s0.x : s1.x, ra = swap01 ? s0.row : s1.row;
    const float wa = swap01 ? s0.w : s1.w;
    const bool swap12 = ya < s2.y;
    return Sorted{swap01 ? s1.x : s0.x,   swap01 ? s1.row : s0.row, swap12 ? s2.x : xa, swap12 ? s2.row : ra,
                  swap12 ? xa : s2.x,     swap12 ? ra : s2.row,     swap01 ? s1.w : s0.w, swap12 ? s2.w : wa,
                  swap12 ? wa : s2.w};
}

// Tests, shades and sorts the gathered triangles [0, n) of a block, lane by lane
// without branches, so that the compiler can take several at once.
template <PassKind kKind, bool kQuick>
[[gnu::always_inline]] inline void sortBlock(Block& b, const FrontEnd& f, int32_t t0, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        const ScreenCorner s0{b.cy[0][i], b.cx[0][i], b.crow[0][i], b.cw[0][i]};
        const ScreenCorner s1{b.cy[1][i], b.cx[1][i], b.crow[1][i], b.cw[1][i]};
        const ScreenCorner s2{b.cy[2][i], b.cx[2][i], b.crow[2][i], b.cw[2][i]};
        const int32_t r0 = s0.row, r1 = s1.row, r2 = s2.row;
        const int32_t c0 = s0.x, c1 = s1.x, c2 = s2.x;
        // A triangle wholly outside the window neither writes nor is picked.
        const bool usable = (b.hidden[i] == 0) & (r0 != kNoRow) & (r1 != kNoRow) & (r2 != kNoRow);
        const bool inside = (std::min(std::min(r0, r1), r2) <= f.clipBottom) &
                            (std::max(std::max(r0, r1), r2) >= f.clipTop) &
                            (std::max(std::max(c0, c1), c2) >= f.clipLeft) &
                            (std::min(std::min(c0, c1), c2) <= f.clipRight);
        bool drawn = usable & inside;
        uint32_t value = static_cast<uint32_t>(t0 + i);
        if constexpr (kKind == PassKind::Render) {
            bool away = false;
            value = shadeLane<kQuick>(f.shading, b.nx[i], b.ny[i], b.nz[i], b.selected[i] != 0,
                                      static_cast<ColourWord>(b.colour[i]), away);
            drawn = drawn & !away;
        }
        const Sorted q = sortCorners(s0, s1, s2);
        b.x0[i] = q.x0;
        b.y0[i] = q.y0;
        b.w0[i] = q.w0;
        b.x1[i] = q.x1;
        b.y1[i] = q.y1;
        b.w1[i] = q.w1;
        b.x2[i] = q.x2;
        b.y2[i] = q.y2;
        b.w2[i] = q.w2;
        b.value[i] = value;
        b.drawn[i] = drawn;
    }
}

// The screen corners of triangles [t0, t0 + n) into the block's tables, slot by slot:
// four triangles at a time, their corners' rows loaded whole and turned into columns.
inline void gatherCorners(Block& b, const TriCorners* __restrict corners, const ScreenCorner* __restrict screen,
                          int32_t t0, int32_t n) {
    int32_t i = 0;
#if defined(__SSE2__)
    static_assert(sizeof(ScreenCorner) == 4 * sizeof(float));
    for (; i + 4 <= n; i += 4) {
        const TriCorners* k = corners + t0 + i;
        for (int32_t c = 0; c < 3; ++c) {
            __m128 y = _mm_loadu_ps(reinterpret_cast<const float*>(screen + k[0].v[c]));
            __m128 x = _mm_loadu_ps(reinterpret_cast<const float*>(screen + k[1].v[c]));
            __m128 row = _mm_loadu_ps(reinterpret_cast<const float*>(screen + k[2].v[c]));
            __m128 w = _mm_loadu_ps(reinterpret_cast<const float*>(screen + k[3].v[c]));
            _MM_TRANSPOSE4_PS(y, x, row, w);
            _mm_storeu_ps(&b.cy[c][i], y);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(&b.cx[c][i]), _mm_castps_si128(x));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(&b.crow[c][i]), _mm_castps_si128(row));
            _mm_storeu_ps(&b.cw[c][i], w);
        }
    }
#endif
    for (; i < n; ++i) {
        const TriCorners k = corners[t0 + i];
        for (int32_t c = 0; c < 3; ++c) {
            const ScreenCorner s = screen[k.v[c]];
            b.cy[c][i] = s.y;
            b.cx[c][i] = s.x;
            b.crow[c][i] = s.row;
            b.cw[c][i] = s.w;
        }
    }
}

// The front end of triangles [t0, t0 + n), n <= kBlock: gathers their corners,
// drops the hidden, unusable and culled ones and those wholly outside the window,
// shades, and sorts each so that slot 2 is a topmost corner. Returns how many are
// kept; blk.keep lists them in order.
template <PassKind kKind>
[[gnu::always_inline]] inline int32_t setUpBlock(Block& b, const FrontEnd& f, int32_t t0, int32_t n) {
    const TriCorners* __restrict corners = f.corners;
    const uint8_t* __restrict attr = f.attr;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t t = t0 + i;
        b.selected[i] = (attr[t] & kSelectedBit) != 0;
        b.hidden[i] = attr[t] & f.hideMask;
        if constexpr (kKind == PassKind::Render) {
            const Vec3 normal = f.shading.normals[t];
            b.nx[i] = normal.x;
            b.ny[i] = normal.y;
            b.nz[i] = normal.z;
            b.colour[i] = f.shading.colours[t];
        }
    }
    gatherCorners(b, corners, f.screen, t0, n);
    if (f.shading.quick)
        sortBlock<kKind, true>(b, f, t0, n);
    else
        sortBlock<kKind, false>(b, f, t0, n);
    int32_t kept = 0;
    for (int32_t i = 0; i < n; ++i) {
        b.keep[kept] = i;
        kept += b.drawn[i];
    }
    return kept;
}

// The triangles [begin, end) of a pass, in order, into `target`: the front end and
// the fill, block by block.
template <PassKind kKind>
[[gnu::always_inline]] inline void fillRange(const Target& target, const FrontEnd& f, bool unselect, uint8_t* attrOut,
                                             int32_t begin, int32_t end) {
    constexpr FillMode kMode = kKind == PassKind::AreaPick ? FillMode::AreaPick : FillMode::Draw;
    Block blk;
    for (int32_t t0 = begin; t0 < end; t0 += kBlock) {
        const int32_t kept = setUpBlock<kKind>(blk, f, t0, std::min(kBlock, end - t0));
        for (int32_t j = 0; j < kept; ++j) {
            const int32_t i = blk.keep[j];
            const bool met = fillSorted<kMode>(target, blk.x0[i], blk.y0[i], blk.w0[i], blk.x1[i], blk.y1[i],
                                               blk.w1[i], blk.x2[i], blk.y2[i], blk.w2[i], blk.value[i]);
            if constexpr (kKind == PassKind::AreaPick) {
                if (met) {
                    const int32_t t = t0 + i;
                    if (unselect)
                        attrOut[t] &= static_cast<uint8_t>(~kSelectedBit);
                    else
                        attrOut[t] |= kSelectedBit;
                }
            } else {
                (void)met;
            }
        }
    }
}

}  // namespace

// The block loop of each pass, compiled twice where the compiler can: for the
// processor found at run time (x86-64-v3: AVX2, BMI) and for any x86-64. Both
// give the same bits: each float operation rounds on its own (no contraction).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define KORVEN_CLONES [[gnu::target_clones("arch=x86-64-v3", "default")]]
#else
#define KORVEN_CLONES
#endif

#define KORVEN_FILL_TRIANGLES(kind)                                                                        \
    template <>                                                                                            \
    KORVEN_CLONES void fillTriangles<kind>(const Target& target, const FrontEnd& f, bool unselect,        \
                                           uint8_t* attrOut, int32_t begin, int32_t end) {                 \
        fillRange<kind>(target, f, unselect, attrOut, begin, end);                                         \
    }
KORVEN_FILL_TRIANGLES(PassKind::Render)
KORVEN_FILL_TRIANGLES(PassKind::IdPick)
KORVEN_FILL_TRIANGLES(PassKind::AreaPick)
#undef KORVEN_FILL_TRIANGLES
#undef KORVEN_CLONES

}  // namespace raster
