// Triangle fill, shading, depth rules, pick passes, the depth-tested line and the
// render step, on tiny buffers where every pixel can be checked.
#include "render/rasterizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kFaceOn = 0x5050FF;     // blue 240 + 80, red and green 0 + 80
constexpr uint32_t kSelected = 0xFF5050;   // red 224 + 80 clamped
constexpr uint32_t kEdgeOn = 0x0000A0;     // offset -80

// Buffers, an unturned camera centred on pixel 0,0 and a model whose projected
// rows are written by hand, so screen positions are exactly what a test says.
struct Scene {
    RenderBuffers buf;
    Camera cam;
    Model m;
    Values values;

    Scene(int w, int h) {
        initRenderBuffers(buf, w, h);
        initValues(values);
        cam.cyz = 0.0f;
        setLight(0.0f, 0.0f);
        clear(1000000.0f);
    }
    void setLight(float lxy, float lyz) {
        beginRedraw(cam, lxy, lyz);
        cam.centreX = 0;
        cam.centreY = 0;
    }
    void clear(float drawdepth) {
        std::fill(buf.colour.begin(), buf.colour.end(), 0u);
        std::fill(buf.depth.begin(), buf.depth.end(), 1.0f / drawdepth);
    }
    int32_t corner(float x, float y, float z) {
        m.vertices.push_back({x, y, z});
        m.projected.push_back({x, y, z});
        m.vertexMark.push_back(0);
        return m.vertexCount++;
    }
    int32_t tri(Vec3 a, Vec3 b, Vec3 c, Vec3 normal = {0.0f, 0.0f, -1.0f}) {
        const int32_t i = corner(a.x, a.y, a.z), j = corner(b.x, b.y, b.z), k = corner(c.x, c.y, c.z);
        m.corner.push_back(TriCorners{{i, j, k}});
        m.normal.push_back(normal);
        m.attr.push_back(0);
        m.colour.push_back(0);
        return m.triangleCount++;
    }
    void option(int flag, bool on) { setOption(values, flag, on); }
    uint32_t at(int x, int y) const { return buf.colour[static_cast<size_t>(y) * buf.width + x]; }
    float depthAt(int x, int y) const { return buf.depth[static_cast<size_t>(y) * buf.width + x]; }
    void draw() { trianglePass(buf, cam, m, values); }
    // '#' for every pixel holding `value`, '.' elsewhere.
    std::vector<std::string> mask(uint32_t value) const {
        std::vector<std::string> rows;
        for (int y = 0; y < buf.height; ++y) {
            std::string row;
            for (int x = 0; x < buf.width; ++x) row += at(x, y) == value ? '#' : '.';
            rows.push_back(row);
        }
        return rows;
    }
    int countWritten() const {
        return static_cast<int>(std::count_if(buf.colour.begin(), buf.colour.end(), [](uint32_t c) { return c != 0; }));
    }
};

TEST(Fill, WritesExactlyThePixelsOfTheScanlineRule) {
    struct Case {
        const char* name;
        Vec3 a, b, c;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        // The long edge lags one pixel and snaps to its corner on the corner's row.
        {"right triangle", {0, 0, 1}, {0, 4, 1}, {4, 4, 1},
         {"#.........", "#.........", "##........", "###.......", "#####.....", ".........."}},
        // Corners at halves round to even: the same pixels.
        {"halves", {0.5f, 0.5f, 1}, {0.5f, 3.5f, 1}, {3.5f, 3.5f, 1},
         {"#.........", "#.........", "##........", "###.......", "#####.....", ".........."}},
        // A shallow edge moves several pixels per row.
        {"shallow edge", {0, 0, 1}, {8, 2, 1}, {0, 2, 1},
         {"#.........", "####......", "#########.", "..........", "..........", ".........."}},
        // All corners on one row: one span from corner 1 to corner 0; corner 2 outside it.
        {"one row", {5, 2, 1}, {2, 2, 1}, {8, 2, 1},
         {"..........", "..........", "..####....", "..........", "..........", ".........."}},
    };
    for (const Case& k : cases) {
        Scene s(10, 6);
        s.tri(k.a, k.b, k.c);
        s.draw();
        EXPECT_EQ(s.mask(kFaceOn), k.expected) << k.name;
    }
}

