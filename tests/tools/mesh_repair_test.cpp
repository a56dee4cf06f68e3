// The repairs as properties over random damage: closed models come back closed and
// outward, flat holes are covered exactly, closed models are left alone, worse
// results are put back, and hostile models neither crash nor hang.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "mesh_cases.h"
#include "tools/mesh_fill.h"
#include "tools/mesh_repair.h"

namespace {

using namespace meshcases;

std::vector<std::array<int32_t, 3>> cornersOf(const Model& m) {
    std::vector<std::array<int32_t, 3>> out;
    for (int32_t t = 0; t < m.triangleCount; ++t) out.push_back({m.corner[t].v[0], m.corner[t].v[1], m.corner[t].v[2]});
    return out;
}

// Removes a patch: a random triangle and those sharing a corner with it.
void cutPatch(Model& m, std::mt19937& random) {
    const int32_t seed = static_cast<int32_t>(random() % m.triangleCount);
    const TriCorners s = m.corner[seed];
    for (int32_t t = 0; t < m.triangleCount; ++t)
        for (int32_t v : m.corner[t].v)
            if (v == s.v[0] || v == s.v[1] || v == s.v[2]) markForRemoval(m, t);
    compactTriangles(m);
}

TEST(MeshRepair, MakePrintableClosesPatchedHolesAndKeepsTheOriginal) {
    std::mt19937 random(7);
    RepairBuffers buffers;
    for (int round = 0; round < 25; ++round) {
        Model m;
        emptyModel(m, 0, 0);
        // Fine enough that a patch's loop lies nearly flat (the fill leaves loops
        // whose shadow crosses itself open).
        addTorus(m, 30 + static_cast<int32_t>(random() % 20), 16 + static_cast<int32_t>(random() % 8), Vec3{0, 0, 0});
        if (round % 2 == 0) addBox(m, Vec3{20, 20, 20}, Vec3{23, 24, 25});
        const int patches = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < patches; ++i) cutPatch(m, random);
        const auto original = cornersOf(m);
        const RepairReport report = makePrintable(m, buffers, 0.0f, 0);
        SCOPED_TRACE("round " + std::to_string(round));
        EXPECT_TRUE(report.figures.closed()) << report.figures.openEdges << " " << report.figures.nonManifoldEdges
                                             << " " << report.figures.flippedEdges << " left " << report.holesLeft;
        EXPECT_GT(report.figures.volume, 0.0);
        EXPECT_EQ(report.holesLeft, 0);
        EXPECT_GE(report.holesFilled, 1);
        const auto now = cornersOf(m);
        ASSERT_GE(now.size(), original.size());
        EXPECT_TRUE(std::equal(original.begin(), original.end(), now.begin())) << "an original triangle changed";
        for (int32_t t = static_cast<int32_t>(original.size()); t < m.triangleCount; ++t) {
            EXPECT_EQ(m.attr[t], 1) << "the neighbours' part group";
            EXPECT_EQ(m.colour[t], 0x1234) << "the neighbours' colour";
        }
    }
}

// A flat grid of unit squares with random squares taken out: every hole's fill
// covers exactly the area taken out, facing the same way as the grid.
TEST(MeshRepair, FlatHolesAreCoveredExactly) {
    std::mt19937 random(11);
    RepairBuffers buffers;
    for (int round = 0; round < 20; ++round) {
        Model m;
        emptyModel(m, 0, 0);
        const int32_t size = 12;
        for (int32_t y = 0; y <= size; ++y)
            for (int32_t x = 0; x <= size; ++x)
                appendVertexRow(m, Vec3{static_cast<float>(x), static_cast<float>(y), 0.0f});
        // Inner squares only, at least one square apart, so no hole reaches the rim.
        int32_t removed = 0;
        for (int32_t y = 0; y < size; ++y)
            for (int32_t x = 0; x < size; ++x) {
                const bool inner = x >= 1 && x + 1 < size && y % 2 == 1 && y + 1 < size;
                const bool hole = inner && random() % (x % 2 == 1 ? 3 : 5) == 0;
                const int32_t v = y * (size + 1) + x, w = v + size + 1;
                if (hole) {
                    ++removed;
                    continue;
                }
                addRow(m, v, v + 1, w + 1);
                addRow(m, w + 1, w, v);
            }
        const int32_t before = m.triangleCount;
        MeshCheck check;
        const double areaBefore = checkMesh(check, m).area;
        // Holes are runs of at most ten squares (22 edges); the rim has 48.
        checkMesh(buffers.check, m);
        const LoopFill fill = fillOpenLoops(m, buffers, 30);
        double added = 0.0;
        for (int32_t t = before; t < m.triangleCount; ++t) {
            const Vec3 a = m.vertices[m.corner[t].v[0]], b = m.vertices[m.corner[t].v[1]],
                       c = m.vertices[m.corner[t].v[2]];
            const double z = (double{b.x} - a.x) * (double{c.y} - a.y) - (double{b.y} - a.y) * (double{c.x} - a.x);
            EXPECT_GT(z, 0.0) << "faces up like the grid";
            added += z / 2;
        }
        SCOPED_TRACE("round " + std::to_string(round));
        EXPECT_EQ(added, static_cast<double>(removed));
        EXPECT_EQ(fill.left, 1) << "the rim";
        const CheckFigures after = checkMesh(check, m);
        EXPECT_EQ(after.openEdges, 4 * size);
        EXPECT_EQ(after.nonManifoldEdges + after.flippedEdges + after.degenerate, 0);
        EXPECT_EQ(after.area, areaBefore + added);
    }
}

