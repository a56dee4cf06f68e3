// The grid, model-line and vertex-dot passes, drawn into the render buffers with
// depth testing inside the clip window, and the pick markers drawn straight onto
// the display after the picture was presented.
#include "render/passes.h"

#include <algorithm>

#include "platform/display.h"

namespace {

constexpr uint32_t kGridAlongY = 0xFFFF00;  // lines parallel to the y axis
constexpr uint32_t kGridAlongX = 0x00FFFF;  // lines parallel to the x axis
constexpr uint32_t kLineColour = 0xFF8800;
constexpr uint32_t kVertexColour = 0xFFFFFF;

// One grid line from model space: both ends rotated and projected like vertices,
// dropped whole when either end is nearer than depth 1.
void gridLine(RenderBuffers& buffers, const Camera& c, bool quickRender, Vec3 p, Vec3 q, uint32_t colour) {
    const Vec3 rp = rotatePoint(c, p, quickRender);
    const Vec3 rq = rotatePoint(c, q, quickRender);
    const float xp = rp.x + c.eyeShift, yp = rp.y, zp = rp.z + c.distance;
    const float xq = rq.x + c.eyeShift, yq = rq.y, zq = rq.z + c.distance;
    if (zp < 1.0f || zq < 1.0f) return;
    const float scaleX = c.scaling * c.renderScale;
    const float centreX = static_cast<float>(c.centreX), centreY = static_cast<float>(c.centreY);
    drawDepthLine(buffers, centreX + scaleX * xp / zp, centreY + c.scaling * yp / zp, zp, centreX + scaleX * xq / zq,
                  centreY + c.scaling * yq / zq, zq, colour);
}

}  // namespace

void gridPass(RenderBuffers& buffers, const Camera& camera, bool quickRender) {
    // 9 + 9 lines on the model plane z = 0, -100..100 at a spacing of 25.
    for (int i = -4; i <= 4; ++i) {
        const float k = static_cast<float>(i * 25);
        gridLine(buffers, camera, quickRender, Vec3{k, -100.0f, 0.0f}, Vec3{k, 100.0f, 0.0f}, kGridAlongY);
        gridLine(buffers, camera, quickRender, Vec3{-100.0f, k, 0.0f}, Vec3{100.0f, k, 0.0f}, kGridAlongX);
    }
}

void linePass(RenderBuffers& buffers, const Camera& camera, const Model& model) {
    const float centreX = static_cast<float>(camera.centreX), centreY = static_cast<float>(camera.centreY);
    for (int32_t i = 0; i < model.lineCount; ++i) {
        const LineEnds ends = model.lines[i];
        const Vec3 p = model.projected[ends.v[0]];
        if (p.z < 1.0f) continue;
        const Vec3 q = model.projected[ends.v[1]];
        if (q.z < 1.0f) continue;
        drawDepthLine(buffers, centreX + p.x, centreY + p.y, p.z, centreX + q.x, centreY + q.y, q.z, kLineColour);
    }
}

void vertexPass(RenderBuffers& buffers, const Camera& camera, const Model& model) {
    const float centreX = static_cast<float>(camera.centreX), centreY = static_cast<float>(camera.centreY);
    // The clip window cut to the buffers, so that a wider window cannot lead outside.
    const int32_t left = std::max(buffers.clipLeft, 0), right = std::min(buffers.clipRight, buffers.width - 1);
    const int32_t top = std::max(buffers.clipTop, 0), bottom = std::min(buffers.clipBottom, buffers.height - 1);
    const Vec3* projected = model.projected.data();
    for (int32_t v = 0; v < model.vertexCount; ++v) {
        const Vec3 p = projected[v];
        if (!(p.z >= 1.0f)) continue;
        const int32_t x = roundToInt(centreX + p.x);
        if (x < left || x > right) continue;
        const int32_t y = roundToInt(centreY + p.y);
        if (y < top || y > bottom) continue;
        const float w = 1.0f / p.z;
        const size_t i = static_cast<size_t>(y) * buffers.width + x;
        // Ties pass: a dot at a corner stays visible over the fill that wrote the same depth.
        if (w >= buffers.depth[i]) {
            buffers.colour[i] = kVertexColour;
            buffers.depth[i] = w;
        }
    }
}

void drawMarker(Display& display, const Camera& camera, const Model& model, int32_t v, uint32_t colour,
                int detailLevel) {
    if (v < 0 || v >= model.vertexCount) return;
    const Vec3 p = model.projected[v];
    // A vertex nearer than depth 1 has no screen position: no marker.
    if (!(p.z >= 1.0f)) return;
    int64_t x = roundToInt(static_cast<float>(camera.centreX) + p.x);
    const int64_t y = roundToInt(static_cast<float>(camera.centreY) + p.y);
    // Render columns to screen columns.
    if (detailLevel == 0)
        x = 2 * x;
    else if (detailLevel == 2)
        x = x >> 1;  // arithmetic shift: halves towards minus infinity
    // A marker wholly off the display draws nothing; skipping it keeps far-away
    // positions from turning into very long clipped lines.
    if (x + 2 < 0 || y + 2 < 0 || x - 2 >= display.width() || y - 2 >= display.height()) return;
    const int sx = static_cast<int>(x), sy = static_cast<int>(y);
    display.line(sx - 2, sy - 2, sx + 2, sy - 2, colour);
    display.line(sx + 2, sy - 2, sx + 2, sy + 2, colour);
    display.line(sx + 2, sy + 2, sx - 2, sy + 2, colour);
    display.line(sx - 2, sy + 2, sx - 2, sy - 2, colour);
}