TEST(Fill, CoplanarTrianglesKeepTheLowerIndex) {
    for (bool selectedFirst : {true, false}) {
        Scene s(8, 8);
        s.tri({0, 0, 5}, {6, 0, 5}, {0, 6, 5});
        s.tri({0, 0, 5}, {6, 0, 5}, {6, 6, 5});
        s.m.attr[selectedFirst ? 0 : 1] = kSelectedBit;
        s.draw();
        const uint32_t first = selectedFirst ? kSelected : kFaceOn;
        EXPECT_EQ(s.at(1, 0), first);
        EXPECT_EQ(s.at(3, 1), first);
        EXPECT_EQ(s.at(5, 4), selectedFirst ? kFaceOn : kSelected);  // only the second covers it
    }
}

TEST(Fill, FlatShadingFromTheRotatedNormal) {
    struct Case {
        const char* name;
        Vec3 normal;
        bool selected;
        bool modelColours;
        ColourWord colour;
        int32_t contrast;
        uint32_t expected;
    };
    const Case cases[] = {
        {"face-on", {0, 0, -1}, false, false, 0, 160, kFaceOn},
        {"face-on selected", {0, 0, -1}, true, false, 0, 160, kSelected},
        {"edge-on", {1, 0, 0}, false, false, 0, 160, kEdgeOn},
        {"facing away", {0, 0, 1}, false, false, 0, 160, kEdgeOn},
        {"zero normal", {0, 0, 0}, false, false, 0, 160, kEdgeOn},
        {"contrast 0", {0, 0, -1}, false, false, 0, 0, 0x0000F0},
        {"half rounds down to even", {0, 0, -1}, false, false, 0, 5, 0x0202F2},
        {"half rounds up to even", {0, 0, -1}, false, false, 0, 7, 0x0404F4},
        {"model colour", {0, 0, -1}, false, true, (31 << 10) | (0 << 5) | 16, 160, 0xFF50D0},
        {"model colour selected", {0, 0, -1}, true, true, (3 << 10) | (31 << 5) | 3, 160, kSelected},
        {"colour ignored when off", {0, 0, -1}, false, false, (3 << 10) | (31 << 5) | 3, 160, kFaceOn},
        {"strong contrast saturates", {0, 0, -1}, false, false, 0, 100000, 0xFFFFFF},
    };
    for (const Case& k : cases) {
        Scene s(4, 4);
        s.tri({0, 0, 1}, {3, 0, 1}, {0, 3, 1}, k.normal);
        s.m.attr[0] = k.selected ? kSelectedBit : 0;
        s.m.colour[0] = k.colour;
        s.option(Flag::ModelColors, k.modelColours);
        intSlot(s.values, Slot::Contrast) = k.contrast;
        s.draw();
        EXPECT_EQ(s.at(0, 0), k.expected) << k.name;
    }
}

TEST(Fill, LightAnglesCountOnlyWithoutQuickRender) {
    Scene s(4, 4);
    s.tri({0, 0, 1}, {3, 0, 1}, {0, 3, 1});
    s.setLight(0.0f, kPi / 2.0f);  // light from the side: the face-on face gets no light
    s.draw();
    EXPECT_EQ(s.at(0, 0), kFaceOn);
    s.clear(1000000.0f);
    s.option(Flag::QuickRender, false);
    s.draw();
    EXPECT_EQ(s.at(0, 0), kEdgeOn);
}

