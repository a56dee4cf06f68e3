// 3MF packages on a sphere of about a million triangles, each beside its floor in
// the same run: opening a package against inflating its model part alone, and
// writing one against formatting the same numbers (shortest form) into a buffer
// and saving that as every save is (write, sync, rename).
#include <benchmark/benchmark.h>
#include <charconv>
#include <filesystem>
#include <span>
#include <vector>

#include "bench/sphere.h"
#include "model/byte_sink.h"
#include "model/file_io.h"
#include "model/status.h"
#include "model/threemf_file.h"
#include "model/zip_file.h"
#include "tests/temp_dir.h"

namespace {

struct SpherePackage {
    TempDir dir{"korven-bench-3mf"};
    Model model;
    std::vector<uint8_t> file;
    SpherePackage() {
        initModel(model);
        buildSphere(model, sphereStacks(1000000), 10.0f);
        VectorSink sink(file);
        write3mf(model, sink);
    }
};

SpherePackage& sphere() {
    static SpherePackage s;
    return s;
}

void BM_Open3mf(benchmark::State& state) {
    const std::vector<uint8_t>& file = sphere().file;
    Model model;
    initModel(model);
    for (auto _ : state) {
        if (import3mf(model, file) != Status::FileLoaded) state.SkipWithError("open failed");
        benchmark::DoNotOptimize(model.triangleCount);
    }
    state.counters["triangles"] = model.triangleCount;
    state.counters["package MB"] = static_cast<double>(file.size()) / 1e6;
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(file.size()));
}

// The floor: the model part inflated a piece at a time, its bytes looked at by
// nothing.
void BM_Open3mfFloor(benchmark::State& state) {
    const std::vector<uint8_t>& file = sphere().file;
    uint64_t inflated = 0;
    for (auto _ : state) {
        std::vector<ZipEntry> entries;
        readZipDirectory(file, entries);
        ZipEntryReader reader;
        if (!reader.open(file, *findZipEntry(entries, "3D/3dmodel.model"), UINT64_MAX))
            state.SkipWithError("no model part");
        std::span<const uint8_t> piece;
        inflated = 0;
        while (reader.next(piece) == ZipEntryReader::Step::Data) inflated += piece.size();
        benchmark::DoNotOptimize(inflated);
    }
    state.counters["model part MB"] = static_cast<double>(inflated) / 1e6;
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(file.size()));
}

void BM_Write3mf(benchmark::State& state) {
    const Model& model = sphere().model;
    const std::string name = sphere().dir.file("written.3mf");
    for (auto _ : state) {
        if (export3mf(model, name) != Status::FileSaved) state.SkipWithError("write failed");
    }
    state.counters["package MB"] = static_cast<double>(std::filesystem::file_size(name)) / 1e6;
}

// The floor: every coordinate and corner index in shortest form with a separator,
// into a buffer that exists already, then one durable write (replaceFile).
void BM_Write3mfFloor(benchmark::State& state) {
    const Model& m = sphere().model;
    const std::string name = sphere().dir.file("plain.txt");
    std::vector<char> buffer(size_t{64} * static_cast<size_t>(m.vertexCount + m.triangleCount));
    size_t used = 0;
    for (auto _ : state) {
        char* p = buffer.data();
        char* const end = buffer.data() + buffer.size();
        for (int32_t v = 0; v < m.vertexCount; ++v) {
            for (float x : {m.vertices[v].x, m.vertices[v].y, m.vertices[v].z}) {
                p = std::to_chars(p, end, x).ptr;
                *p++ = ' ';
            }
        }
        for (int32_t t = 0; t < m.triangleCount; ++t) {
            for (int32_t i : m.corner[t].v) {
                p = std::to_chars(p, end, i).ptr;
                *p++ = ' ';
            }
        }
        used = static_cast<size_t>(p - buffer.data());
        benchmark::DoNotOptimize(
            replaceFile(name, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(buffer.data()), used)));
    }
    state.counters["text MB"] = static_cast<double>(used) / 1e6;
}

}  // namespace

BENCHMARK(BM_Open3mf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Open3mfFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write3mf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write3mfFloor)->Unit(benchmark::kMillisecond);
