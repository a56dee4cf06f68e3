// Select connected, split shells and the Measure menu's fields on a closed sphere
// of about 1M triangles: the shell commands as the command runs them, the fields
// after a change of the selection as the screen refresh computes them (the model's
// tables already built), and the rebuild of those tables after a geometry change.
#include <benchmark/benchmark.h>

#include <memory>

#include "app/startup.h"
#include "model/history.h"
#include "platform/display.h"
#include "render/workers.h"
#include "sphere.h"
#include "tools/connected.h"
#include "tools/measure.h"
#include "ui/editor.h"
#include "ui/measure.h"
#include "ui/menu_state.h"
#include "ui/navigation.h"

namespace {

Model sphereModel(int64_t triangles) {
    Model m;
    initModel(m);
    buildSphere(m, sphereStacks(triangles), 50.0f);
    return m;
}

// Two spheres of half the triangles each, the second beside the first, their
// triangles interleaved: even triangles make one closed shell, odd ones the other.
Model interleavedSpheres(int64_t triangles) {
    Model first = sphereModel(triangles / 2), second = sphereModel(triangles / 2);
    Model m;
    initModel(m);
    clearModel(m);
    ensureVertexRoom(m, first.vertexCount + second.vertexCount);
    ensureTriangleRoom(m, first.triangleCount + second.triangleCount);
    for (int32_t v = 0; v < first.vertexCount; ++v) appendVertexRow(m, first.vertices[v]);
    for (int32_t v = 0; v < second.vertexCount; ++v) {
        const Vec3 p = second.vertices[v];
        appendVertexRow(m, Vec3{p.x + 200.0f, p.y, p.z});
    }
    for (int32_t t = 0; t < first.triangleCount; ++t) {
        const TriCorners a = first.corner[t], b = second.corner[t];
        appendTriangleRow(m, a.v[0], a.v[1], a.v[2], 0, 0);
        const int32_t o = first.vertexCount;
        appendTriangleRow(m, o + b.v[0], o + b.v[1], o + b.v[2], 0, 0);
    }
    return m;
}

void BM_SelectConnected(benchmark::State& state) {
    Model m = sphereModel(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        clearTriangleAttributes(m);
        m.attr[m.triangleCount / 2] |= kSelectedBit;
        state.ResumeTiming();
        benchmark::DoNotOptimize(selectConnected(m));
    }
    state.SetLabel(std::to_string(m.triangleCount) + " triangles");
}
BENCHMARK(BM_SelectConnected)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The whole sphere (nothing selected), one shell: every triangle joined and given a group.
void BM_SplitShells(benchmark::State& state) {
    Model m = sphereModel(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(splitShells(m).shells);
    state.SetLabel(std::to_string(m.triangleCount) + " triangles");
}
BENCHMARK(BM_SplitShells)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_MeasureTablesBuild(benchmark::State& state) {
    const Model m = sphereModel(state.range(0));
    MeasureTables tables;
    for (auto _ : state) {
        buildMeasureTables(m, tables);
        benchmark::DoNotOptimize(tables.whole.volume);
    }
}
BENCHMARK(BM_MeasureTablesBuild)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The selection's pass alone, half the sphere selected, on 1 or 2 threads.
void BM_MeasureSelection(benchmark::State& state) {
    Model m = sphereModel(state.range(0));
    MeasureTables tables;
    buildMeasureTables(m, tables);
    for (int32_t t = 0; t < m.triangleCount / 2; ++t) m.attr[t] |= kSelectedBit;
    const std::shared_ptr<WorkerPool> pool = makeWorkerPool(static_cast<int32_t>(state.range(1)));
    for (auto _ : state) benchmark::DoNotOptimize(measureSelection(m, tables, pool.get()).area);
    state.SetLabel(std::to_string(state.range(1)) + " threads");
}
BENCHMARK(BM_MeasureSelection)->Args({1000000, 1})->Args({1000000, 2})->Unit(benchmark::kMillisecond);

// The editor with the Measure menu open and its tables built; each iteration
// changes the selection and records it (untimed, as the loop does after the
// event), then times the refresh of the fields. The selections, two in turn:
//   1: the first half and the first third of the triangles (open: an open edge is
//      met early);
//   2: every triangle but the last, and every one but the one before it (open
//      only there, so every edge is looked at);
//   3: every other triangle, the even ones and the odd ones (scattered);
//   4: the same on two interleaved spheres, so that each selection is one whole
//      sphere: scattered and closed, every edge looked at one by one.
bool selectedIn(int32_t selection, int32_t t, int32_t n, bool second) {
    switch (selection) {
        case 1: return t < (second ? n / 3 : n / 2);
        case 2: return t != (second ? n - 2 : n - 1);
        default: return t % 2 == (second ? 1 : 0);
    }
}

void BM_MeasureAfterSelectionChange(benchmark::State& state) {
    Display display;
    auto editor = std::make_unique<Editor>();
    Editor& e = *editor;
    std::string error;
    if (!startEditorWith(e, display, Settings{}, {}, error)) throw error;
    e.model = state.range(1) == 4 ? interleavedSpheres(state.range(0)) : sphereModel(state.range(0));
    startHistory(e.history, e.model, DocumentState{});
    openMenu(e, kMenuMeasure);
    refreshMeasureFields(e);
    const int32_t n = e.model.triangleCount;
    const auto selection = static_cast<int32_t>(state.range(1));
    bool second = false;
    for (auto _ : state) {
        state.PauseTiming();
        for (int32_t t = 0; t < n; ++t)
            e.model.attr[t] = static_cast<uint8_t>(selectedIn(selection, t, n, second) ? kSelectedBit : 0);
        second = !second;
        recordChange(e.history, e.model, DocumentState{});
        state.ResumeTiming();
        refreshMeasureFields(e);
        benchmark::DoNotOptimize(e.values.floatSlots[0]);
    }
    static const char* const kLabels[] = {"", "a half, a third", "all but one", "every other",
                                          "every other: one of two spheres"};
    state.SetLabel(kLabels[selection]);
}
BENCHMARK(BM_MeasureAfterSelectionChange)
    ->Args({1000000, 1})
    ->Args({1000000, 2})
    ->Args({1000000, 3})
    ->Args({1000000, 4})
    ->Unit(benchmark::kMillisecond);

}  // namespace
