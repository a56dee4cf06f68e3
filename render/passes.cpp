// The grid, model-line and vertex-dot passes, drawn into the render buffers with
// depth testing inside the clip window, and the pick markers drawn straight onto
// the display after the picture was presented.
#include "render/passes.h"

#include <algorithm>
#include <cmath>

#include "platform/display.h"

namespace {

constexpr uint32_t kGridAlongY = 0xFFFF00;  // lines parallel to the y axis
constexpr uint32_t kGridAlongX = 0x00FFFF;  // lines parallel to the x axis
constexpr uint32_t kLineColour = 0xFF8800;
constexpr uint32_t kVertexColour = 0xFFFFFF;
// A problem edge lies on its own triangles, so its depth ties with theirs up to
// rounding, and a strictly-nearer test alone would leave it dotted. Its camera
// depth is shortened by this fraction: enough to win those ties at any distance,
// far too little to show an edge through the model in front of it.
constexpr float kMarkPull = 1.0f / 512.0f;

// One grid line from model space: both ends rotated and projected like vertices,
// dropped whole when either end is nearer than depth 1.
void gridLine(RenderBuffers& buffers, const Camera& c, bool quickRender, Vec3 p, Vec3 q, uint32_t colour) {
    const Vec3 rp = rotatePoint(c, p, quickRender);
    const Vec3 rq = rotatePoint(c, q, quickRender);
    const float xp = rp.x + c.eyeShift, yp = rp.y, zp = rp.z + c.distance;
    const float xq = rq.x + c.eyeShift, yq = rq.y, zq = rq.z + c.distance;
    if (zp < 1.0f || zq < 1.0f) return;
    const float centreX = static_cast<float>(c.centreX), centreY = static_cast<float>(c.centreY);
    drawValueLine(buffers, centreX + projectX(c, xp, zp), centreY + projectY(c, yp, zp), depthValue(c, zp),
                  centreX + projectX(c, xq, zq), centreY + projectY(c, yq, zq), depthValue(c, zq), colour);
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
        drawValueLine(buffers, centreX + p.x, centreY + p.y, depthValue(camera, p.z), centreX + q.x, centreY + q.y,
                      depthValue(camera, q.z), kLineColour);
    }
}

void problemEdgePass(RenderBuffers& buffers, const Camera& camera, const Model& model,
                     std::span<const MarkedEdge> edges) {
    const float centreX = static_cast<float>(camera.centreX), centreY = static_cast<float>(camera.centreY);
    const float pull = 1.0f - kMarkPull;
    const Vec3* projected = model.projected.data();
    const int32_t vertices = model.vertexCount;
    for (const MarkedEdge& edge : edges) {
        if (edge.a < 0 || edge.a >= vertices || edge.b < 0 || edge.b >= vertices) continue;
        const Vec3 p = projected[edge.a];
        const Vec3 q = projected[edge.b];
        // Like the model's lines: an edge with an end nearer than depth 1 is not drawn.
        if (!(p.z >= 1.0f) || !(q.z >= 1.0f)) continue;
        drawDepthLine(buffers, centreX + p.x, centreY + p.y, p.z * pull, centreX + q.x, centreY + q.y, q.z * pull,
                      edge.kind == MarkKind::Open ? kOpenEdgeColour : kSeamColour);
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
        const float w = depthValue(camera, p.z);
        const size_t i = static_cast<size_t>(y) * buffers.width + x;
        // Ties pass: a dot at a corner stays visible over the fill that wrote the same depth.
        if (w >= buffers.depth[i]) {
            buffers.colour[i] = kVertexColour;
            buffers.depth[i] = w;
        }
    }
}

