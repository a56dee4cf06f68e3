// The guillotine and the drill press, through their menus and on small models:
// plane rounding, the split pyramid, corners on the plane, clean holes in plates
// with upright edges, corners on the circle, large slice sizes, tilted triangles
// and the values the drill refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "drill_check.h"
#include "reference_check.h"
#include "tool_scenario.h"
#include "tools/cutting.h"
#include "ui/values.h"

namespace {

using drillcheck::P2;
using drillcheck::Tri2;

void emptyModel(Model& m) {
    initModel(m);
    clearModel(m);
}

int32_t vertexAt(Model& m, Vec3 p) {
    m.vertices[m.vertexCount] = p;
    return m.vertexCount++;
}

void triangle(Model& m, int32_t a, int32_t b, int32_t c, uint8_t attr = 0) {
    m.corner[m.triangleCount] = TriCorners{{a, b, c}};
    m.attr[m.triangleCount] = attr;
    m.colour[m.triangleCount] = 0x1234;
    m.triangleCount++;
}

// The triangle of three new vertices, appended in this order.
void triangle(Model& m, Vec3 a, Vec3 b, Vec3 c, uint8_t attr = 0) {
    const int32_t ia = vertexAt(m, a);
    const int32_t ib = vertexAt(m, b);
    const int32_t ic = vertexAt(m, c);
    triangle(m, ia, ib, ic, attr);
}

// A plate in z = 0 from -half to half, cells x cells squares of two triangles
// each, all facing +z.
void plate(Model& m, float half, int cells) {
    emptyModel(m);
    const float step = 2 * half / static_cast<float>(cells);
    for (int j = 0; j <= cells; ++j)
        for (int i = 0; i <= cells; ++i) vertexAt(m, {-half + step * i, -half + step * j, 0});
    for (int j = 0; j < cells; ++j)
        for (int i = 0; i < cells; ++i) {
            const int32_t v = j * (cells + 1) + i;
            triangle(m, v, v + 1, v + cells + 2);
            triangle(m, v + cells + 2, v + cells + 1, v);
        }
}

using Cutting = ToolScenario;

TEST_F(Cutting, SlicePlaneLiesAtTheRoundedCoordinate) {
    for (const auto& [typed, plane] : {std::pair{"2.5", 2.0f}, {"3.5", 4.0f}}) {
        TestEditor fresh;
        Model& model = fresh.editor.model;
        emptyModel(model);
        triangle(model, Vec3{0, 0, 0}, Vec3{10, 0, 0}, Vec3{0, 0, 10});
        for (const std::string& k : {Key::kF5, Key::kTab, std::string("g"), std::string("1")})
            memdisplay::pushKey(fresh.display, k);
        memdisplay::pushText(fresh.display, "0\t0\t" + std::string(typed) + "\r");
        memdisplay::pushKey(fresh.display, "s");  // "Slice xy plane"
        runLoop(fresh.editor);
        ASSERT_EQ(model.vertexCount, 7) << typed;
        // The cut points are computed from the corners, so they lie on the plane
        // within float rounding.
        for (int32_t v = 3; v < 7; ++v) EXPECT_NEAR(model.vertices[v].z, plane, 1e-6) << typed;
    }
}

TEST_F(Cutting, PyramidCutAtTenSplitsTheSidesAndCleanupJoinsTheCopies) {
    miscTool("g");
    keys({"1"});
    text("0\t0\t10\r");
    keys({"s"});
    run();
    ASSERT_EQ(m.triangleCount, 14);
    // Each of the four slanted edges is cut once: one new vertex for each side.
    EXPECT_EQ(m.vertexCount, 9 + 4 * 2);
    EXPECT_FALSE(isSelected(m, 0));
    EXPECT_FALSE(isSelected(m, 1));
    int selected = 0;
    for (int32_t row = 0; row < m.triangleCount; ++row) {
        if (!isSelected(m, row)) continue;
        ++selected;
        EXPECT_EQ(m.corner[row].v[0], 4) << "only the apex pieces are above the plane";
        for (int32_t v : m.corner[row].v) EXPECT_GE(m.vertices[v].z, 10.0f);
    }
    EXPECT_EQ(selected, 4);
    // The first side (0, 1, 4): apex c is alone above the plane. Edge 1-4 was
    // met first (vertices 9 low, 10 high), then edge 4-0 (11 low, 12 high).
    EXPECT_EQ(triangles()[2], (Tri{0, 1, 11}));
    EXPECT_EQ(triangles()[6], (Tri{4, 12, 10}));
    EXPECT_EQ(triangles()[7], (Tri{9, 11, 1}));

    keys({Key::kF5, "c"});  // "vert Cleanup"
    run();
    EXPECT_EQ(m.vertexCount, 13);
    EXPECT_EQ(m.triangleCount, 14);
}

// "plane at Z1" sets P2 and P3 beside P1 so that the plane is z = Z1 facing +z;
// "Plane cut" then selects what lies above it, here the pyramid's tip, and with
// "[_] Cap cut" closes both halves.
TEST_F(Cutting, PlaneCutThroughTheMenuSelectsThePositiveSide) {
    miscTool("g");
    keys({"1"});
    text("0\t0\t10\r");
    keys({"z", "c", "p"});
    run();
    const Vec3 p2 = readPoint(e.values, Slot::X2), p3 = readPoint(e.values, Slot::X3);
    EXPECT_TRUE(p2.x == 1 && p2.y == 0 && p2.z == 10);
    EXPECT_TRUE(p3.x == 0 && p3.y == 1 && p3.z == 10);
    int selected = 0;
    for (int32_t row = 0; row < m.triangleCount; ++row) {
        if (!isSelected(m, row)) continue;
        ++selected;
        for (const int32_t v : m.corner[row].v) EXPECT_GE(m.vertices[v].z, 10.0f);
    }
    EXPECT_GT(selected, 4) << "the tip's four sides and its cap";
    EXPECT_TRUE(meshcheck::edges(m, [&](int32_t row) { return isSelected(m, row); }).closed());
    EXPECT_TRUE(meshcheck::edges(m, [&](int32_t row) { return !isSelected(m, row); }).closed());
    EXPECT_EQ(e.loop.statusMessage, Status::None);
}

TEST(Guillotine, CornersOnThePlaneCountAsHigh) {
    Model m;
    emptyModel(m);
    // One corner on the plane z = 5, two below: the triangle only touches the
    // plane, so it stays as it is, unselected.
    triangle(m, Vec3{0, 0, 5}, Vec3{10, 0, 0}, Vec3{0, 10, 0}, 0x80 | 7);
    // A triangle lying in the plane is high: selected, not split.
    triangle(m, Vec3{0, 0, 5}, Vec3{1, 0, 5}, Vec3{0, 1, 5}, 2);
    guillotine(m, Axis::Z, 5.2f);
    ASSERT_EQ(m.triangleCount, 2);
    EXPECT_EQ(m.vertexCount, 6);
    EXPECT_EQ(m.corner[0].v[0], 0);
    EXPECT_EQ(m.corner[0].v[1], 1);
    EXPECT_EQ(m.corner[0].v[2], 2);
    EXPECT_EQ(m.attr[0], 7) << "unselected, group kept";
    EXPECT_EQ(m.attr[1], 0x80 | 2);
}

// Two triangles sharing edge p-q, cut across it: whichever triangle comes
// first and whatever their corner orders, the edge's cut point is one vertex on
// each side, at one position, with z exactly on the plane.
TEST(Guillotine, SharedEdgeIsCutOnceForBothTriangles) {
    const Vec3 p{0.1f, 0.3f, -0.7f}, q{0.9f, 0.25f, 1.3f}, r{0.2f, 1.0f, 0.8f}, s{0.7f, -0.5f, -0.4f};
    for (int order = 0; order < 2; ++order) {
        Model m;
        emptyModel(m);
        const int32_t ip = vertexAt(m, p), iq = vertexAt(m, q), ir = vertexAt(m, r), is = vertexAt(m, s);
        if (order == 0) {
            triangle(m, ip, iq, ir);
            triangle(m, iq, ip, is);
        } else {
            triangle(m, is, iq, ip);
            triangle(m, ir, ip, iq);
        }
        ASSERT_TRUE(guillotine(m, Axis::Z, 0.0f));
        std::vector<int32_t> onEdge;
        for (int32_t v = 4; v < m.vertexCount; ++v) {
            EXPECT_EQ(m.vertices[v].z, 0.0f) << "new points lie exactly on the plane";
            const Vec3 c = m.vertices[v];
            // On segment p-q (in the XY shadow, which is a line here).
            const double along = (c.x - p.x) / (q.x - p.x);
            if (std::fabs(p.y + along * (q.y - p.y) - c.y) < 1e-6) onEdge.push_back(v);
        }
        ASSERT_EQ(onEdge.size(), 2u) << "one vertex a side for the shared edge";
        EXPECT_EQ(std::memcmp(&m.vertices[onEdge[0]], &m.vertices[onEdge[1]], sizeof(Vec3)), 0);
        int users[2] = {0, 0};
        for (int32_t t = 0; t < m.triangleCount; ++t)
            for (int32_t v : m.corner[t].v) users[0] += v == onEdge[0], users[1] += v == onEdge[1];
        EXPECT_GE(users[0], 2) << "both triangles' pieces share it";
        EXPECT_GE(users[1], 2);
    }
}

// Triangles that only touch the plane are left as they are, whatever their
// corner order: a corner on it (the gearwheel triangle at z = 8) or an edge on it
// (the quad's diagonal end at x = 10).
TEST(Guillotine, TrianglesTouchingThePlaneStayAsTheyAre) {
    const Vec3 gear[3] = {{-5.956584f, 0.7204853f, 0}, {-6, 7.348e-16f, 8}, {-6, 7.348e-16f, 0}};
    const int orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    for (const auto& o : orders) {
        Model m;
        emptyModel(m);
        triangle(m, gear[o[0]], gear[o[1]], gear[o[2]], 0x80 | 3);
        ASSERT_TRUE(guillotine(m, Axis::Z, 8.0f));
        EXPECT_EQ(m.triangleCount, 1) << o[0] << o[1] << o[2];
        EXPECT_EQ(m.vertexCount, 3);
        EXPECT_EQ(m.attr[0], 3) << "below the plane: unselected";
    }
    Model m;
    emptyModel(m);
    for (const Vec3 p : {Vec3{0, 0, 0}, Vec3{10, 0, 0}, Vec3{10, 10, 0}, Vec3{0, 10, 0}}) vertexAt(m, p);
    triangle(m, 0, 1, 2);
    triangle(m, 2, 3, 0);
    ASSERT_TRUE(guillotine(m, Axis::X, 10.0f));
    EXPECT_EQ(m.vertexCount, 4) << "no unused vertices";
    ASSERT_EQ(m.triangleCount, 2);
    EXPECT_EQ(m.corner[0].v[2], 2) << "the diagonal is still shared";
    EXPECT_EQ(m.corner[1].v[0], 2);
}

TEST(Guillotine, CutThroughANonFiniteCornerChangesNothing) {
    // The bad triangle comes last, after a good crossing one and one wholly above
    // the plane that a cut would select: the refusal must come before either.
    const float inf = std::numeric_limits<float>::infinity();
    for (const float bad : {inf, -inf, std::numeric_limits<float>::quiet_NaN()}) {
        Model m;
        emptyModel(m);
        triangle(m, Vec3{0, 0, 0}, Vec3{4, 0, 20}, Vec3{0, 4, 20}, 3);
        triangle(m, Vec3{0, 0, 30}, Vec3{4, 0, 30}, Vec3{0, 4, 30}, 3);
        triangle(m, Vec3{0, 0, 0}, Vec3{bad, 0, 20}, Vec3{0, 5, 20}, 3);
        m.modelChanged = false;
        const Model before = m;
        EXPECT_FALSE(guillotine(m, Axis::Z, 10.0f)) << bad;
        ASSERT_EQ(m.vertexCount, before.vertexCount) << bad;
        ASSERT_EQ(m.triangleCount, before.triangleCount) << bad;
        EXPECT_EQ(std::memcmp(m.vertices.data(), before.vertices.data(), sizeof(Vec3) * m.vertexCount), 0) << bad;
        EXPECT_EQ(std::memcmp(m.corner.data(), before.corner.data(), sizeof(TriCorners) * m.triangleCount), 0) << bad;
        for (int32_t t = 0; t < m.triangleCount; ++t) EXPECT_EQ(m.attr[t], 3) << bad << ": selection untouched";
        EXPECT_FALSE(m.modelChanged) << bad;
    }
}

TEST(Guillotine, PiecesKeepGroupColourAndWindingOnEveryAxis) {
    for (const Axis axis : {Axis::X, Axis::Y, Axis::Z}) {
        Model m;
        emptyModel(m);
        // A triangle across the plane 2 of each axis, seen facing the same way.
        triangle(m, Vec3{-3, -2, -4}, Vec3{5, -1, 3}, Vec3{0, 6, 1}, 9);
        const Vec3 n0 = [&] {
            const Vec3 a = m.vertices[0], b = m.vertices[1], c = m.vertices[2];
            return Vec3{(b.y - a.y) * (c.z - a.z) - (b.z - a.z) * (c.y - a.y),
                        (b.z - a.z) * (c.x - a.x) - (b.x - a.x) * (c.z - a.z),
                        (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)};
        }();
        guillotine(m, axis, 2.0f);
        ASSERT_EQ(m.triangleCount, 3);
        int high = 0;
        for (int32_t t = 0; t < 3; ++t) {
            EXPECT_EQ(m.attr[t] & 0x7F, 9) << "the part group stays";
            EXPECT_EQ(m.colour[t], 0x1234);
            const Vec3 a = m.vertices[m.corner[t].v[0]], b = m.vertices[m.corner[t].v[1]],
                       c = m.vertices[m.corner[t].v[2]];
            const double nx = (b.y - a.y) * (c.z - a.z) - (b.z - a.z) * (c.y - a.y);
            const double ny = (b.z - a.z) * (c.x - a.x) - (b.x - a.x) * (c.z - a.z);
            const double nz = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
            EXPECT_GT(nx * n0.x + ny * n0.y + nz * n0.z, 0.0) << "piece " << t << " keeps the facing";
            high += isSelected(m, t) ? 1 : 0;
        }
        EXPECT_GE(high, 1);
        EXPECT_LE(high, 2);
    }
}

// The pieces of each original triangle (by centroid) checked against it.
void expectCleanHole(const Model& before, const Model& after, P2 centre, double r, double s) {
    std::mt19937 random(7);
    const std::vector<Tri2> originals = drillcheck::shadows(before), pieces = drillcheck::shadows(after);
    std::vector<std::vector<Tri2>> mine(originals.size());
    for (const Tri2& p : pieces) {
        const P2 mid{(p.p[0].x + p.p[1].x + p.p[2].x) / 3, (p.p[0].y + p.p[1].y + p.p[2].y) / 3};
        size_t best = 0;
        for (size_t k = 1; k < originals.size(); ++k)
            if (drillcheck::insideMargin(originals[k], mid) > drillcheck::insideMargin(originals[best], mid)) best = k;
        mine[best].push_back(p);
    }
    for (size_t k = 0; k < originals.size(); ++k)
        EXPECT_EQ(drillcheck::checkPieces(originals[k], mine[k], centre, r, s, random, 300), "") << "triangle " << k;
}

// Area of the polygon of the drill's new vertices (all on the circle), by angle.
double holeArea(const Model& m, int32_t firstNew, P2 c) {
    std::vector<std::pair<double, P2>> ring;
    for (int32_t v = firstNew; v < m.vertexCount; ++v) {
        const P2 p{m.vertices[v].x - c.x, m.vertices[v].y - c.y};
        ring.push_back({std::atan2(p.y, p.x), p});
    }
    std::sort(ring.begin(), ring.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    double area = 0;
    for (size_t i = 0; i < ring.size(); ++i) {
        const P2 a = ring[i].second, b = ring[(i + 1) % ring.size()].second;
        area += (a.x * b.y - b.x * a.y) / 2;
    }
    return area;
}

double totalArea(const Model& m) {
    double sum = 0;
    for (const Tri2& t : drillcheck::shadows(m)) sum += drillcheck::signedArea(t);
    return sum;
}

TEST_F(Cutting, DrillingASquareThroughTheMenuReplacesOneTriangle) {
    plate(m, 20, 1);  // (0, 1, 3) below the diagonal, (3, 2, 0) above
    const Model before = m;
    miscTool("r");
    keys({"1"});
    text("8\t-8\t3\t0.2\r");  // X1, Y1, "Radius1", "slice siZe"
    keys({"."});
    run();
    EXPECT_EQ(triangles()[0], (Tri{3, 2, 0})) << "the other triangle stays";
    int fills = 0;
    for (int32_t row = 1; row < m.triangleCount; ++row) {
        int corners = 0;
        for (int32_t v : m.corner[row].v) corners += v < 4 ? 1 : 0;
        fills += corners == 2 ? 1 : 0;
        EXPECT_EQ(m.colour[row], 0x1234);
    }
    EXPECT_EQ(fills, 3) << "three edge fills, the rest corner fans";
    for (int32_t v = 4; v < m.vertexCount; ++v) {
        EXPECT_NEAR(std::hypot(m.vertices[v].x - 8.0, m.vertices[v].y + 8.0), 3.0, 1e-5);
        EXPECT_EQ(m.vertices[v].z, 0.0f);
    }
    EXPECT_NEAR(totalArea(m), 1600.0 - holeArea(m, 4, {8, -8}), 1e-3);
    expectCleanHole(before, m, {8, -8}, 3, 0.2);

    // Confirming again drills again with the same values: all of the new ring
    // lies on the circle, so only pieces at its edge change.
    keys({"."});
    run();
    EXPECT_NEAR(totalArea(m), 1600.0 - holeArea(m, 4, {8, -8}), 1e-2);
}

TEST(DrillPress, PlatesWithUprightEdgesGetCleanHoles) {
    struct Case {
        float half;
        int cells;
        P2 centre;
        float radius, slice;
    };
    const Case cases[] = {
        {20, 4, {0, 0}, 7, 0.2f},    // centred on a grid vertex, crossing upright edges
        {20, 4, {10, 3}, 6, 0.3f},   // centred on an upright edge
        {20, 2, {0, 0}, 10, 0.25f},  // grid vertices exactly on the circle
        {20, 4, {1.5f, -2.5f}, 12.5f, 0.1f},
        {20, 4, {0, 0}, 7, 4.0f},  // slice size above pi: one triangle per fan
    };
    for (const Case& c : cases) {
        Model m;
        plate(m, c.half, c.cells);
        const Model before = m;
        const int32_t firstNew = m.vertexCount;
        ASSERT_TRUE(drillPress(m, static_cast<float>(c.centre.x), static_cast<float>(c.centre.y), c.radius, c.slice));
        SCOPED_TRACE(testing::Message() << "centre " << c.centre.x << ", " << c.centre.y << " r " << c.radius);
        const double square = 4.0 * c.half * c.half;
        EXPECT_NEAR(totalArea(m), square - holeArea(m, firstNew, c.centre), 1e-3);
        expectCleanHole(before, m, c.centre, c.radius, c.slice);
    }
}

// A grid plate drilled where the circle touches grid lines (centre (40, 60),
// r = 10) and where it crosses them: no piece without area, and the plate opens
// only along its outline and on the circle (the crossing of an edge shared by two
// triangles is computed once, so their new vertices merge).
TEST(DrillPress, GridPlateOpensOnlyOnTheCircleAndMakesNoFlatPieces) {
    struct Case {
        float x, y, r;
    };
    for (const Case c : {Case{40, 60, 10}, Case{43.3f, 57.1f, 12.7f}, Case{50, 50, 20}, Case{31.7f, 62.9f, 7.3f}}) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y << " r " << c.r);
        Model m;
        emptyModel(m);
        for (int j = 0; j <= 10; ++j)
            for (int i = 0; i <= 10; ++i) vertexAt(m, {10.0f * i, 10.0f * j, 0});
        for (int j = 0; j < 10; ++j)
            for (int i = 0; i < 10; ++i) {
                const int32_t v = j * 11 + i;
                triangle(m, v, v + 1, v + 12);
                triangle(m, v + 12, v + 11, v);
            }
        ASSERT_TRUE(drillPress(m, c.x, c.y, c.r, 0.2f));
        int flat = 0;
        for (int32_t t = 0; t < m.triangleCount; ++t) {
            const Vec3 a = m.vertices[m.corner[t].v[0]], b = m.vertices[m.corner[t].v[1]],
                       d = m.vertices[m.corner[t].v[2]];
            flat += meshcheck::area(a, b, d) > 1e-9 ? 0 : 1;
        }
        EXPECT_EQ(flat, 0);
        const meshcheck::Edges e = meshcheck::edges(m);
        EXPECT_EQ(e.nonManifold + e.misoriented, 0);
        int stray = 0;
        for (const meshcheck::EdgeUse& u : e.openEdges) {
            const auto onOutline = [](const meshcheck::Point& p) {
                return p[0] == 0 || p[0] == 100 || p[1] == 0 || p[1] == 100;
            };
            const auto onCircle = [&c](const meshcheck::Point& p) {
                return std::fabs(std::hypot(p[0] - c.x, p[1] - c.y) - c.r) < 1e-4;
            };
            const bool outline = onOutline(u.from) && onOutline(u.to) && (u.from[0] == u.to[0] || u.from[1] == u.to[1]);
            stray += outline || (onCircle(u.from) && onCircle(u.to)) ? 0 : 1;
        }
        EXPECT_EQ(stray, 0) << "open edges off the circle and the outline";
    }
}

