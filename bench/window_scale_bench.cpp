// What the window scale adds to showing a frame: an 800 x 600 picture repeated
// into a window two or three times as large each way (the display layer's part of
// presenting; factor 1 is the plain copy the window takes without a scale).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/surface.h"

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;

void BM_ScaleWindow(benchmark::State& state) {
    const int factor = static_cast<int>(state.range(0));
    std::vector<uint32_t> picture(static_cast<size_t>(kWidth) * kHeight);
    for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint32_t>(i * 2654435761u) & 0xFFFFFF;
    std::vector<uint32_t> window(picture.size() * factor * factor);
    for (auto _ : state) {
        if (factor == 1)
            std::memcpy(window.data(), picture.data(), picture.size() * sizeof(uint32_t));
        else
            scalePicture(picture.data(), kWidth, kHeight, factor, window.data(), kWidth * factor);
        benchmark::DoNotOptimize(window.data());
        benchmark::ClobberMemory();
    }
}

}  // namespace

BENCHMARK(BM_ScaleWindow)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);