// Tubes standing on one plane with their feet open: a pipe (outer and inner wall,
// roofed by a ring) with a rod inside it, every ring a random star around the
// axis, in a random plane. The three open loops nest in the plane: the fill must
// cover the pipe's ring and the rod's foot exactly, face out and close the model.
struct NestedFeet {
    Model m;
    std::vector<std::vector<int32_t>> feet;  // the foot of each ring, in order round the axis
};

NestedFeet nestedFeet(std::mt19937& random, bool oblique) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    NestedFeet s;
    emptyModel(s.m, 0, 0);
    // A random turn of the axis (or none), and a shift.
    const double a = oblique ? 6.3 * unit(random) : 0.0, b = oblique ? 3.1 * unit(random) : 0.0;
    const double shift[3] = {20 * unit(random) - 10, 20 * unit(random) - 10, 20 * unit(random) - 10};
    auto place = [&](double x, double y, double z) {
        const double x1 = std::cos(a) * x - std::sin(a) * y, y1 = std::sin(a) * x + std::cos(a) * y;
        const double y2 = std::cos(b) * y1 - std::sin(b) * z, z2 = std::sin(b) * y1 + std::cos(b) * z;
        return appendVertexRow(s.m, Vec3{static_cast<float>(x1 + shift[0]), static_cast<float>(y2 + shift[1]),
                                         static_cast<float>(z2 + shift[2])});
    };
    // Enough sides that no side of a ring comes nearer the axis than the ring inside it.
    const int32_t pipeSides = 12 + static_cast<int32_t>(random() % 20),
                  rodSides = 6 + static_cast<int32_t>(random() % 12);
    const double height = 1 + 4 * unit(random);
    // A wall from foot to top, rings of radius r(angle), facing away from the axis
    // (or towards it for the pipe's inner wall).
    auto ring = [&](int32_t sides, double lo, double hi, std::vector<double>& angle) {
        std::vector<int32_t> foot, top;
        for (int32_t i = 0; i < sides; ++i) {
            const double r = lo + (hi - lo) * unit(random);
            foot.push_back(place(r * std::cos(angle[i]), r * std::sin(angle[i]), 0));
            top.push_back(place(r * std::cos(angle[i]), r * std::sin(angle[i]), height));
        }
        return std::pair{foot, top};
    };
    auto angles = [&](int32_t sides) {
        std::vector<double> angle;
        for (int32_t i = 0; i < sides; ++i) angle.push_back(6.283185307179586 * (i + 0.8 * unit(random)) / sides);
        return angle;
    };
    auto wall = [&](const std::vector<int32_t>& foot, const std::vector<int32_t>& top, bool outward) {
        const size_t n = foot.size();
        for (size_t i = 0; i < n; ++i) {
            const size_t j = (i + 1) % n;
            if (outward) {
                addRow(s.m, foot[i], foot[j], top[j]);
                addRow(s.m, foot[i], top[j], top[i]);
            } else {
                addRow(s.m, foot[j], foot[i], top[i]);
                addRow(s.m, foot[j], top[i], top[j]);
            }
        }
    };
    std::vector<double> pipeAngle = angles(pipeSides), rodAngle = angles(rodSides);
    const auto [outerFoot, outerTop] = ring(pipeSides, 8, 10, pipeAngle);
    const auto [innerFoot, innerTop] = ring(pipeSides, 4.5, 7, pipeAngle);
    const auto [rodFoot, rodTop] = ring(rodSides, 1, 3.5, rodAngle);
    wall(outerFoot, outerTop, true);
    wall(innerFoot, innerTop, false);
    wall(rodFoot, rodTop, true);
    // Roofs: the pipe's ring by quads between the walls, the rod's by a fan.
    for (int32_t i = 0; i < pipeSides; ++i) {
        const int32_t j = (i + 1) % pipeSides;
        addRow(s.m, innerTop[i], outerTop[i], outerTop[j]);
        addRow(s.m, innerTop[i], outerTop[j], innerTop[j]);
    }
    const int32_t centre = place(0, 0, height);
    for (int32_t i = 0; i < rodSides; ++i) addRow(s.m, centre, rodTop[i], rodTop[(i + 1) % rodSides]);
    s.feet = {outerFoot, innerFoot, rodFoot};
    return s;
}

