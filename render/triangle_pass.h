// What the frame and the triangle pass share: how a job over vertices is split
// over the render threads, the screen corner table the fill reads, and the render
// form of the triangle pass for a frame that has filled that table already.
// Internal to render/; other folders use rasterizer.h.
#pragma once

#include <cstdint>

#include "model/model.h"
#include "render/camera.h"
#include "render/rasterizer.h"

// Internal linkage, like a file's own helpers, so that the transform loop of the
// frame and the pass's own corner loop compile as they would from one file.
namespace {

// Fewer vertices than this are not worth waking a thread for.
constexpr int32_t kVerticesPerThread = 4096;
// Parts of an even job (vertices, triangles, pixels): a few per thread, so that a
// thread that starts late leaves its share to the others.
inline int32_t evenParts(int32_t threads) { return threads == 1 ? 1 : 4 * threads; }

// Screen corners of vertices [begin, end): the sums, roundings and divisions every
// triangle at the vertex would otherwise repeat, with the same bits. The depth
// value is depthValue's: 1/z, or -z in the parallel projection (kOrtho).
template <bool kOrtho>
inline void screenCornersOf(const Vec3* __restrict projected, ScreenCorner* __restrict out, int64_t begin, int64_t end,
                            float centreX, float centreY) {
    for (int64_t i = begin; i < end; ++i) {
        const Vec3 p = projected[i];
        const float x = centreX + p.x, y = centreY + p.y;
        // No clipping at the near limit: a corner in front of it drops the triangle;
        // a NaN position cannot be ordered or drawn.
        const bool unusable = p.z < 1.0f || x != x || y != y;
        out[i] = ScreenCorner{y, roundToInt(x), unusable ? kNoRow : roundToInt(y), kOrtho ? -p.z : 1.0f / p.z};
    }
}

// screenCornersOf in the camera's projection.
inline void screenCorners(const Camera& camera, const Vec3* projected, ScreenCorner* out, int64_t begin, int64_t end,
                          float centreX, float centreY) {
    if (camera.orthographic)
        screenCornersOf<true>(projected, out, begin, end, centreX, centreY);
    else
        screenCornersOf<false>(projected, out, begin, end, centreX, centreY);
}

}  // namespace

// The shaded (or wireframe) triangle pass; `screenReady` says that buffers.screen
// already holds the corners of this frame's transform (renderFrame fills it vertex
// by vertex with the transform), else the pass fills it first.
void drawTriangles(RenderBuffers& buffers, const Camera& camera, const Model& model, const RenderOptions& options,
                   bool screenReady);
