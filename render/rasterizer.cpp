// The render buffers and the triangle passes: normals, the render step with its
// clear, backdrop and stereo halves, flat-shaded scanline fill with a 1/z depth
// buffer, the depth-tested line, and the area and ID pick passes. Writes only inside
// the clip window, whatever the coordinates.
#include "render/rasterizer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "render/passes.h"
#include "render/workers.h"

namespace {

// Runs of repeated float additions (edge and span depth steps skipped above or left
// of the clip window, points of a very long line) are done one addition at a time,
// as drawing them would, up to this length; beyond it the sum is taken in one step.
// Such lengths only come from points hundreds of screens away.
constexpr int64_t kExactSteps = int64_t{1} << 16;
constexpr int64_t kExactLinePoints = int64_t{1} << 20;

float addRepeated(float w, float dw, int64_t count) {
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
void skipRows(Edge& e, int64_t k) {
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

Target writeTarget(RenderBuffers& buf) {
    return Target{buf.colour.data(),
                  buf.depth.data(),
                  buf.width,
                  std::max<int64_t>(buf.clipLeft, 0),
                  std::min<int64_t>(buf.clipRight, int64_t{buf.width} - 1),
                  std::max<int64_t>(buf.clipTop, 0),
                  std::min<int64_t>(buf.clipBottom, int64_t{buf.height} - 1)};
}

// The area pick writes nothing and tests against the window as it stands.
Target pickTarget(RenderBuffers& buf) {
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
[[gnu::always_inline]] inline bool span(const Target& target, int64_t y, int64_t xa, float wa, int64_t xb, float wb, uint32_t value) {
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
inline int64_t oneRowShort(int64_t from, int64_t to) {
    return to == from ? from : to > from ? to - 1 : to + 1;
}

// Fills a triangle from its rounded corners, sorted so that slot 2 is a topmost
// one (two compare-and-swaps on the float rows, equal rows not swapped), with
// their depth values w = 1/z. The triangle's rows and columns meet the clip window.
template <FillMode kMode>
[[gnu::always_inline]] inline bool fillSorted(const Target& target, int64_t x0, int64_t y0, float w0, int64_t x1,
                                              int64_t y1, float w1, int64_t x2, int64_t y2, float w2,
                                              uint32_t value) {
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

enum class PassKind { Render, AreaPick, IdPick };

// What the render pass needs to cull and shade a triangle.
struct Shading {
    bool backface, modelColours, quick;
    float contrast;
    float cxy, sxy, cyz, syz, cxz, sxz;
    float clxy, slxy, clyz, slyz;
    const Vec3* normals;
    const ColourWord* colours;
};

Shading makeShading(const Camera& cam, const Model& model, const RenderOptions& options) {
    return Shading{options.backface,
                   options.modelColours,
                   options.quickRender,
                   static_cast<float>(options.contrast),
                   cam.cosXY,
                   cam.sinXY,
                   cam.cosYZ,
                   cam.sinYZ,
                   cam.cosXZ,
                   cam.sinXZ,
                   cam.cosLXY,
                   cam.sinLXY,
                   cam.cosLYZ,
                   cam.sinLYZ,
                   model.normal.data(),
                   model.colour.data()};
}

// roundToInt in a form the compiler can apply to several values at once (the same
// bits: clamped to +-2^30 with NaN to the low end, then rounded to nearest even).
inline int32_t roundToIntLane(float v) {
    constexpr float kLimit = 1073741824.0f;
    v = v > -kLimit ? v : -kLimit;
    v = v < kLimit ? v : kLimit;
    return static_cast<int32_t>(__builtin_nearbyintf(v));
}

// The pixel value of a triangle with normal n, without branches; `away` tells
// whether back-face culling drops it. Quick shading lights by the rotated normal's z.
template <bool kQuick>
inline uint32_t shadeLane(const Shading& s, float nx, float ny, float nzIn, bool selected, ColourWord colour,
                          bool& away) {
    // Rotated normal; its z is all that culling and quick shading need.
    const float x1 = s.cxy * nx - s.sxy * ny;
    const float y1 = s.cxy * ny + s.sxy * nx;
    float nz = s.cyz * nzIn - s.syz * y1;
    float lightZ = nz;
    if constexpr (!kQuick) {
        const float y2 = s.cyz * y1 + s.syz * nzIn;
        const float x3 = s.cxz * x1 - s.sxz * nz;
        nz = s.cxz * nz + s.sxz * x1;
        // Turn the normal by the light: XY plane, then YZ, keeping z.
        const float bY = s.clxy * y2 + s.slxy * x3;
        lightZ = s.clyz * nz - s.slyz * bY;
    }
    away = s.backface & (nz > 0.0f);  // faces away; perspective is ignored

    // Selected red, else the model's colour, else blue; chosen by masks.
    const int32_t model = -static_cast<int32_t>(s.modelColours), chosen = -static_cast<int32_t>(selected);
    int32_t red = ((colour >> 10) & 31) * 8 & model;
    int32_t green = ((colour >> 5) & 31) * 8 & model;
    int32_t blue = ((colour & 31) * 8 & model) | (240 & ~model);
    red = (224 & chosen) | (red & ~chosen);
    green &= ~chosen;
    blue &= ~chosen;
    // Brightness from the light-facing part of the normal: -80..+80 at contrast 160.
    float intensity = -lightZ;
    intensity = intensity < 0.0f ? 0.0f : intensity;
    // Huge products (and NaN) stay within +-2^30, where every channel saturates.
    const int32_t offset = roundToIntLane((intensity - 0.5f) * s.contrast);
    red = std::min(std::max(red + offset, 0), 255);
    green = std::min(std::max(green + offset, 0), 255);
    blue = std::min(std::max(blue + offset, 0), 255);
    return static_cast<uint32_t>(red * 65536 + green * 256 + blue);
}

// The pixel value of triangle t, or false when back-face culling drops it.
inline bool shade(const Shading& s, int32_t t, bool selected, uint32_t& value) {
    const Vec3 n = s.normals[t];
    bool away = false;
    value = s.quick ? shadeLane<true>(s, n.x, n.y, n.z, selected, s.colours[t], away)
                    : shadeLane<false>(s, n.x, n.y, n.z, selected, s.colours[t], away);
    return !away;
}

// The wireframe form of every pass: the three edges as depth-tested lines.
template <PassKind kKind>
void wireframePass(RenderBuffers& buf, const Camera& cam, const Model& model, const RenderOptions& options) {
    const Shading shading = makeShading(cam, model, options);
    const float centreX = static_cast<float>(cam.centreX), centreY = static_cast<float>(cam.centreY);
    for (int32_t t = 0; t < model.triangleCount; ++t) {
        const bool selected = (model.attr[t] & kSelectedBit) != 0;
        if (options.hideSelected && selected) continue;
        const TriCorners k = model.corner[t];
        const Vec3 p0 = model.projected[k.v[0]], p1 = model.projected[k.v[1]], p2 = model.projected[k.v[2]];
        // No clipping at the near limit: a corner in front of it drops the triangle.
        if (p0.z < 1.0f || p1.z < 1.0f || p2.z < 1.0f) continue;
        uint32_t value = static_cast<uint32_t>(t);
        if constexpr (kKind == PassKind::Render) {
            if (!shade(shading, t, selected, value)) continue;
        }
        const float x0 = centreX + p0.x, y0 = centreY + p0.y;
        const float x1 = centreX + p1.x, y1 = centreY + p1.y;
        const float x2 = centreX + p2.x, y2 = centreY + p2.y;
        drawDepthLine(buf, x1, y1, p1.z, x2, y2, p2.z, value);
        drawDepthLine(buf, x2, y2, p2.z, x0, y0, p0.z, value);
        drawDepthLine(buf, x1, y1, p1.z, x0, y0, p0.z, value);
    }
}

// Screen corners of vertices [begin, end): the sums, roundings and divisions every
// triangle at the vertex would otherwise repeat, with the same bits.
void screenCorners(const Vec3* __restrict projected, ScreenCorner* __restrict out, int64_t begin, int64_t end,
                   float centreX, float centreY) {
    for (int64_t i = begin; i < end; ++i) {
        const Vec3 p = projected[i];
        const float x = centreX + p.x, y = centreY + p.y;
        // No clipping at the near limit: a corner in front of it drops the triangle;
        // a NaN position cannot be ordered or drawn.
        const bool unusable = p.z < 1.0f || x != x || y != y;
        out[i] = ScreenCorner{y, roundToInt(x), unusable ? kNoRow : roundToInt(y), 1.0f / p.z};
    }
}

// Triangles are taken in blocks: a first loop gathers, tests, shades and sorts a
// block's corners without branches into small tables, a second walks the edges of
// the triangles that are left, in order.
constexpr int32_t kBlock = 64;
// Fewer vertices than this are not worth waking a thread for.
constexpr int32_t kVerticesPerThread = 4096;
// Fewer triangles than this for a thread are drawn on one.
constexpr int32_t kTrianglesPerThread = 1024;
// Parts of an even job (vertices, triangles, pixels): a few per thread, so that a
// thread that starts late leaves its share to the others.
inline int32_t evenParts(int32_t threads) { return threads == 1 ? 1 : 4 * threads; }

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

// What the front end of a pass reads: the model's tables, the screen corners, the
// shading and the window a triangle must meet to be drawn.
struct FrontEnd {
    const TriCorners* corners;
    const uint8_t* attr;
    const ScreenCorner* screen;
    Shading shading;
    uint8_t hideMask;
    int32_t clipLeft, clipRight, clipTop, clipBottom;
};

FrontEnd makeFrontEnd(const Target& target, const Model& model, const Shading& shading, const ScreenCorner* screen,
                      bool hideSelected) {
    return FrontEnd{model.corner.data(),
                    model.attr.data(),
                    screen,
                    shading,
                    static_cast<uint8_t>(hideSelected ? kSelectedBit : 0),
                    static_cast<int32_t>(std::clamp<int64_t>(target.clipLeft, INT32_MIN + 1, INT32_MAX)),
                    static_cast<int32_t>(std::clamp<int64_t>(target.clipRight, INT32_MIN, INT32_MAX)),
                    static_cast<int32_t>(std::clamp<int64_t>(target.clipTop, INT32_MIN + 1, INT32_MAX)),
                    static_cast<int32_t>(std::clamp<int64_t>(target.clipBottom, INT32_MIN, INT32_MAX))};
}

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

// The block loop of each pass, compiled twice where the compiler can: for the
// processor found at run time (x86-64-v3: AVX2, BMI) and for any x86-64. Both
// give the same bits: each float operation rounds on its own (no contraction).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define KORVEN_CLONES [[gnu::target_clones("arch=x86-64-v3", "default")]]
#else
#define KORVEN_CLONES
#endif

template <PassKind kKind>
void fillTriangles(const Target& target, const FrontEnd& f, bool unselect, uint8_t* attrOut, int32_t begin,
                   int32_t end);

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

// The triangle pass shared by the render and pick modes. Pick modes skip culling
// and shading and use the triangle index as the pixel value; the area pick writes
// into `attr` only. Drawing passes split the triangles into one run per render
// thread, each drawn in order into a layer of its own and folded in afterwards, with
// the same result as one thread. The area pick runs on the calling thread.
template <PassKind kKind>
void trianglePassImpl(RenderBuffers& buf, const Camera& cam, const Model& model, const RenderOptions& options,
                      uint8_t* attrOut, bool screenReady = false) {
    const int32_t count = model.triangleCount;
    if (count <= 0) return;
    if (options.wireframe) {
        wireframePass<kKind>(buf, cam, model, options);
        return;
    }
    WorkerPool* pool = buf.workers.get();
    const int32_t threads = std::max(1, std::min(buf.threads, poolThreads(pool)));

    if (!screenReady) {
        // The vertex transform (transformVertexRange) of a frame fills the table too.
        const int32_t vertices = model.vertexCount;
        if (buf.screen.size() < static_cast<size_t>(vertices)) buf.screen.resize(static_cast<size_t>(vertices));
        const float centreX = static_cast<float>(cam.centreX), centreY = static_cast<float>(cam.centreY);
        const Vec3* projected = model.projected.data();
        ScreenCorner* screen = buf.screen.data();
        auto job = [&](int32_t part, int32_t parts) {
            int64_t begin, end;
            partRange(vertices, part, parts, begin, end);
            screenCorners(projected, screen, begin, end, centreX, centreY);
        };
        runParts(pool, vertices >= kVerticesPerThread ? evenParts(threads) : 1, job);
    }

    const Target target = kKind == PassKind::AreaPick ? pickTarget(buf) : writeTarget(buf);
    const FrontEnd front = makeFrontEnd(target, model, makeShading(cam, model, options), buf.screen.data(),
                                               options.hideSelected);
    if (kKind == PassKind::AreaPick || threads == 1 || count < kTrianglesPerThread ||
        target.clipLeft > target.clipRight || target.clipTop > target.clipBottom) {
        fillTriangles<kKind>(target, front, options.unselect, attrOut, 0, count);
        return;
    }
    // Each thread draws one run of the triangles in order, the first into the
    // buffers, each later one into a depth and colour layer of its own whose depth
    // starts below every value. Folding the layers in over the buffers in order,
    // taking a layer's pixel only where it is strictly nearer, leaves what drawing
    // all triangles in order leaves: at each pixel the first triangle of the nearest
    // depth, or what was there when no triangle is nearer.
    const int32_t parts = std::min<int32_t>(threads, count / kTrianglesPerThread);
    const size_t layer = buf.colour.size();
    if (buf.layerColour.size() < layer * static_cast<size_t>(parts - 1)) {
        buf.layerColour.resize(layer * static_cast<size_t>(parts - 1));
        buf.layerDepth.resize(layer * static_cast<size_t>(parts - 1));
    }
    {
        auto job = [&](int32_t part, int32_t n) {
            Target into = target;
            if (part > 0) {
                into.colour = buf.layerColour.data() + layer * static_cast<size_t>(part - 1);
                into.depth = buf.layerDepth.data() + layer * static_cast<size_t>(part - 1);
                for (int64_t y = target.clipTop; y <= target.clipBottom; ++y)
                    std::fill(into.depth + y * target.width + target.clipLeft,
                              into.depth + y * target.width + target.clipRight + 1,
                              -std::numeric_limits<float>::infinity());
            }
            // Runs start on a block boundary, so that every block is whole.
            const int32_t blocks = (count + kBlock - 1) / kBlock;
            int64_t begin, end;
            partRange(blocks, part, n, begin, end);
            fillTriangles<kKind>(into, front, options.unselect, attrOut, static_cast<int32_t>(begin * kBlock),
                                 static_cast<int32_t>(std::min<int64_t>(end * kBlock, count)));
        };
        runParts(pool, parts, job);
    }
    const int64_t rows = target.clipBottom - target.clipTop + 1;
    auto fold = [&](int32_t part, int32_t n) {
        int64_t first, last;
        partRange(rows, part, n, first, last);
        for (int32_t l = 0; l + 1 < parts; ++l) {
            const uint32_t* __restrict layerColour = buf.layerColour.data() + layer * static_cast<size_t>(l);
            const float* __restrict layerDepth = buf.layerDepth.data() + layer * static_cast<size_t>(l);
            for (int64_t y = target.clipTop + first; y < target.clipTop + last; ++y) {
                for (int64_t i = y * target.width + target.clipLeft; i <= y * target.width + target.clipRight; ++i)
                    keepNearer(target.colour, target.depth, i, layerDepth[i], layerColour[i]);
            }
        }
    };
    runParts(pool, evenParts(threads), fold);
}

}  // namespace

void initRenderBuffers(RenderBuffers& buffers, int32_t width, int32_t height) {
    buffers.width = width;
    buffers.height = height;
    const size_t size = static_cast<size_t>(std::max(width, 0)) * static_cast<size_t>(std::max(height, 0));
    buffers.colour.assign(size, 0u);
    buffers.depth.assign(size, 0.0f);
    resetClipWindow(buffers);
}

void setRenderThreads(RenderBuffers& buffers, int32_t threads) {
    buffers.threads = std::clamp(threads, 1, kMaxRenderThreads);
    buffers.workers = buffers.threads > 1 ? makeWorkerPool(buffers.threads) : nullptr;
}

int32_t defaultRenderThreads() {
    const unsigned hardware = std::thread::hardware_concurrency();
    return std::clamp(static_cast<int32_t>(hardware), 1, kMaxRenderThreads);
}

void resetClipWindow(RenderBuffers& buffers) {
    buffers.clipLeft = 0;
    buffers.clipRight = buffers.width - 1;
    buffers.clipTop = 0;
    buffers.clipBottom = buffers.height - 1;
}

void computeNormals(Model& model) {
    const int32_t count = model.triangleCount;
    const Vec3* v = model.vertices.data();
    for (int32_t t = 0; t < count; ++t) {
        const TriCorners k = model.corner[t];
        const Vec3 a = v[k.v[0]], b = v[k.v[1]], c = v[k.v[2]];
        const Vec3 u{b.x - a.x, b.y - a.y, b.z - a.z};
        const Vec3 w{c.x - b.x, c.y - b.y, c.z - b.z};
        const Vec3 n{u.y * w.z - u.z * w.y, u.z * w.x - u.x * w.z, u.x * w.y - u.y * w.x};
        float len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        // A degenerate triangle gets the zero normal: it shades as edge-on and is never culled.
        if (len == 0.0f) len = 1000000.0f;
        model.normal[t] = Vec3{n.x / len, n.y / len, n.z / len};
    }
}

void renderStep(RenderBuffers& buffers, Camera& camera, Model& model, const RenderOptions& options,
                const Backdrop& backdrop, bool toolActive) {
    beginRedraw(camera, options.lxy, options.lyz);
    {
        const float far = 1.0f / options.drawdepth;
        const int64_t size = static_cast<int64_t>(buffers.colour.size());
        auto job = [&](int32_t part, int32_t parts) {
            int64_t begin, end;
            partRange(size, part, parts, begin, end);
            std::fill(buffers.colour.begin() + begin, buffers.colour.begin() + end, 0u);
            std::fill(buffers.depth.begin() + begin, buffers.depth.begin() + end, far);
        };
        runParts(buffers.workers.get(), evenParts(buffers.threads), job);
    }
    if (backdrop.loaded) copyBackdrop(buffers, backdrop);
    // Whatever narrowed the clip window last (a rectangle pick) ends here.
    resetClipWindow(buffers);
    if (!options.stereoView || toolActive) {
        camera.eyeShift = 0.0f;
        renderFrame(buffers, camera, model, options);
        return;
    }
    // Cross-eyed pair: each half shows the view from the opposite eye, moved
    // `separation` pixels towards the middle of the buffer.
    const int32_t w = buffers.width;
    const int32_t sep = options.separation;
    const int32_t c = camera.centreX;
    camera.eyeShift = -static_cast<float>(sep);
    buffers.clipRight = w / 2 - 1;
    camera.centreX = c - w / 4 + sep;
    renderFrame(buffers, camera, model, options);
    buffers.clipLeft = w / 2;
    camera.eyeShift = static_cast<float>(sep);
    buffers.clipRight = w - 1;
    camera.centreX = w / 4 + c - sep;
    renderFrame(buffers, camera, model, options);
    resetClipWindow(buffers);
    camera.centreX = c;
}

void renderFrame(RenderBuffers& buffers, const Camera& camera, Model& model, const RenderOptions& options) {
    const bool quick = options.quickRender;
    // The transform and the triangle pass's screen corners, vertex by vertex while
    // the row is at hand.
    const bool corners = options.showTris && !options.wireframe;
    {
        const int32_t vertices = model.vertexCount;
        if (corners && buffers.screen.size() < static_cast<size_t>(vertices))
            buffers.screen.resize(static_cast<size_t>(vertices));
        const float centreX = static_cast<float>(camera.centreX), centreY = static_cast<float>(camera.centreY);
        auto job = [&](int32_t part, int32_t parts) {
            int64_t begin, end;
            partRange(vertices, part, parts, begin, end);
            // In pieces that stay in the first-level cache between the two steps.
            constexpr int64_t kPiece = 1024;
            for (int64_t at = begin; at < end; at += kPiece) {
                const int64_t stop = std::min(end, at + kPiece);
                transformVertexRange(camera, model, quick, static_cast<int32_t>(at), static_cast<int32_t>(stop));
                if (corners)
                    screenCorners(model.projected.data(), buffers.screen.data(), at, stop, centreX, centreY);
            }
        };
        runParts(buffers.workers.get(), vertices >= kVerticesPerThread ? evenParts(buffers.threads) : 1, job);
    }
    if (options.showGrid) gridPass(buffers, camera, quick);
    if (options.showTris) trianglePassImpl<PassKind::Render>(buffers, camera, model, options, nullptr, corners);
    if (options.showLines) linePass(buffers, camera, model);
    if (options.showVerts) vertexPass(buffers, camera, model);
}

void trianglePass(RenderBuffers& buffers, const Camera& camera, const Model& model, const RenderOptions& options) {
    trianglePassImpl<PassKind::Render>(buffers, camera, model, options, nullptr);
}

void areaPickPass(RenderBuffers& buffers, const Camera& camera, Model& model, const RenderOptions& options) {
    trianglePassImpl<PassKind::AreaPick>(buffers, camera, model, options, model.attr.data());
}

void idPickPass(RenderBuffers& buffers, const Camera& camera, const Model& model, const RenderOptions& options) {
    trianglePassImpl<PassKind::IdPick>(buffers, camera, model, options, nullptr);
}

void drawDepthLine(RenderBuffers& buf, float x1, float y1, float z1, float x2, float y2, float z2,
                   uint32_t value) {
    const float w1 = 1.0f / z1, w2 = 1.0f / z2;
    const float ex = x2 - x1, ey = y2 - y1;
    const float ax = std::fabs(ex), ay = std::fabs(ey);
    if (ax != ax || ay != ay) return;  // NaN ends: no point can be placed
    const Target t = writeTarget(buf);
    // Each point is rounded on its own (not a Bresenham line); both ends are plotted.
    // Plots one point; false once the point has left the window in the direction the
    // line moves (the sums only grow that way, so no later point comes back).
    auto plot = [&](float x, float y, float w, float sx, float sy) {
        const int64_t px = roundToInt(x), py = roundToInt(y);
        if (px < t.clipLeft || px > t.clipRight || py < t.clipTop || py > t.clipBottom) {
            return !((sx > 0.0f && px > t.clipRight) || (sx < 0.0f && px < t.clipLeft) ||
                     (sy > 0.0f && py > t.clipBottom) || (sy < 0.0f && py < t.clipTop));
        }
        const int64_t i = py * t.width + px;
        if (w > t.depth[i]) {
            t.depth[i] = w;
            t.colour[i] = value;
        }
        return true;
    };

    constexpr float kHuge = static_cast<float>(kExactLinePoints);
    if (ax < kHuge && ay < kHuge) {
        const int32_t n = std::max(roundToInt(ax), roundToInt(ay));
        if (n == 0) return;  // shorter than half a pixel both ways
        const float fn = static_cast<float>(n);
        const float sx = ex / fn, sy = ey / fn, sw = (w2 - w1) / fn;
        float x = x1, y = y1, w = w1;
        for (int32_t i = 0; i <= n; ++i) {
            if (!plot(x, y, w, sx, sy)) return;
            x += sx;
            y += sy;
            w += sw;
        }
        return;
    }

    // A line across hundreds of screens: place only the points near the clip
    // window, each directly from its index.
    const double n = std::max(std::nearbyint(static_cast<double>(ax)), std::nearbyint(static_cast<double>(ay)));
    if (!std::isfinite(n) || !std::isfinite(x1) || !std::isfinite(y1)) return;
    const double sx = ex / n, sy = ey / n, sw = (static_cast<double>(w2) - w1) / n;
    double lo = 0.0, hi = n;
    auto limit = [&](double start, double step, double low, double high) {
        if (step == 0.0) {
            if (start < low || start > high) hi = -1.0;
            return;
        }
        double i1 = (low - start) / step, i2 = (high - start) / step;
        if (i1 > i2) std::swap(i1, i2);
        lo = std::max(lo, std::floor(i1));
        hi = std::min(hi, std::ceil(i2));
    };
    limit(x1, sx, static_cast<double>(t.clipLeft) - 1.0, static_cast<double>(t.clipRight) + 1.0);
    limit(y1, sy, static_cast<double>(t.clipTop) - 1.0, static_cast<double>(t.clipBottom) + 1.0);
    if (!(lo <= hi)) return;
    // The points are counted in integers: from 2^53 on, adding 1.0 to an index no
    // longer changes it. The main step is about one pixel, so no more than the
    // window's length (and a few for rounding) lie between lo and hi; further
    // out, hi - lo itself is too coarse to count with and the cap holds.
    const double cap = static_cast<double>(std::max(t.clipRight - t.clipLeft, t.clipBottom - t.clipTop) + 16);
    const auto last = static_cast<int64_t>(std::min(hi - lo, cap));
    for (int64_t k = 0; k <= last; ++k) {
        const double i = lo + static_cast<double>(k);
        plot(static_cast<float>(x1 + i * sx), static_cast<float>(y1 + i * sy), static_cast<float>(w1 + i * sw), 0.0f,
             0.0f);
    }
}