// Half the length of the loop's Newell sum: its area when it lies in a plane.
double loopArea(const Model& m, const std::vector<int32_t>& loop) {
    double s[3] = {0, 0, 0};
    for (size_t i = 0; i < loop.size(); ++i) {
        const Vec3 p = m.vertices[loop[i]], q = m.vertices[loop[(i + 1) % loop.size()]];
        s[0] += (double{p.y} - q.y) * (double{p.z} + q.z);
        s[1] += (double{p.z} - q.z) * (double{p.x} + q.x);
        s[2] += (double{p.x} - q.x) * (double{p.y} + q.y);
    }
    return std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]) / 2;
}

TEST(MeshRepair, NestedFlatLoopsAreFilledAsOnePolygonWithHoles) {
    std::mt19937 random(23);
    RepairBuffers buffers;
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        NestedFeet s = nestedFeet(random, round % 2 == 1);
        Model& m = s.m;
        const int32_t before = m.triangleCount;
        const RepairReport report = fillHoles(m, buffers, 0);
        ASSERT_EQ(report.result, RepairResult::Improved);
        EXPECT_EQ(report.holesFilled, 3);
        EXPECT_TRUE(report.figures.closed());
        EXPECT_GT(report.figures.volume, 0.0) << "the feet face out";
        // The ring between the pipe's walls and the rod's foot, nothing more.
        double filled = 0.0;
        for (int32_t t = before; t < m.triangleCount; ++t) {
            const TriCorners c = m.corner[t];
            filled += meshcheck::area(m.vertices[c.v[0]], m.vertices[c.v[1]], m.vertices[c.v[2]]);
        }
        const double expected = loopArea(m, s.feet[0]) - loopArea(m, s.feet[1]) + loopArea(m, s.feet[2]);
        EXPECT_NEAR(filled, expected, 1e-5 * expected);
        EXPECT_EQ(meshcheck::referenceCheck(m).figures.nonManifoldEdges, 0);
    }
}

TEST(MeshRepair, RepairsLeaveAClosedModelAsItIs) {
    Model m;
    emptyModel(m, 0, 0);
    addTorus(m, 16, 9, Vec3{1, 2, 3});
    addBox(m, Vec3{-30, 0, 0}, Vec3{-25, 1, 2});
    const auto original = cornersOf(m);
    RepairBuffers buffers;
    using Repair = RepairReport (*)(Model&, RepairBuffers&);
    const Repair repairs[] = {
        [](Model& x, RepairBuffers& b) { return weldVertices(x, b, 0.5f); },
        [](Model& x, RepairBuffers& b) { return removeDegenerateDuplicatesFins(x, b); },
        [](Model& x, RepairBuffers& b) { return unifyOrientation(x, b); },
        [](Model& x, RepairBuffers& b) { return fillHoles(x, b, 0); },
        [](Model& x, RepairBuffers& b) { return makePrintable(x, b, 1e-3f, 0); },
    };
    for (const Repair repair : repairs) {
        m.modelChanged = false;
        const RepairReport report = repair(m, buffers);
        EXPECT_EQ(report.result, RepairResult::NothingToRepair);
        EXPECT_EQ(report.changed, 0);
        EXPECT_FALSE(m.modelChanged);
        EXPECT_EQ(cornersOf(m), original);
    }
}

