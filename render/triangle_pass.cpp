// The triangle passes (render, ID pick, area pick), filled or wireframe: a block loop
// culls, shades, sorts and fills the triangles in order; each render thread draws
// one run into a layer of its own, and the layers are folded in. Writes the buffers'
// window, layers and screen table and the area pick's selected bits, nothing else.
#include "render/triangle_pass.h"

#include <algorithm>
#include <ctime>
#include <limits>
#include <vector>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "render/shading.h"
#include "render/span_fill.h"
#include "render/workers.h"

namespace {

// Render draws shaded pixels; IdPick writes triangle indices; AreaPick writes no
// pixel and marks the triangles that reach the clip window.
enum class PassKind { Render, AreaPick, IdPick };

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
        const float w0 = depthValue(cam, p0.z), w1 = depthValue(cam, p1.z), w2 = depthValue(cam, p2.z);
        drawValueLine(buf, x1, y1, w1, x2, y2, w2, value);
        drawValueLine(buf, x2, y2, w2, x0, y0, w0, value);
        drawValueLine(buf, x1, y1, w1, x0, y0, w0, value);
    }
}

// Triangles are taken in blocks: a first loop gathers, tests, shades and sorts a
// block's corners without branches into small tables, a second walks the edges of
// the triangles that are left, in order.
constexpr int32_t kBlock = 64;
// Fewer triangles than this for a thread are drawn on one.
constexpr int32_t kTrianglesPerThread = 1024;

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
    return Sorted{swap01 ? s1.x : s0.x, swap01 ? s1.row : s0.row, swap12 ? s2.x : xa,
                  swap12 ? s2.row : ra, swap12 ? xa : s2.x,       swap12 ? ra : s2.row,
                  swap01 ? s1.w : s0.w, swap12 ? s2.w : wa,       swap12 ? wa : s2.w};
}

// Shades and sorts the gathered triangles [0, n) of a block, lane by lane without
// branches, so that the compiler can take several at once; culling may drop more.
template <PassKind kKind, bool kQuick>
[[gnu::always_inline]] inline uint32_t sortBlock(Block& b, const FrontEnd& f, int32_t t0, int32_t n) {
    // Rows the kept triangles span, at most the window's each: the fill's share of
    // the block's work.
    const int32_t windowRows = std::max(f.clipBottom - f.clipTop, 0) + 1;
    uint32_t rows = 0;
    for (int32_t i = 0; i < n; ++i) {
        const ScreenCorner s0{b.cy[0][i], b.cx[0][i], b.crow[0][i], b.cw[0][i]};
        const ScreenCorner s1{b.cy[1][i], b.cx[1][i], b.crow[1][i], b.cw[1][i]};
        const ScreenCorner s2{b.cy[2][i], b.cx[2][i], b.crow[2][i], b.cw[2][i]};
        bool drawn = b.drawn[i] != 0;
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
        // Worked out for every lane and kept only for drawn ones: a dropped corner's
        // row is kNoRow, so the span is taken in 64 bits before it is clamped.
        const int64_t span = int64_t{std::max(q.y0, q.y1)} - q.y2 + 1;
        const auto spanned = static_cast<int32_t>(std::min<int64_t>(span, windowRows));
        rows += static_cast<uint32_t>(spanned & -static_cast<int32_t>(drawn));
    }
    return rows;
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

// Which gathered triangles [0, n) of a block are shown, usable and reach the
// window, into b.drawn; returns whether any does.
[[gnu::always_inline]] inline bool windowBlock(Block& b, const FrontEnd& f, int32_t n) {
    int32_t any = 0;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t r0 = b.crow[0][i], r1 = b.crow[1][i], r2 = b.crow[2][i];
        const int32_t c0 = b.cx[0][i], c1 = b.cx[1][i], c2 = b.cx[2][i];
        // A triangle wholly outside the window neither writes nor is picked.
        const bool usable = (b.hidden[i] == 0) & (r0 != kNoRow) & (r1 != kNoRow) & (r2 != kNoRow);
        const int32_t top = std::min(std::min(r0, r1), r2), bottom = std::max(std::max(r0, r1), r2);
        const int32_t left = std::min(std::min(c0, c1), c2), right = std::max(std::max(c0, c1), c2);
        const bool inside =
            (top <= f.clipBottom) & (bottom >= f.clipTop) & (right >= f.clipLeft) & (left <= f.clipRight);
        b.drawn[i] = usable & inside;
        any |= b.drawn[i];
    }
    return any != 0;
}

// Work units of a block, by which the triangles are split among the threads: one
// for looking at it, one a triangle for each front-end step it went through
// (gathering; shading and sorting), and for each triangle filled kFillWork and one
// a row it spans.
constexpr uint32_t kFillWork = 2;

