// Model store: start-up scene and appends.
#include <benchmark/benchmark.h>

#include "model/model.h"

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
