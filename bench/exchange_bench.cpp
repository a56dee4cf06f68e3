// OBJ and PLY on a sphere of about a million triangles, each beside its floor in
// the same run: opening a text file against reading it and parsing its numbers
// with std::from_chars in a plain loop, opening binary PLY against one read of the
// file, and each writer against formatting the same numbers into a buffer and one
// durable write of it (write, sync, rename, as every save does).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "model/file_io.h"
#include "model/model_files.h"
#include "model/obj_file.h"
#include "model/ply_file.h"
#include "model/status.h"
#include "read_floor.h"
#include "sphere.h"
#include "tests/temp_dir.h"

namespace {

constexpr int64_t kTriangles = 1000000;

struct ExchangeFiles {
    TempDir dir{"korven-exchange-bench"};
    Model sphere;
    std::string obj, plyAscii, plyBinary;

    ExchangeFiles() {
        initModel(sphere);
        buildSphere(sphere, sphereStacks(kTriangles), 100.0f);
        obj = (dir.path / "sphere.obj").string();
        plyBinary = (dir.path / "sphere.ply").string();
        plyAscii = (dir.path / "sphere-ascii.ply").string();
        exportByExtension(sphere, obj);
        exportByExtension(sphere, plyBinary);
        replaceFile(plyAscii, asciiPly(sphere));
    }

    static std::vector<uint8_t> asciiPly(const Model& m) {
        std::string text = "ply\nformat ascii 1.0\nelement vertex " + std::to_string(m.vertexCount) +
                           "\nproperty float x\nproperty float y\nproperty float z\nelement face " +
                           std::to_string(m.triangleCount) + "\nproperty list uchar int vertex_indices\nend_header\n";
        char line[64];
        for (int32_t v = 0; v < m.vertexCount; ++v) {
            char* p = line;
            for (float x : {m.vertices[v].x, m.vertices[v].y, m.vertices[v].z}) {
                p = std::to_chars(p, line + sizeof line, x).ptr;
                *p++ = ' ';
            }
            p[-1] = '\n';
            text.append(line, p);
        }
        for (int32_t t = 0; t < m.triangleCount; ++t) {
            char* p = line;
            *p++ = '3';
            for (int32_t c : m.corner[t].v) {
                *p++ = ' ';
                p = std::to_chars(p, line + sizeof line, c).ptr;
            }
            *p++ = '\n';
            text.append(line, p);
        }
        return {text.begin(), text.end()};
    }
};

ExchangeFiles& files() {
    static ExchangeFiles f;
    return f;
}

void open(benchmark::State& state, const std::string& name) {
    Model model;
    initModel(model);
    bool colours = false;
    std::string current;
    for (auto _ : state) {
        if (openModelFile(model, colours, current, name, nullptr) != Status::FileLoaded) state.SkipWithError("open");
        benchmark::DoNotOptimize(model.triangleCount);
    }
    state.counters["triangles"] = model.triangleCount;
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(name)));
}

// The floor of a text format: the whole file read, then every number of its
// vertex and face lines parsed with std::from_chars (coordinates as float,
// indices as int), nothing stored.
void parseFloor(benchmark::State& state, const std::string& name, bool ply) {
    for (auto _ : state) {
        FileBytes bytes;
        if (!readWholeFile(name, bytes)) state.SkipWithError("read");
        const char* p = reinterpret_cast<const char*>(bytes.data.get());
        const char* end = p + bytes.size;
        int64_t plyVertices = 0;
        if (ply) {
            const char* count = std::strstr(p, "element vertex ") + 15;
            std::from_chars(count, end, plyVertices);
            p = std::strstr(p, "end_header\n") + 11;
        }
        float sum = 0;
        int64_t indices = 0;
        for (int64_t line = 0; p < end; ++line) {
            const char* eol = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
            if (eol == nullptr) eol = end;
            bool vertex = line < plyVertices;
            if (!ply) {
                vertex = p[0] == 'v';
                if ((p[0] != 'v' && p[0] != 'f') || p[1] != ' ') p = eol;  // not a vertex or a face
                p += 2;
            }
            while (p < eol) {
                const char* next;
                if (vertex) {
                    float f = 0;
                    next = std::from_chars(p, eol, f).ptr;
                    sum += f;
                } else {
                    int i = 0;
                    next = std::from_chars(p, eol, i).ptr;
                    indices += i;
                }
                p = next == p ? next + 1 : next;
                while (p < eol && (*p == ' ' || *p == '/')) ++p;
            }
            p = eol + 1;
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(indices);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(name)));
}

void BM_OpenObj(benchmark::State& state) { open(state, files().obj); }
void BM_OpenObjFloor(benchmark::State& state) { parseFloor(state, files().obj, false); }
void BM_OpenPlyAscii(benchmark::State& state) { open(state, files().plyAscii); }
void BM_OpenPlyAsciiFloor(benchmark::State& state) { parseFloor(state, files().plyAscii, true); }
void BM_OpenPlyBinary(benchmark::State& state) { open(state, files().plyBinary); }

// One read call of the whole binary file into a buffer that already exists.
void BM_OpenPlyBinaryFloor(benchmark::State& state) { timeOneRead(state, files().plyBinary); }

