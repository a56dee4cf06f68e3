// Undo history on a large model: what recording adds to an event (nothing
// changed, a selection change, a transform) and what Ctrl+Z and Ctrl+Y cost.
#include <benchmark/benchmark.h>

#include "model/history.h"
#include "model/model.h"

namespace {

const DocumentState kDocument{"default.kv", false, {}};

// A square sheet of about `triangles` triangles with shared corners, as an
// imported mesh has them: half as many vertices as triangles.
void sheetModel(Model& m, int64_t triangles) {
    initModel(m);
    int32_t cells = 1;
    while (2 * int64_t{cells} * cells < triangles) ++cells;
    const int32_t side = cells + 1;
    ensureVertexRoom(m, side * side + 1);
    ensureTriangleRoom(m, 2 * cells * cells + 1);
    m.vertexCount = side * side;
    for (int32_t v = 0; v < m.vertexCount; ++v)
        m.vertices[v] = Vec3{static_cast<float>(v % side), static_cast<float>(v / side), 0.0f};
    m.triangleCount = 2 * cells * cells;
    for (int32_t t = 0; t < m.triangleCount; ++t) {
        const int32_t cell = t / 2, a = cell / cells * side + cell % cells;
        m.corner[t] = (t % 2 == 0) ? TriCorners{{a, a + 1, a + side + 1}} : TriCorners{{a + side + 1, a + side, a}};
        m.attr[t] = 0;
        m.colour[t] = 0x294A;
    }
    m.lineCount = 0;
}

// The history runs at its bound, as after a long session: the memory of the steps
// dropped is used again. While a history is still growing, each new page costs its
// first touch on top (zeroed by the system; about 0.7 ms per MB on a virtual machine).
struct Fixture {
    Model model;
    History history;
    explicit Fixture(int64_t triangles) {
        sheetModel(model, triangles);
        history.memoryBound = size_t{64} << 20;
        startHistory(history, model, kDocument);
    }
};

}  // namespace

// The comparison every key or click pays when it changed nothing.
static void BM_RecordNoChange(benchmark::State& state) {
    Fixture f(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(recordChange(f.history, f.model, kDocument));
}
BENCHMARK(BM_RecordNoChange)->Arg(1000000)->Unit(benchmark::kMillisecond);

// Recording a selection change (F6: every selection bit flipped).
static void BM_RecordSelectionChange(benchmark::State& state) {
    Fixture f(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        for (int32_t t = 0; t < f.model.triangleCount; ++t) f.model.attr[t] ^= kSelectedBit;
        state.ResumeTiming();
        benchmark::DoNotOptimize(recordChange(f.history, f.model, kDocument));
    }
}
BENCHMARK(BM_RecordSelectionChange)->Arg(1000000)->Unit(benchmark::kMillisecond);

// Recording a transform that moves every vertex.
static void BM_RecordTransform(benchmark::State& state) {
    Fixture f(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        for (int32_t v = 0; v < f.model.vertexCount; ++v) f.model.vertices[v].z += 1.0f;
        state.ResumeTiming();
        benchmark::DoNotOptimize(recordChange(f.history, f.model, kDocument));
    }
}
BENCHMARK(BM_RecordTransform)->Arg(1000000)->Unit(benchmark::kMillisecond);

// Ctrl+Z then Ctrl+Y of the largest kind of step, " New" (the whole model kept),
// each as the key handler runs it: record what is pending, then replay. The time
// is for the pair.
static void BM_UndoRedo(benchmark::State& state) {
    Fixture f(state.range(0));
    clearModel(f.model);
    recordChange(f.history, f.model, kDocument);
    DocumentState document = kDocument;
    for (auto _ : state) {
        recordChange(f.history, f.model, document);
        undoChange(f.history, f.model, document);
        recordChange(f.history, f.model, document);
        redoChange(f.history, f.model, document);
    }
}
BENCHMARK(BM_UndoRedo)->Arg(1000000)->Unit(benchmark::kMillisecond);