TEST(MeshRepair, UnifyOrientationTurnsTheFewAndThenWholeInwardShells) {
    std::mt19937 random(3);
    RepairBuffers buffers;
    for (int round = 0; round < 12; ++round) {
        Model m;
        emptyModel(m, 0, 0);
        addTorus(m, 20, 10, Vec3{0, 0, 0});
        addBox(m, Vec3{30, 0, 0}, Vec3{32, 2, 2});
        MeshCheck check;
        const double volume = checkMesh(check, m).volume;
        const bool insideOut = round % 2 == 1;
        if (insideOut)
            for (int32_t t = 0; t < m.triangleCount; ++t) std::swap(m.corner[t].v[1], m.corner[t].v[2]);
        for (int i = 0; i < 30; ++i) {
            const int32_t t = static_cast<int32_t>(random() % m.triangleCount);
            std::swap(m.corner[t].v[1], m.corner[t].v[2]);
        }
        const RepairReport report = unifyOrientation(m, buffers);
        EXPECT_EQ(report.result, RepairResult::Improved);
        EXPECT_TRUE(report.figures.closed());
        EXPECT_EQ(report.figures.inwardShells, 0);
        EXPECT_NEAR(report.figures.volume, volume, 1e-9 * volume);
        EXPECT_EQ(report.nonOrientable, 0);
    }
}

// An inside-out box beside an inside-out torus with a hole, both with a few
// triangles flipped: unify turns the flipped few back in both, then turns the
// closed box over, but not the open torus. The result is the model built
// without the flips, with the box outward, corner for corner.
TEST(MeshRepair, UnifyOrientationTurnsOverClosedShellsOnly) {
    std::mt19937 random(11);
    auto build = [](Model& m) {
        emptyModel(m, 0, 0);
        addTorus(m, 16, 8, Vec3{0, 0, 0});
        markForRemoval(m, 5);
        compactTriangles(m);
        for (int32_t t = 0; t < m.triangleCount; ++t) std::swap(m.corner[t].v[1], m.corner[t].v[2]);
        addBox(m, Vec3{30, 0, 0}, Vec3{32, 2, 2});
    };
    Model expected;
    build(expected);
    for (int round = 0; round < 4; ++round) {
        Model m;
        build(m);
        const int32_t box = m.triangleCount - 12;  // the box's first triangle
        for (int32_t t = box; t < m.triangleCount; ++t) std::swap(m.corner[t].v[1], m.corner[t].v[2]);
        for (int i = 0; i < 8; ++i) {
            const int32_t t = static_cast<int32_t>(random() % box);
            std::swap(m.corner[t].v[1], m.corner[t].v[2]);
        }
        if (round % 2 == 1) std::swap(m.corner[box + 3].v[1], m.corner[box + 3].v[2]);
        RepairBuffers buffers;
        const RepairReport report = unifyOrientation(m, buffers);
        EXPECT_EQ(report.figures.flippedEdges, 0) << round;
        EXPECT_EQ(report.figures.inwardShells, 0) << round;
        ASSERT_EQ(m.triangleCount, expected.triangleCount);
        for (int32_t t = 0; t < m.triangleCount; ++t)
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(m.corner[t].v[k], expected.corner[t].v[k]) << round << " triangle " << t;
    }
}

// Every corner of a torus on a copy of its own, jittered within a box of the
// tolerance's size: the weld must join each vertex to exactly the vertex a plain
// search over all earlier kept vertices finds, wherever the copies fall on the grid.
TEST(MeshRepair, WeldJoinsWhatAPlainSearchJoins) {
    std::mt19937 random(31);
    RepairBuffers buffers;
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Model m;
        emptyModel(m, 0, 0);
        addTorus(m, 12, 8, Vec3{0, 0, 0});
        const float tolerance = 0.01f * static_cast<float>(1 + round);
        std::uniform_real_distribution<float> jitter(-0.3f * tolerance, 0.3f * tolerance);
        const std::vector<Vec3> torus(m.vertices.begin(), m.vertices.begin() + m.vertexCount);
        for (int32_t t = 0; t < m.triangleCount; ++t)
            for (int32_t& v : m.corner[t].v) {
                const Vec3 p = torus[v];
                v = appendVertexRow(m, Vec3{p.x + jitter(random), p.y + jitter(random), p.z + jitter(random)});
            }
        // The plain search: each vertex joins the lowest earlier kept vertex within the tolerance.
        std::vector<int32_t> to(m.vertexCount);
        for (int32_t v = 0; v < m.vertexCount; ++v) {
            to[v] = v;
            for (int32_t u = 0; u < v; ++u) {
                if (to[u] != u) continue;
                const Vec3 a = m.vertices[u], b = m.vertices[v];
                const double dx = double{a.x} - b.x, dy = double{a.y} - b.y, dz = double{a.z} - b.z;
                if (dx * dx + dy * dy + dz * dz < double{tolerance} * tolerance) {
                    to[v] = u;
                    break;
                }
            }
        }
        std::vector<std::array<int32_t, 3>> expected;
        for (int32_t t = 0; t < m.triangleCount; ++t)
            expected.push_back({to[m.corner[t].v[0]], to[m.corner[t].v[1]], to[m.corner[t].v[2]]});
        const RepairReport report = weldVertices(m, buffers, tolerance);
        ASSERT_EQ(report.result, RepairResult::Improved);
        EXPECT_TRUE(report.figures.closed());
        EXPECT_EQ(cornersOf(m), expected);
    }
}

