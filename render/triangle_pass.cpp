// The triangle passes (render, ID pick, area pick), filled or wireframe. A drawing
// pass gives each render thread one run of the triangles and a layer of its own,
// then folds the layers in. Writes the buffers' window, layers and screen table and
// the area pick's selected bits; never the model's geometry.
#include "render/triangle_pass.h"

#include <algorithm>
#include <limits>

#include "render/shading.h"
#include "render/span_fill.h"
#include "render/triangle_blocks.h"
#include "render/workers.h"

namespace raster {
namespace {

// Fewer triangles than this for a thread are drawn on one.
constexpr int32_t kTrianglesPerThread = 1024;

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
        runSlices(pool, vertices >= kVerticesPerThread ? evenParts(threads) : 1, vertices,
                  [&](int64_t begin, int64_t end) { screenCorners(projected, screen, begin, end, centreX, centreY); });
    }

    const Target target = kKind == PassKind::AreaPick ? pickTarget(buf) : writeTarget(buf);
    const FrontEnd front =
        makeFrontEnd(target, model, makeShading(cam, model, options), buf.screen.data(), options.hideSelected);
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
    // Runs start on a block boundary, so that every block is whole.
    const int32_t blocks = (count + kBlock - 1) / kBlock;
    runSlices(pool, parts, blocks, [&](int64_t begin, int64_t end, int32_t part) {
        Target into = target;
        if (part > 0) {
            into.colour = buf.layerColour.data() + layer * static_cast<size_t>(part - 1);
            into.depth = buf.layerDepth.data() + layer * static_cast<size_t>(part - 1);
            for (int64_t y = target.clipTop; y <= target.clipBottom; ++y)
                std::fill(into.depth + y * target.width + target.clipLeft,
                          into.depth + y * target.width + target.clipRight + 1,
                          -std::numeric_limits<float>::infinity());
        }
        fillTriangles<kKind>(into, front, options.unselect, attrOut, static_cast<int32_t>(begin * kBlock),
                             static_cast<int32_t>(std::min<int64_t>(end * kBlock, count)));
    });
    const int64_t rows = target.clipBottom - target.clipTop + 1;
    runSlices(pool, evenParts(threads), rows, [&](int64_t first, int64_t last) {
        for (int32_t l = 0; l + 1 < parts; ++l) {
            const uint32_t* __restrict layerColour = buf.layerColour.data() + layer * static_cast<size_t>(l);
            const float* __restrict layerDepth = buf.layerDepth.data() + layer * static_cast<size_t>(l);
            for (int64_t y = target.clipTop + first; y < target.clipTop + last; ++y) {
                for (int64_t i = y * target.width + target.clipLeft; i <= y * target.width + target.clipRight; ++i)
                    keepNearer(target.colour, target.depth, i, layerDepth[i], layerColour[i]);
            }
        }
    });
}

}  // namespace

void drawTriangles(RenderBuffers& buffers, const Camera& camera, const Model& model, const RenderOptions& options,
                   bool screenReady) {
    trianglePassImpl<PassKind::Render>(buffers, camera, model, options, nullptr, screenReady);
}

}  // namespace raster

void trianglePass(RenderBuffers& buffers, const Camera& camera, const Model& model, const RenderOptions& options) {
    raster::trianglePassImpl<raster::PassKind::Render>(buffers, camera, model, options, nullptr);
}

void areaPickPass(RenderBuffers& buffers, const Camera& camera, Model& model, const RenderOptions& options) {
    raster::trianglePassImpl<raster::PassKind::AreaPick>(buffers, camera, model, options, model.attr.data());
}

void idPickPass(RenderBuffers& buffers, const Camera& camera, const Model& model, const RenderOptions& options) {
    raster::trianglePassImpl<raster::PassKind::IdPick>(buffers, camera, model, options, nullptr);
}
