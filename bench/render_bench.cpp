// Frame time of the renderer: a UV sphere of about N triangles filling an 800 x 600
// view, rendered (transform, grid, fill, lines) and presented in 32-bit colour into
// a plain frame buffer. No display is involved.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

#include "render/camera.h"
#include "render/present.h"
#include "render/rasterizer.h"
#include "sphere.h"
#include "tools/mesh_check.h"
#include "ui/values.h"

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;

template <typename T, typename Allocator>
size_t tableBytes(const std::vector<T, Allocator>& table) {
    return table.capacity() * sizeof(T);
}

// Frames of the sphere drawn with `threads` render threads, in perspective or in
// the parallel projection; with `holes`, every holes-th triangle is deleted first,
// and with `marks` the problem marks are on.
void renderFrames(benchmark::State& state, int32_t threads, bool orthographic = false, int32_t holes = 0,
                  bool marks = false) {
    Model model;
    buildSphere(model, sphereStacks(state.range(0)), 150.0f);  // about 300 pixels radius on screen at distance 250
    if (holes > 0) {
        for (int32_t t = 0; t < model.triangleCount; t += holes) markForRemoval(model, t);
        compactTriangles(model);
    }
    // Listed once, as the editor lists them after a change of the model.
    std::vector<MarkedEdge> problemEdges;
    EdgeTable edges;
    if (marks) listProblemEdges(edges, model, problemEdges);
    Values values;
    initValues(values);
    setOption(values, Flag::Orthographic, orthographic);
    Camera camera;
    initCamera(camera, kWidth, kHeight, 1.0f);
    camera.panY = 0.0f;
    RenderBuffers buffers;
    initRenderBuffers(buffers, kWidth, kHeight);
    setRenderThreads(buffers, threads);
    Backdrop backdrop;
    ColourTables tables;
    buildColourTables(tables);
    std::vector<uint8_t> frame(static_cast<size_t>(kWidth) * kHeight * 4);

    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        RenderOptions options = renderOptions(values);
        options.problemEdges = problemEdges;
        renderStep(buffers, camera, model, options, backdrop, false);
        present(buffers, tables, frame.data(), kWidth, kHeight, 32, 1);
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
    const double elapsedMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();

    const size_t modelBytes = tableBytes(model.vertices) + tableBytes(model.projected) + tableBytes(model.vertexMark) +
                              tableBytes(model.corner) + tableBytes(model.normal) + tableBytes(model.attr) +
                              tableBytes(model.colour) + tableBytes(model.lines);
    const size_t bufferBytes = tableBytes(buffers.colour) + tableBytes(buffers.depth);
    state.counters["triangles"] = static_cast<double>(model.triangleCount);
    state.counters["vertices"] = static_cast<double>(model.vertexCount);
    state.counters["tri_per_s"] =
        benchmark::Counter(static_cast<double>(model.triangleCount), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["ms_per_frame"] = elapsedMs / static_cast<double>(state.iterations());
    state.counters["threads"] = static_cast<double>(buffers.threads);
    state.counters["model_MB"] = static_cast<double>(modelBytes) / 1e6;
    state.counters["buffers_MB"] = static_cast<double>(bufferBytes) / 1e6;
    state.counters["marked_edges"] = static_cast<double>(problemEdges.size());
}

// As the editor draws: one render thread per hardware thread (at most 8).
void BM_RenderFrame(benchmark::State& state) { renderFrames(state, defaultRenderThreads()); }

// The same frames in the parallel projection.
void BM_RenderFrameOrthographic(benchmark::State& state) { renderFrames(state, defaultRenderThreads(), true); }

// With the thread count as the second argument.
void BM_RenderFrameThreads(benchmark::State& state) { renderFrames(state, static_cast<int32_t>(state.range(1))); }

// View's problem marks off and on (second argument 0 or 1), on the closed sphere
// and on one with every 1000th triangle deleted (third argument 0 or 1000).
void BM_RenderFrameProblemMarks(benchmark::State& state) {
    renderFrames(state, defaultRenderThreads(), false, static_cast<int32_t>(state.range(2)), state.range(1) != 0);
}

// Listing the marks: the work after each change of the model while they are on.
void BM_ListProblemEdges(benchmark::State& state) {
    Model model;
    buildSphere(model, sphereStacks(state.range(0)), 150.0f);
    for (int32_t t = 0; t < model.triangleCount; t += 1000) markForRemoval(model, t);
    compactTriangles(model);
    EdgeTable edges;
    std::vector<MarkedEdge> marks;
    for (auto _ : state) {
        listProblemEdges(edges, model, marks);
        benchmark::DoNotOptimize(marks.data());
    }
    state.counters["marked_edges"] = static_cast<double>(marks.size());
}

}  // namespace

BENCHMARK(BM_RenderFrameProblemMarks)
    ->Args({1000000, 0, 0})
    ->Args({1000000, 1, 0})
    ->Args({1000000, 0, 1000})
    ->Args({1000000, 1, 1000})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListProblemEdges)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderFrameThreads)
    ->Args({1000000, 1})
    ->Args({1000000, 2})
    ->Args({4000000, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderFrame)->Arg(10000)->Arg(100000)->Arg(1000000)->Arg(4000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderFrameOrthographic)->Arg(1000000)->Unit(benchmark::kMillisecond);
