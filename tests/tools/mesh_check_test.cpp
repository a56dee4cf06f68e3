// The check against a plain reference over random damaged models, the start-up
// model and the primitives; and the edge table's contract on small fixtures.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "mesh_cases.h"
#include "tools/edge_table.h"
#include "tools/mesh_check.h"
#include "tools/primitives.h"

namespace {

using namespace meshcases;

// Compares every figure and every triangle's marks with the reference.
void expectMatchesReference(const Model& m, const std::string& name) {
    MeshCheck check;
    const CheckFigures f = checkMesh(check, m);
    const Reference r = referenceCheck(m);
    const CheckFigures& g = r.figures;
    EXPECT_EQ(f.triangles, g.triangles) << name;
    EXPECT_EQ(f.shells, g.shells) << name;
    EXPECT_EQ(f.openEdges, g.openEdges) << name;
    EXPECT_EQ(f.nonManifoldEdges, g.nonManifoldEdges) << name;
    EXPECT_EQ(f.flippedEdges, g.flippedEdges) << name;
    EXPECT_EQ(f.degenerate, g.degenerate) << name;
    EXPECT_EQ(f.duplicates, g.duplicates) << name;
    EXPECT_EQ(f.inwardShells, g.inwardShells) << name;
    EXPECT_EQ(f.boxX, g.boxX) << name;
    EXPECT_EQ(f.boxY, g.boxY) << name;
    EXPECT_EQ(f.boxZ, g.boxZ) << name;
    // The area allowance is relative with a floor: 1e-9 × (1 + |area|), so a model with zero area
    // is still allowed a difference of 1e-9.
    EXPECT_NEAR(f.area, g.area, 1e-9 * (1 + std::fabs(g.area))) << name;
    // The volume allowance grows with the area times the box's extents; for the 2×3×4 box, with
    // area 52 and extents summing to 9, it is 1e-9 × (1 + 52 × 10) = 5.21e-7.
    EXPECT_NEAR(f.volume, g.volume, 1e-9 * (1 + f.area * (1 + g.boxX + g.boxY + g.boxZ))) << name;
    // ASSERT stops this helper at the first triangle whose marks differ, so a badly broken model
    // reports one triangle rather than thousands; the calling test goes on.
    for (int32_t t = 0; t < m.triangleCount; ++t)
        ASSERT_EQ(check.problems[t], r.problems[t]) << name << " triangle " << t;
}

TEST(MeshCheck, RandomDamagedModelsMatchTheReference) {
    // A fixed seed makes every round, and so every failure, repeat exactly.
    std::mt19937 random(20);
    // Round r uses kinds[r % 8], so over 60 rounds the first four entries are used eight times and
    // the last four seven times.
    const uint32_t kinds[] = {Holes, Flips, Fins, Duplicates, ZeroArea, VertexCopies, Nan, 0x7F};
    for (int round = 0; round < 60; ++round) {
        Model m;
        emptyModel(m, 0, 0);
        // Rings fall in 3..14 and sides in 3..11.
        const int32_t rings = 3 + static_cast<int32_t>(random() % 12), sides = 3 + static_cast<int32_t>(random() % 9);
        addTorus(m, rings, sides, Vec3{0, 0, 0});
        // Every third round adds a second shell and every fourth a box, so rounds 0, 12, 24, 36
        // and 48 carry all three.
        if (round % 3 == 0) addTorus(m, sides, rings, Vec3{5, 0, 0.5f}, 6.0f, 2.0f);  // a second shell
        if (round % 4 == 0) addBox(m, Vec3{-1, -1, -1}, Vec3{0, 1, 2});
        const uint32_t k = kinds[round % 8];
        // Between 1 and 40 damage steps of the chosen kind.
        damage(m, random, k, 1 + static_cast<int>(random() % 40));
        expectMatchesReference(m, "round " + std::to_string(round) + " damage " + std::to_string(k));
    }
}

// Models large enough that the check buckets the sides on two threads: its edge
// table is the one-thread table row for row, and its results the reference's.
TEST(MeshCheck, LargeDamagedModelsOnTwoThreadsMatchTheReference) {
    std::mt19937 random(7);
    // Round r uses kinds[r]; unlike the test above, each entry here combines several kinds at
    // once.
    const uint32_t kinds[] = {Holes | Flips | Duplicates, Fins | ZeroArea | VertexCopies, 0x7F};
    for (int round = 0; round < 3; ++round) {
        Model m;
        emptyModel(m, 0, 0);
        addTorus(m, 120, 90, Vec3{0, 0, 0});
        addTorus(m, 40, 30, Vec3{5, 0, 0.5f}, 6.0f, 2.0f);
        damage(m, random, kinds[round], 200);
        // Guards the size the comment above relies on: a smaller model would not take the
        // two-thread path this test compares.
        ASSERT_GE(m.triangleCount, 20000);
        const std::string name = "round " + std::to_string(round);
        expectMatchesReference(m, name);
        MeshCheck check;
        // A fresh check, so check.edges is the table its own run built rather than one left over
        // from the helper.
        checkMesh(check, m);
        EdgeTable one;
        // Built directly, this is the one-thread table that the check's table is compared against.
        buildEdgeTable(one, m);
        const EdgeTable& two = check.edges;
        ASSERT_EQ(two.edgeCount, one.edgeCount) << name;
        // Each triangle contributes three uses, so use indices run from 0 to 3 × triangleCount −
        // 1.
        for (int32_t i = 0; i < 3 * m.triangleCount; ++i) {
            ASSERT_EQ(two.cornerPoint[i], one.cornerPoint[i]) << name << " use " << i;
            ASSERT_EQ(two.edgeOf[i], one.edgeOf[i]) << name << " use " << i;
        }
        for (int32_t e = 0; e < one.edgeCount; ++e) {
            ASSERT_EQ(two.ends[e].low, one.ends[e].low) << name << " edge " << e;
            ASSERT_EQ(two.ends[e].high, one.ends[e].high) << name << " edge " << e;
            ASSERT_EQ(two.useStart[e + 1], one.useStart[e + 1]) << name << " edge " << e;
        }
        // The uses of all edges fill useStart[edgeCount] slots; comparing them in order also
        // checks the order of uses within each edge.
        for (int32_t i = 0; i < one.useStart[one.edgeCount]; ++i) ASSERT_EQ(two.uses[i].use, one.uses[i].use) << name;
    }
}

TEST(MeshCheck, ClosedModelsAndTheirFigures) {
    Model m;
    emptyModel(m, 0, 0);
    addBox(m, Vec3{0, 0, 0}, Vec3{2, 3, 4});
    MeshCheck check;
    CheckFigures f = checkMesh(check, m);
    EXPECT_TRUE(f.closed());
    EXPECT_EQ(f.shells, 1);
    // Integer corners keep area and volume exact, so plain equality is used: 2·3·4 = 24 and 2·(2·3
    // + 2·4 + 3·4) = 52.
    EXPECT_EQ(f.volume, 24.0);
    EXPECT_EQ(f.area, 2.0 * (6 + 8 + 12));
    EXPECT_EQ(f.boxX, 2.0);
    EXPECT_EQ(f.boxZ, 4.0);

    // The same box again in place: every edge used four times, twelve duplicates.
    const int32_t copies = m.triangleCount;
    // Corners (v2, v0, v1) are the same triangle with the same winding, only rotated, so each copy
    // counts as a duplicate, and all 12·3/2 = 18 edges are now used four times.
    for (int32_t t = 0; t < copies; ++t) addRow(m, m.corner[t].v[2], m.corner[t].v[0], m.corner[t].v[1]);
    f = checkMesh(check, m);
    EXPECT_EQ(f.duplicates, 12);
    EXPECT_EQ(f.nonManifoldEdges, 18);
    EXPECT_FALSE(f.closed());

    // Turned inside out: closed, one shell with a negative volume.
    emptyModel(m, 0, 0);
    addBox(m, Vec3{0, 0, 0}, Vec3{1, 1, 1});
    // Swapping two corners reverses each triangle's winding, which turns the closed cube inside
    // out.
    for (int32_t t = 0; t < m.triangleCount; ++t) std::swap(m.corner[t].v[0], m.corner[t].v[1]);
    f = checkMesh(check, m);
    EXPECT_TRUE(f.closed());
    EXPECT_EQ(f.inwardShells, 1);
    EXPECT_DOUBLE_EQ(f.volume, -1.0);
}

TEST(MeshCheck, StartupModelAndPrimitivesMatchTheReference) {
    Model m;
    // Each initModel call resets to the start-up model, so every primitive is added to a fresh
    // start-up model and never to one left by the loop.
    initModel(m);
    expectMatchesReference(m, "start-up");
    MeshCheck check;
    EXPECT_TRUE(checkMesh(check, m).closed()) << "the pyramid is closed";
    const PrimitiveKind kinds[] = {PrimitiveKind::Triangle, PrimitiveKind::Quad,     PrimitiveKind::Cube,
                                   PrimitiveKind::Disc,     PrimitiveKind::Cylinder, PrimitiveKind::Cone,
                                   PrimitiveKind::Ring};
    for (const PrimitiveKind kind : kinds) {
        for (int32_t sides : {1, 3, 18}) {
            initModel(m);
            PrimitiveInput in;
            in.p2 = Vec3{4, 0, 0};
            in.p3 = Vec3{0, 4, 0};
            in.p4 = Vec3{0, 4, 4};
            in.size = 3;
            in.radius2 = 4;
            in.sides = sides;
            createPrimitive(m, kind, in);
            expectMatchesReference(m, "primitive " + std::to_string(static_cast<int>(kind)));
        }
    }
}

// Point identity, -0.0, NaN and the order of edges and uses.
TEST(EdgeTable, PointsEdgesAndUsesFollowTheContract) {
    Model m;
    emptyModel(m, 0, 0);
    const float nan = std::nanf("");
    // Row 3 differs from row 0 only by signed zeros and maps to point 0, row 6 repeats row 1 and
    // maps to point 1, while the two NaN rows stay as separate points 4 and 5.
    const Vec3 rows[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-0.0f, 0, -0.0f}, {nan, 0, 0}, {nan, 0, 0}, {1, 0, 0}};
    for (const Vec3& p : rows) appendVertexRow(m, p);
    addRow(m, 0, 1, 2);  // edges (0,1) (1,2) (0,2)
    // Rows 3, 2, 6 are points 0, 2, 1, so this triangle shares all three edges with triangle 0,
    // running each the other way.
    addRow(m, 3, 2, 6);  // the same points in the other direction
    addRow(m, 4, 5, 0);  // two NaN vertices: distinct points
    addRow(m, 0, 3, 1);  // corner 3 is point 0: a repeated point
    EdgeTable t;
    buildEdgeTable(t, m);
    const int32_t expectedPoints[] = {0, 1, 2, 0, 4, 5, 1};
    for (int v = 0; v < 7; ++v) EXPECT_EQ(t.pointOf[v], expectedPoints[v]) << v;
    // Uses 9 and 10 belong to triangle 3, whose corners are points 0, 0, 1.
    EXPECT_EQ(t.edgeOf[9], kNoEdge);
    EXPECT_EQ(t.edgeOf[10], kNoEdge);
    // Triangle 3 adds no new edge, and (0,1) is used only twice, by triangles 0 and 1.
    EXPECT_EQ(t.edgeCount, 6);  // (0,1) (0,2) (0,4) (0,5) (1,2) (4,5)
    // Edges must be sorted by (low, high), and each edge's range of uses must point back to that
    // edge in increasing use order.
    for (int32_t e = 0; e + 1 < t.edgeCount; ++e) {
        EXPECT_TRUE(t.ends[e].low < t.ends[e + 1].low ||
                    (t.ends[e].low == t.ends[e + 1].low && t.ends[e].high < t.ends[e + 1].high));
        for (int32_t i = t.useStart[e]; i < t.useStart[e + 1]; ++i) {
            EXPECT_EQ(t.edgeOf[t.uses[i].use], e);
            if (i > t.useStart[e]) { EXPECT_LT(t.uses[i - 1].use, t.uses[i].use); }
        }
    }
    const int32_t e01 = t.edgeOf[0];
    EXPECT_EQ(useCount(t, e01), 2);
    EXPECT_TRUE(usesForward(t, 0));
    EXPECT_FALSE(usesForward(t, 5));  // triangle 1 runs from point 1 (vertex 6) to point 0
    EXPECT_EQ(edgeKind(t, e01), EdgeKind::Fine);