// The front end of triangles [t0, t0 + n), n <= kBlock: drops the hidden ones,
// gathers the corners of the rest, drops the unusable ones and those wholly outside
// the window, then shades (and culls) and sorts each so that slot 2 is a topmost
// corner. A block with nothing left stops at the step that finds so. Returns how
// many are kept (blk.keep lists them in order) and adds the block's work to `work`.
template <PassKind kKind>
[[gnu::always_inline]] inline int32_t setUpBlock(Block& b, const FrontEnd& f, int32_t t0, int32_t n, uint32_t& work) {
    const uint8_t* __restrict attr = f.attr;
    int32_t shown = 0;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t t = t0 + i;
        b.selected[i] = (attr[t] & kSelectedBit) != 0;
        b.hidden[i] = attr[t] & f.hideMask;
        shown |= static_cast<int32_t>(b.hidden[i] == 0);
    }
    work += 1;
    if (shown == 0) return 0;
    gatherCorners(b, f.corners, f.screen, t0, n);
    work += static_cast<uint32_t>(n);
    if (!windowBlock(b, f, n)) return 0;
    if constexpr (kKind == PassKind::Render) {
        for (int32_t i = 0; i < n; ++i) {
            const Vec3 normal = f.shading.normals[t0 + i];
            b.nx[i] = normal.x;
            b.ny[i] = normal.y;
            b.nz[i] = normal.z;
            b.colour[i] = f.shading.colours[t0 + i];
        }
    }
    work += static_cast<uint32_t>(n);
    work += f.shading.quick ? sortBlock<kKind, true>(b, f, t0, n) : sortBlock<kKind, false>(b, f, t0, n);
    int32_t kept = 0;
    for (int32_t i = 0; i < n; ++i) {
        b.keep[kept] = i;
        kept += b.drawn[i];
    }
    work += kFillWork * static_cast<uint32_t>(kept);
    return kept;
}

// What a run of triangles reports besides its pixels: the work of each of its
// groups of kSplitGroup triangles (the run starts on a group), when `groups` is not
// null, and the triangles filled.
struct RunWork {
    uint32_t* groups;
    int64_t filled;
};

