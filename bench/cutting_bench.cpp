// Vertex clean-up, vertex deletion, the delete-last commands, the guillotine and
// the drill press on models of about a million vertices or triangles.
#include <benchmark/benchmark.h>

#include "model/model.h"
#include "sphere.h"
#include "tools/cutting.h"
#include "tools/plane_cut.h"
#include "tools/triangle_tools.h"
#include "tools/vertex_edit.h"

namespace {

// A square plate in z = 0 of cells x cells squares, two triangles each. With
// `ownCorners` every triangle gets three vertices of its own (as an STL import
// leaves them), so most vertices repeat an earlier one.
Model plate(int cells, bool ownCorners) {
    Model m;
    initModel(m);
    clearModel(m);
    const int32_t rows = cells + 1;
    ensureVertexRoom(m, ownCorners ? 6 * cells * cells + 1 : rows * rows + 1);
    ensureTriangleRoom(m, 2 * cells * cells + 1);
    const auto point = [cells](int i, int j) {
        return Vec3{static_cast<float>(i - cells / 2), static_cast<float>(j - cells / 2), 0.0f};
    };
    if (!ownCorners)
        for (int j = 0; j < rows; ++j)
            for (int i = 0; i < rows; ++i) m.vertices[m.vertexCount++] = point(i, j);
    const auto corner = [&](int i, int j) {
        if (!ownCorners) return j * rows + i;
        m.vertices[m.vertexCount] = point(i, j);
        return m.vertexCount++;
    };
    for (int j = 0; j < cells; ++j)
        for (int i = 0; i < cells; ++i) {
            const int32_t a = corner(i, j), b = corner(i + 1, j), c = corner(i + 1, j + 1);
            m.corner[m.triangleCount++] = TriCorners{{a, b, c}};
            const int32_t d = corner(i + 1, j + 1), e = corner(i, j + 1), f = corner(i, j);
            m.corner[m.triangleCount++] = TriCorners{{d, e, f}};
        }
    return m;
}

// Runs `op` on a fresh copy of `source` each iteration; the copy is not timed.
template <typename Op>
void onCopies(benchmark::State& state, const Model& source, Op op) {
    for (auto _ : state) {
        state.PauseTiming();
        Model m = source;
        state.ResumeTiming();
        op(m);
        benchmark::DoNotOptimize(m.vertexCount);
        benchmark::DoNotOptimize(m.triangleCount);
    }
}

}  // namespace

// 1.2M vertices, 1M of them repeats: 408 cells = 333k triangles, 6 corners a cell.
static void BM_VertCleanup(benchmark::State& state) {
    const Model source = plate(408, true);
    onCopies(state, source, [](Model& m) { mergeVertices(m, 0); });
    state.SetItemsProcessed(state.iterations() * source.vertexCount);
}
BENCHMARK(BM_VertCleanup)->Unit(benchmark::kMillisecond);

static void BM_DeleteVert(benchmark::State& state) {
    const Model source = plate(708, false);  // 1M triangles, 0.5M vertices
    onCopies(state, source, [](Model& m) { deleteVertex(m, m.vertexCount / 2); });
}
BENCHMARK(BM_DeleteVert)->Unit(benchmark::kMillisecond);

static void BM_DeleteLastVertex(benchmark::State& state) {
    const Model source = plate(708, false);
    onCopies(state, source, [](Model& m) { deleteLastVertex(m); });
}
BENCHMARK(BM_DeleteLastVertex)->Unit(benchmark::kMillisecond);

// The plane through the middle of a 1M-triangle plate: 1400 of its triangles split.
static void BM_Guillotine(benchmark::State& state) {
    const Model source = plate(708, false);
    onCopies(state, source, [](Model& m) { guillotine(m, Axis::X, 0.4f); });
    state.SetItemsProcessed(state.iterations() * source.triangleCount);
}
BENCHMARK(BM_Guillotine)->Unit(benchmark::kMillisecond);

// A plane across the whole plate, cutting every triangle.
static void BM_GuillotineEveryTriangle(benchmark::State& state) {
    Model source = plate(708, false);
    for (int32_t v = 0; v < source.vertexCount; ++v) source.vertices[v].z = (v % 2 == 0) ? -1.0f : 1.0f;
    onCopies(state, source, [](Model& m) { guillotine(m, Axis::Z, 0.0f); });
    state.SetItemsProcessed(state.iterations() * source.triangleCount);
}
BENCHMARK(BM_GuillotineEveryTriangle)->Unit(benchmark::kMillisecond);

// Holes of growing radius in a 1M-triangle plate: time follows the triangles plus
// the new vertices.
static void BM_DrillPress(benchmark::State& state) {
    const Model source = plate(708, false);
    const float radius = static_cast<float>(state.range(0));
    int32_t added = 0;
    onCopies(state, source, [&](Model& m) {
        drillPress(m, 0.3f, 0.2f, radius, 0.2f);
        added = m.vertexCount - source.vertexCount;
    });
    state.counters["new vertices"] = added;
}
BENCHMARK(BM_DrillPress)->Arg(3)->Arg(30)->Arg(300)->Unit(benchmark::kMillisecond);

// A capped plane cut, oblique, through the middle of a closed sphere of about 1M
// triangles: the split, the loop of about 2,000 points and its two caps.
static void BM_CappedPlaneCut(benchmark::State& state) {
    Model source;
    initModel(source);
    buildSphere(source, sphereStacks(1'000'000), 100.0f);
    CutPlane plane;
    planeThrough({3.1f, -2.2f, 1.7f}, {40.0f, 10.0f, 25.0f}, {-20.0f, 35.0f, 5.0f}, plane);
    int32_t cap = 0;
    onCopies(state, source, [&](Model& m) { cap = cutByPlane(m, plane, Coplanar::ByFacing, true).capTriangles; });
    state.counters["triangles"] = source.triangleCount;
    state.counters["cap triangles"] = cap;
}
BENCHMARK(BM_CappedPlaneCut)->Unit(benchmark::kMillisecond);
