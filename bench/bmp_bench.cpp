// Backdrops and screenshots: decoding BMP files of 8192 x 8192 pixels (from memory
// and through the backdrop loader from a file), laying a backdrop into an 800 x 600
// ColourBuffer, and encoding and writing an 800 x 600 screenshot.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "model/bmp_file.h"
#include "model/bytes.h"
#include "model/file_io.h"
#include "render/backdrop.h"
#include "render/rasterizer.h"
#include "render/screenshot.h"
#include "tests/temp_dir.h"

namespace {

// A w x h BMP of `bits` per pixel with a changing pattern, rows padded to 4 bytes.
std::vector<uint8_t> patternBmp(int32_t w, int32_t h, int bits) {
    const size_t bytes = static_cast<size_t>(bits / 8);
    const size_t stride = (bytes * static_cast<size_t>(w) + 3) & ~size_t{3};
    std::vector<uint8_t> file(54 + stride * static_cast<size_t>(h), 0);
    uint8_t* p = file.data();
    bytes::storeU16(p, 0x4D42);
    bytes::storeU32(p + 10, 54);
    bytes::storeI32(p + 18, w);
    bytes::storeI32(p + 22, h);
    bytes::storeU16(p + 28, static_cast<uint16_t>(bits));
    for (size_t i = 54; i < file.size(); ++i) file[i] = static_cast<uint8_t>(i * 7 + (i >> 9));
    return file;
}

void BM_ReadBmp8192(benchmark::State& state) {
    const int bits = static_cast<int>(state.range(0));
    const std::vector<uint8_t> file = patternBmp(8192, 8192, bits);
    for (auto _ : state) {
        BmpImage image;
        benchmark::DoNotOptimize(readBmp(file, image));
        benchmark::DoNotOptimize(image.pixels.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(file.size()));
}
BENCHMARK(BM_ReadBmp8192)->Arg(16)->Arg(24)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole "lOad backdrop" work after the prompt: read the file, decode, replace.
void BM_LoadBackdropFile8192(benchmark::State& state) {
    TempDir dir{"korven-bench"};
    const std::string name = (dir.path / "big.bmp").string();
    if (!replaceFile(name, patternBmp(8192, 8192, 24))) {
        state.SkipWithError("cannot write the test file");
        return;
    }
    Backdrop backdrop;
    for (auto _ : state) benchmark::DoNotOptimize(loadBackdrop(backdrop, name));
}
BENCHMARK(BM_LoadBackdropFile8192)->Unit(benchmark::kMillisecond)->UseRealTime();

// Centred (200 x 100) and cut (1000 x 1000) backdrops on an 800 x 600 buffer.
void BM_CopyBackdrop(benchmark::State& state) {
    const auto side = static_cast<int32_t>(state.range(0));
    Backdrop backdrop;
    backdrop.width = side;
    backdrop.height = side / 2 * (side > 800 ? 2 : 1);
    backdrop.pixels.assign(static_cast<size_t>(backdrop.width) * static_cast<size_t>(backdrop.height), 0x123456);
    backdrop.loaded = true;
    RenderBuffers buffers;
    initRenderBuffers(buffers, 800, 600);
    for (auto _ : state) {
        copyBackdrop(buffers, backdrop);
        benchmark::DoNotOptimize(buffers.colour.data());
    }
}
BENCHMARK(BM_CopyBackdrop)->Arg(200)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_EncodeScreenshot(benchmark::State& state) {
    RenderBuffers buffers;
    initRenderBuffers(buffers, 800, 600);
    for (size_t i = 0; i < buffers.colour.size(); ++i) buffers.colour[i] = static_cast<uint32_t>(i * 2654435761u);
    std::vector<uint8_t> file;
    for (auto _ : state) {
        writeBmp24(buffers.colour, 800, 600, file);
        benchmark::DoNotOptimize(file.data());
    }
}
BENCHMARK(BM_EncodeScreenshot)->Unit(benchmark::kMicrosecond);

// "save scReenshot" into a fresh directory: encode, write beside, link into place.
void BM_SaveScreenshot(benchmark::State& state) {
    TempDir dir{"korven-bench"};
    const auto saved = std::filesystem::current_path();
    std::filesystem::current_path(dir.path);
    RenderBuffers buffers;
    initRenderBuffers(buffers, 800, 600);
    int32_t counter = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(saveScreenshot(buffers, counter));
        state.PauseTiming();
        std::filesystem::remove(screenshotName(counter - 1));
        counter = 0;
        state.ResumeTiming();
    }
    std::filesystem::current_path(saved);
}
BENCHMARK(BM_SaveScreenshot)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
