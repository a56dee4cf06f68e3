// The depth-tested line between two screen points: each point rounded on its own,
// both ends plotted, written only where strictly nearer and only inside the clip
// window, however far off the ends lie. Used by the grid, model lines and the
// wireframe passes; reads and writes nothing but the render buffers.
#include "render/rasterizer.h"

#include <algorithm>
#include <cmath>

#include "render/camera.h"
#include "render/span_fill.h"

void drawDepthLine(RenderBuffers& buf, float x1, float y1, float z1, float x2, float y2, float z2, uint32_t value) {
    drawValueLine(buf, x1, y1, 1.0f / z1, x2, y2, 1.0f / z2, value);
}

void drawValueLine(RenderBuffers& buf, float x1, float y1, float w1, float x2, float y2, float w2, uint32_t value) {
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