// What one read cannot show: an open fills new tables, in memory fresh from the
// system (the model keeps its own until the file is accepted). The floor with that
// work: one read into a warm buffer, then the vertex, corner, colour and group
// tables allocated anew and every row written once from the bytes.
void BM_OpenPlyBinaryFreshTablesFloor(benchmark::State& state) {
    const std::string& name = files().plyBinary;
    const Model& m = files().sphere;
    const auto vertices = static_cast<size_t>(m.vertexCount), triangles = static_cast<size_t>(m.triangleCount);
    std::vector<uint8_t> buffer(std::filesystem::file_size(name));
    const size_t body = buffer.size() - vertices * 12 - triangles * 17;
    for (auto _ : state) {
        const int fd = ::open(name.c_str(), O_RDONLY);
        benchmark::DoNotOptimize(::read(fd, buffer.data(), buffer.size()));
        ::close(fd);
        RowTable<Vec3> v;
        RowTable<TriCorners> c;
        RowTable<ColourWord> colours;
        RowTable<uint8_t> groups;
        v.resize(vertices);
        c.resize(triangles);
        colours.resize(triangles);
        groups.resize(triangles);
        std::memcpy(v.data(), buffer.data() + body, vertices * 12);
        const uint8_t* q = buffer.data() + body + vertices * 12;
        for (size_t t = 0; t < triangles; ++t, q += 17) {
            std::memcpy(&c[t], q + 1, 12);
            colours[t] = static_cast<ColourWord>(q[13] << 7 | q[14] << 2 | q[15] >> 3);
            groups[t] = q[16];
        }
        benchmark::DoNotOptimize(v.data());
        benchmark::DoNotOptimize(c.data());
        benchmark::DoNotOptimize(colours.data());
        benchmark::DoNotOptimize(groups.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(buffer.size()));
}

void write(benchmark::State& state, const char* name) {
    const std::string path = (files().dir.path / name).string();
    for (auto _ : state) {
        if (exportByExtension(files().sphere, path) != Status::FileSaved) state.SkipWithError("write");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(path)));
}

// `bytes` saved as every save is: written to a new file, forced to the disk and
// renamed over `name` (replaceFile), since a save must survive a power cut.
void writeOnce(const std::string& name, const uint8_t* bytes, size_t size) {
    benchmark::DoNotOptimize(replaceFile(name, std::span<const uint8_t>(bytes, size)));
}

void BM_WriteObj(benchmark::State& state) { write(state, "out.obj"); }
void BM_WritePly(benchmark::State& state) { write(state, "out.ply"); }

// The floor of OBJ: every coordinate and index formatted by std::to_chars
// (shortest round-trip form) into a buffer of the right size, then one durable write.
void BM_WriteObjFloor(benchmark::State& state) {
    const Model& m = files().sphere;
    const std::string path = (files().dir.path / "plain.obj").string();
    std::vector<char> buffer(static_cast<size_t>(m.vertexCount) * 50 + static_cast<size_t>(m.triangleCount) * 40);
    for (auto _ : state) {
        char* p = buffer.data();
        for (int32_t v = 0; v < m.vertexCount; ++v) {
            *p++ = 'v';
            for (float x : {m.vertices[v].x, m.vertices[v].y, m.vertices[v].z}) {
                *p++ = ' ';
                p = std::to_chars(p, p + 16, x).ptr;
            }
            *p++ = '\n';
        }
        for (int32_t t = 0; t < m.triangleCount; ++t) {
            *p++ = 'f';
            for (int32_t c : m.corner[t].v) {
                *p++ = ' ';
                p = std::to_chars(p, p + 12, c + 1).ptr;
            }
            *p++ = '\n';
        }
        writeOnce(path, reinterpret_cast<const uint8_t*>(buffer.data()), static_cast<size_t>(p - buffer.data()));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(path)));
}

// The floor of binary PLY: the same numbers copied into a buffer, then one durable
// write.
void BM_WritePlyFloor(benchmark::State& state) {
    const Model& m = files().sphere;
    const std::string path = (files().dir.path / "plain.ply").string();
    std::vector<uint8_t> buffer(static_cast<size_t>(m.vertexCount) * 12 + static_cast<size_t>(m.triangleCount) * 17);
    for (auto _ : state) {
        uint8_t* p = buffer.data();
        std::memcpy(p, m.vertices.data(), static_cast<size_t>(m.vertexCount) * 12);
        p += static_cast<size_t>(m.vertexCount) * 12;
        for (int32_t t = 0; t < m.triangleCount; ++t, p += 17) {
            p[0] = 3;
            std::memcpy(p + 1, m.corner[t].v, 12);
            p[13] = p[14] = p[15] = static_cast<uint8_t>(m.colour[t]);
            p[16] = m.attr[t];
        }
        writeOnce(path, buffer.data(), buffer.size());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(buffer.size()));
}

}  // namespace

BENCHMARK(BM_OpenObj)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenObjFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenPlyAscii)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenPlyAsciiFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenPlyBinary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenPlyBinaryFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenPlyBinaryFreshTablesFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteObj)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteObjFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WritePly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WritePlyFloor)->Unit(benchmark::kMillisecond);