TEST(DrillPress, LargeSliceSizeMakesOneTrianglePerFan) {
    Model m;
    plate(m, 20, 1);
    drillPress(m, 8, -8, 3, 4.0f);
    EXPECT_EQ(m.triangleCount, 1 + 3 + 3);
}

TEST(DrillPress, CornersInsideGoAndACornerOnTheCircleCountsAsOutside) {
    Model m;
    emptyModel(m);
    triangle(m, Vec3{0, 0, 0}, Vec3{3, 0, 0}, Vec3{0, 3, 0});
    triangle(m, Vec3{0, 0, 1}, Vec3{5, 0, 1}, Vec3{0, 3, 1}, 4);
    ASSERT_TRUE(drillPress(m, 0, 0, 5, 0.2f));
    ASSERT_GE(m.triangleCount, 1);
    for (int32_t t = 0; t < m.triangleCount; ++t) {
        EXPECT_EQ(m.attr[t], 4) << "only pieces of the second triangle";
        bool usesCorner = false;
        for (int32_t v : m.corner[t].v) usesCorner |= v == 4;
        EXPECT_TRUE(usesCorner) << "fans from the corner on the circle";
    }
}

TEST(DrillPress, TiltedTrianglesAreCutByTheirShadow) {
    Model m;
    emptyModel(m);
    triangle(m, Vec3{-20, -20, 5}, Vec3{20, -20, -3}, Vec3{0, 20, 12});
    const Model before = m;
    ASSERT_TRUE(drillPress(m, 0, -5, 4, 0.2f));
    EXPECT_EQ(m.vertices[0].z, 5.0f);
    EXPECT_EQ(m.vertices[1].z, -3.0f);
    EXPECT_EQ(m.vertices[2].z, 12.0f);
    for (int32_t v = 3; v < m.vertexCount; ++v) EXPECT_EQ(m.vertices[v].z, 0.0f);
    expectCleanHole(before, m, {0, -5}, 4, 0.2);
}

