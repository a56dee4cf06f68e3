// Editing tools on large selections: duplicate with walls, and each transform of a
// fully selected grid of triangles.
#include <benchmark/benchmark.h>

#include "model/model.h"
#include "sphere.h"
#include "tools/selection.h"
#include "tools/transforms.h"

namespace {

// A flat grid of `triangles` triangles (two per square, 1000 squares a row), all
// selected; lines between some vertices so the line renumbering has work.
Model selectedGrid(int32_t triangles) {
    Model m;
    initModel(m);
    clearModel(m);
    const int32_t columns = 1000;
    // The rows of squares needed, rounded up; for 100000 triangles, 50000 squares fill 50 rows, so
    // the grid has 51 rows of 1001 vertices.
    const int32_t rows = (triangles / 2 + columns - 1) / columns;
    ensureVertexRoom(m, (columns + 1) * (rows + 1));
    ensureTriangleRoom(m, triangles);
    ensureLineRoom(m, rows + 1);
    for (int32_t y = 0; y <= rows; ++y)
        for (int32_t x = 0; x <= columns; ++x)
            m.vertices[m.vertexCount++] = Vec3{static_cast<float>(x), static_cast<float>(y), 0.0f};
    // Squares are filled in row order until the count is reached; an odd count stops halfway
    // through a square, at the break below.
    for (int32_t q = 0; m.triangleCount < triangles; ++q) {
        const int32_t x = q % columns, y = q / columns;
        // v is the lower-left vertex of square q and w the vertex above it, since a vertex row
        // holds columns + 1 vertices.
        const int32_t v = y * (columns + 1) + x;
        const int32_t w = v + columns + 1;
        // The two triangles split the square along the diagonal from v to w + 1.
        const TriCorners pair[2] = {{{v, v + 1, w + 1}}, {{w + 1, w, v}}};
        for (const TriCorners& c : pair) {
            if (m.triangleCount == triangles) break;
            m.corner[m.triangleCount] = c;
            m.attr[m.triangleCount] = kSelectedBit;
            m.colour[m.triangleCount++] = 0;
        }
    }
    // One line per vertex row, from the row's first vertex to its sixth.
    for (int32_t y = 0; y <= rows; ++y) m.lines[m.lineCount++] = LineEnds{{y * (columns + 1), y * (columns + 1) + 5}};
    return m;
}

void BM_DuplicateWithWalls(benchmark::State& state) {
    const Model grid = selectedGrid(static_cast<int32_t>(state.range(0)));
    for (auto _ : state) {
        // Each iteration copies the unchanged grid outside the timing, so every duplication starts
        // from the same model instead of one that grew in earlier iterations.
        state.PauseTiming();
        Model m = grid;
        state.ResumeTiming();
        duplicateSelection(m, Vec3{0, 0, 5}, true, false);
        benchmark::DoNotOptimize(m.triangleCount);
    }
    // Items are the triangles of the source grid, not the triangles the duplication adds.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DuplicateWithWalls)->Arg(100000)->Unit(benchmark::kMillisecond);

// A whole closed model duplicated with walls: every edge is shared, so the pairs
// are looked up for every triangle and no wall is made.
void BM_DuplicateClosedWithWalls(benchmark::State& state) {
    Model sphere;
    initModel(sphere);
    buildSphere(sphere, sphereStacks(state.range(0)), 50.0f);
    // Every triangle is selected, so the whole closed sphere is duplicated.
    for (int32_t t = 0; t < sphere.triangleCount; ++t) sphere.attr[t] = kSelectedBit;
    for (auto _ : state) {
        state.PauseTiming();
        Model m = sphere;
        state.ResumeTiming();
        duplicateSelection(m, Vec3{0, 0, 5}, true, false);
        benchmark::DoNotOptimize(m.triangleCount);
    }
    state.SetItemsProcessed(state.iterations() * sphere.triangleCount);
}
BENCHMARK(BM_DuplicateClosedWithWalls)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

enum Operation { Move, Rotate, Scale, Flip, DeleteRemoveVerts, Colour, Rainbow };

void BM_Transform(benchmark::State& state) {
    const auto operation = static_cast<Operation>(state.range(1));
    const Model grid = selectedGrid(static_cast<int32_t>(state.range(0)));
    // Apart from the delete case, the same copy is transformed again on each iteration, so moves,
    // rotations and colours accumulate across iterations.
    Model m = grid;
    for (auto _ : state) {
        if (operation == DeleteRemoveVerts) {
            state.PauseTiming();
            // Delete removes the selection, so the grid is restored untimed before each run.
            m = grid;
            m.attr[0] = 0;  // one triangle stays, so its vertices and their lines are kept
            state.ResumeTiming();
        }
        switch (operation) {
            case Move: moveSelection(m, Vec3{0.5f, 0.25f, 1.0f}); break;
            case Rotate: rotateSelection(m, Vec3{1, 2, 3}, 0.1f, 0.2f, 0.3f); break;
            case Scale: scaleSelection(m, Vec3{1, 2, 3}, Vec3{1.01f, 0.99f, 1.0f}); break;
            // The selection centre is computed inside the timed part, so the flip's time includes
            // it.
            case Flip: flipSelection(m, Axis::X, computeSelectionCentre(m).centre); break;
            case DeleteRemoveVerts: deleteSelection(m, true); break;
            case Colour: colourSelection(m, 31, 4, 9); break;
            case Rainbow: rainbowSelection(m); break;
        }
        benchmark::DoNotOptimize(m.vertices.data());
    }
    static const char* const kNames[] = {"move",   "rotate", "scale", "flip (with centre)", "delete, remove verts",
                                         "colour", "rainbow"};
    // The names are indexed by the enum value, so their order must follow the enum.
    state.SetLabel(kNames[operation]);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Transform)
    ->ArgsProduct({{1000000}, {Move, Rotate, Scale, Flip, DeleteRemoveVerts, Colour, Rainbow}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
