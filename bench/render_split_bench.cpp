// Frames where much of a large model draws nothing: half of the sphere zoomed off
// the top of the view, or half of its triangles selected and hidden. Both halves
// are runs of the triangle order, so a split of the triangles by count leaves one
// render thread with most of the work. Reports each thread's share of the work,
// and the processor time of all threads; the whole sphere for comparison.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "render/camera.h"
#include "render/present.h"
#include "render/rasterizer.h"
#include "sphere.h"
#include "ui/values.h"

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;

enum class Scene { Whole, HalfOffScreen, HalfHidden };

// Triangles with a corner inside the buffers in the last frame, over all of them.
double onScreenShare(const RenderBuffers& buffers, const Model& model) {
    int64_t inside = 0;
    for (int32_t t = 0; t < model.triangleCount; ++t) {
        for (const int32_t v : model.corner[t].v) {
            const ScreenCorner& s = buffers.screen[v];
            if (s.row != kNoRow && s.x >= 0 && s.x < kWidth && s.row >= 0 && s.row < kHeight) {
                ++inside;
                break;
            }
        }
    }
    return static_cast<double>(inside) / static_cast<double>(model.triangleCount);
}

// The render threads' shares of the triangle passes, where the buffers record
// them: summed over the frames, then the largest over the smallest, by triangles
// filled and by busy time.
struct Shares {
    int32_t parts = 0;
    double filled[8] = {}, busy[8] = {};

    template <class Buffers>
    void add(const Buffers& buffers) {
        if constexpr (requires { buffers.lastSplit; }) {
            const auto& split = buffers.lastSplit;
            parts = std::min(split.parts, 8);
            for (int32_t p = 0; p < parts; ++p) {
                filled[p] += static_cast<double>(split.filled[p]);
                busy[p] += split.busySeconds[p];
            }
        }
    }

    void record(benchmark::State& state) const {
        if (parts < 2) return;
        double fewest = 1e300, most = 0, shortest = 1e300, longest = 0;
        const auto frames = static_cast<double>(state.iterations());
        for (int32_t p = 0; p < parts; ++p) {
            state.counters["filled_" + std::to_string(p)] = filled[p] / frames;
            state.counters["busy_ms_" + std::to_string(p)] = busy[p] * 1e3 / frames;
            fewest = std::min(fewest, filled[p]);
            most = std::max(most, filled[p]);
            shortest = std::min(shortest, busy[p]);
            longest = std::max(longest, busy[p]);
        }
        state.counters["filled_max_over_min"] = most / std::max(fewest, 1.0);
        state.counters["busy_max_over_min"] = longest / std::max(shortest, 1e-9);
    }
};

void renderScene(benchmark::State& state, Scene scene) {
    Model model;
    buildSphere(model, sphereStacks(state.range(0)), 150.0f);
    Values values;
    initValues(values);
    Camera camera;
    initCamera(camera, kWidth, kHeight, 1.0f);
    camera.panY = 0.0f;
    if (scene == Scene::HalfOffScreen) {
        // Twice the size, the sphere's middle on the bottom row: its lower half and
        // the sides of the upper one lie outside the view.
        camera.scaling *= 2.0f;
        camera.panY = static_cast<float>(kHeight / 2) / camera.scaling;
    } else if (scene == Scene::HalfHidden) {
        for (int32_t t = 0; t < model.triangleCount / 2; ++t) model.attr[t] |= kSelectedBit;
        setOption(values, Flag::HideSelected, true);
    }
    RenderBuffers buffers;
    initRenderBuffers(buffers, kWidth, kHeight);
    setRenderThreads(buffers, defaultRenderThreads());
    Backdrop backdrop;
    ColourTables tables;
    buildColourTables(tables);
    std::vector<uint8_t> frame(static_cast<size_t>(kWidth) * kHeight * 4);
    const RenderOptions options = renderOptions(values);
    Shares shares;
    for (auto _ : state) {
        renderStep(buffers, camera, model, options, backdrop, false);
        shares.add(buffers);
        present(buffers, tables, frame.data(), kWidth, kHeight, 32, 1);
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
    state.counters["triangles"] = static_cast<double>(model.triangleCount);
    state.counters["threads"] = static_cast<double>(buffers.threads);
    state.counters["on_screen_share"] = onScreenShare(buffers, model);
    shares.record(state);
}

// The whole sphere in view, as BM_RenderFrame draws it.
void BM_RenderFrameWhole(benchmark::State& state) { renderScene(state, Scene::Whole); }
void BM_RenderFrameHalfOffScreen(benchmark::State& state) { renderScene(state, Scene::HalfOffScreen); }
void BM_RenderFrameHalfHidden(benchmark::State& state) { renderScene(state, Scene::HalfHidden); }

}  // namespace

// CPU time is that of every thread of the process: the work, beside the time.
BENCHMARK(BM_RenderFrameWhole)->Arg(1000000)->Arg(4000000)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderFrameHalfOffScreen)->Arg(4000000)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderFrameHalfHidden)->Arg(4000000)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
