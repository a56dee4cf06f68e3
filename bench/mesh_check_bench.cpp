// The check on a closed sphere of about 1M triangles, beside a plain reference
// check in the same run: sort the 3M directed edges by their undirected key, count
// each edge's uses and directions, and join the shells with a union-find.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <utility>
#include <vector>

#include "sphere.h"
#include "tools/mesh_check.h"
#include "tools/mesh_repair.h"

namespace {

constexpr int64_t kTriangles = 1000000;

const Model& closedSphere() {
    static const Model sphere = [] {
        Model m;
        initModel(m);
        buildSphere(m, sphereStacks(kTriangles), 10.0f);
        return m;
    }();
    return sphere;
}

void BM_Check(benchmark::State& state) {
    const Model& m = closedSphere();
    MeshCheck check;
    for (auto _ : state) {
        const CheckFigures f = checkMesh(check, m);
        benchmark::DoNotOptimize(f.volume);
        if (!f.closed()) state.SkipWithError("the sphere is not closed");
    }
    state.SetItemsProcessed(state.iterations() * m.triangleCount);
}
// Wall time: the check works on two threads, and the user waits for both.
BENCHMARK(BM_Check)->Unit(benchmark::kMillisecond)->UseRealTime();

int32_t root(std::vector<int32_t>& parent, int32_t t) {
    while (parent[t] != t) t = parent[t] = parent[parent[t]];
    return t;
}

// One 64-bit key per directed edge, sorted directly: low vertex (20 bits), high
// vertex (20), direction (1), triangle (20); the sphere's counts fit.
void BM_ReferenceCheck(benchmark::State& state) {
    const Model& m = closedSphere();
    const int32_t n = m.triangleCount;
    if (n >= (1 << 20) || m.vertexCount >= (1 << 20)) state.SkipWithError("keys hold 20-bit indices");
    std::vector<uint64_t> keys(3 * static_cast<size_t>(n));
    std::vector<int32_t> parent(n);
    constexpr uint64_t kTriangleMask = (1u << 20) - 1;
    for (auto _ : state) {
        for (int32_t t = 0; t < n; ++t)
            for (int k = 0; k < 3; ++k) {
                const uint64_t a = static_cast<uint32_t>(m.corner[t].v[k]);
                const uint64_t b = static_cast<uint32_t>(m.corner[t].v[(k + 1) % 3]);
                keys[3 * t + k] = std::min(a, b) << 41 | std::max(a, b) << 21 | (a < b ? 1u << 20 : 0u) | t;
            }
        std::sort(keys.begin(), keys.end());
        std::iota(parent.begin(), parent.end(), 0);
        int64_t open = 0, nonManifold = 0, flipped = 0;
        const uint64_t* key = keys.data();
        const uint64_t* const last = key + keys.size();
        while (key != last) {
            const uint64_t* next = key + 1;
            while (next != last && *next >> 21 == *key >> 21) ++next;
            const int64_t uses = next - key;
            open += uses == 1;
            nonManifold += uses >= 3;
            flipped += uses == 2 && ((key[0] >> 20) & 1) == ((key[1] >> 20) & 1);
            for (const uint64_t* k = key + 1; k != next; ++k) {
                const int32_t a = root(parent, static_cast<int32_t>(*key & kTriangleMask));
                const int32_t b = root(parent, static_cast<int32_t>(*k & kTriangleMask));
                parent[std::max(a, b)] = std::min(a, b);
            }
            key = next;
        }
        int64_t shells = 0;
        for (int32_t t = 0; t < n; ++t) shells += root(parent, t) == t;
        benchmark::DoNotOptimize(shells + open + nonManifold + flipped);
        if (open + nonManifold + flipped != 0 || shells != 1) state.SkipWithError("reference: not one closed shell");
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ReferenceCheck)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

namespace {

// The sphere with every 1000th triangle deleted: about 1,000 holes of one triangle.
Model holedSphere() {
    Model m = closedSphere();
    for (int32_t t = 0; t < m.triangleCount; t += 1000) markForRemoval(m, t);
    compactTriangles(m);
    return m;
}

// The sphere with every 1000th triangle turned.
Model flippedSphere() {
    Model m = closedSphere();
    for (int32_t t = 0; t < m.triangleCount; t += 1000) std::swap(m.corner[t].v[1], m.corner[t].v[2]);
    return m;
}

// Each repair once, as the first command of an editor that has just loaded the
// model: on a fresh copy and with fresh working memory, whose first touch counts.
// Making the copy and the buffers and freeing them are outside the timing, and so
// is the undo step the editor's loop records afterwards. Wall time: the checks
// inside use two threads.
template <typename Repair>
void runRepair(benchmark::State& state, const Model& start, Repair&& repair) {
    for (auto _ : state) {
        state.PauseTiming();
        auto m = std::make_unique<Model>(start);
        auto buffers = std::make_unique<RepairBuffers>();
        state.ResumeTiming();
        const RepairReport report = repair(*m, *buffers);
        state.PauseTiming();
        benchmark::DoNotOptimize(report.changed);
        if (report.result != RepairResult::Improved) state.SkipWithError("the repair did not improve the model");
        buffers.reset();
        m.reset();
        state.ResumeTiming();
    }
}

void BM_RepairFillHoles(benchmark::State& state) {
    static const Model start = holedSphere();
    runRepair(state, start, [](Model& m, RepairBuffers& b) { return fillHoles(m, b, 0); });
}
BENCHMARK(BM_RepairFillHoles)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RepairWeld(benchmark::State& state) {
    // Every other triangle on corners of its own, 1e-5 away: hairline slits everywhere.
    static const Model start = [] {
        Model m = closedSphere();
        ensureVertexRoom(m, m.vertexCount + 3 * m.triangleCount / 2 + 3);
        for (int32_t t = 1; t < m.triangleCount; t += 2)
            for (int32_t& v : m.corner[t].v) {
                const Vec3 p = m.vertices[v];
                v = m.vertexCount;
                m.vertices[m.vertexCount++] = Vec3{p.x + 1e-5f, p.y, p.z};
            }
        return m;
    }();
    runRepair(state, start, [](Model& m, RepairBuffers& b) { return weldVertices(m, b, 1e-4f); });
}
BENCHMARK(BM_RepairWeld)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RepairUnifyOrientation(benchmark::State& state) {
    static const Model start = flippedSphere();
    runRepair(state, start, [](Model& m, RepairBuffers& b) { return unifyOrientation(m, b); });
}
BENCHMARK(BM_RepairUnifyOrientation)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RepairRemoveDuplicates(benchmark::State& state) {
    static const Model start = [] {
        Model m = closedSphere();
        const int32_t n = m.triangleCount;
        for (int32_t t = 0; t < n; t += 1000)
            appendTriangleRow(m, m.corner[t].v[1], m.corner[t].v[2], m.corner[t].v[0], 0, 0);
        return m;
    }();
    runRepair(state, start, [](Model& m, RepairBuffers& b) { return removeDegenerateDuplicatesFins(m, b); });
}
BENCHMARK(BM_RepairRemoveDuplicates)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MakePrintable(benchmark::State& state) {
    static const Model start = holedSphere();
    runRepair(state, start, [](Model& m, RepairBuffers& b) { return makePrintable(m, b, 1e-4f, 0); });
}
BENCHMARK(BM_MakePrintable)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
