// The render buffers and the triangle passes: normals, the render step with its
// clear, backdrop and stereo halves, flat-shaded scanline fill with a 1/z depth
// buffer, the depth-tested line, and the area and ID pick passes. Writes only inside
// the clip window, whatever the coordinates.
#include "render/rasterizer.h"

#include <algorithm>
#include <cmath>

#include "render/passes.h"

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
inline void stepEdge(Edge& e) {
    e.w += e.dw;
    e.err += e.r;
    e.x += e.sx * e.q;
    if (e.err > e.dy) {
        e.err -= e.dy;
        e.x += e.sx;
    } else if (e.err == 0 && e.q > 0) {
        e.err = e.dy;
        e.x -= e.sx;
    }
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

struct Corner {
    float x, y;  // screen position
    float w;     // 1 / camera depth
};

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

// One row's span between the two edge ends (xa, wa) and (xb, wb), both included,
// depth stepping from the left end. Draw mode writes where 1/z is strictly nearer;
// AreaPick mode writes nothing and tells whether the span meets the clip columns.
template <FillMode kMode>
inline bool span(const Target& target, int64_t y, int64_t xa, float wa, int64_t xb, float wb, uint32_t value) {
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
        // Strictly nearer only: of two equal surfaces the first drawn stays.
        for (int64_t x = first; x <= last; ++x) {
            if (w > d[x]) {
                d[x] = w;
                c[x] = value;
            }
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

template <FillMode kMode>
bool fillTriangle(const Target& target, const Corner (&in)[3], uint32_t value) {
    // A NaN position cannot be ordered or drawn.
    if (in[0].x != in[0].x || in[0].y != in[0].y || in[1].x != in[1].x || in[1].y != in[1].y ||
        in[2].x != in[2].x || in[2].y != in[2].y)
        return false;
    // Slot 2 becomes a topmost corner; equal rows are not swapped.
    Corner k0 = in[0], k1 = in[1], k2 = in[2];
    if (k0.y < k1.y) std::swap(k0, k1);
    if (k1.y < k2.y) std::swap(k1, k2);
    const int64_t x0 = roundToInt(k0.x), y0 = roundToInt(k0.y);
    const int64_t x1 = roundToInt(k1.x), y1 = roundToInt(k1.y);
    const int64_t x2 = roundToInt(k2.x), y2 = roundToInt(k2.y);

    const int64_t clipLeft = target.clipLeft, clipRight = target.clipRight;
    const int64_t clipTop = target.clipTop, clipBottom = target.clipBottom;
    // Every span lies between the corners' columns and rows: a triangle wholly
    // outside the clip window can neither write nor be picked.
    if (y2 > clipBottom || std::max(y0, y1) < clipTop) return false;
    if (std::max({x0, x1, x2}) < clipLeft || std::min({x0, x1, x2}) > clipRight) return false;

    const float w0 = k0.w, w1 = k1.w, w2 = k2.w;

    // Triangles of one or two rows (most of a dense model) follow the walk below in
    // closed form. After the early return the top row is at most clipBottom and the
    // bottom row at least clipTop.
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
            // Walk both edges down to the first clip row or the next corner in one go.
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

// The triangle pass shared by the render and pick modes. Pick modes skip culling
// and shading and use the triangle index as the pixel value; the area pick writes
// into `attr` only.
template <PassKind kKind>
void trianglePassImpl(RenderBuffers& buf, const Camera& cam, const Model& model, const RenderOptions& options,
                      uint8_t* attrOut) {
    const int32_t count = model.triangleCount;
    if (count <= 0) return;
    const bool hideSelected = options.hideSelected;
    const bool backface = options.backface;
    const bool wireframe = options.wireframe;
    const bool modelColours = options.modelColours;
    const bool quick = options.quickRender;
    const bool unselect = options.unselect;
    const float contrast = static_cast<float>(options.contrast);
    const float cxy = cam.cosXY, sxy = cam.sinXY, cyz = cam.cosYZ, syz = cam.sinYZ;
    const float cxz = cam.cosXZ, sxz = cam.sinXZ;
    const float clxy = cam.cosLXY, slxy = cam.sinLXY, clyz = cam.cosLYZ, slyz = cam.sinLYZ;
    const float centreX = static_cast<float>(cam.centreX), centreY = static_cast<float>(cam.centreY);

    const TriCorners* __restrict corners = model.corner.data();
    const Vec3* __restrict normals = model.normal.data();
    const uint8_t* __restrict attr = model.attr.data();
    const ColourWord* __restrict colours = model.colour.data();
    const Vec3* __restrict projected = model.projected.data();
    const Target target = kKind == PassKind::AreaPick ? pickTarget(buf) : writeTarget(buf);

    for (int32_t t = 0; t < count; ++t) {
        const bool selected = (attr[t] & kSelectedBit) != 0;
        if (hideSelected && selected) continue;
        const TriCorners k = corners[t];
        const Vec3 p0 = projected[k.v[0]], p1 = projected[k.v[1]], p2 = projected[k.v[2]];
        // No clipping at the near limit: a corner in front of it drops the triangle.
        if (p0.z < 1.0f || p1.z < 1.0f || p2.z < 1.0f) continue;

        uint32_t value = static_cast<uint32_t>(t);
        if constexpr (kKind == PassKind::Render) {
            // Rotated normal; its z is all that culling and quick shading need.
            const Vec3 n = normals[t];
            const float x1 = cxy * n.x - sxy * n.y;
            const float y1 = cxy * n.y + sxy * n.x;
            float nz = cyz * n.z - syz * y1;
            float lightZ = nz;
            if (!quick) {
                const float y2 = cyz * y1 + syz * n.z;
                const float x3 = cxz * x1 - sxz * nz;
                nz = cxz * nz + sxz * x1;
                // Turn the normal by the light: XY plane, then YZ, keeping z.
                const float bY = clxy * y2 + slxy * x3;
                lightZ = clyz * nz - slyz * bY;
            }
            if (backface && nz > 0.0f) continue;  // faces away; perspective is ignored

            int32_t red = 0, green = 0, blue = 240;
            if (selected) {
                red = 224;
                blue = 0;
            } else if (modelColours) {
                const ColourWord c = colours[t];
                red = ((c >> 10) & 31) * 8;
                green = ((c >> 5) & 31) * 8;
                blue = (c & 31) * 8;
            }
            // Brightness from the light-facing part of the normal: -80..+80 at contrast 160.
            float intensity = -lightZ;
            if (intensity < 0.0f) intensity = 0.0f;
            // roundToInt keeps huge products (and NaN) within +-2^30, where every
            // channel saturates.
            const int32_t offset = roundToInt((intensity - 0.5f) * contrast);
            red = std::clamp(red + offset, 0, 255);
            green = std::clamp(green + offset, 0, 255);
            blue = std::clamp(blue + offset, 0, 255);
            value = static_cast<uint32_t>(red * 65536 + green * 256 + blue);
        }

        const float x0 = centreX + p0.x, y0 = centreY + p0.y;
        const float x1 = centreX + p1.x, y1 = centreY + p1.y;
        const float x2 = centreX + p2.x, y2 = centreY + p2.y;
        if (wireframe) {
            drawDepthLine(buf, x1, y1, p1.z, x2, y2, p2.z, value);
            drawDepthLine(buf, x2, y2, p2.z, x0, y0, p0.z, value);
            drawDepthLine(buf, x1, y1, p1.z, x0, y0, p0.z, value);
            continue;
        }
        const float w0 = 1.0f / p0.z, w1 = 1.0f / p1.z, w2 = 1.0f / p2.z;
        const Corner corners3[3] = {{x0, y0, w0}, {x1, y1, w1}, {x2, y2, w2}};
        if constexpr (kKind == PassKind::AreaPick) {
            if (fillTriangle<FillMode::AreaPick>(target, corners3, value)) {
                if (unselect)
                    attrOut[t] &= static_cast<uint8_t>(~kSelectedBit);
                else
                    attrOut[t] |= kSelectedBit;
            }
        } else {
            fillTriangle<FillMode::Draw>(target, corners3, value);
        }
    }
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
    std::fill(buffers.colour.begin(), buffers.colour.end(), 0u);
    std::fill(buffers.depth.begin(), buffers.depth.end(), 1.0f / options.drawdepth);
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
    transformVertices(camera, model, quick);
    if (options.showGrid) gridPass(buffers, camera, quick);
    if (options.showTris) trianglePass(buffers, camera, model, options);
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