TEST(Fill, BackfaceCullingUsesOnlyTheRotatedNormal) {
    struct Case {
        Vec3 normal;
        bool drawn;
    };
    for (const Case& k : {Case{{0, 0, 1}, false}, Case{{0, 0.6f, 0.8f}, false}, Case{{1, 0, 0}, true},
                          Case{{0, 0, 0}, true}, Case{{0, 0, -1}, true}}) {
        Scene s(4, 4);
        s.tri({0, 0, 1}, {3, 0, 1}, {0, 3, 1}, k.normal);
        s.option(Flag::Backface, true);
        s.draw();
        EXPECT_EQ(s.at(0, 0) != 0, k.drawn) << k.normal.y << " " << k.normal.z;
    }
}

TEST(Fill, NearLimitAndDrawDepthDropTriangles) {
    struct Case {
        float z0, z1, z2;  // corner depths
        float drawdepth;
        bool drawn;
    };
    for (const Case& k : {Case{0.999f, 2, 2, 1e6f, false}, Case{1, 2, 2, 1e6f, true},
                          Case{150, 150, 150, 100, false}, Case{90, 90, 90, 100, true}}) {
        Scene s(6, 6);
        s.clear(k.drawdepth);
        s.tri({0, 0, k.z0}, {5, 0, k.z1}, {0, 5, k.z2});
        s.draw();
        EXPECT_EQ(s.countWritten() > 0, k.drawn) << k.z0 << " " << k.drawdepth;
    }
}

TEST(Fill, NearerSurfaceWinsWhateverTheOrder) {
    Scene s(6, 6);
    s.tri({0, 0, 20}, {5, 0, 20}, {0, 5, 20});
    s.tri({0, 0, 10}, {5, 0, 10}, {0, 5, 10}, {1, 0, 0});
    s.draw();
    EXPECT_EQ(s.at(1, 1), kEdgeOn);
    EXPECT_EQ(s.depthAt(1, 1), 1.0f / 10.0f);
}

TEST(Fill, DepthIsInterpolatedAsOneOverZ) {
    Scene s(9, 3);
    s.tri({0, 0, 1}, {8, 0, 4}, {0, 2, 1});
    s.draw();
    EXPECT_EQ(s.depthAt(0, 0), 1.0f);
    EXPECT_EQ(s.depthAt(8, 0), 0.25f);
    EXPECT_FLOAT_EQ(s.depthAt(4, 0), 0.625f);  // halfway in 1/z, not in z
}

TEST(Fill, ClipWindowCutsWithoutChangingWhatIsInside) {
    // Pixels cut off left of or above the window still advance the depth steps, so
    // what remains is bit for bit the unclipped picture.
    Scene ref(12, 10);
    ref.tri({-3.2f, -2.6f, 1.3f}, {11.4f, 1.2f, 7.9f}, {2.1f, 9.4f, 3.3f});
    ref.tri({10.7f, -1.0f, 2.0f}, {-1.5f, 5.5f, 9.0f}, {8.8f, 9.9f, 1.1f}, {0.6f, 0, -0.8f});
    ref.draw();
    struct Clip {
        int32_t left, right, top, bottom;
    };
    for (const Clip& c : {Clip{4, 11, 0, 9}, Clip{0, 6, 0, 9}, Clip{0, 11, 3, 9}, Clip{0, 11, 0, 4},
                          Clip{3, 7, 2, 5}, Clip{6, 5, 0, 9}}) {
        Scene s(12, 10);
        s.m = ref.m;
        s.buf.clipLeft = c.left;
        s.buf.clipRight = c.right;
        s.buf.clipTop = c.top;
        s.buf.clipBottom = c.bottom;
        s.draw();
        for (int y = 0; y < 10; ++y) {
            for (int x = 0; x < 12; ++x) {
                const bool inside = x >= c.left && x <= c.right && y >= c.top && y <= c.bottom;
                ASSERT_EQ(s.at(x, y), inside ? ref.at(x, y) : 0u) << x << "," << y;
                ASSERT_EQ(s.depthAt(x, y), inside ? ref.depthAt(x, y) : 1.0f / 1000000.0f) << x << "," << y;
            }
        }
    }
}