TEST(MeshRepair, WeldClosesHairlineSlitsKeepingTheFirstVertexInPlace) {
    Model m;
    emptyModel(m, 0, 0);
    addBox(m, Vec3{0, 0, 0}, Vec3{1, 1, 1});
    // Each triangle gets corners of its own, moved by less than the tolerance.
    const int32_t triangles = m.triangleCount;
    const std::vector<Vec3> box(m.vertices.begin(), m.vertices.begin() + m.vertexCount);
    for (int32_t t = 0; t < triangles; ++t)
        for (int32_t& v : m.corner[t].v) {
            const Vec3 p = box[v];
            v = appendVertexRow(m, Vec3{p.x + 1e-6f * static_cast<float>(t % 3), p.y, p.z - 1e-6f * (t % 2)});
        }
    const std::vector<Vec3> rows(m.vertices.begin(), m.vertices.begin() + m.vertexCount);
    RepairBuffers buffers;
    EXPECT_EQ(weldVertices(m, buffers, 0.0f).result, RepairResult::Restored) << "equal points only: nothing better";
    const RepairReport report = weldVertices(m, buffers, 1e-4f);
    EXPECT_EQ(report.result, RepairResult::Improved);
    EXPECT_TRUE(report.figures.closed());
    EXPECT_EQ(report.figures.triangles, 12);
    EXPECT_TRUE(std::equal(rows.begin(), rows.end(), m.vertices.begin(),
                           [](Vec3 a, Vec3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; }));
    // The survivor of each corner is the first of its copies in table order.
    for (int32_t t = 0; t < m.triangleCount; ++t)
        for (int32_t v : m.corner[t].v)
            for (int32_t u = 0; u < v; ++u)
                EXPECT_GE(std::fabs(rows[u].x - rows[v].x) + std::fabs(rows[u].y - rows[v].y) +
                              std::fabs(rows[u].z - rows[v].z),
                          1e-4f)
                    << "vertex " << v << " has an earlier copy " << u;
}

TEST(MeshRepair, RemovalTakesDuplicatesFinsAndDegenerateTrianglesAndPutsBackWorse) {
    std::mt19937 random(5);
    RepairBuffers buffers;
    for (int round = 0; round < 10; ++round) {
        Model m;
        emptyModel(m, 0, 0);
        addTorus(m, 14, 8, Vec3{0, 0, 0});
        const int32_t clean = m.triangleCount;
        damage(m, random, Duplicates, 30);
        damage(m, random, Fins, 30);
        // A triangle with a repeated corner appended as well.
        addRow(m, 0, 0, 1);
        const RepairReport report = removeDegenerateDuplicatesFins(m, buffers);
        EXPECT_EQ(report.result, RepairResult::Improved);
        EXPECT_TRUE(report.figures.closed());
        EXPECT_EQ(report.figures.duplicates, 0);
        EXPECT_EQ(report.figures.degenerate, 0);
        EXPECT_EQ(m.triangleCount, clean);
    }
    // A lone triangle and its copy: removing the copy would open three edges that
    // were only flipped, so the removal is put back.
    Model m;
    emptyModel(m, 0, 0);
    for (const Vec3 p : {Vec3{0, 0, 0}, Vec3{1, 0, 0}, Vec3{0, 1, 0}}) appendVertexRow(m, p);
    addRow(m, 0, 1, 2);
    addRow(m, 1, 2, 0);
    const RepairReport report = removeDegenerateDuplicatesFins(m, buffers);
    EXPECT_EQ(report.result, RepairResult::Restored);
    EXPECT_EQ(m.triangleCount, 2);
    EXPECT_EQ(report.figures.duplicates, 1);
}

