// Model files: STL import into the model, STL2KV end to end, KV load and save, on
// grid surfaces whose inner corners are shared by six triangles. The Baseline
// benchmarks time one plain read or write call of the same bytes for comparison.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "app/loop.h"
#include "app/startup.h"
#include "converter/stl2kv.h"
#include "model/bytes.h"
#include "model/file_io.h"
#include "model/kv_file.h"
#include "model/model_files.h"
#include "model/status.h"
#include "model/stl_file.h"
#include "platform/display_memory.h"
#include "platform/keys.h"
#include "read_floor.h"
#include "script_run.h"
#include "tests/temp_dir.h"
#include "ui/editor.h"

namespace {

// A grid 1000 corners wide, two triangles per cell, in row order as exporters
// write them; `triangles` must be a multiple of 2000.
std::vector<uint8_t> gridStl(int64_t triangles) {
    const int cols = 1000;
    const int rows = static_cast<int>(triangles / (2 * cols));
    std::vector<uint8_t> out(84 + 50 * static_cast<size_t>(triangles), 0x20);
    bytes::storeI32(out.data() + 80, static_cast<int32_t>(triangles));
    uint8_t* p = out.data() + 84;
    auto corner = [&](uint8_t* at, int x, int y) {
        bytes::storeF32(at, static_cast<float>(x) * 0.1f);
        bytes::storeF32(at + 4, static_cast<float>(y) * 0.1f);
        bytes::storeF32(at + 8, static_cast<float>((x * 7 + y * 13) % 17) * 0.01f);
    };
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x)
            for (int half = 0; half < 2; ++half) {
                std::memset(p, 0, 12);
                corner(p + 12, x, y);
                corner(p + 24, x + 1, half == 0 ? y : y + 1);
                corner(p + 36, half == 0 ? x + 1 : x, y + 1);
                bytes::storeU16(p + 48, static_cast<uint16_t>((x + y) & 0x7FFF));
                p += 50;
            }
    return out;
}

struct BenchFiles {
    TempDir dir{"korven-bench"};
    std::map<int64_t, std::vector<uint8_t>> stl;
    const std::vector<uint8_t>& stlBytes(int64_t n) {
        auto it = stl.find(n);
        if (it == stl.end()) it = stl.emplace(n, gridStl(n)).first;
        return it->second;
    }
    std::string path(const std::string& name, int64_t n) const {
        return (dir.path / (name + std::to_string(n))).string();
    }
    // The model imported from the grid, saved once as a KV file.
    std::string kvFile(int64_t n) {
        const std::string name = path("model", n) + ".kv";
        if (!std::filesystem::exists(name)) {
            Model model;
            initModel(model);
            importStl(model, stlBytes(n), nullptr);
            saveModel(model, false, name);
        }
        return name;
    }
};

BenchFiles& files() {
    static BenchFiles f;
    return f;
}

bool noEsc(int32_t, int32_t) { return false; }

// A field of /proc/self/status in bytes (VmRSS: resident now, VmHWM: the peak).
size_t statusBytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const size_t length = std::strlen(field);
    while (std::getline(status, line))
        if (line.compare(0, length, field) == 0) return static_cast<size_t>(std::stoull(line.substr(length))) * 1024;
    return 0;
}

// Starts a new peak of resident memory from what is resident now.
void resetResidentPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