// The triangles [begin, end) of a pass, in order, into `target`: the front end and
// the fill, block by block.
template <PassKind kKind>
[[gnu::always_inline]] inline void fillRange(const Target& target, const FrontEnd& f, bool unselect, uint8_t* attrOut,
                                             int32_t begin, int32_t end, RunWork& run) {
    static_assert(kSplitGroup % kBlock == 0, "a group is whole blocks");
    constexpr FillMode kMode = kKind == PassKind::AreaPick ? FillMode::AreaPick : FillMode::Draw;
    Block blk;
    uint32_t groupWork = 0;
    for (int32_t t0 = begin; t0 < end; t0 += kBlock) {
        const int32_t kept = setUpBlock<kKind>(blk, f, t0, std::min(kBlock, end - t0), groupWork);
        run.filled += kept;
        if (run.groups != nullptr && ((t0 - begin + kBlock) % kSplitGroup == 0 || t0 + kBlock >= end)) {
            run.groups[(t0 - begin) / kSplitGroup] = groupWork;
            groupWork = 0;
        }
        for (int32_t j = 0; j < kept; ++j) {
            const int32_t i = blk.keep[j];
            const bool met = fillSorted<kMode>(target, blk.x0[i], blk.y0[i], blk.w0[i], blk.x1[i], blk.y1[i], blk.w1[i],
                                               blk.x2[i], blk.y2[i], blk.w2[i], blk.value[i]);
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
void fillTriangles(const Target& target, const FrontEnd& f, bool unselect, uint8_t* attrOut, int32_t begin, int32_t end,
                   RunWork& run);

#define KORVEN_FILL_TRIANGLES(kind)                                                                                  \
    template <>                                                                                                      \
    KORVEN_CLONES void fillTriangles<kind>(const Target& target, const FrontEnd& f, bool unselect, uint8_t* attrOut, \
                                           int32_t begin, int32_t end, RunWork& run) {                               \
        fillRange<kind>(target, f, unselect, attrOut, begin, end, run);                                              \
    }
KORVEN_FILL_TRIANGLES(PassKind::Render)
KORVEN_FILL_TRIANGLES(PassKind::IdPick)
KORVEN_FILL_TRIANGLES(PassKind::AreaPick)
#undef KORVEN_FILL_TRIANGLES

// The processor time of the calling thread, in seconds.
double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// The work table of the pass `kind` over `target`'s window for `count` triangles:
// the last one measured for them, or one that starts even (every group alike) when
// neither of the two kept is theirs. The one used longer ago gives way.
TriangleWork& workOfWindow(RenderBuffers& buf, int32_t kind, const Target& target, int32_t count) {
    auto same = [&](const TriangleWork& w) {
        return w.kind == kind && w.triangles == count && w.clipLeft == target.clipLeft &&
               w.clipRight == target.clipRight && w.clipTop == target.clipTop && w.clipBottom == target.clipBottom;
    };
    for (int32_t e = 0; e < 2; ++e) {
        if (same(buf.work[e])) {
            buf.lastWork = e;
            return buf.work[e];
        }
    }
    buf.lastWork = 1 - buf.lastWork;
    TriangleWork& w = buf.work[buf.lastWork];
    w.kind = kind;
    w.triangles = count;
    w.clipLeft = static_cast<int32_t>(target.clipLeft);
    w.clipRight = static_cast<int32_t>(target.clipRight);
    w.clipTop = static_cast<int32_t>(target.clipTop);
    w.clipBottom = static_cast<int32_t>(target.clipBottom);
    w.groups.assign(static_cast<size_t>((count + kSplitGroup - 1) / kSplitGroup), 1u);
    return w;
}

// Cuts the groups into `parts` runs in order of about equal work: run p takes the
// groups [first[p], first[p + 1]), a group going to the run where its work begins.
void splitByWork(const std::vector<uint32_t>& groups, int32_t parts, int32_t* first) {
    uint64_t total = 0;
    for (const uint32_t g : groups) total += g;
    const auto count = static_cast<int32_t>(groups.size());
    first[0] = 0;
    int32_t p = 1;
    uint64_t before = 0;  // work of the groups ahead of group g
    for (int32_t g = 0; g < count && p < parts; ++g) {
        // Group g opens run p once the work ahead of it reaches p parts' worth.
        while (p < parts && before * static_cast<uint64_t>(parts) >= total * static_cast<uint64_t>(p)) first[p++] = g;
        before += groups[static_cast<size_t>(g)];
    }
    while (p <= parts) first[p++] = count;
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
        runSlices(
            pool, vertices >= kVerticesPerThread ? evenParts(threads) : 1, vertices,
            [&](int64_t begin, int64_t end) { screenCorners(cam, projected, screen, begin, end, centreX, centreY); });
    }

    const Target target = kKind == PassKind::AreaPick ? pickTarget(buf) : writeTarget(buf);
    const FrontEnd front =
        makeFrontEnd(target, model, makeShading(cam, model, options), buf.screen.data(), options.hideSelected);
    if (kKind == PassKind::AreaPick || threads == 1 || count < kTrianglesPerThread ||
        target.clipLeft > target.clipRight || target.clipTop > target.clipBottom) {
        RunWork run{nullptr, 0};
        fillTriangles<kKind>(target, front, options.unselect, attrOut, 0, count, run);
        return;
    }
    // Each thread draws one run of the triangles in order, the first into the
    // buffers, each later one into a depth and colour layer of its own whose depth
    // starts below every value. Folding the layers in over the buffers in order,
    // taking a layer's pixel only where it is strictly nearer, leaves what drawing
    // all triangles in order leaves: at each pixel the first triangle of the nearest
    // depth, or what was there when no triangle is nearer. So the runs may be of any
    // length: they are cut where the last pass's work says they are equal.
    const int32_t parts = std::min<int32_t>(threads, count / kTrianglesPerThread);
    const size_t layer = buf.colour.size();
    if (buf.layerColour.size() < layer * static_cast<size_t>(parts - 1)) {
        buf.layerColour.resize(layer * static_cast<size_t>(parts - 1));
        buf.layerDepth.resize(layer * static_cast<size_t>(parts - 1));
    }
    TriangleWork& work = workOfWindow(buf, static_cast<int32_t>(kKind), target, count);
    int32_t firstGroup[kMaxRenderThreads + 1];
    splitByWork(work.groups, parts, firstGroup);
    TriangleSplit& split = buf.lastSplit;
    split.parts = parts;
    auto drawRun = [&](int32_t part, int32_t) {
        const double start = threadSeconds();
        Target into = target;
        if (part > 0) {
            into.colour = buf.layerColour.data() + layer * static_cast<size_t>(part - 1);
            into.depth = buf.layerDepth.data() + layer * static_cast<size_t>(part - 1);
            for (int64_t y = target.clipTop; y <= target.clipBottom; ++y)
                std::fill(into.depth + y * target.width + target.clipLeft,
                          into.depth + y * target.width + target.clipRight + 1,
                          -std::numeric_limits<float>::infinity());
        }
        RunWork run{work.groups.data() + firstGroup[part], 0};
        fillTriangles<kKind>(into, front, options.unselect, attrOut, firstGroup[part] * kSplitGroup,
                             std::min(firstGroup[part + 1] * kSplitGroup, count), run);
        split.filled[part] = run.filled;
        split.busySeconds[part] = threadSeconds() - start;
    };
    runParts(pool, parts, drawRun);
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

void trianglePass(RenderBuffers& buffers, const Camera& camera, const Model& model, const RenderOptions& options) {
    trianglePassImpl<PassKind::Render>(buffers, camera, model, options, nullptr);
}

void areaPickPass(RenderBuffers& buffers, const Camera& camera, Model& model, const RenderOptions& options) {
    trianglePassImpl<PassKind::AreaPick>(buffers, camera, model, options, model.attr.data());
}

void idPickPass(RenderBuffers& buffers, const Camera& camera, const Model& model, const RenderOptions& options) {
    trianglePassImpl<PassKind::IdPick>(buffers, camera, model, options, nullptr);
}
