// The check on a closed sphere of about 1M triangles, beside a plain reference
// check in the same run: sort the 3M directed edges by their undirected key, count
// each edge's uses and directions, and join the shells with a union-find.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <numeric>
#include <vector>

#include "sphere.h"
#include "tools/mesh_check.h"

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
BENCHMARK(BM_Check)->Unit(benchmark::kMillisecond);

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
BENCHMARK(BM_ReferenceCheck)->Unit(benchmark::kMillisecond);

}  // namespace