TEST(Fill, HideSelectedHidesFromDrawingAndPicking) {
    Scene s(6, 6);
    s.tri({0, 0, 1}, {5, 0, 1}, {0, 5, 1});
    s.m.attr[0] = kSelectedBit;
    s.option(Flag::HideSelected, true);
    s.draw();
    EXPECT_EQ(s.countWritten(), 0);
    s.option(Flag::Unselect, true);
    areaPickPass(s.buf, s.cam, s.m, s.values);
    EXPECT_TRUE(isSelected(s.m, 0));
    idPickPass(s.buf, s.cam, s.m, s.values);
    EXPECT_EQ(s.countWritten(), 0);
}

// Triangle 0 in front, triangle 1 hidden behind it, triangle 2 off to the right.
Scene pickScene() {
    Scene s(16, 8);
    s.tri({0, 0, 10}, {8, 0, 10}, {0, 8, 10});
    s.tri({0, 0, 20}, {8, 0, 20}, {0, 8, 20});
    s.tri({12, 0, 5}, {15, 0, 5}, {12, 7, 5});
    s.buf.clipLeft = 1;
    s.buf.clipRight = 3;
    s.buf.clipTop = 1;
    s.buf.clipBottom = 3;
    return s;
}

TEST(Pick, AreaPickMarksEveryTriangleReachingTheWindow) {
    Scene s = pickScene();
    areaPickPass(s.buf, s.cam, s.m, s.values);
    EXPECT_TRUE(isSelected(s.m, 0));
    EXPECT_TRUE(isSelected(s.m, 1));  // hidden, but its area reaches in
    EXPECT_FALSE(isSelected(s.m, 2));
    EXPECT_EQ(s.countWritten(), 0);

    s.option(Flag::Unselect, true);
    s.m.attr[2] = kSelectedBit;
    areaPickPass(s.buf, s.cam, s.m, s.values);
    EXPECT_FALSE(isSelected(s.m, 0));
    EXPECT_FALSE(isSelected(s.m, 1));
    EXPECT_TRUE(isSelected(s.m, 2));
}

TEST(Pick, AreaPickTestsOnlyRowsInsideTheWindow) {
    Scene s(16, 8);
    s.tri({0, 0, 1}, {9, 0, 1}, {0, 1, 1});  // rows 0 and 1 only
    s.buf.clipLeft = 0;
    s.buf.clipRight = 15;
    s.buf.clipTop = 2;
    s.buf.clipBottom = 7;
    areaPickPass(s.buf, s.cam, s.m, s.values);
    EXPECT_FALSE(isSelected(s.m, 0));
    s.buf.clipTop = 1;
    s.buf.clipLeft = 1;  // row 1 spans only pixel 0
    areaPickPass(s.buf, s.cam, s.m, s.values);
    EXPECT_FALSE(isSelected(s.m, 0));
    s.buf.clipLeft = 0;
    areaPickPass(s.buf, s.cam, s.m, s.values);
    EXPECT_TRUE(isSelected(s.m, 0));
}

TEST(Pick, IdPickWritesOnlyVisibleIndices) {
    Scene s = pickScene();
    const uint32_t sentinel = 1000;
    std::fill(s.buf.colour.begin(), s.buf.colour.end(), sentinel);
    idPickPass(s.buf, s.cam, s.m, s.values);
    for (int y = 1; y <= 3; ++y)
        for (int x = 1; x <= 3; ++x) EXPECT_EQ(s.at(x, y), 0u) << x << "," << y;
    EXPECT_EQ(s.at(0, 0), sentinel);  // outside the window
    EXPECT_FALSE(isSelected(s.m, 0));
}