    // A second build of a smaller model into the same buffers.
    m.triangleCount = 1;
    buildEdgeTable(t, m);
    EXPECT_EQ(t.edgeCount, 3);
    EXPECT_EQ(t.useStart[3], 3);
}

// Hostile input: every triangle degenerate, many coincident vertices, infinities.
TEST(MeshCheck, HostileModelsNeitherCrashNorCountEdges) {
    Model m;
    emptyModel(m, 0, 0);
    // 3000 copies of one point give 1000 triangles with all three corners equal.
    for (int i = 0; i < 3000; ++i) appendVertexRow(m, Vec3{1, 2, 3});
    for (int i = 0; i + 2 < 3000; i += 3) addRow(m, i, i + 1, i + 2);
    MeshCheck check;
    CheckFigures f = checkMesh(check, m);
    EXPECT_EQ(f.degenerate, 1000);
    // Every triangle is degenerate, so no edges are made; with no open edges the model counts as
    // closed and has no shells.
    EXPECT_EQ(check.edges.edgeCount, 0);
    EXPECT_EQ(f.shells, 0);
    EXPECT_TRUE(f.closed());

    const float inf = INFINITY;
    appendVertexRow(m, Vec3{inf, 0, 0});
    appendVertexRow(m, Vec3{0, -inf, 0});
    // One finite corner and two corners with infinite coordinates.
    addRow(m, 0, 3000, 3001);
    expectMatchesReference(m, "infinite corners");
    f = checkMesh(check, m);
    // Even with infinite coordinates, the box width and the area are expected to stay zero.
    EXPECT_EQ(f.boxX, 0.0);
    EXPECT_EQ(f.area, 0.0);
}

}  // namespace