TEST(MeshRepair, CoincidentAndNonFiniteVerticesNeitherCrashNorHang) {
    RepairBuffers buffers;
    {
        // A million coincident vertices in degenerate triangles, welded and removed.
        Model m;
        emptyModel(m, 1000000, 333333);
        for (int32_t i = 0; i < 1000000; ++i) m.vertices[m.vertexCount++] = Vec3{5, 5, 5};
        for (int32_t i = 0; i + 2 < 1000000; i += 3) addRow(m, i, i + 1, i + 2);
        EXPECT_EQ(makePrintable(m, buffers, 0.1f, 0).figures.triangles, 0);
    }
    {
        // NaN and infinite corners on a damaged torus.
        Model m;
        emptyModel(m, 0, 0);
        addTorus(m, 10, 6, Vec3{0, 0, 0});
        std::mt19937 random(9);
        cutPatch(m, random);
        m.vertices[3].x = std::nanf("");
        m.vertices[7].z = INFINITY;
        m.vertices[8].y = -INFINITY;
        const RepairReport report = makePrintable(m, buffers, 0.01f, 0);
        EXPECT_GE(report.figures.triangles, 1);
    }
}

TEST(MeshRepair, LongAndSelfTouchingLoopsNeitherCrashNorHang) {
    RepairBuffers buffers;
    {
        // A flat disc whose rim is one loop of a million edges: too fine to be
        // convex in floats, so it is left open, in linear time.
        Model m;
        const int32_t n = 1000000;
        emptyModel(m, n + 1, 2 * n);
        m.vertices[m.vertexCount++] = Vec3{0, 0, 0};
        for (int32_t i = 0; i < n; ++i) {
            const double a = 2 * 3.14159265358979323846 * i / n;
            m.vertices[m.vertexCount++] =
                Vec3{static_cast<float>(1000 * std::cos(a)), static_cast<float>(1000 * std::sin(a)), 0};
        }
        for (int32_t i = 0; i < n; ++i) addRow(m, 0, 1 + i, 1 + (i + 1) % n);
        const RepairReport report = fillHoles(m, buffers, 0);
        EXPECT_EQ(report.holesFilled + report.holesLeft, 1);
        // A coarser rim of 2000 edges is filled from below: the disc becomes closed.
        emptyModel(m, 0, 0);
        appendVertexRow(m, Vec3{0, 0, 0});
        for (int32_t i = 0; i < 2000; ++i) {
            const double a = 2 * 3.14159265358979323846 * i / 2000;
            appendVertexRow(m, Vec3{static_cast<float>(10 * std::cos(a)), static_cast<float>(10 * std::sin(a)), 0});
        }
        for (int32_t i = 0; i < 2000; ++i) addRow(m, 0, 1 + i, 1 + (i + 1) % 2000);
        const RepairReport small = fillHoles(m, buffers, 0);
        EXPECT_EQ(small.result, RepairResult::Improved);
        EXPECT_TRUE(small.figures.closed());
        EXPECT_EQ(small.changed, 1998);
        // With the largest hole below the loop's size, nothing is filled.
        m.triangleCount = 2000;
        EXPECT_EQ(fillHoles(m, buffers, 1000).result, RepairResult::Restored);
    }
    {
        // A loop that touches itself: two squares of a grid meeting at one corner.
        Model m;
        emptyModel(m, 0, 0);
        for (int32_t y = 0; y <= 4; ++y)
            for (int32_t x = 0; x <= 4; ++x) appendVertexRow(m, Vec3{float(x), float(y), 0});
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 4; ++x) {
                if ((x == 1 && y == 1) || (x == 2 && y == 2)) continue;
                const int32_t v = y * 5 + x;
                addRow(m, v, v + 1, v + 6);
                addRow(m, v + 6, v + 5, v);
            }
        checkMesh(buffers.check, m);
        const LoopFill fill = fillOpenLoops(m, buffers, 4);
        EXPECT_EQ(fill.filled, 2) << "split into two squares at the shared point";
        EXPECT_EQ(fill.left, 1) << "the rim, longer than the largest hole";
    }
}

}  // namespace
