// The two render buffers and the triangle passes: normals, the render step that
// clears and calls every pass, flat shading, the depth-tested line, and the two
// pick passes of the selection tool. Defined in frame.cpp, triangle_pass.cpp (with
// shading.h and span_fill.h) and depth_line.cpp.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "model/model.h"
#include "render/backdrop.h"
#include "render/camera.h"

// An edge the problem marks draw over the model, between two vertices: an open
// edge in one warning colour, a seam (an edge of three or more triangles, or of two
// that run it the same way) in another.
enum class MarkKind : uint8_t { Open, Seam };
struct MarkedEdge {
    int32_t a, b;  // vertex indices
    MarkKind kind;
};

// The display options and numbers a frame is drawn with; the shell builds it from
// its option flags and value slots.
struct RenderOptions {
    bool showVerts = false;
    bool showTris = true;
    bool showLines = true;
    bool showGrid = true;
    bool backface = false;
    bool wireframe = false;
    bool modelColours = false;
    bool hideSelected = false;
    bool unselect = false;  // the area pick clears the selected bit instead of setting it
    bool stereoView = false;
    bool quickRender = true;    // no XZ turn and no light
    bool orthographic = false;  // the parallel projection; renderStep sets the camera's
    int32_t contrast = 160;
    int32_t separation = 15;  // stereo shift in pixels
    float drawdepth = 1000000.0f;
    float lxy = 0.0f, lyz = 0.0f;  // light angles
    // Drawn over the model after its lines when not empty; the caller keeps the
    // list alive for the frame. Edges naming no vertex are skipped.
    std::span<const MarkedEdge> problemEdges;
};

struct WorkerPool;

// A vertex as the fill sees it: screen row position, rounded column and row, and
// 1 / camera depth. `row` is kNoRow for a vertex the fill cannot use (nearer than
// depth 1, or at a NaN position).
struct ScreenCorner {
    float y;
    int32_t x;
    int32_t row;
    float w;
};
constexpr int32_t kNoRow = INT32_MIN;

constexpr int32_t kMaxRenderThreads = 8;

// The triangles are split among the render threads in groups of this many: the
// work of each group in the last pass over the same window sets the next split.
constexpr int32_t kSplitGroup = 1024;

// What a drawing triangle pass measured of each group, kept for the next pass over
// the same window: a split that follows the work of the previous frame, which a
// camera step or an option changes little. The picture never depends on it.
struct TriangleWork {
    int32_t kind = -1;  // which pass measured it; -1 when nothing is kept
    int32_t triangles = 0;
    int32_t clipLeft = 0, clipRight = 0, clipTop = 0, clipBottom = 0;
    std::vector<uint32_t> groups;  // work units of each group of kSplitGroup triangles
};

// How the last split triangle pass went: the runs it drew, each on one thread,
// with the triangles each run filled and the processor time it took.
struct TriangleSplit {
    int32_t parts = 0;
    int64_t filled[kMaxRenderThreads] = {};
    double busySeconds[kMaxRenderThreads] = {};
};

struct RenderBuffers {
    int32_t width = 0;             // renderWidth
    int32_t height = 0;            // screenHeight
    std::vector<uint32_t> colour;  // [y * width + x], 0x00RRGGBB (or triangle indices in a pick)
    std::vector<float> depth;      // 1 / camera depth; larger is nearer
    int32_t clipLeft = 0, clipRight = 0, clipTop = 0, clipBottom = 0;

    // Threads a frame is drawn with (the calling one included) and their pool; set
    // with setRenderThreads. The picture is the same for every count.
    int32_t threads = 1;
    std::shared_ptr<WorkerPool> workers;
    // Tables of the triangle pass, grown with the model and kept between frames:
    // one ScreenCorner per vertex, and the depth and colour layers of the render
    // threads after the first (each the buffers' size).
    RowTable<ScreenCorner> screen;  // large: in huge pages, see allocateLargeTable
    std::vector<uint32_t> layerColour;
    std::vector<float> layerDepth;
    // The work of the last passes over two windows (the stereo pair draws two), and
    // what the last split pass did.
    TriangleWork work[2];
    int32_t lastWork = 0;  // the entry of `work` used last
    TriangleSplit lastSplit;
};

// Allocates width x height buffers once; the clip window covers them whole. One
// render thread until setRenderThreads says otherwise.
void initRenderBuffers(RenderBuffers& buffers, int32_t width, int32_t height);
// Makes the pool for `threads` render threads (at least 1, at most kMaxRenderThreads).
void setRenderThreads(RenderBuffers& buffers, int32_t threads);
// The processor's hardware threads, 1 .. kMaxRenderThreads.
int32_t defaultRenderThreads();

// normal := (B - A) x (C - B) normalised; a zero-length one becomes (0, 0, 0).
void computeNormals(Model& model);

// The redraw run when renderRequest is set: beginRedraw, clear, backdrop, then one
// renderFrame, or the two stereo halves when stereo view is on and no tool is
// active (`toolActive` false). The clip window covers the buffers again afterwards.
void renderStep(RenderBuffers& buffers, Camera& camera, Model& model, const RenderOptions& options,
                const Backdrop& backdrop, bool toolActive);
// transformVertices, then grid, triangles, lines, problem marks and vertex passes as
// their options say.
void renderFrame(RenderBuffers& buffers, const Camera& camera, Model& model, const RenderOptions& options);
// Shaded (or wireframe) triangle pass.
void trianglePass(RenderBuffers& buffers, const Camera& camera, const Model& model, const RenderOptions& options);
// Sets (or with `unselect` clears) the selected bit of every triangle whose filled
// area meets the clip window.
void areaPickPass(RenderBuffers& buffers, const Camera& camera, Model& model, const RenderOptions& options);
// Writes triangle indices with depth testing inside the clip window.
void idPickPass(RenderBuffers& buffers, const Camera& camera, const Model& model, const RenderOptions& options);
// Makes the clip window cover the whole buffers.
void resetClipWindow(RenderBuffers& buffers);
// Depth-tested line between float screen positions with camera depths (>= 1).
void drawDepthLine(RenderBuffers& buffers, float x1, float y1, float z1, float x2, float y2, float z2, uint32_t value);
// The same with the depth buffer values of the ends (depthValue of their depths).
void drawValueLine(RenderBuffers& buffers, float x1, float y1, float w1, float x2, float y2, float w2, uint32_t value);
