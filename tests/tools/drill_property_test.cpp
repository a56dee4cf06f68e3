// The drill press over random triangles, centres and radii: the pieces of every
// triangle keep its winding, stay inside it, cover everything outside the circle
// once and leave the hole empty.
#include <gtest/gtest.h>

#include <random>

#include "drill_check.h"
#include "tools/cutting.h"

namespace {

using drillcheck::P2;
using drillcheck::Tri2;

struct RandomCase {
    Tri2 triangle;
    P2 centre;
    float radius, slice;
};

// One triangle in the z = 0 plane, drilled; returns the first fault found.
std::string drillOne(const RandomCase& c, std::mt19937& random, Model& m, int samples = 400) {
    initModel(m);
    clearModel(m);
    for (const P2& p : c.triangle.p)
        m.vertices[m.vertexCount++] = Vec3{static_cast<float>(p.x), static_cast<float>(p.y), 0.0f};
    m.corner[0] = TriCorners{{0, 1, 2}};
    m.attr[0] = 3;
    m.triangleCount = 1;
    const Tri2 original = drillcheck::shadows(m)[0];
    EXPECT_TRUE(drillPress(m, static_cast<float>(c.centre.x), static_cast<float>(c.centre.y), c.radius, c.slice));
    for (int32_t t = 0; t < m.triangleCount; ++t)
        if (m.attr[t] != 3) return "a piece lost its attribute";
    return drillcheck::checkPieces(original, drillcheck::shadows(m), c.centre, c.radius, c.slice, random, samples);
}

// A corner just outside the circle keeps a fan piece of small area; each row names
// a point of that corner, outside the circle, which one piece covers. Densely
// sampled, the check judges such a piece like any other.
TEST(DrillProperty, CornerJustOutsideKeepsItsSmallFan) {
    struct Row {
        RandomCase c;
        P2 cornerPoint;
    };
    const Row rows[] = {
        {{{{{-8, -4}, {0, 0}, {20, 8}}}, {-4.6372466087341309, 4.5033035278320312}, 9.0f, 0.56984883546829224f},
         {-7.904075, -3.957948}},
        {{{{{5.1828861236572266, 8.1656379699707031},
            {5.8148097991943359, 6.6009292602539062},
            {7.7652950286865234, -8.8417043685913086}}},
          {6.8983364105224609, -1.8973064422607422},
          10.074142456054688f,
          0.58359509706497192f},
         {5.201701, 8.049748}},
    };
    for (const Row& row : rows) {
        std::mt19937 random(1);
        Model m;
        EXPECT_EQ(drillOne(row.c, random, m, 20000), "");
        const std::vector<Tri2> pieces = drillcheck::shadows(m);
        int covered = 0;
        for (const Tri2& piece : pieces)
            if (drillcheck::insideMargin(piece, row.cornerPoint) > 0) ++covered;
        EXPECT_EQ(covered, 1) << "corner point (" << row.cornerPoint.x << ", " << row.cornerPoint.y << ")";
    }
}

TEST(DrillProperty, RandomTrianglesLoseExactlyTheHole) {
    std::mt19937 random(12345);
    std::uniform_real_distribution<float> coordinate(-20.0f, 20.0f), radius(0.5f, 15.0f), slice(0.05f, 0.6f);
    int withCornerInside = 0, faults = 0;
    for (int n = 0; n < 4000; ++n) {
        RandomCase c;
        for (P2& p : c.triangle.p) p = P2{coordinate(random), coordinate(random)};
        // Half the cases on a whole-unit grid: upright and level edges, corners on
        // the circle.
        if (n % 2 == 1)
            for (P2& p : c.triangle.p) p = P2{std::round(p.x / 4) * 4, std::round(p.y / 4) * 4};
        c.centre = P2{coordinate(random) / 2, coordinate(random) / 2};
        c.radius = n % 2 == 1 ? std::round(radius(random)) + 0.0f : radius(random);
        if (c.radius <= 0.0f) c.radius = 1.0f;
        c.slice = slice(random);
        if (std::fabs(drillcheck::signedArea(c.triangle)) < 1e-3) continue;
        int inside = 0;
        for (const P2& p : c.triangle.p) inside += std::hypot(p.x - c.centre.x, p.y - c.centre.y) < c.radius ? 1 : 0;
        withCornerInside += inside > 0 && inside < 3;
        Model m;
        const std::string fault = drillOne(c, random, m);
        if (!fault.empty() && ++faults <= 5) {
            ADD_FAILURE() << "case " << n << ": " << fault << "\n  triangle (" << c.triangle.p[0].x << ", "
                          << c.triangle.p[0].y << ") (" << c.triangle.p[1].x << ", " << c.triangle.p[1].y << ") ("
                          << c.triangle.p[2].x << ", " << c.triangle.p[2].y << ") centre (" << c.centre.x << ", "
                          << c.centre.y << ") r " << c.radius << " s " << c.slice;
        }
    }
    EXPECT_EQ(faults, 0);
    EXPECT_GT(withCornerInside, 500) << "enough cases where the circle cuts the triangle";
}

}  // namespace
