// The plane cut and the slices, with and without the cap, on closed meshes
// (cube, sphere, torus, a plate with holes) by random planes and by planes
// through vertices, along edges, containing faces, touching at a point and
// missing the model, judged by the plain references of mesh_check.h: both sides
// closed, manifold and consistently oriented, volumes adding up, the caps'
// area equal to the cross-section's.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "reference_check.h"
#include "tools/cutting.h"
#include "tools/plane_cut.h"

namespace {

struct Builder {
    Model& m;
    explicit Builder(Model& model) : m(model) {
        initModel(m);
        clearModel(m);
    }
    int32_t vertex(double x, double y, double z) {
        return appendVertexRow(m, Vec3{static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)});
    }
    void triangle(int32_t a, int32_t b, int32_t c, uint8_t group = 1) {
        appendTriangleRow(m, a, b, c, group, static_cast<ColourWord>(0x100 + group));
    }
    void quad(int32_t a, int32_t b, int32_t c, int32_t d, uint8_t group = 1) {
        triangle(a, b, c, group);
        triangle(c, d, a, group);
    }
};

void cube(Model& m) {
    Builder b(m);
    int32_t v[8];
    for (int k = 0; k < 8; ++k) v[k] = b.vertex(k & 1 ? 10 : 0, k & 2 ? 10 : 0, k & 4 ? 10 : 0);
    b.quad(v[0], v[2], v[3], v[1], 2);  // bottom, facing -z
    b.quad(v[4], v[5], v[7], v[6], 3);  // top
    b.quad(v[0], v[1], v[5], v[4]);     // y = 0
    b.quad(v[2], v[6], v[7], v[3]);     // y = 10
    b.quad(v[0], v[4], v[6], v[2]);     // x = 0
    b.quad(v[1], v[3], v[7], v[5]);     // x = 10
}

// Rings of `around` points along a closed path of `along` points, wound outwards.
void tube(Model& m, int along, int around, auto point) {
    Builder b(m);
    for (int i = 0; i < along; ++i)
        for (int j = 0; j < around; ++j) {
            const auto p = point(i, j);
            b.vertex(p[0], p[1], p[2]);
        }
    const auto id = [&](int i, int j) { return (i % along) * around + (j % around); };
    for (int i = 0; i < along; ++i)
        for (int j = 0; j < around; ++j) b.quad(id(i, j), id(i + 1, j), id(i + 1, j + 1), id(i, j + 1));
}

void torus(Model& m) {
    tube(m, 24, 12, [](int i, int j) {
        const double u = 2 * std::numbers::pi * i / 24, v = 2 * std::numbers::pi * j / 12;
        const double r = 10 + 3 * std::cos(v);
        return std::array<double, 3>{r * std::cos(u), r * std::sin(u), 3 * std::sin(v)};
    });
}

void sphere(Model& m) {
    Builder b(m);
    const int stacks = 12, slices = 20;
    const int32_t north = b.vertex(0, 0, 8);
    for (int i = 1; i < stacks; ++i)
        for (int j = 0; j < slices; ++j) {
            const double t = std::numbers::pi * i / stacks, p = 2 * std::numbers::pi * j / slices;
            b.vertex(8 * std::sin(t) * std::cos(p), 8 * std::sin(t) * std::sin(p), 8 * std::cos(t));
        }
    const int32_t south = b.vertex(0, 0, -8);
    const auto ring = [&](int i, int j) { return 1 + (i - 1) * slices + j % slices; };
    for (int j = 0; j < slices; ++j) b.triangle(north, ring(1, j), ring(1, j + 1));
    for (int i = 1; i + 1 < stacks; ++i)
        for (int j = 0; j < slices; ++j) b.quad(ring(i, j), ring(i + 1, j), ring(i + 1, j + 1), ring(i, j + 1));
    for (int j = 0; j < slices; ++j) b.triangle(ring(stacks - 1, j), south, ring(stacks - 1, j + 1));
}

