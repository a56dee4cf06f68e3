// Primitives created through the "create Primitive" menu as a user does it: F2,
// the kind's hotkey, numbers typed into the fields, "." to create; and with mouse
// plot, a click on the picture.
#include <cmath>

#include "edit_scenario.h"
#include "tools/primitives.h"

namespace {

using Primitives = EditScenario;

Vec3 minus(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

Vec3 centroid(const Model& m, int32_t t) {
    const Vec3 a = m.vertices[m.corner[t].v[0]], b = m.vertices[m.corner[t].v[1]], c = m.vertices[m.corner[t].v[2]];
    return {(a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3, (a.z + b.z + c.z) / 3};
}

TEST_F(Primitives, CubeHasItsVertexOrderOutwardNormalsAndTheCreateMenusGroup) {
    e.menus.groupSelector[kMenuEdit] = 7;  // the Edit menu's group plays no part
    focusMenu(Key::kF2);
    key(Key::kDown);  // "<- part group ->"
    for (int i = 0; i < 5; ++i) {
        key(Key::kRight);
        key(Key::kEnter);
    }
    key("u");                 // "new cUbe"
    type("1", "0\t0\t0\t2");  // X1, Y1, Z1 and, tabbing on, siZe
    key(".");
    run();
    ASSERT_EQ(e.model.vertexCount, 9 + 8);
    ASSERT_EQ(e.model.triangleCount, 6 + 12);
    const Vec3 expected[8] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0},
                              {-1, -1, 2}, {1, -1, 2}, {1, 1, 2}, {-1, 1, 2}};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(vertex(9 + i), expected[i]) << i;
    // B1..B4 = 9..12, T1..T4 = 13..16.
    const TriCorners triangles[12] = {{{9, 12, 11}},  {{11, 10, 9}},  {{13, 14, 15}}, {{15, 16, 13}},
                                      {{9, 14, 13}},  {{14, 9, 10}},  {{16, 9, 13}},  {{9, 16, 12}},
                                      {{10, 15, 14}}, {{15, 10, 11}}, {{16, 11, 12}}, {{11, 16, 15}}};
    for (int i = 0; i < 12; ++i) {
        const int32_t t = 6 + i;
        EXPECT_EQ(corners(t), triangles[i]) << i;
        EXPECT_GT(dot(e.model.normal[t], minus(centroid(e.model, t), {0, 0, 1})), 0.5f) << "outward " << i;
        EXPECT_EQ(e.model.attr[t], 5) << "the create menu's group, unselected";
        EXPECT_EQ(e.model.colour[t], 0x294A);
    }
}

TEST_F(Primitives, SizeZeroCubeIsOneVertexUsedTwelveTimes) {
    focusMenu(Key::kF2);
    key("u");
    key(".");  // the start values: P1 at the origin, siZe 0
    run();
    ASSERT_EQ(e.model.vertexCount, 10);
    ASSERT_EQ(e.model.triangleCount, 18);
    for (int32_t t = 6; t < 18; ++t) EXPECT_EQ(corners(t), (TriCorners{{9, 9, 9}}));

    key(".");  // P1 now equals the last vertex: nothing new but the triangles
    run();
    EXPECT_EQ(e.model.vertexCount, 10);
    EXPECT_EQ(e.model.triangleCount, 30);
}

TEST_F(Primitives, DiscOfFourSidesRunsClockwiseFromPlusX) {
    focusMenu(Key::kF2);
    key("d");
    type("1", "0\t0\t0\t10\t4");  // X1, Y1, Z1, Radius1, sIdes
    key(".");
    run();
    ASSERT_EQ(e.model.vertexCount, 9 + 5);
    ASSERT_EQ(e.model.triangleCount, 6 + 4);
    EXPECT_EQ(vertex(9), (Vec3{0, 0, 0}));
    EXPECT_EQ(vertex(10), (Vec3{10, 0, 0}));
    const float rim[4][2] = {{10, 0}, {0, -10}, {-10, 0}, {0, 10}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(vertex(10 + k).x, rim[k][0], 1e-4) << k;
        EXPECT_NEAR(vertex(10 + k).y, rim[k][1], 1e-4) << k;
    }
    const TriCorners fan[4] = {{{9, 11, 10}}, {{9, 12, 11}}, {{9, 13, 12}}, {{9, 10, 13}}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(corners(6 + k), fan[k]) << k;
        EXPECT_NEAR(e.model.normal[6 + k].z, 1.0f, 1e-6) << "faces +z";
    }
}

// The circle points: angle 0, then the running float angle minus 2 pi / n in
// double; each point in double, rounded once.
TEST_F(Primitives, CirclePointsFollowTheRunningFloatAngle) {
    focusMenu(Key::kF2);
    key("d");
    type("1", "1.5\t-2\t3\t7.3\t7");
    key(".");
    run();
    const double step = 2.0 * static_cast<double>(3.141593f) / 7.0;
    float angle = 0.0f;
    for (int k = 0; k < 7; ++k) {
        const Vec3 expected{static_cast<float>(1.5 + double{7.3f} * std::cos(double{angle})),
                            static_cast<float>(-2.0 + double{7.3f} * std::sin(double{angle})), 3.0f};
        EXPECT_EQ(vertex(10 + k), expected) << k;
        angle = static_cast<float>(angle - step);
    }
}

TEST_F(Primitives, RoundShapesAddTheirCountsAndFaceTheirWays) {
    struct Case {
        const char* hotkey;
        int vertices, triangles;
    };
    // Start values: radius 10, height 10, rAdius2 0, 18 sides, P1 at the origin.
    const Case cases[] = {{"d", 19, 18}, {"y", 36, 36}, {"o", 19, 18}, {"r", 36, 36}};
    for (const Case& c : cases) {
        const int32_t v0 = e.model.vertexCount, t0 = e.model.triangleCount;
        focusMenu(Key::kF2);
        key(c.hotkey);
        key(".");
        run();

        EXPECT_EQ(e.model.vertexCount - v0, c.vertices) << c.hotkey;
        EXPECT_EQ(e.model.triangleCount - t0, c.triangles) << c.hotkey;
        for (int32_t t = t0; t < e.model.triangleCount; ++t) {
            const Vec3 n = e.model.normal[t];
            const Vec3 out = centroid(e.model, t);
            const float radial = n.x * out.x + n.y * out.y;
            switch (c.hotkey[0]) {
                case 'y': EXPECT_LT(radial, 0.0f) << "cylinder faces the axis"; break;
                case 'o':
                    EXPECT_GT(radial, 0.0f) << "cone faces away from the axis";
                    EXPECT_GT(n.z, 0.0f) << "and up";
                    break;
                case 'r':
                    // rAdius2 0: the inner points all lie on P1, separate vertices.
                    if ((t - t0) % 2 == 1)
                        EXPECT_EQ(n, (Vec3{0, 0, 0})) << "zero area";
                    else
                        EXPECT_NEAR(n.z, -1.0f, 1e-6);
                    break;
                default: EXPECT_NEAR(n.z, 1.0f, 1e-6);
            }
        }
    }
    // The ring's inner points: all at P1, each its own vertex.
    const int32_t ringStart = e.model.vertexCount - 36;
    for (int k = 0; k < 18; ++k) EXPECT_EQ(vertex(ringStart + 2 * k + 1), (Vec3{0, 0, 0})) << k;
}

TEST_F(Primitives, CylinderAndRingTriangleOrder) {
    focusMenu(Key::kF2);
    key("y");
    type("i", "3");
    key(".");
    focusMenu(Key::kF2);
    key("r");
    type("a", "5\t3");  // rAdius2, then sIdes
    key(".");
    run();
    ASSERT_EQ(e.model.vertexCount, 9 + 6 + 6);
    ASSERT_EQ(e.model.triangleCount, 6 + 6 + 6);
    // Cylinder: b1 t1 b2 t2 b3 t3 = 9..14; ring: p1 q1 p2 q2 p3 q3 = 15..20.
    const TriCorners expected[12] = {{{12, 10, 9}},  {{9, 11, 12}},  {{14, 12, 11}}, {{11, 13, 14}},
                                     {{10, 14, 13}}, {{13, 9, 10}},  {{15, 17, 16}}, {{16, 17, 18}},
                                     {{17, 19, 18}}, {{18, 19, 20}}, {{19, 15, 20}}, {{20, 15, 16}}};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(corners(6 + i), expected[i]) << i;
    EXPECT_EQ(vertex(10), (Vec3{10, 0, 10})) << "the top point above the first bottom one";
    EXPECT_EQ(vertex(16), (Vec3{5, 0, 0}));
    EXPECT_NEAR(e.model.normal[12].z, -1.0f, 1e-6) << "rAdius2 below Radius1 faces -z";
}

TEST_F(Primitives, NoSidesMeansNoTriangles) {
    focusMenu(Key::kF2);
    key("d");
    type("i", "0");
    key(".");
    focusMenu(Key::kF2);
    key("y");
    key(".");
    run();
    EXPECT_EQ(e.model.vertexCount, 10) << "the disc's centre only; the cylinder adds nothing";
    EXPECT_EQ(e.model.triangleCount, 6);
}

TEST_F(Primitives, ChainedLinesShareTheirJoints) {
    focusMenu(Key::kF2);
    key("l");
    key("c");  // "[_] plot Chain"
    type("1", "0\t0\t0\t1\t0\t0");
    key(".");
    type("2", "2\t0\t0");
    key(".");
    type("2", "3\t1\t0");
    key(".");
    run();
    ASSERT_EQ(e.model.lineCount, 4 + 3);
    EXPECT_EQ(e.model.vertexCount, 9 + 4) << "one vertex per line after the first";
    for (int l = 4; l < 6; ++l) EXPECT_EQ(e.model.lines[l].v[1], e.model.lines[l + 1].v[0]);
    EXPECT_EQ(vertex(e.model.lines[6].v[1]), (Vec3{3, 1, 0}));
    EXPECT_EQ(readPoint(e.values, Slot::X1), (Vec3{3, 1, 0})) << "the next line starts at the end";
}

TEST_F(Primitives, MousePlotClickCreatesAtTheSurfacePoint) {
    focusMenu(Key::kF2);
    key("x");  // "new verteX"
    key("m");  // "[_] Mouse plot"
    key("1");  // X1 starts the plot tool
    memdisplay::pushMouse(d, 400, 370, 0);
    memdisplay::pushMouse(d, 400, 370, 1);  // a click on the pyramid
    memdisplay::pushMouse(d, 400, 370, 0);
    run();
    EXPECT_EQ(e.loop.activeTool, Tool::MousePlot);
    ASSERT_EQ(e.model.vertexCount, 10);
    const Vec3 p = vertex(9);
    EXPECT_EQ(p, readPoint(e.values, Slot::X1));
    EXPECT_GT(p.z, 0.0f) << "on the pyramid's side, not the ground";
    EXPECT_LT(p.z, 20.0f);
}

}  // namespace
