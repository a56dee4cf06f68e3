// Measures against direct double computations written here: pick distances and
// angles (the angle by the law of cosines), and the box, area, closedness (by
// sorting the selection's edges) and volume (tetrahedra with the origin) of random
// selections of random meshes, the tables built once and reused for every
// selection; and a unit cube by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <tuple>
#include <utility>
#include <vector>

#include "random_mesh.h"
#include "render/workers.h"
#include "tools/measure.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

TEST(MeasurePicks, KeepTheLastThreeAndAgreeWithADirectComputation) {
    MeasurePicks picks;
    EXPECT_FALSE(measurePicks(picks).hasDistance);
    addPick(picks, Vec3{1, 0, 0});
    EXPECT_FALSE(measurePicks(picks).hasDistance);
    addPick(picks, Vec3{0, 0, 0});
    PickMeasures r = measurePicks(picks);
    EXPECT_TRUE(r.hasDistance);
    EXPECT_FALSE(r.hasAngle);
    EXPECT_EQ(r.dx, -1.0);
    EXPECT_EQ(r.distance, 1.0);
    addPick(picks, Vec3{0, 2, 0});
    r = measurePicks(picks);
    EXPECT_EQ(r.distance, 2.0);
    EXPECT_EQ(r.dy, 2.0);
    EXPECT_DOUBLE_EQ(r.angleDegrees, 90.0);
    addPick(picks, Vec3{0, 2, 0});  // the oldest goes; a leg of zero length has no angle
    EXPECT_EQ(picks.count, 3);
    EXPECT_EQ(picks.points[0].x, 0.0f);
    r = measurePicks(picks);
    EXPECT_EQ(r.distance, 0.0);
    EXPECT_FALSE(r.hasAngle);

    std::mt19937 rng(5);
    std::uniform_real_distribution<float> coordinate(-100.0f, 100.0f);
    for (int round = 0; round < 500; ++round) {
        Vec3 p[3];
        for (Vec3& q : p) {
            q = Vec3{coordinate(rng), coordinate(rng), coordinate(rng)};
            addPick(picks, q);
        }
        r = measurePicks(picks);
        const double dx = double(p[2].x) - p[1].x, dy = double(p[2].y) - p[1].y, dz = double(p[2].z) - p[1].z;
        EXPECT_EQ(r.dx, dx);
        EXPECT_EQ(r.dz, dz);
        EXPECT_NEAR(r.distance, std::sqrt(dx * dx + dy * dy + dz * dz), 1e-12 * r.distance);
        const auto length = [](Vec3 a, Vec3 b) {
            const double x = double(a.x) - b.x, y = double(a.y) - b.y, z = double(a.z) - b.z;
            return std::sqrt(x * x + y * y + z * z);
        };
        const double a = length(p[0], p[1]), b = length(p[2], p[1]), c = length(p[0], p[2]);
        const double cosine = (a * a + b * b - c * c) / (2 * a * b);
        ASSERT_TRUE(r.hasAngle);
        EXPECT_NEAR(r.angleDegrees, std::acos(std::clamp(cosine, -1.0, 1.0)) * 180.0 / kPi, 1e-6);
    }
}

// The measures of the selected triangles, computed directly.
struct Direct {
    int32_t triangles = 0;
    double low[3] = {INFINITY, INFINITY, INFINITY}, high[3] = {-INFINITY, -INFINITY, -INFINITY};
    double area = 0, volume = 0;
    double reach = 0;  // the largest coordinate's size
    bool closed = false;
};