// A plate 1 thick of 8 x 8 unit cells with four single cells missing: a block
// with four square holes through it.
void plateWithHoles(Model& m) {
    Builder b(m);
    const auto filled = [](int i, int j) {
        if (i < 0 || j < 0 || i >= 8 || j >= 8) return false;
        return !((i == 2 || i == 5) && (j == 2 || j == 5));
    };
    const auto id = [](int i, int j, int k) { return (k * 9 + j) * 9 + i; };
    for (int k = 0; k < 2; ++k)
        for (int j = 0; j <= 8; ++j)
            for (int i = 0; i <= 8; ++i) b.vertex(i, j, k);
    for (int j = 0; j < 8; ++j)
        for (int i = 0; i < 8; ++i) {
            if (!filled(i, j)) continue;
            b.quad(id(i, j, 1), id(i + 1, j, 1), id(i + 1, j + 1, 1), id(i, j + 1, 1));
            b.quad(id(i, j, 0), id(i, j + 1, 0), id(i + 1, j + 1, 0), id(i + 1, j, 0));
            if (!filled(i, j - 1)) b.quad(id(i, j, 0), id(i + 1, j, 0), id(i + 1, j, 1), id(i, j, 1));
            if (!filled(i, j + 1)) b.quad(id(i + 1, j + 1, 0), id(i, j + 1, 0), id(i, j + 1, 1), id(i + 1, j + 1, 1));
            if (!filled(i - 1, j)) b.quad(id(i, j + 1, 0), id(i, j, 0), id(i, j, 1), id(i, j + 1, 1));
            if (!filled(i + 1, j)) b.quad(id(i + 1, j, 0), id(i + 1, j + 1, 0), id(i + 1, j + 1, 1), id(i + 1, j, 1));
        }
}

struct Solid {
    const char* name;
    void (*build)(Model&);
};
const Solid kSolids[] = {{"cube", cube}, {"sphere", sphere}, {"torus", torus}, {"plate with holes", plateWithHoles}};