TEST(Pick, WireframeAreaPickMarksNothingButDrawsIndices) {
    Scene s(16, 8);
    s.tri({0, 0, 1}, {8, 0, 1}, {0, 7, 1});
    s.tri({0, 0, 1}, {15, 0, 1}, {0, 7, 1});
    std::fill(s.buf.colour.begin(), s.buf.colour.end(), 99u);
    s.option(Flag::Wireframe, true);
    s.buf.clipLeft = 0;
    s.buf.clipRight = 15;
    s.buf.clipTop = 0;
    s.buf.clipBottom = 7;
    areaPickPass(s.buf, s.cam, s.m, s.values);
    EXPECT_FALSE(isSelected(s.m, 0));
    EXPECT_FALSE(isSelected(s.m, 1));
    EXPECT_EQ(s.at(4, 0), 0u);   // top edge of triangle 0 wins the shared pixels
    EXPECT_EQ(s.at(12, 0), 1u);  // triangle 1's edge beyond triangle 0
    EXPECT_EQ(s.at(3, 3), 99u);  // inside: not filled
}

TEST(Wireframe, DrawsTheThreeEdgesInTheShadedColour) {
    Scene s(6, 6);
    s.tri({0, 0, 1}, {4, 0, 1}, {0, 4, 1});
    s.option(Flag::Wireframe, true);
    s.draw();
    EXPECT_EQ(s.mask(kFaceOn), (std::vector<std::string>{"#####.", "#..#..", "#.#...", "##....", "#.....",
                                                          "......"}));
}

TEST(Fill, TopCornerFarAboveTheWindowIsWalkedDownInOneStep) {
    // Edges from a billion rows up reach the window with the same pixels a row-by-row
    // walk gives: about 5 pixels either side of x = 0 at row 0, narrowing to the corner.
    Scene s(8, 8);
    s.tri({-1e9f, -1e9f, 1}, {1e9f, -1e9f, 1}, {0.5f, 5, 1});
    s.draw();
    EXPECT_EQ(s.mask(kFaceOn), (std::vector<std::string>{"######..", "#####...", "####....", "###.....",
                                                          "##......", "#.......", "........", "........"}));
}

TEST(Fill, SpanFarLeftOfTheWindowIsSkippedInOneStep) {
    Scene s(8, 8);
    s.tri({-70000.0f, 6, 1}, {70000.0f, 6, 1}, {0, 7, 1});
    s.draw();
    EXPECT_EQ(s.mask(kFaceOn)[6], "########");
    EXPECT_EQ(s.mask(kFaceOn)[7], "#.......");
    EXPECT_EQ(s.countWritten(), 9);
}

TEST(Fill, AbsurdCoordinatesFinishAndStayInside) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        Vec3 a, b, c;
        int written;  // -1: any
    };
    const Case cases[] = {
        {"NaN corner", {nan, 0, 1}, {4, 4, 1}, {0, 4, 1}, 0},
        {"NaN depth", {0, 0, nan}, {4, 4, 1}, {0, 4, 1}, -1},  // only its finite rows show
        {"far off", {1e30f, 1e30f, 1}, {2e30f, 1e30f, 1}, {1e30f, 3e30f, 1}, 0},
        {"beyond every integer", {-3e9f, 2, 2}, {3e9f, 2, 2}, {0, 3, 2}, -1},
        {"infinite", {-inf, 0, 1}, {inf, 7, 1}, {0, inf, 1}, -1},
    };
    for (const Case& k : cases) {
        Scene s(8, 8);
        s.tri(k.a, k.b, k.c);
        s.draw();
        EXPECT_EQ(s.buf.colour.size(), 64u);
        if (k.written >= 0) {
            EXPECT_EQ(s.countWritten(), k.written) << k.name;
        }
        areaPickPass(s.buf, s.cam, s.m, s.values);
    }
}

struct LineScene : Scene {
    LineScene() : Scene(8, 4) {}
    void line(float x1, float y1, float x2, float y2, float z = 1.0f) {
        drawDepthLine(buf, x1, y1, z, x2, y2, z, 7u);
    }
};