TEST(DrillPress, RefusesUnusableRadiusAndSliceSize) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const std::pair<float, float> cases[] = {{0, 0.2f}, {-1, 0.2f}, {nan, 0.2f}, {inf, 0.2f}, {1e30f, 0.2f},
                                             {5, 0},    {5, -0.2f}, {5, nan},    {5, inf},    {5, 2e-7f}};
    for (const auto& [radius, slice] : cases) {
        Model m;
        plate(m, 20, 2);
        EXPECT_FALSE(drillPress(m, 0, 0, radius, slice)) << radius << " " << slice;
        EXPECT_EQ(m.triangleCount, 8);
        EXPECT_EQ(m.vertexCount, 9);
    }
    // The smallest step that still moves the angle, on a square that the circle
    // only grazes: the arc through it is short, so the steps are few.
    Model m;
    emptyModel(m);
    const int32_t a = vertexAt(m, {4.9999f, -1, 0}), b = vertexAt(m, {6, -1, 0});
    const int32_t c = vertexAt(m, {6, 1, 0}), d = vertexAt(m, {4.9999f, 1, 0});
    triangle(m, a, b, c);
    triangle(m, c, d, a);
    EXPECT_TRUE(drillPress(m, 0, 0, 5, 3e-7f)) << "the smallest step that still moves the angle";
    EXPECT_GT(m.vertexCount, 4) << "the arc was cut";
}

}  // namespace