Direct directMeasures(const Model& m) {
    Direct d;
    std::map<std::tuple<float, float, float>, int> pointOf;
    std::vector<std::pair<int, int>> edges;
    for (int32_t t = 0; t < m.triangleCount; ++t) {
        if (!isSelected(m, t)) continue;
        ++d.triangles;
        double p[3][3];
        int id[3];
        for (int k = 0; k < 3; ++k) {
            const Vec3 v = m.vertices[m.corner[t].v[k]];
            p[k][0] = v.x;
            p[k][1] = v.y;
            p[k][2] = v.z;
            d.reach = std::max({d.reach, std::fabs(p[k][0]), std::fabs(p[k][1]), std::fabs(p[k][2])});
            for (int a = 0; a < 3; ++a) {
                d.low[a] = std::min(d.low[a], p[k][a]);
                d.high[a] = std::max(d.high[a], p[k][a]);
            }
            id[k] =
                pointOf.emplace(std::make_tuple(v.x + 0.0f, v.y + 0.0f, v.z + 0.0f), int(pointOf.size())).first->second;
        }
        const auto cross = [](const double* u, const double* v, double* out) {
            out[0] = u[1] * v[2] - u[2] * v[1];
            out[1] = u[2] * v[0] - u[0] * v[2];
            out[2] = u[0] * v[1] - u[1] * v[0];
        };
        double e1[3], e2[3], n[3], bc[3];
        for (int a = 0; a < 3; ++a) {
            e1[a] = p[1][a] - p[0][a];
            e2[a] = p[2][a] - p[0][a];
        }
        cross(e1, e2, n);
        d.area += 0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        cross(p[1], p[2], bc);
        const double term = (p[0][0] * bc[0] + p[0][1] * bc[1] + p[0][2] * bc[2]) / 6.0;
        d.volume += term;
        for (int k = 0; k < 3; ++k) {
            const int a = id[k], b = id[(k + 1) % 3];
            if (a != b) edges.emplace_back(std::min(a, b), std::max(a, b));
        }
    }
    // Closed: no edge used exactly once.
    std::sort(edges.begin(), edges.end());
    d.closed = d.triangles > 0;
    for (size_t i = 0; i < edges.size();) {
        size_t j = i;
        while (j < edges.size() && edges[j] == edges[i]) ++j;
        if (j - i == 1) d.closed = false;
        i = j;
    }
    return d;
}

// Returns whether the set was closed, so the callers can see both kinds were met.
bool expectAgree(const SetMeasures& s, const Direct& d) {
    EXPECT_EQ(s.triangles, d.triangles);
    EXPECT_EQ(s.closed, d.closed);
    if (d.triangles == 0 || s.triangles != d.triangles) return false;
    for (int a = 0; a < 3; ++a) {
        EXPECT_EQ(s.low[a], d.low[a]);
        EXPECT_EQ(s.high[a], d.high[a]);
    }
    EXPECT_NEAR(s.area, d.area, 1e-12 * d.area + 1e-300);
    // Over a closed set the origin of the tetrahedra does not matter, up to
    // rounding: each term is a product of three lengths within twice the reach.
    if (d.closed) {
        const double term = 8 * d.reach * d.reach * d.reach;
        EXPECT_NEAR(s.volume, d.volume, 1e-14 * term * d.triangles);
    }
    return d.closed;
}

void selectAt(Model& m, const std::vector<bool>& selected) {
    for (int32_t t = 0; t < m.triangleCount; ++t)
        m.attr[t] = static_cast<uint8_t>(selected[t] ? m.attr[t] | kSelectedBit : m.attr[t] & ~kSelectedBit);
}

// Tetrahedra over a pool of float points, some sharing points, edges or faces,
// each wound one way or the other; after `lead` separate triangles, so that
// tetrahedra can straddle the measure blocks.
Model randomTetrahedra(std::mt19937& rng, int tetrahedra, int lead = 0) {
    Model m;
    initModel(m);
    clearModel(m);
    for (int k = 0; k < lead; ++k) {
        const int32_t a = appendVertexRow(m, Vec3{1000.0f + k, 0, 0});
        appendTriangleRow(m, a, appendVertexRow(m, Vec3{1001.0f + k, 0, 0}), appendVertexRow(m, Vec3{0, 1000, 0}), 0,
                          0);
    }
    std::uniform_real_distribution<float> coordinate(-50.0f, 50.0f);
    std::vector<int32_t> pool;
    for (int k = 0; k < tetrahedra * 2 + 2; ++k)
        pool.push_back(appendVertexRow(m, Vec3{coordinate(rng), coordinate(rng), coordinate(rng)}));
    std::uniform_int_distribution<size_t> pick(0, pool.size() - 1);
    for (int k = 0; k < tetrahedra; ++k) {
        int32_t v[4];
        for (int32_t& c : v) {
            c = pool[pick(rng)];
            if (rng() % 3 == 0) c = appendVertexRow(m, m.vertices[c]);  // a copy of the point
        }
        const int faces[4][3] = {{0, 1, 2}, {0, 3, 1}, {1, 3, 2}, {0, 2, 3}};
        for (const auto& f : faces) appendTriangleRow(m, v[f[0]], v[f[1]], v[f[2]], 0, 0);
    }
    return m;
}