// The cross-section's area by a reference of its own: the pieces of the original
// triangles below the plane, clipped in double, have a vector area that the low
// cap must cancel (the low side with its cap is closed); its part along the
// plane's unit normal is the cap's area. A triangle lying in the plane is below
// it when it goes with the low side by `rule`.
double crossSection(const Model& original, const CutPlane& plane, Coplanar rule) {
    double n[3];
    if (plane.axisAligned) {
        n[0] = plane.axis == Axis::X, n[1] = plane.axis == Axis::Y, n[2] = plane.axis == Axis::Z;
    } else {
        const double l = std::hypot(plane.normal[0], plane.normal[1], plane.normal[2]);
        for (int k = 0; k < 3; ++k) n[k] = plane.normal[k] / l;
    }
    const auto distance = [&](const double* p) {
        if (plane.axisAligned) return p[static_cast<int>(plane.axis)] - plane.value;
        // A point within a few float steps of a plane through three points is on
        // it, as for the cut: the plane's own points and the faces through them
        // lie in it, though their distances computed in double are not 0.
        const double d =
            (p[0] - plane.origin[0]) * n[0] + (p[1] - plane.origin[1]) * n[1] + (p[2] - plane.origin[2]) * n[2];
        const double size = std::max({std::fabs(p[0]), std::fabs(p[1]), std::fabs(p[2]), std::fabs(plane.origin[0]),
                                      std::fabs(plane.origin[1]), std::fabs(plane.origin[2])});
        return std::fabs(d) <= 0x1p-22 * size ? 0.0 : d;
    };
    double sum = 0;
    for (int32_t t = 0; t < original.triangleCount; ++t) {
        double p[3][3];
        for (int k = 0; k < 3; ++k) {
            const Vec3 v = original.vertices[original.corner[t].v[k]];
            p[k][0] = v.x, p[k][1] = v.y, p[k][2] = v.z;
        }
        if (distance(p[0]) == 0 && distance(p[1]) == 0 && distance(p[2]) == 0) {
            const double u[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
            const double v[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
            const double facing = (u[1] * v[2] - u[2] * v[1]) * n[0] + (u[2] * v[0] - u[0] * v[2]) * n[1] +
                                  (u[0] * v[1] - u[1] * v[0]) * n[2];
            if (rule == Coplanar::High || !(facing > 0)) continue;
        }
        std::vector<std::array<double, 3>> low;
        for (int k = 0; k < 3; ++k) {
            const double* a = p[k];
            const double* b = p[(k + 1) % 3];
            const double da = distance(a), db = distance(b);
            if (da <= 0) low.push_back({a[0], a[1], a[2]});
            if ((da < 0 && db > 0) || (da > 0 && db < 0)) {
                const double s = da / (da - db);
                low.push_back({a[0] + (b[0] - a[0]) * s, a[1] + (b[1] - a[1]) * s, a[2] + (b[2] - a[2]) * s});
            }
        }
        for (size_t k = 0; k < low.size(); ++k) {
            const auto& a = low[k];
            const auto& b = low[(k + 1) % low.size()];
            sum += ((a[1] * b[2] - a[2] * b[1]) * n[0] + (a[2] * b[0] - a[0] * b[2]) * n[1] +
                    (a[0] * b[1] - a[1] * b[0]) * n[2]) /
                   2;
        }
    }
    return std::fabs(sum);
}

// Cuts a copy of `original` and checks every property; returns the first fault.
std::string checkCut(const Model& original, const CutPlane& plane, Coplanar rule) {
    Model m = original;
    const CutReport report = cutByPlane(m, plane, rule, true);
    if (!report.done) return "refused";
    if (report.openChains != 0) return "open chains " + std::to_string(report.openChains);
    for (const bool high : {false, true}) {
        const meshcheck::Edges e = meshcheck::edges(m, [&](int32_t t) { return isSelected(m, t) == high; });
        if (!e.closed())
            return std::string(high ? "high" : "low") + " side: open " + std::to_string(e.open) + ", non-manifold " +
                   std::to_string(e.nonManifold) + ", misoriented " + std::to_string(e.misoriented);
    }
    const double whole = meshcheck::volume(original, [](int32_t) { return true; });
    const double low = meshcheck::volume(m, [&](int32_t t) { return !isSelected(m, t); });
    const double high = meshcheck::volume(m, [&](int32_t t) { return isSelected(m, t); });
    if (std::fabs(low + high - whole) > 1e-5 * whole) return "volumes do not add up";
    if (low < -1e-5 * whole || high < -1e-5 * whole) return "a side is inside out";
    double capArea[2] = {0, 0};
    for (int32_t t = m.triangleCount - report.capTriangles; t < m.triangleCount; ++t) {
        const TriCorners c = m.corner[t];
        capArea[isSelected(m, t)] += meshcheck::area(m.vertices[c.v[0]], m.vertices[c.v[1]], m.vertices[c.v[2]]);
        if ((m.attr[t] & 0x7F) == 0 || (m.colour[t] & 0xFF00) != 0x100) return "cap without a neighbour's group";
    }
    const double section = crossSection(original, plane, rule), scale = std::cbrt(whole) * std::cbrt(whole);
    for (const double a : capArea)
        if (std::fabs(a - section) > 1e-5 * scale) return "cap area differs from the cross-section";
    return "";
}

TEST(PlaneCut, RandomPlanesLeaveBothSidesClosed) {
    std::mt19937 random(2024);
    for (const Solid& solid : kSolids) {
        Model original;
        solid.build(original);
        float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
        for (int32_t v = 0; v < original.vertexCount; ++v)
            for (int k = 0; k < 3; ++k) {
                const float x = k == 0   ? original.vertices[v].x
                                : k == 1 ? original.vertices[v].y
                                         : original.vertices[v].z;
                lo[k] = std::min(lo[k], x);
                hi[k] = std::max(hi[k], x);
            }
        int faults = 0;
        for (int n = 0; n < 60; ++n) {
            Vec3 p[3];
            for (Vec3& q : p) {
                float c[3];
                for (int k = 0; k < 3; ++k) c[k] = std::uniform_real_distribution<float>(lo[k], hi[k])(random);
                // Some planes through vertices of the model.
                if (n % 3 == 0)
                    q = original.vertices[random() % original.vertexCount];
                else
                    q = Vec3{c[0], c[1], c[2]};
            }
            CutPlane plane;
            if (!planeThrough(p[0], p[1], p[2], plane)) continue;
            const std::string fault = checkCut(original, plane, Coplanar::ByFacing);
            if (!fault.empty() && ++faults <= 3)
                ADD_FAILURE() << solid.name << ", plane " << n << " through (" << p[0].x << ", " << p[0].y << ", "
                              << p[0].z << ") (" << p[1].x << ", " << p[1].y << ", " << p[1].z << ") (" << p[2].x
                              << ", " << p[2].y << ", " << p[2].z << "): " << fault;
        }
        EXPECT_EQ(faults, 0) << solid.name;
    }
}

// Cuts that the random planes once found faulty. On the plate the two holes'
// edges in the plane lie on one line to rounding, and a hole's bridge to the
// outline went through the corner of the hole next to it; the ear clipper then
// found no clean ear and the cap covered both holes. The torus plane runs through
// a face of the torus (a plane through three of its vertices), which goes with
// the side it bounds and is no part of the cap.
TEST(PlaneCut, PlanesOnceFoundFaulty) {
    struct Case {
        const char* name;
        void (*build)(Model&);
        Vec3 p1, p2, p3;
    };
    const Case cases[] = {
        {"plate, hole edges in line",
         plateWithHoles,
         {6.3829121589660645f, 7.6483330726623535f, 0.050589464604854584f},
         {4.3203287124633789f, 1.3005779981613159f, 0.32084202766418457f},
         {0.62934601306915283f, 5.6261606216430664f, 0.72421365976333618f}},
        {"torus, through a face",
         torus,
         {4.2862638516991895e-16f, 7.0f, 3.6739402930577075e-16f},
         {-1.8117333650588989f, 6.7614808082580566f, 3.6739402930577075e-16f},
         {4.5323711274084986e-16f, 7.401923656463623f, 1.5f}},
    };
    for (const Case& c : cases) {
        Model original;
        c.build(original);
        CutPlane plane;
        ASSERT_TRUE(planeThrough(c.p1, c.p2, c.p3, plane)) << c.name;
        EXPECT_EQ(checkCut(original, plane, Coplanar::ByFacing), "") << c.name;
    }
}

// Axis planes at whole units with the cap, as the slice commands cut, many of
// them through vertices (the plate's grid, the cube's faces).
TEST(PlaneCut, CappedSlicesLeaveBothSidesClosed) {
    for (const Solid& solid : kSolids) {
        Model original;
        solid.build(original);
        for (const Axis axis : {Axis::X, Axis::Y, Axis::Z})
            for (int value = -12; value <= 12; ++value) {
                const std::string fault =
                    checkCut(original, axisPlane(axis, static_cast<float>(value)), Coplanar::ByFacing);
                EXPECT_EQ(fault, "") << solid.name << ", axis " << static_cast<int>(axis) << " at " << value;
            }
    }
}

// Planes that meet the cube in a special way: through a vertex and the opposite
// edge, along two edges, containing a face, touching one corner, missing it.
TEST(PlaneCut, SpecialPlanesOnTheCube) {
    Model original;
    cube(original);
    struct Case {
        const char* name;
        Vec3 p1, p2, p3;
    };
    const Case cases[] = {
        {"through a corner and an edge", {0, 0, 0}, {10, 10, 0}, {10, 10, 10}},
        {"along two opposite edges", {0, 0, 0}, {10, 10, 10}, {0, 0, 10}},
        {"containing the top face", {0, 0, 10}, {10, 0, 10}, {0, 10, 10}},
        {"containing the top face, turned over", {0, 0, 10}, {0, 10, 10}, {10, 0, 10}},
        {"touching one corner", {10, 10, 10}, {20, 10, 0}, {10, 20, 0}},
        {"missing it", {0, 0, 20}, {1, 0, 20}, {0, 1, 20}},
        {"through three corners", {10, 0, 0}, {0, 10, 0}, {0, 0, 10}},
    };
    for (const Case& c : cases) {
        CutPlane plane;
        ASSERT_TRUE(planeThrough(c.p1, c.p2, c.p3, plane)) << c.name;
        EXPECT_EQ(checkCut(original, plane, Coplanar::ByFacing), "") << c.name;
    }
    // The top face's plane leaves the cube whole on the side it bounds: nothing
    // is added.
    Model m = original;
    CutPlane top;
    ASSERT_TRUE(planeThrough({0, 0, 10}, {10, 0, 10}, {0, 10, 10}, top));
    const CutReport report = cutByPlane(m, top, Coplanar::ByFacing, true);
    EXPECT_EQ(report.capTriangles, 0);
    EXPECT_EQ(m.triangleCount, 12);
    for (int32_t t = 0; t < m.triangleCount; ++t) EXPECT_FALSE(isSelected(m, t));
    // Three points on one line make no plane.
    EXPECT_FALSE(planeThrough({0, 0, 0}, {1, 1, 1}, {2, 2, 2}, top));
}

// An open model: the cut edges that do not close are left and counted.
TEST(PlaneCut, OpenChainsAreCounted) {
    // The cube without its x = 10 side: the cut at z = 5 runs round three sides.
    Model open;
    cube(open);
    for (int32_t t = 10; t < 12; ++t) markForRemoval(open, t);
    compactTriangles(open);
    const CutReport report = cutByPlane(open, axisPlane(Axis::Z, 5), Coplanar::High, true);
    ASSERT_TRUE(report.done);
    EXPECT_EQ(report.openChains, 2) << "one chain a side";
    EXPECT_EQ(report.capTriangles, 0);
}

// Without the cap the slices open the model only along the plane, and every
// piece lies on one side of it.
TEST(PlaneCut, SlicesOpenOnlyAlongThePlane) {
    for (const Solid& solid : kSolids) {
        Model original;
        solid.build(original);
        for (const Axis axis : {Axis::X, Axis::Y, Axis::Z})
            for (int value = -9; value <= 9; value += 2) {
                Model m = original;
                ASSERT_TRUE(slice(m, axis, static_cast<float>(value), false).done);
                const meshcheck::Edges e = meshcheck::edges(m);
                int stray = 0;
                for (const meshcheck::EdgeUse& u : e.openEdges)
                    stray += u.from[static_cast<int>(axis)] == value && u.to[static_cast<int>(axis)] == value ? 0 : 1;
                EXPECT_EQ(stray + e.nonManifold + e.misoriented, 0) << solid.name << " " << value;
                for (int32_t t = 0; t < m.triangleCount; ++t)
                    for (const int32_t v : m.corner[t].v) {
                        const float x = along(m.vertices[v], axis);
                        if (isSelected(m, t) ? x < value : x > value) {
                            ADD_FAILURE() << solid.name << ": piece " << t << " crosses " << value;
                            break;
                        }
                    }
            }
    }
}

}  // namespace
