// Model store: start-up scene and appends.
#include <benchmark/benchmark.h>

#include "model/model.h"
#include "tools/primitives.h"

static void BM_AddTriangle(benchmark::State& state) {
    for (auto _ : state) {
        Model model;
        initModel(model);
        for (int i = 0; i < state.range(0); ++i) {
            const float f = static_cast<float>(i);
            addTriangle(model, {f, 0, 0}, {f, 1, 0}, {f, 0, 1});
        }
        benchmark::DoNotOptimize(model.triangleCount);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AddTriangle)->Arg(100000);

// Primitives with very many sides, on the start-up model: the tables grow one
// row at a time from their start size, so this shows whether growth is linear.
static void BM_PrimitiveWithManySides(benchmark::State& state) {
    const auto kind = static_cast<PrimitiveKind>(state.range(0));
    PrimitiveInput input;
    input.sides = static_cast<int32_t>(state.range(1));
    for (auto _ : state) {
        Model model;
        initModel(model);
        createPrimitive(model, kind, input);
        benchmark::DoNotOptimize(model.triangleCount);
    }
    state.SetItemsProcessed(state.iterations() * state.range(1));
}
BENCHMARK(BM_PrimitiveWithManySides)
    ->Args({static_cast<int>(PrimitiveKind::Disc), 1000000})
    ->Args({static_cast<int>(PrimitiveKind::Disc), 9999999})
    ->Args({static_cast<int>(PrimitiveKind::Cylinder), 2000000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
