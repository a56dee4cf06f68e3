// The span core of the triangle fill: the window a pass writes into, the error-term
// edge walk, one row's depth-tested span and the walk of a sorted triangle. For the
// triangle pass's block loop and the depth line only; touches nothing but the
// target's pixels inside its clip window.
#pragma once

#include <algorithm>
#include <cstdint>

#include "render/rasterizer.h"

// Everything here has internal linkage (an unnamed namespace), like a file's own
// helpers, so that the compiler specialises each copy for the file that includes
// it: the block loop compiles as if this were written inside triangle_pass.cpp.
namespace {

// Runs of repeated float additions (edge and span depth steps skipped above or left
// of the clip window, points of a very long line) are done one addition at a time,
// as drawing them would, up to this length; beyond it the sum is taken in one step.
// Such lengths only come from points hundreds of screens away.
constexpr int64_t kExactSteps = int64_t{1} << 16;
constexpr int64_t kExactLinePoints = int64_t{1} << 20;

inline float addRepeated(float w, float dw, int64_t count) {
    if (count <= kExactSteps) {
        for (int64_t i = 0; i < count; ++i) w += dw;
        return w;
    }
    return static_cast<float>(static_cast<double>(w) + static_cast<double>(count) * static_cast<double>(dw));
}

// One triangle edge walked row by row: x moves by whole pixels with an integer error
// term, w = 1/z moves linearly, which is exact for 1/z in screen space. The error
// walk adds dx each row and takes dy off while it exceeds dy; dx is split once into
// q * dy + r so that a row needs no division. dy starts at 1 so that an edge that was
// never set up can be stepped without harm.
struct Edge {
    int64_t x = 0;
    int64_t err = 0;
    int64_t dx = 0;
    int64_t dy = 1;
    int64_t sx = 1;
    int64_t q = 0;  // dx / dy
    int64_t r = 0;  // dx % dy
    float w = 0.0f;
    float dw = 0.0f;
};

// Only an edge that spans at least one row is set up; a flat one keeps its old
// values and is always replaced at its first row before it is stepped.
inline void setUpEdge(Edge& e, int64_t xs, int64_t ys, float ws, int64_t xe, int64_t ye, float we) {
    const int64_t dy = ye - ys;
    if (dy <= 0) return;
    // Dividing by one row is exact without the division.
    e.dw = dy == 1 ? we - ws : (we - ws) / static_cast<float>(dy);
    e.dx = xe >= xs ? xe - xs : xs - xe;
    e.sx = xe >= xs ? 1 : -1;
    e.dy = dy;
    if (dy == 1) {  // the common case for small triangles
        e.q = e.dx;
        e.r = 0;
    } else if (e.dx < dy) {
        e.q = 0;
        e.r = e.dx;
    } else {
        // Positions are within +-2^30, so both fit 32 unsigned bits.
        const uint32_t q = static_cast<uint32_t>(e.dx) / static_cast<uint32_t>(dy);
        e.q = q;
        e.r = e.dx - e.q * dy;
    }
}

// One row down: err += dx, then while err > dy: err -= dy and x += sx. The error
// stays in 0..dy, so with dx = q * dy + r that is q steps plus one more when
// err + r passes dy, or one less when err + r is 0 (the error then rests at dy).
// After k rows x lags ceil(k * dx / dy) - 1 pixels behind the start.
// Written with selects: on the short edges of a dense model the two cases follow
// no pattern a branch could learn.
inline void stepEdge(Edge& e) {
    e.w += e.dw;
    const int64_t err = e.err + e.r;
    const int64_t over = err > e.dy;
    const int64_t rest = static_cast<int64_t>(err == 0) & static_cast<int64_t>(e.q > 0);
    e.err = err + (rest - over) * e.dy;  // resting: err was 0
    e.x += e.sx * (e.q + over - rest);
}

// k rows down at once, with the same result as k calls of stepEdge (the error
// stays in 1..dy once it has passed dy, so the number of x steps is fixed).
inline void skipRows(Edge& e, int64_t k) {
    e.w = addRepeated(e.w, e.dw, k);
    const int64_t total = e.err + k * e.dx;
    if (total > e.dy) {
        const int64_t n = (total - 1) / e.dy;
        e.err = total - n * e.dy;
        e.x += e.sx * n;
    } else {
        e.err = total;
    }
}

enum class FillMode { Draw, AreaPick };

// Where a pass may write: the clip window, cut to the buffers for writing passes so
// that a window reaching past them cannot lead outside (what lies inside is the same).
struct Target {
    uint32_t* colour;
    float* depth;
    int64_t width;
    int64_t clipLeft, clipRight, clipTop, clipBottom;
};

inline Target writeTarget(RenderBuffers& buf) {
    return Target{buf.colour.data(),
                  buf.depth.data(),
                  buf.width,
                  std::max<int64_t>(buf.clipLeft, 0),
                  std::min<int64_t>(buf.clipRight, int64_t{buf.width} - 1),
                  std::max<int64_t>(buf.clipTop, 0),
                  std::min<int64_t>(buf.clipBottom, int64_t{buf.height} - 1)};
}

// The area pick writes nothing and tests against the window as it stands.
inline Target pickTarget(RenderBuffers& buf) {
    return Target{nullptr, nullptr, buf.width, buf.clipLeft, buf.clipRight, buf.clipTop, buf.clipBottom};
}

// Pixel i takes depth w and `value` where w is strictly nearer: of two equal
// surfaces the first drawn stays. Written back unchanged where the test fails: no
// branch to mispredict on the short spans of a dense model (each row belongs to
// one thread).
[[gnu::always_inline]] inline void keepNearer(uint32_t* __restrict c, float* __restrict d, int64_t i, float w,
                                              uint32_t value) {
    const float old = d[i];
    const bool nearer = w > old;
    d[i] = nearer ? w : old;
    c[i] = nearer ? value : c[i];
}

// One row's span between the two edge ends (xa, wa) and (xb, wb), both included,
// depth stepping from the left end. Draw mode writes where 1/z is strictly nearer;
// AreaPick mode writes nothing and tells whether the span meets the clip columns.
template <FillMode kMode>
[[gnu::always_inline]] inline bool span(const Target& target, int64_t y, int64_t xa, float wa, int64_t xb, float wb,
                                        uint32_t value) {
    if (xa == xb) {  // one pixel, most spans of a dense model: depth wa, no step
        if (xa < target.clipLeft || xa > target.clipRight) return false;
        if constexpr (kMode == FillMode::AreaPick) {
            return true;
        } else {
            const int64_t i = y * target.width + xa;
            if (wa > target.depth[i]) {
                target.depth[i] = wa;
                target.colour[i] = value;
            }
            return false;
        }
    }
    const bool aRight = xa > xb;
    const int64_t xs = aRight ? xb : xa;
    const int64_t xe = aRight ? xa : xb;
    if (xe < target.clipLeft || xs > target.clipRight) return false;
    if constexpr (kMode == FillMode::AreaPick) {
        return true;
    } else {
        float w = aRight ? wb : wa;
        float dw = 0.0f;
        if (xe > xs) {
            const float rise = (aRight ? wa : wb) - w;
            const int64_t run = xe - xs;
            // Dividing by 1 or 2 is exact without the division.
            dw = run == 1 ? rise : run == 2 ? rise * 0.5f : rise / static_cast<float>(run);
        }
        int64_t first = xs;
        // Pixels left of the clip window are not written but still step w.
        if (first < target.clipLeft) {
            w = addRepeated(w, dw, target.clipLeft - first);
            first = target.clipLeft;
        }
        const int64_t last = std::min(xe, target.clipRight);
        uint32_t* __restrict c = target.colour + y * target.width;
        float* __restrict d = target.depth + y * target.width;
        for (int64_t x = first; x <= last; ++x) {
            keepNearer(c, d, x, w, value);
            w += dw;
        }
        return false;
    }
}

// x one pixel short of `to` coming from `from`: where an edge of one row stands
// after its step (it reaches its corner only at the corner's row).
inline int64_t oneRowShort(int64_t from, int64_t to) { return to == from ? from : to > from ? to - 1 : to + 1; }

// Fills a triangle from its rounded corners, sorted so that slot 2 is a topmost
// one (two compare-and-swaps on the float rows, equal rows not swapped), with
// their depth values w = 1/z. The triangle's rows and columns meet the clip window.
template <FillMode kMode>
[[gnu::always_inline]] inline bool fillSorted(const Target& target, int64_t x0, int64_t y0, float w0, int64_t x1,
                                              int64_t y1, float w1, int64_t x2, int64_t y2, float w2, uint32_t value) {
    const int64_t clipTop = target.clipTop, clipBottom = target.clipBottom;
    // The caller has dropped every triangle wholly outside the clip window (every
    // span lies between the corners' columns and rows): the top row is at most
    // clipBottom and the bottom row at least clipTop.

    // Triangles of one or two rows (most of a dense model) follow the walk below in
    // closed form.
    const int64_t bottom = std::max(y0, y1);
    if (bottom == y2) {
        // Both side corners are reached on the first row: one span from slot 1 to slot 0.
        return span<kMode>(target, y2, x1, w1, x0, w0, value);
    }
    if (bottom == y2 + 1) {
        const bool top = y2 >= clipTop, next = y2 + 1 <= clipBottom;
        if (y1 == y2) {
            // Slot 1 shares the top row; edge a walks on from it towards slot 0.
            if (top && span<kMode>(target, y2, x1, w1, x2, w2, value)) return true;
            return next && span<kMode>(target, y2 + 1, oneRowShort(x1, x0), w1 + (w0 - w1), x0, w0, value);
        }
        if (y0 == y2) {
            // Slot 0 shares the top row; edge b walks on from it towards slot 1.
            if (top && span<kMode>(target, y2, x2, w2, x0, w0, value)) return true;
            return next && span<kMode>(target, y2 + 1, x1, w1, oneRowShort(x0, x1), w0 + (w1 - w0), value);
        }
        // Only the top corner on the first row; both others on the second.
        if (top && span<kMode>(target, y2, x2, w2, x2, w2, value)) return true;
        return next && span<kMode>(target, y2 + 1, x1, w1, x0, w0, value);
    }

    Edge a, b;  // a heads for slot 1, b for slot 0
    a.x = b.x = x2;
    a.w = b.w = w2;
    setUpEdge(a, x2, y2, w2, x1, y1, w1);
    setUpEdge(b, x2, y2, w2, x0, y0, w0);

    int reached = 0;
    int64_t y = y2;
    for (;;) {
        if (y == y1) {
            a.x = x1;
            a.w = w1;
            if (++reached == 1) {
                setUpEdge(a, x1, y1, w1, x0, y0, w0);
                a.err = 0;
            }
        }
        if (y == y0) {
            b.x = x0;
            b.w = w0;
            if (++reached == 1) {
                setUpEdge(b, x0, y0, w0, x1, y1, w1);
                b.err = 0;
            }
        }
        if (y < clipTop) {
            if (reached > 1) return false;
            // Walk both edges down to the window's first row, or the next corner, in
            // one go.
            int64_t next = clipTop;
            if (y1 > y && y1 < next) next = y1;
            if (y0 > y && y0 < next) next = y0;
            skipRows(a, next - y);
            skipRows(b, next - y);
            y = next;
            continue;
        }
        if (y > clipBottom) return false;

        if (span<kMode>(target, y, a.x, a.w, b.x, b.w, value)) return true;
        if (reached > 1) return false;
        stepEdge(a);
        stepEdge(b);
        ++y;
    }
}

}  // namespace