TEST(Line, EveryPointIsRoundedOnItsOwn) {
    struct Case {
        const char* name;
        float x1, y1, x2, y2;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"shallow", 0, 0, 3, 1, {"##......", "..##....", "........", "........"}},
        {"reversed", 3, 1, 0, 0, {"##......", "..##....", "........", "........"}},
        {"halves to even", 0.5f, 0, 2.5f, 0, {"#.#.....", "........", "........", "........"}},
        {"under half a pixel", 2.2f, 2.2f, 2.6f, 2.6f, {"........", "........", "........", "........"}},
        {"just over half", 2.2f, 2.2f, 2.8f, 2.2f, {"........", "........", "..##....", "........"}},
        {"clipped", -3, 3, 10, 3, {"........", "........", "........", "########"}},
    };
    for (const Case& k : cases) {
        LineScene s;
        s.line(k.x1, k.y1, k.x2, k.y2);
        EXPECT_EQ(s.mask(7u), k.expected) << k.name;
    }
}

TEST(Line, HiddenByASurfaceAtTheSameDepth) {
    LineScene s;
    s.tri({0, 0, 2}, {7, 0, 2}, {0, 3, 2});
    s.draw();
    s.line(0, 0, 3, 0, 2.0f);
    EXPECT_EQ(s.at(1, 0), kFaceOn);
    s.line(0, 0, 3, 0, 1.5f);
    EXPECT_EQ(s.at(1, 0), 7u);
}

TEST(Line, AbsurdEndsFinishAndStayInside) {
    LineScene s;
    s.line(-1e12f, 3, 1e12f, 3);
    EXPECT_EQ(s.mask(7u)[3], "########");
    LineScene t;
    t.line(std::numeric_limits<float>::quiet_NaN(), 0, 3, 0);
    t.line(0, -std::numeric_limits<float>::infinity(), 0, 3);
    t.line(5e9f, 5e9f, 5e9f + 1000.0f, 5e9f);
    EXPECT_EQ(t.countWritten(), 0);
}

TEST(Normals, UnitCrossProductOrZero) {
    Model m;
    m.vertices = {{-10, -10, 0}, {10, -10, 0}, {0, 0, 20}, {-10, 10, 0}, {5, 5, 5}};
    m.corner = {TriCorners{{0, 1, 2}}, TriCorners{{0, 3, 1}}, TriCorners{{4, 4, 4}}};
    m.normal.assign(3, Vec3{9, 9, 9});
    m.vertexCount = 5;
    m.triangleCount = 3;
    computeNormals(m);
    EXPECT_EQ(m.normal[0].x, 0.0f);
    EXPECT_FLOAT_EQ(m.normal[0].y, -2.0f / std::sqrt(5.0f));
    EXPECT_FLOAT_EQ(m.normal[0].z, 1.0f / std::sqrt(5.0f));
    EXPECT_EQ(m.normal[1].z, -1.0f);
    EXPECT_EQ(m.normal[2].x, 0.0f);
    EXPECT_EQ(m.normal[2].y, 0.0f);
    EXPECT_EQ(m.normal[2].z, 0.0f);
}

// Render step with an empty model: clear, backdrop and clip reset.
struct StepScene {
    RenderBuffers buf;
    Camera cam;
    Model m;
    Values values;
    Backdrop backdrop;
    StepScene(int w, int h) {
        initRenderBuffers(buf, w, h);
        initCamera(cam, w, h, 1.0f);
        initValues(values);
        values.optionFlags = 0;
    }
    void step(int tool = 0) { renderStep(buf, cam, m, values, backdrop, tool); }
    uint32_t at(int x, int y) const { return buf.colour[static_cast<size_t>(y) * buf.width + x]; }
};