TEST(MeasureSelection, AgreesWithADirectComputationOnRandomSelections) {
    std::mt19937 rng(7);
    int closed = 0, open = 0;
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        Model m = round % 2 == 0 ? randomMesh(rng, 30 + round, 10 + round) : randomTetrahedra(rng, 2 + round % 9);
        MeasureTables tables;
        buildMeasureTables(m, tables);
        // The whole model, then selections on the same tables: triangles at random
        // and whole tetrahedra (closed unless they share faces unevenly).
        std::vector<bool> everything(m.triangleCount, true);
        selectAt(m, everything);
        expectAgree(tables.whole, directMeasures(m));
        expectAgree(measureSelection(m, tables), directMeasures(m));
        for (int selection = 0; selection < 8; ++selection) {
            std::vector<bool> chosen(m.triangleCount);
            for (int32_t t = 0; t < m.triangleCount; ++t)
                chosen[t] = selection % 2 == 0 ? rng() % 2 == 0 : chosen[t / 4 * 4] || (t % 4 == 0 && rng() % 2 == 0);
            selectAt(m, chosen);
            (expectAgree(measureSelection(m, tables), directMeasures(m)) ? closed : open) += 1;
        }
    }
    EXPECT_GT(closed, 50);
    EXPECT_GT(open, 50);
}

// A model large enough to be measured in slices and blocks: the same bits on one
// thread and on a pool of two, and agreement with the direct computation, for
// scattered tetrahedra (blocks partly selected), a run of whole blocks and a
// part of one, everything but one tetrahedron (blocks and their leaving edges),
// and everything but two faces of a tetrahedron that straddles two blocks (open,
// seen only from the edges leaving the other block).
TEST(MeasureSelection, SlicesAndBlocksOnThreadsGiveTheSameBits) {
    std::mt19937 rng(11);
    constexpr int kLead = 2;
    Model m = randomTetrahedra(rng, 20000, kLead);
    MeasureTables tables;
    buildMeasureTables(m, tables);
    const std::shared_ptr<WorkerPool> pool = makeWorkerPool(2);
    const int32_t n = m.triangleCount;
    const auto tetrahedron = [&](int32_t t) { return (t - kLead) / 4; };
    const int32_t straddling = tetrahedron(10 * kMeasureBlock);
    for (int selection = 0; selection < 4; ++selection) {
        SCOPED_TRACE(selection);
        std::vector<bool> chosen(n);
        for (int32_t t = kLead; t < n; ++t) {
            const int32_t face = (t - kLead) % 4;
            if (selection == 0) chosen[t] = face == 0 ? rng() % 3 == 0 : chosen[t - face];
            if (selection == 1) chosen[t] = t >= 3 * kMeasureBlock + 2 && t < 3 * n / 5 / 4 * 4 + 2;
            if (selection == 2) chosen[t] = tetrahedron(t) != 4000;
            if (selection == 3) chosen[t] = tetrahedron(t) != straddling || face >= 2;
        }
        selectAt(m, chosen);
        const SetMeasures alone = measureSelection(m, tables, nullptr);
        const SetMeasures shared = measureSelection(m, tables, pool.get());
        EXPECT_EQ(alone.area, shared.area);
        EXPECT_EQ(alone.volume, shared.volume);
        EXPECT_EQ(alone.closed, shared.closed);
        expectAgree(shared, directMeasures(m));
        EXPECT_EQ(shared.closed, selection != 3);
    }
}

TEST(MeasureSelection, UnitCubeByHand) {
    Model m;
    initModel(m);
    clearModel(m);
    const Vec3 p[8] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    addQuad(m, p[0], p[3], p[2], p[1], Winding::A);
    addQuad(m, p[4], p[5], p[6], p[7], Winding::A);
    addQuad(m, p[0], p[1], p[5], p[4], Winding::A);
    addQuad(m, p[1], p[2], p[6], p[5], Winding::A);
    addQuad(m, p[2], p[3], p[7], p[6], Winding::A);
    addQuad(m, p[3], p[0], p[4], p[7], Winding::A);
    MeasureTables tables;
    buildMeasureTables(m, tables);
    EXPECT_TRUE(tables.whole.closed);
    EXPECT_EQ(tables.whole.area, 6.0);
    EXPECT_EQ(std::fabs(tables.whole.volume), 1.0);
    EXPECT_EQ(tables.whole.high[2] - tables.whole.low[2], 1.0);

    for (int32_t t = 0; t < 6; ++t) m.attr[t] |= kSelectedBit;  // three faces: open
    const SetMeasures half = measureSelection(m, tables);
    EXPECT_EQ(half.triangles, 6);
    EXPECT_FALSE(half.closed);
    EXPECT_EQ(half.area, 3.0);

    m.triangleCount = 11;  // one triangle gone: the model is open
    buildMeasureTables(m, tables);
    EXPECT_FALSE(tables.whole.closed);

    clearModel(m);
    buildMeasureTables(m, tables);
    EXPECT_EQ(tables.whole.triangles, 0);
    EXPECT_FALSE(tables.whole.closed);
    EXPECT_EQ(measureSelection(m, tables).triangles, 0);
}

}  // namespace
