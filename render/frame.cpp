// The render buffers and their threads, normals, and the frame: the render step
// clears, lays the backdrop and draws one frame or the two stereo halves; renderFrame
// transforms the vertices and runs the passes in order. Of the model it writes only
// the projected table and the normals.
#include "render/rasterizer.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include "render/passes.h"
#include "render/triangle_pass.h"
#include "render/workers.h"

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
    camera.orthographic = options.orthographic;
    beginRedraw(camera, options.lxy, options.lyz);
    const float far = depthValue(camera, options.drawdepth);
    runSlices(buffers.workers.get(), evenParts(buffers.threads), static_cast<int64_t>(buffers.colour.size()),
              [&](int64_t begin, int64_t end) {
                  std::fill(buffers.colour.begin() + begin, buffers.colour.begin() + end, 0u);
                  std::fill(buffers.depth.begin() + begin, buffers.depth.begin() + end, far);
              });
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
        const int32_t parts = vertices >= kVerticesPerThread ? evenParts(buffers.threads) : 1;
        runSlices(buffers.workers.get(), parts, vertices, [&](int64_t begin, int64_t end) {
            // In pieces that stay in the first-level cache between the two steps.
            constexpr int64_t kPiece = 1024;
            for (int64_t at = begin; at < end; at += kPiece) {
                const int64_t stop = std::min(end, at + kPiece);
                transformVertexRange(camera, model, quick, static_cast<int32_t>(at), static_cast<int32_t>(stop));
                if (corners)
                    screenCorners(camera, model.projected.data(), buffers.screen.data(), at, stop, centreX, centreY);
            }
        });
    }
    if (options.showGrid) gridPass(buffers, camera, quick);
    if (options.showTris) drawTriangles(buffers, camera, model, options, corners);
    if (options.showLines) linePass(buffers, camera, model);
    if (!options.problemEdges.empty()) problemEdgePass(buffers, camera, model, options.problemEdges);
    if (options.showVerts) vertexPass(buffers, camera, model);
}