TEST(RenderStep, ClearsBothBuffersAndResetsTheClipOrigin) {
    StepScene s(16, 8);
    std::fill(s.buf.colour.begin(), s.buf.colour.end(), 5u);
    s.buf.clipLeft = 3;
    s.buf.clipTop = 2;
    floatSlot(s.values, Slot::Drawdepth) = 500.0f;
    s.step();
    EXPECT_TRUE(std::all_of(s.buf.colour.begin(), s.buf.colour.end(), [](uint32_t c) { return c == 0; }));
    EXPECT_TRUE(std::all_of(s.buf.depth.begin(), s.buf.depth.end(), [](float d) { return d == 1.0f / 500.0f; }));
    EXPECT_EQ(s.buf.clipLeft, 0);
    EXPECT_EQ(s.buf.clipTop, 0);
}

TEST(RenderStep, BackdropIsCentredOrCutToItsTopLeft) {
    StepScene s(640, 480);
    s.backdrop.width = 100;
    s.backdrop.height = 50;
    s.backdrop.pixels.assign(100 * 50, 0x123456);
    s.backdrop.pixels[0] = 0xABCDEF;
    s.step();
    EXPECT_EQ(s.at(270, 215), 0u);  // not loaded: not shown
    s.backdrop.loaded = true;
    s.step();
    EXPECT_EQ(s.at(270, 215), 0xABCDEFu);
    EXPECT_EQ(s.at(369, 264), 0x123456u);
    EXPECT_EQ(s.at(269, 215), 0u);
    EXPECT_EQ(s.at(370, 264), 0u);
    EXPECT_EQ(s.at(369, 265), 0u);
    EXPECT_EQ(s.buf.depth[215 * 640 + 270], 1.0f / 1000000.0f);

    s.backdrop.width = 1000;
    s.backdrop.height = 1000;
    s.backdrop.pixels.assign(1000 * 1000, 0x111111);
    s.backdrop.pixels[479 * 1000 + 639] = 0x222222;
    s.step();
    EXPECT_EQ(s.at(0, 0), 0x111111u);
    EXPECT_EQ(s.at(639, 479), 0x222222u);
}

TEST(RenderStep, StereoDrawsEachEyeInItsHalf) {
    // Scaling 320 at distance 320: the origin shows no disparity, so each half has
    // its dot at the same place relative to the half.
    StepScene s(640, 480);
    s.cam.cyz = 0.0f;
    s.cam.panY = 0.0f;
    s.m.vertices = {{0, 0, 0}};
    s.m.projected.assign(1, Vec3{});
    s.m.vertexCount = 1;
    s.cam.distance = 320.0f;
    setOption(s.values, Flag::ShowVerts, true);
    setOption(s.values, Flag::StereoView, true);
    s.step();
    EXPECT_EQ(s.at(160, 240), 0xFFFFFFu);
    EXPECT_EQ(s.at(480, 240), 0xFFFFFFu);
    EXPECT_EQ(s.at(320, 240), 0u);
    EXPECT_EQ(s.buf.clipLeft, 0);
    EXPECT_EQ(s.buf.clipRight, 639);
    EXPECT_EQ(s.cam.centreX, 320);

    s.step(2);  // a tool is active: one view
    EXPECT_EQ(s.at(320, 240), 0xFFFFFFu);
    EXPECT_EQ(s.at(160, 240), 0u);
    EXPECT_EQ(s.cam.eyeShift, 0.0f);
}

TEST(RenderStep, StereoHalvesStayInsideTheirClip) {
    // A dot left of the middle in model space is drawn by the left eye only where
    // it falls inside the left half; the right half never shows it left of 320.
    StepScene s(640, 480);
    s.cam.cyz = 0.0f;
    s.cam.panY = 0.0f;
    s.m.vertices = {{-170, 0, 0}};
    s.m.projected.assign(1, Vec3{});
    s.m.vertexCount = 1;
    s.cam.distance = 320.0f;
    setOption(s.values, Flag::ShowVerts, true);
    setOption(s.values, Flag::StereoView, true);
    s.step();
    // Left eye: 175 - 185 < 0, dropped; right eye: 465 - 155 = 310 < 320, dropped.
    EXPECT_EQ(std::count(s.buf.colour.begin(), s.buf.colour.end(), 0xFFFFFFu), 0);
}

}  // namespace