namespace {

// A render column as a screen column: doubled at detail 0, halved at detail 2.
int64_t screenColumn(int64_t x, int detailLevel) {
    if (detailLevel == 0) return 2 * x;
    if (detailLevel == 2) return x >> 1;  // arithmetic shift: halves towards minus infinity
    return x;
}

// The 5x5 outline around screen pixel x, y.
void markerAt(Display& display, int64_t x, int64_t y, uint32_t colour) {
    // A marker wholly off the display draws nothing; skipping it keeps far-away
    // positions from turning into very long clipped lines.
    if (x + 2 < 0 || y + 2 < 0 || x - 2 >= display.width() || y - 2 >= display.height()) return;
    const int sx = static_cast<int>(x), sy = static_cast<int>(y);
    display.line(sx - 2, sy - 2, sx + 2, sy - 2, colour);
    display.line(sx + 2, sy - 2, sx + 2, sy + 2, colour);
    display.line(sx + 2, sy + 2, sx - 2, sy + 2, colour);
    display.line(sx - 2, sy + 2, sx - 2, sy - 2, colour);
}

// Model point p in the camera's frame as the vertex transform has it: x with the
// eye shift, y, and the depth z; the same float steps, so the same bits.
Vec3 viewPoint(const Camera& c, Vec3 p, bool quickRender) {
    const Vec3 r = rotatePoint(c, p, quickRender);
    return Vec3{r.x + c.eyeShift, r.y, r.z + c.distance};
}

// Cuts the segment from (x0, y0) to (x1, y1) to the box 0..right, 0..bottom
// (Liang-Barsky); false when none of it is inside.
bool clipSegment(double& x0, double& y0, double& x1, double& y1, double right, double bottom) {
    double enter = 0.0, leave = 1.0;
    const double dx = x1 - x0, dy = y1 - y0;
    const double toward[4] = {-dx, dx, -dy, dy};
    const double room[4] = {x0, right - x0, y0, bottom - y0};
    for (int k = 0; k < 4; ++k) {
        if (toward[k] == 0.0) {
            if (room[k] < 0.0) return false;
            continue;
        }
        const double t = room[k] / toward[k];
        if (toward[k] < 0.0)
            enter = std::max(enter, t);
        else
            leave = std::min(leave, t);
    }
    if (!(enter <= leave)) return false;
    x1 = x0 + leave * dx;
    y1 = y0 + leave * dy;
    x0 = x0 + enter * dx;
    y0 = y0 + enter * dy;
    return true;
}

}  // namespace

void drawMarker(Display& display, const Camera& camera, const Model& model, int32_t v, uint32_t colour,
                int detailLevel) {
    if (v < 0 || v >= model.vertexCount) return;
    const Vec3 p = model.projected[v];
    // A vertex nearer than depth 1 has no screen position: no marker.
    if (!(p.z >= 1.0f)) return;
    const int64_t x = roundToInt(static_cast<float>(camera.centreX) + p.x);
    const int64_t y = roundToInt(static_cast<float>(camera.centreY) + p.y);
    markerAt(display, screenColumn(x, detailLevel), y, colour);
}

void drawPointMarker(Display& display, const Camera& camera, Vec3 point, bool quickRender, uint32_t colour,
                     int detailLevel) {
    const Vec3 v = viewPoint(camera, point, quickRender);
    if (!(v.z >= 1.0f)) return;
    const int64_t x = roundToInt(static_cast<float>(camera.centreX) + projectX(camera, v.x, v.z));
    const int64_t y = roundToInt(static_cast<float>(camera.centreY) + projectY(camera, v.y, v.z));
    markerAt(display, screenColumn(x, detailLevel), y, colour);
}

void drawSegment(Display& display, const Camera& camera, Vec3 a, Vec3 b, bool quickRender, uint32_t colour,
                 int detailLevel) {
    const Vec3 p = viewPoint(camera, a, quickRender), q = viewPoint(camera, b, quickRender);
    double end[2][3] = {{p.x, p.y, p.z}, {q.x, q.y, q.z}};
    if (!(p.z >= 1.0f) && !(q.z >= 1.0f)) return;
    // The part nearer than depth 1 has no screen position: the segment ends where
    // it crosses that depth.
    for (int k = 0; k < 2; ++k) {
        double* near = end[k];
        const double* far = end[1 - k];
        if (near[2] >= 1.0) continue;
        const double t = (1.0 - near[2]) / (far[2] - near[2]);
        for (int axis = 0; axis < 2; ++axis) near[axis] += t * (far[axis] - near[axis]);
        near[2] = 1.0;
    }
    const double scaleX = static_cast<double>(camera.scaling) * camera.renderScale;
    double x[2], y[2];  // render pixels
    for (int k = 0; k < 2; ++k) {
        if (camera.orthographic) {
            x[k] = camera.centreX + orthoFactorX(camera) * end[k][0];
            y[k] = camera.centreY + orthoFactorY(camera) * end[k][1];
        } else {
            x[k] = camera.centreX + scaleX * end[k][0] / end[k][2];
            y[k] = camera.centreY + camera.scaling * end[k][1] / end[k][2];
        }
        if (!std::isfinite(x[k]) || !std::isfinite(y[k])) return;
    }
    // Clipped to the render columns the display shows first, so that ends far off
    // the display cost nothing to draw; then rounded and turned into screen
    // columns as the markers are.
    const double columns = detailLevel == 0   ? display.width() / 2
                           : detailLevel == 2 ? display.width() * 2
                                              : display.width();
    if (!clipSegment(x[0], y[0], x[1], y[1], columns - 1, display.height() - 1)) return;
    int sx[2], sy[2];
    for (int k = 0; k < 2; ++k) {
        sx[k] = static_cast<int>(screenColumn(static_cast<int64_t>(std::nearbyint(x[k])), detailLevel));
        sy[k] = static_cast<int>(std::nearbyint(y[k]));
    }
    display.line(sx[0], sy[0], sx[1], sy[1], colour);
}
