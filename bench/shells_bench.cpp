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
// event), then times the refresh of the fields. Arg 1: the selection alternates
// between the first half and the first third of the triangles (open sets, an open
// edge found early). Arg 2: between every triangle but the last, whose open edges
// are found only at the end, so every edge is looked at, and the whole sphere.
void BM_MeasureAfterSelectionChange(benchmark::State& state) {
    Display display;
    auto editor = std::make_unique<Editor>();
    Editor& e = *editor;
    std::string error;
    if (!startEditorWith(e, display, Settings{}, {}, error)) throw error;
    e.model = sphereModel(state.range(0));
    startHistory(e.history, e.model, DocumentState{});
    openMenu(e, kMenuMeasure);
    refreshMeasureFields(e);
    const int32_t n = e.model.triangleCount;
    const bool closedCase = state.range(1) == 2;
    int flip = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const int32_t selected = closedCase ? (flip % 2 == 0 ? n - 1 : n) : (flip % 2 == 0 ? n / 2 : n / 3);
        for (int32_t t = 0; t < n; ++t) e.model.attr[t] = static_cast<uint8_t>(t < selected ? kSelectedBit : 0);
        ++flip;
        recordChange(e.history, e.model, DocumentState{});
        state.ResumeTiming();
        refreshMeasureFields(e);
        benchmark::DoNotOptimize(e.values.floatSlots[0]);
    }
    state.SetLabel(closedCase ? "all but the last, and all" : "a half and a third");
}
BENCHMARK(BM_MeasureAfterSelectionChange)->Args({1000000, 1})->Args({1000000, 2})->Unit(benchmark::kMillisecond);

}  // namespace
