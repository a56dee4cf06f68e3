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
#include "ui/values.h"

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;

template <typename T>
size_t tableBytes(const std::vector<T>& table) {
    return table.capacity() * sizeof(T);
}

// A sphere of radius r with `stacks` rings from pole to pole and 2 * stacks slices:
// 4 * stacks * (stacks - 1) triangles, wound outwards.
void buildSphere(Model& m, int32_t stacks, float r) {
    const int32_t slices = 2 * stacks;
    const int32_t vertices = 2 + (stacks - 1) * slices;
    const int32_t triangles = 2 * slices * (stacks - 1);
    ensureVertexRoom(m, vertices);
    ensureTriangleRoom(m, triangles);
    ensureLineRoom(m, 1);
    m.vertexCount = 0;
    m.triangleCount = 0;
    m.lineCount = 0;
    const double pi = 3.14159265358979323846;
    m.vertices[m.vertexCount++] = Vec3{0.0f, 0.0f, r};
    for (int32_t i = 1; i < stacks; ++i) {
        const double theta = pi * i / stacks;
        for (int32_t j = 0; j < slices; ++j) {
            const double phi = 2.0 * pi * j / slices;
            m.vertices[m.vertexCount++] =
                Vec3{static_cast<float>(r * std::sin(theta) * std::cos(phi)),
                     static_cast<float>(r * std::sin(theta) * std::sin(phi)), static_cast<float>(r * std::cos(theta))};
        }
    }
    const int32_t south = m.vertexCount++;
    m.vertices[south] = Vec3{0.0f, 0.0f, -r};
    auto ring = [&](int32_t i, int32_t j) { return 1 + (i - 1) * slices + (j % slices); };
    auto add = [&](int32_t a, int32_t b, int32_t c) {
        m.corner[m.triangleCount] = TriCorners{{a, b, c}};
        m.attr[m.triangleCount] = 0;
        m.colour[m.triangleCount] = 0x294A;
        m.triangleCount++;
    };
    for (int32_t j = 0; j < slices; ++j) add(0, ring(1, j), ring(1, j + 1));
    for (int32_t i = 1; i + 1 < stacks; ++i) {
        for (int32_t j = 0; j < slices; ++j) {
            add(ring(i, j), ring(i + 1, j), ring(i + 1, j + 1));
            add(ring(i, j), ring(i + 1, j + 1), ring(i, j + 1));
        }
    }
    for (int32_t j = 0; j < slices; ++j) add(ring(stacks - 1, j), south, ring(stacks - 1, j + 1));
    computeNormals(m);
    m.modelChanged = false;
}

// Frames of the sphere drawn with `threads` render threads.
void renderFrames(benchmark::State& state, int32_t threads) {
    const int32_t stacks = static_cast<int32_t>(std::lround(std::sqrt(static_cast<double>(state.range(0)) / 4.0) + 0.5));
    Model model;
    buildSphere(model, stacks, 150.0f);  // about 300 pixels radius on screen at distance 250
    Values values;
    initValues(values);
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
        renderStep(buffers, camera, model, renderOptions(values), backdrop, false);
        present(buffers, tables, frame.data(), kWidth, kHeight, 32, 1);
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
    const double elapsedMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();

    const size_t modelBytes = tableBytes(model.vertices) + tableBytes(model.projected) +
                              tableBytes(model.vertexMark) + tableBytes(model.corner) + tableBytes(model.normal) +
                              tableBytes(model.attr) + tableBytes(model.colour) + tableBytes(model.lines);
    const size_t bufferBytes = tableBytes(buffers.colour) + tableBytes(buffers.depth);
    state.counters["triangles"] = static_cast<double>(model.triangleCount);
    state.counters["vertices"] = static_cast<double>(model.vertexCount);
    state.counters["tri_per_s"] = benchmark::Counter(static_cast<double>(model.triangleCount),
                                                     benchmark::Counter::kIsIterationInvariantRate);
    state.counters["ms_per_frame"] = elapsedMs / static_cast<double>(state.iterations());
    state.counters["threads"] = static_cast<double>(buffers.threads);
    state.counters["model_MB"] = static_cast<double>(modelBytes) / 1e6;
    state.counters["buffers_MB"] = static_cast<double>(bufferBytes) / 1e6;
}

// As the editor draws: one render thread per hardware thread (at most 8).
void BM_RenderFrame(benchmark::State& state) { renderFrames(state, defaultRenderThreads()); }

// With the thread count as the second argument.
void BM_RenderFrameThreads(benchmark::State& state) { renderFrames(state, static_cast<int32_t>(state.range(1))); }

}  // namespace

BENCHMARK(BM_RenderFrameThreads)
    ->Args({1000000, 1})
    ->Args({1000000, 2})
    ->Args({4000000, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderFrame)->Arg(10000)->Arg(100000)->Arg(1000000)->Arg(4000000)->Unit(benchmark::kMillisecond);