void BM_StlImport(benchmark::State& state) {
    const std::vector<uint8_t>& stl = files().stlBytes(state.range(0));
    Model model;
    initModel(model);
    const ImportProgress progress = noEsc;
    for (auto _ : state) {
        importStl(model, stl, progress);
        benchmark::DoNotOptimize(model.vertexCount);
    }
    state.counters["vertices"] = model.vertexCount;
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_Stl2kv(benchmark::State& state) {
    const std::string base = files().path("conv", state.range(0));
    if (!replaceFile(base + ".stl", files().stlBytes(state.range(0)))) state.SkipWithError("cannot write source");
    for (auto _ : state) {
        if (convertStlFile(base, nullptr) != ConvertResult::Done) state.SkipWithError("conversion failed");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_KvLoad(benchmark::State& state) {
    const std::string name = files().kvFile(state.range(0));
    Model model;
    initModel(model);
    bool colours = false;
    std::string current;
    for (auto _ : state) {
        if (openModelFile(model, colours, current, name, nullptr) != Status::FileLoaded)
            state.SkipWithError("load failed");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(name)));
}

// One read call of the whole KV file into a buffer that already exists.
void BM_KvLoadBaseline(benchmark::State& state) { timeOneRead(state, files().kvFile(state.range(0))); }

void BM_KvSave(benchmark::State& state) {
    Model model;
    initModel(model);
    importStl(model, files().stlBytes(state.range(0)), nullptr);
    const std::string name = files().path("saved", state.range(0)) + ".kv";
    for (auto _ : state) {
        if (saveModel(model, false, name) != Status::FileSaved) state.SkipWithError("save failed");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(name)));
}

// One write call of the same bytes into a file created anew.
void BM_KvSaveBaseline(benchmark::State& state) {
    FileBytes bytes;
    readWholeFile(files().kvFile(state.range(0)), bytes);
    const std::string name = files().path("plain", state.range(0)) + ".kv";
    for (auto _ : state) {
        ::unlink(name.c_str());
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        benchmark::DoNotOptimize(::write(fd, bytes.data.get(), bytes.size));
        ::close(fd);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size));
}

// A file opened in a fresh editor as a user opens it (File, " Open", "filename
// Entry", the name typed), until its first frame is on screen and the open is
// recorded for undo: every table the editor keeps is new memory.
void BM_OpenInEditor(benchmark::State& state) {
    const bool kv = state.range(1) != 0;
    const std::string name = kv ? files().kvFile(state.range(0)) : files().path("open", state.range(0)) + ".stl";
    if (!kv && !std::filesystem::exists(name) && !replaceFile(name, files().stlBytes(state.range(0))))
        state.SkipWithError("cannot write source");
    size_t peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const size_t before = statusBytes("VmRSS:");
        resetResidentPeak();
        auto display = std::make_unique<Display>();
        auto editor = std::make_unique<Editor>();
        std::string error;
        if (!startEditorWith(*editor, *display, Settings{}, "", error)) state.SkipWithError(error.c_str());
        memdisplay::pushHeld(*display, kScanAlt, true);  // Alt, Enter: the File menu takes the keyboard
        memdisplay::pushHeld(*display, kScanAlt, false);
        memdisplay::pushKey(*display, Key::kEnter);
        memdisplay::pushKey(*display, "o");
        memdisplay::pushKey(*display, "e");
        memdisplay::pushText(*display, name + "\r");
        // The import may read an event as often as every 128 triangles to see
        // whether Esc was pressed: the pointer standing still, so the script does
        // not run out; the loop reads the events it leaves.
        if (!kv)
            for (int64_t i = 0; i < state.range(0); i += 128) memdisplay::pushMouse(*display, 700, 500, 0);
        state.ResumeTiming();
        runScriptToEnd(state, editor);
        peak = std::max(peak, statusBytes("VmHWM:") - before);
    }
    // The most memory the editor took, from its start to the model's first frame.
    state.counters["peakMiB"] = static_cast<double>(peak) / (1 << 20);
    state.SetLabel(kv ? "kv" : "binary stl");
}

}  // namespace

BENCHMARK(BM_OpenInEditor)->Args({4000000, 0})->Args({4000000, 1})->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_StlImport)->Arg(100000)->Arg(1000000)->Arg(4000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stl2kv)->Arg(100000)->Arg(1000000)->Arg(4000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KvLoad)->Arg(100000)->Arg(1000000)->Arg(4000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KvLoadBaseline)->Arg(100000)->Arg(1000000)->Arg(4000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KvSave)->Arg(100000)->Arg(1000000)->Arg(4000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KvSaveBaseline)->Arg(100000)->Arg(1000000)->Arg(4000000)->Unit(benchmark::kMillisecond);
