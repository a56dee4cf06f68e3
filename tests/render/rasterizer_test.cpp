// Triangle fill, shading, depth rules, pick passes, the depth-tested line and the
// render step, on tiny buffers where every pixel can be checked.
#include "render/rasterizer.h"
#include "ui/values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kFaceOn = 0x5050FF;    // blue 240 + 80, red and green 0 + 80
constexpr uint32_t kSelected = 0xFF5050;  // red 224 + 80 clamped
constexpr uint32_t kEdgeOn = 0x0000A0;    // offset -80

// Buffers, an unturned camera centred on pixel 0,0 and a model whose projected
// rows are written by hand, so screen positions are exactly what a test says.
struct Scene {
    // These four are the inputs that trianglePass and the pick passes take; the scene owns them,
    // and each test builds a new scene.
    RenderBuffers buf;
    Camera cam;
    Model m;
    Values values;

    // Values are initialised before setLight and clear, so every pass reads the defaults, and
    // cam.cyz is zeroed before beginRedraw runs. The depth buffer starts at 1/1000000, a limit
    // every depth used in these tests stays inside.
    Scene(int w, int h) {
        initRenderBuffers(buf, w, h);
        initValues(values);
        cam.cyz = 0.0f;
        setLight(0.0f, 0.0f);
        clear(1000000.0f);
    }
    // The centre is written after beginRedraw, so these zeros are what the passes see whatever
    // beginRedraw stores there.
    void setLight(float lxy, float lyz) {
        beginRedraw(cam, lxy, lyz);
        cam.centreX = 0;
        cam.centreY = 0;
    }
    // Depth holds 1/z, and a pixel is only taken by a larger 1/z. The cleared value 1/drawdepth
    // therefore keeps out anything farther than drawdepth: with drawdepth 100, a triangle at z 150
    // writes nothing and one at z 90 does.
    void clear(float drawdepth) {
        std::fill(buf.colour.begin(), buf.colour.end(), 0u);
        std::fill(buf.depth.begin(), buf.depth.end(), 1.0f / drawdepth);
    }
    // The projected row equals the model position, so x and y are the pixel and z is the depth a
    // pass reads. All three vectors grow together, and the returned index is the count before the
    // increment.
    int32_t corner(float x, float y, float z) {
        m.vertices.push_back({x, y, z});
        m.projected.push_back({x, y, z});
        m.vertexMark.push_back(0);
        return m.vertexCount++;
    }
    // Each triangle gets three new corners, never shared with another. The default normal points
    // straight at the unturned camera, which the shading cases expect to give kFaceOn; attr 0
    // means unselected.
    int32_t tri(Vec3 a, Vec3 b, Vec3 c, Vec3 normal = {0.0f, 0.0f, -1.0f}) {
        const int32_t i = corner(a.x, a.y, a.z), j = corner(b.x, b.y, b.z), k = corner(c.x, c.y, c.z);
        m.corner.push_back(TriCorners{{i, j, k}});
        m.normal.push_back(normal);
        m.attr.push_back(0);
        m.colour.push_back(0);
        return m.triangleCount++;
    }
    void option(int flag, bool on) { setOption(values, flag, on); }
    // Pixels are row-major, so pixel x,y sits at y*width + x, with y widened to size_t before the
    // multiply.
    uint32_t at(int x, int y) const { return buf.colour[static_cast<size_t>(y) * buf.width + x]; }
    float depthAt(int x, int y) const { return buf.depth[static_cast<size_t>(y) * buf.width + x]; }
    // Options are read from values on each call, so option() and slot changes made between draws
    // take effect.
    void draw() { trianglePass(buf, cam, m, renderOptions(values)); }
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
    // This counts non-zero colours, so a pixel written with 0, such as triangle index 0 in a pick
    // pass, is not counted.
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
    // Tracing the right triangle through the reference walk: the long edge has dx = dy = 4 and
    // moves only when its error exceeds 4. It stays at x 0 on row 1 (error 4), reaches x 1 on row
    // 2 (error 8 minus 4) and x 2 on row 3, then snaps to x 4 on row 4, the corner's row.
    const std::vector<Case> cases = {
        // The long edge lags one pixel and snaps to its corner on the corner's row.
        {"right triangle",
         {0, 0, 1},
         {0, 4, 1},
         {4, 4, 1},
         {"#.........", "#.........", "##........", "###.......", "#####.....", ".........."}},
        // Corners at halves round to even: the same pixels.
        {"halves",
         {0.5f, 0.5f, 1},
         {0.5f, 3.5f, 1},
         {3.5f, 3.5f, 1},
         {"#.........", "#.........", "##........", "###.......", "#####.....", ".........."}},
        // A shallow edge moves several pixels per row.
        {"shallow edge",
         {0, 0, 1},
         {8, 2, 1},
         {0, 2, 1},
         {"#.........", "####......", "#########.", "..........", "..........", ".........."}},
        // All corners on one row: one span from corner 1 to corner 0; corner 2 outside it.
        {"one row",
         {5, 2, 1},
         {2, 2, 1},
         {8, 2, 1},
         {"..........", "..........", "..####....", "..........", "..........", ".........."}},
    };
    // Each case gets a fresh 10 by 6 scene, so no depth or colour carries over, and the case name
    // labels a failing mask.
    for (const Case& k : cases) {
        Scene s(10, 6);
        s.tri(k.a, k.b, k.c);
        s.draw();
        EXPECT_EQ(s.mask(kFaceOn), k.expected) << k.name;
    }
}

// The scanline rule written out plainly, one row and one error step at a time:
// the oracle for the fill's shortcuts (rows and pixels skipped outside the window,
// the error step without division, divisions by one and two).
void referenceFill(RenderBuffers& buf, Vec3 c0, Vec3 c1, Vec3 c2, uint32_t value) {
    // After the two swaps c2 holds the smallest y, where the walk starts; c0 and c1 are the ends
    // the two edges head for, in either order.
    if (c0.y < c1.y) std::swap(c0, c1);
    if (c1.y < c2.y) std::swap(c1, c2);
    // nearbyint in the default rounding mode sends halves to the even integer: 0.5 to 0, 3.5 to 4.
    auto round = [](float v) { return static_cast<int64_t>(std::nearbyint(v)); };
    const int64_t x0 = round(c0.x), y0 = round(c0.y), x1 = round(c1.x), y1 = round(c1.y);
    const int64_t x2 = round(c2.x), y2 = round(c2.y);
    // Depth is carried as 1/z and stepped linearly in screen space, along the edges and along each
    // span.
    const float w0 = 1.0f / c0.z, w1 = 1.0f / c1.z, w2 = 1.0f / c2.z;
    // x is the edge's current pixel, err its accumulated run since the last move, dx and dy the
    // absolute run and the rise, sx the direction of x, and w and dw its 1/z and the change per
    // row.
    struct Edge {
        int64_t x, err, dx, dy, sx;
        float w, dw;
    };
    // A flat or upward edge (dy <= 0) keeps the step values it had, so an edge never set up stays
    // still. x, w and err are set by the caller, not here.
    auto setUp = [](Edge& e, int64_t xs, int64_t ys, float ws, int64_t xe, int64_t ye, float we) {
        const int64_t dy = ye - ys;
        if (dy <= 0) return;
        e.dw = (we - ws) / static_cast<float>(dy);
        e.dx = std::abs(xe - xs);
        e.sx = xe >= xs ? 1 : -1;
        e.dy = dy;
    };
    // Each row adds dx to the error and moves x one pixel per whole dy while the error is strictly
    // above dy, so a shallow edge jumps several pixels. For (0,0) to (8,2), with dx 8 and dy 2,
    // row 1 brings the error to 8, and three moves leave it at 2 with x at 3.
    auto step = [](Edge& e) {
        e.w += e.dw;
        e.err += e.dx;
        while (e.err > e.dy) {
            e.err -= e.dy;
            e.x += e.sx;
        }
    };
    // Both edges start at the top corner with error 0 and with dx and dy at zero.
    Edge a{x2, 0, 0, 0, 1, w2, 0.0f}, b = a;
    setUp(a, x2, y2, w2, x1, y1, w1);
    setUp(b, x2, y2, w2, x0, y0, w0);
    // This counts how many of the rows y1 and y0 the walk has met. At the first, the edge that
    // ends there is re-aimed at the other corner with its error reset; after the second, the walk
    // stops. When y1 equals y0 both happen on one row, which is drawn once.
    int reached = 0;
    for (int64_t y = y2;; ++y) {
        // On its corner's row an edge takes that corner's exact x and 1/z, dropping whatever its
        // walk had reached.
        if (y == y1) {
            a.x = x1;
            a.w = w1;
            if (++reached == 1) {
                setUp(a, x1, y1, w1, x0, y0, w0);
                a.err = 0;
            }
        }
        if (y == y0) {
            b.x = x0;
            b.w = w0;
            if (++reached == 1) {
                setUp(b, x0, y0, w0, x1, y1, w1);
                b.err = 0;
            }
        }
        // Rows above the window still step both edges, so the rows inside it match the unclipped
        // picture. y only grows, so the first row past clipBottom ends the triangle.
        if (y >= buf.clipTop) {
            if (y > buf.clipBottom) return;
            const Edge& left = a.x > b.x ? b : a;
            const Edge& right = a.x > b.x ? a : b;
            float w = left.w;
            // A one-pixel span gets dw 0 instead of dividing by zero. The for step also adds dw on
            // pixels skipped left of clipLeft, so the first pixel inside carries the same 1/z as
            // without the window.
            const float dw = right.x > left.x ? (right.w - left.w) / static_cast<float>(right.x - left.x) : 0.0f;
            for (int64_t x = left.x; x <= right.x; ++x, w += dw) {
                if (x < buf.clipLeft) continue;
                if (x > buf.clipRight) break;
                const size_t i = static_cast<size_t>(y * buf.width + x);
                // The test is strictly greater, so a pixel already at the same depth keeps its
                // first writer. This is why coplanar triangles keep the lower index and a line at
                // a surface's depth stays hidden.
                if (w > buf.depth[i]) {
                    buf.depth[i] = w;
                    buf.colour[i] = value;
                }
            }
        }
        // After the second corner row, the span just drawn was the last.
        if (reached > 1) return;
        step(a);
        step(b);
    }
}

// A fixed seed makes each of the 300 rounds repeat exactly, so a failing round number can be
// rerun.
TEST(Fill, MatchesThePlainScanlineRuleBitForBit) {
    std::mt19937 random(12345);
    auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); };
    auto coordinate = [&](float lo, float hi) {
        const int kind = static_cast<int>(random() % 8);
        // One coordinate in eight lands exactly on a half, testing the round-to-even ties, and one
        // in eight lies far outside the 24 by 16 buffer.
        if (kind == 0) return std::nearbyint(uniform(lo, hi)) + 0.5f;  // exact halves
        if (kind == 1) return uniform(-3000.0f, 3000.0f);              // far outside
        return uniform(lo, hi);
    };
    for (int round = 0; round < 300; ++round) {
        Scene s(24, 16);
        // The reference copy is taken while the buffers are freshly cleared, before any pass
        // writes to either.
        RenderBuffers ref = s.buf;
        for (int t = 0; t < 12; ++t) {
            s.tri({coordinate(-8, 32), coordinate(-6, 22), uniform(1, 9)},
                  {coordinate(-8, 32), coordinate(-6, 22), uniform(1, 9)},
                  {coordinate(-8, 32), coordinate(-6, 22), uniform(1, 9)});
        }
        // Small triangles of one to three rows, as in a dense model.
        for (int t = 0; t < 24; ++t) {
            const float cx = uniform(-2, 26), cy = uniform(-2, 18), size = uniform(0.3f, 2.5f);
            s.tri({cx + uniform(-size, size), cy + uniform(-size, size), uniform(1, 9)},
                  {cx + uniform(-size, size), cy + uniform(-size, size), uniform(1, 9)},
                  {cx + uniform(-size, size), cy + uniform(-size, size), uniform(1, 9)});
        }
        // This picks a random clip window that always lies inside the buffer: left 0 to 11 and
        // right from left up to 23, top 0 to 7 and bottom from top up to 15.
        const int32_t left = static_cast<int32_t>(random() % 12), top = static_cast<int32_t>(random() % 8);
        s.buf.clipLeft = ref.clipLeft = left;
        s.buf.clipRight = ref.clipRight = left + static_cast<int32_t>(random() % (24 - left));
        s.buf.clipTop = ref.clipTop = top;
        s.buf.clipBottom = ref.clipBottom = top + static_cast<int32_t>(random() % (16 - top));
        // The reference writes triangle t's index as its colour and fills the triangles in index
        // order. The id pick pass is held to the same pixels and the same indices.
        idPickPass(s.buf, s.cam, s.m, renderOptions(s.values));
        for (int32_t t = 0; t < s.m.triangleCount; ++t) {
            const TriCorners k = s.m.corner[t];
            referenceFill(ref, s.m.projected[k.v[0]], s.m.projected[k.v[1]], s.m.projected[k.v[2]],
                          static_cast<uint32_t>(t));
        }
        ASSERT_EQ(s.buf.colour, ref.colour) << "round " << round;
        // Comparing bit patterns demands the same float steps in the same order, not merely close
        // 1/z values.
        for (size_t i = 0; i < ref.depth.size(); ++i)
            ASSERT_EQ(std::bit_cast<uint32_t>(s.buf.depth[i]), std::bit_cast<uint32_t>(ref.depth[i]))
                << "round " << round << " pixel " << i;
    }
}

// Both triangles lie at z 5 and overlap on pixels such as (1,0) and (3,1). Triangle 0 must keep
// those pixels, whichever of the two carries the selection colour.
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
        // The colour word holds three 5-bit channels: red in bits 10 to 14, green 5 to 9, blue 0
        // to 4. The model colour case expects each scaled by 8 and then shaded: blue 16 gives 128
        // + 80 = 0xD0, green 0 gives 0x50, and red 31 gives 248 + 80, clamped to 0xFF.
        ColourWord colour;
        int32_t contrast;
        uint32_t expected;
    };
    // With contrast c, the expected channels rise by c/2, rounded half to even, when the face
    // points at the camera, and fall by as much when it is edge-on or turned away, clamped to
    // 0..255. Contrast 5 adds 2, contrast 7 adds 4, and contrast 160 gives the ±80 of kFaceOn and
    // kEdgeOn.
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
        {"strong contrast darkens to black", {0, 0, 1}, false, false, 0, 100000, 0x000000},
        {"huge normal saturates", {0, 0, -1e30f}, false, true, (3 << 10) | (31 << 5) | 3, 160, 0xFFFFFF},
        {"NaN normal is black", {0, 0, std::numeric_limits<float>::quiet_NaN()}, false, false, 0, 160, 0x000000},
    };
    // Every setting is written for each case on a fresh scene, and only pixel 0,0, a corner of the
    // triangle, is checked.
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

// With default options, the side light leaves the face-on colour unchanged. Only after QuickRender
// is turned off does the light angle move it to the edge-on value.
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

// The camera is unturned, so the rotated normal is the given one. The cases expect a normal with
// positive z to be culled, and edge-on, zero and camera-facing normals to be drawn.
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

// A corner nearer than z 1 drops the whole triangle even though its other corners sit at z 2,
// while z exactly 1 is drawn. A triangle wholly beyond the draw depth writes nothing.
TEST(Fill, NearLimitAndDrawDepthDropTriangles) {
    struct Case {
        float z0, z1, z2;  // corner depths
        float drawdepth;
        bool drawn;
    };
    for (const Case& k : {Case{0.999f, 2, 2, 1e6f, false}, Case{1, 2, 2, 1e6f, true}, Case{150, 150, 150, 100, false},
                          Case{90, 90, 90, 100, true}}) {
        Scene s(6, 6);
        s.clear(k.drawdepth);
        s.tri({0, 0, k.z0}, {5, 0, k.z1}, {0, 5, k.z2});
        s.draw();
        EXPECT_EQ(s.countWritten() > 0, k.drawn) << k.z0 << " " << k.drawdepth;
    }
}

TEST(Fill, LastRowTakesTheDepthOfTheEdgeWalkedDownToIt) {
    // Corner 1 shares the top row; the edge from it to corner 0 is walked one row
    // down and ends the last span at x = 3 with the depth it stepped to (1 -> 1/4),
    // not the depth it started with.
    Scene s(6, 3);
    s.tri({2, 1, 4}, {4, 0, 1}, {0, 0, 2});
    s.draw();
    EXPECT_EQ(s.mask(kFaceOn), (std::vector<std::string>{"#####.", "..##..", "......"}));
    EXPECT_EQ(s.depthAt(2, 1), 0.25f);
    EXPECT_EQ(s.depthAt(3, 1), 0.25f);
    // The top row runs from corner 2 at 1/2 to corner 1 at 1/1, each span end taking its corner's
    // depth.
    EXPECT_EQ(s.depthAt(0, 0), 0.5f);
    EXPECT_EQ(s.depthAt(4, 0), 1.0f);
}

// The nearer triangle is drawn second yet replaces the farther one; its edge-on normal gives it a
// colour of its own to check.
TEST(Fill, NearerSurfaceWinsWhateverTheOrder) {
    Scene s(6, 6);
    s.tri({0, 0, 20}, {5, 0, 20}, {0, 5, 20});
    s.tri({0, 0, 10}, {5, 0, 10}, {0, 5, 10}, {1, 0, 0});
    s.draw();
    EXPECT_EQ(s.at(1, 1), kEdgeOn);
    EXPECT_EQ(s.depthAt(1, 1), 1.0f / 10.0f);
}

// Along row 0, 1/z runs from 1 at x 0 to 0.25 at x 8, so x 4 gets 0.625; interpolating z from 1 to
// 4 would give 2.5, which is 0.4 as 1/z. The float comparison allows for the rounding of four
// added steps.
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
    // The last window has left 6 beyond right 5, so no pixel counts as inside and the pass must
    // write nothing.
    for (const Clip& c : {Clip{4, 11, 0, 9}, Clip{0, 6, 0, 9}, Clip{0, 11, 3, 9}, Clip{0, 11, 0, 4}, Clip{3, 7, 2, 5},
                          Clip{6, 5, 0, 9}}) {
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
                // Outside the window, depth must keep the cleared value 1/1000000.
                ASSERT_EQ(s.depthAt(x, y), inside ? ref.depthAt(x, y) : 1.0f / 1000000.0f) << x << "," << y;
            }
        }
    }
}

// A hidden selected triangle is skipped by both picks: area pick with Unselect leaves its
// selection set, and id pick writes nothing.
TEST(Fill, HideSelectedHidesFromDrawingAndPicking) {
    Scene s(6, 6);
    s.tri({0, 0, 1}, {5, 0, 1}, {0, 5, 1});
    s.m.attr[0] = kSelectedBit;
    s.option(Flag::HideSelected, true);
    s.draw();
    EXPECT_EQ(s.countWritten(), 0);
    s.option(Flag::Unselect, true);
    areaPickPass(s.buf, s.cam, s.m, renderOptions(s.values));
    EXPECT_TRUE(isSelected(s.m, 0));
    idPickPass(s.buf, s.cam, s.m, renderOptions(s.values));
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

// Area pick selects by coverage alone, ignoring depth, and writes no colour. With Unselect it
// clears the triangles reaching the window and leaves triangle 2's selection alone.
TEST(Pick, AreaPickMarksEveryTriangleReachingTheWindow) {
    Scene s = pickScene();
    areaPickPass(s.buf, s.cam, s.m, renderOptions(s.values));
    EXPECT_TRUE(isSelected(s.m, 0));
    EXPECT_TRUE(isSelected(s.m, 1));  // hidden, but its area reaches in
    EXPECT_FALSE(isSelected(s.m, 2));
    EXPECT_EQ(s.countWritten(), 0);

    s.option(Flag::Unselect, true);
    s.m.attr[2] = kSelectedBit;
    areaPickPass(s.buf, s.cam, s.m, renderOptions(s.values));
    EXPECT_FALSE(isSelected(s.m, 0));
    EXPECT_FALSE(isSelected(s.m, 1));
    EXPECT_TRUE(isSelected(s.m, 2));
}

TEST(Pick, AreaPickTestsOnlyRowsInsideTheWindow) {
    // The pick must not select while the window misses every covered pixel; it selects only once
    // the window holds row 1 and column 0.
    Scene s(16, 8);
    s.tri({0, 0, 1}, {9, 0, 1}, {0, 1, 1});  // rows 0 and 1 only
    s.buf.clipLeft = 0;
    s.buf.clipRight = 15;
    s.buf.clipTop = 2;
    s.buf.clipBottom = 7;
    areaPickPass(s.buf, s.cam, s.m, renderOptions(s.values));
    EXPECT_FALSE(isSelected(s.m, 0));
    s.buf.clipTop = 1;
    s.buf.clipLeft = 1;  // row 1 spans only pixel 0
    areaPickPass(s.buf, s.cam, s.m, renderOptions(s.values));
    EXPECT_FALSE(isSelected(s.m, 0));
    s.buf.clipLeft = 0;
    areaPickPass(s.buf, s.cam, s.m, renderOptions(s.values));
    EXPECT_TRUE(isSelected(s.m, 0));
}

TEST(Pick, IdPickWritesOnlyVisibleIndices) {
    Scene s = pickScene();
    // 1000 matches no triangle index, so a pixel still holding it was not written. Inside the
    // window every pixel must hold 0, the nearer triangle, and the selection is untouched.
    const uint32_t sentinel = 1000;
    std::fill(s.buf.colour.begin(), s.buf.colour.end(), sentinel);
    idPickPass(s.buf, s.cam, s.m, renderOptions(s.values));
    for (int y = 1; y <= 3; ++y)
        for (int x = 1; x <= 3; ++x) EXPECT_EQ(s.at(x, y), 0u) << x << "," << y;
    EXPECT_EQ(s.at(0, 0), sentinel);  // outside the window
    EXPECT_FALSE(isSelected(s.m, 0));
}

TEST(Pick, WireframeAreaPickMarksNothingButDrawsIndices) {
    // Both triangles sit at z 1 and share their left edge and part of their top edge. With the
    // wireframe option the area pick selects neither, yet writes edge pixels with triangle
    // indices, and triangle 0 keeps the shared pixels at equal depth.
    Scene s(16, 8);
    s.tri({0, 0, 1}, {8, 0, 1}, {0, 7, 1});
    s.tri({0, 0, 1}, {15, 0, 1}, {0, 7, 1});
    std::fill(s.buf.colour.begin(), s.buf.colour.end(), 99u);
    s.option(Flag::Wireframe, true);
    s.buf.clipLeft = 0;
    s.buf.clipRight = 15;
    s.buf.clipTop = 0;
    s.buf.clipBottom = 7;
    areaPickPass(s.buf, s.cam, s.m, renderOptions(s.values));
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
    // These are the three edges of a 4-pixel right triangle: row 0, column 0, and the diagonal
    // from 4,0 to 0,4; the inside stays empty.
    EXPECT_EQ(s.mask(kFaceOn), (std::vector<std::string>{"#####.", "#..#..", "#.#...", "##....", "#.....", "......"}));
}

TEST(Fill, TopCornerFarAboveTheWindowIsWalkedDownInOneStep) {
    // Edges from a billion rows up reach the window with the same pixels a row-by-row
    // walk gives: about 5 pixels either side of x = 0 at row 0, narrowing to the corner.
    Scene s(8, 8);
    s.tri({-1e9f, -1e9f, 1}, {1e9f, -1e9f, 1}, {0.5f, 5, 1});
    s.draw();
    EXPECT_EQ(s.mask(kFaceOn), (std::vector<std::string>{"######..", "#####...", "####....", "###.....", "##......",
                                                         "#.......", "........", "........"}));
}

TEST(Fill, SpanFarLeftOfTheWindowIsSkippedInOneStep) {
    Scene s(8, 8);
    // Row 6 spans 140000 pixels, all but 8 of them left or right of the window, and row 7 is the
    // corner alone: 9 pixels in all.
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
    // Each case must return with the buffer still 8 by 8. Where written is -1 only finishing
    // counts, and the area pick must also finish on the same triangle.
    for (const Case& k : cases) {
        Scene s(8, 8);
        s.tri(k.a, k.b, k.c);
        s.draw();
        EXPECT_EQ(s.buf.colour.size(), 64u);
        if (k.written >= 0) { EXPECT_EQ(s.countWritten(), k.written) << k.name; }
        areaPickPass(s.buf, s.cam, s.m, renderOptions(s.values));
    }
}

// This is an 8 by 4 scene whose lines all use colour 7 at one depth, z 1 unless given.
struct LineScene : Scene {
    LineScene() : Scene(8, 4) {}
    void line(float x1, float y1, float x2, float y2, float z = 1.0f) { drawDepthLine(buf, x1, y1, z, x2, y2, z, 7u); }
};

TEST(Line, EveryPointIsRoundedOnItsOwn) {
    struct Case {
        const char* name;
        float x1, y1, x2, y2;
        std::vector<std::string> expected;
    };
    // Tracing "shallow": n is max(3, 1) = 3 steps of x 1 and y 1/3, giving y 0, 0.33, 0.67 and 1,
    // rounded to rows 0, 0, 1, 1. For the halves, n is 2, and x 0.5, 1.5, 2.5 round to 0, 2, 2. A
    // run of 0.4 rounds n to 0 and draws nothing; a run of 0.6 rounds to 1 and places both ends.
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

// The line rule written out plainly: every one of the n + 1 points is placed.
void referenceLine(RenderBuffers& buf, float x1, float y1, float z1, float x2, float y2, float z2, uint32_t value) {
    // n is the larger of the rounded spans in x and y. Each point is rounded on its own, without
    // error terms, and points outside the window are skipped but still stepped.
    const float w1 = 1.0f / z1, w2 = 1.0f / z2;
    const int64_t n = std::max(static_cast<int64_t>(std::nearbyint(std::fabs(x2 - x1))),
                               static_cast<int64_t>(std::nearbyint(std::fabs(y2 - y1))));
    // Ends whose spans both round to zero place no point at all, not even one.
    if (n == 0) return;
    const float sx = (x2 - x1) / static_cast<float>(n), sy = (y2 - y1) / static_cast<float>(n);
    const float sw = (w2 - w1) / static_cast<float>(n);
    float x = x1, y = y1, w = w1;
    for (int64_t i = 0; i <= n; ++i, x += sx, y += sy, w += sw) {
        const int64_t px = static_cast<int64_t>(std::nearbyint(x)), py = static_cast<int64_t>(std::nearbyint(y));
        if (px < buf.clipLeft || px > buf.clipRight || py < buf.clipTop || py > buf.clipBottom) continue;
        const size_t i2 = static_cast<size_t>(py * buf.width + px);
        if (w > buf.depth[i2]) {
            buf.depth[i2] = w;
            buf.colour[i2] = value;
        }
    }
}

// Rounds are seeded so they repeat. One line in three spans up to ±2000, so most of its points
// fall outside the window, and values start at 1 so every write shows against the cleared 0.
TEST(Line, MatchesThePlainRuleBitForBit) {
    std::mt19937 random(777);
    auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); };
    for (int round = 0; round < 200; ++round) {
        LineScene s;
        s.buf = RenderBuffers{};
        initRenderBuffers(s.buf, 24, 16);
        s.clear(1000000.0f);
        s.buf.clipLeft = static_cast<int32_t>(random() % 10);
        s.buf.clipRight = s.buf.clipLeft + static_cast<int32_t>(random() % 14);
        s.buf.clipTop = static_cast<int32_t>(random() % 6);
        s.buf.clipBottom = s.buf.clipTop + static_cast<int32_t>(random() % 10);
        RenderBuffers ref = s.buf;
        for (uint32_t k = 0; k < 10; ++k) {
            const float range = random() % 3 == 0 ? 2000.0f : 30.0f;
            const float x1 = uniform(-range, range), y1 = uniform(-range, range), z1 = uniform(1, 9);
            const float x2 = uniform(-range, range), y2 = uniform(-range, range), z2 = uniform(1, 9);
            drawDepthLine(s.buf, x1, y1, z1, x2, y2, z2, k + 1);
            referenceLine(ref, x1, y1, z1, x2, y2, z2, k + 1);
        }
        ASSERT_EQ(s.buf.colour, ref.colour) << "round " << round;
        // Depths are compared by float equality here, unlike the fill test's comparison of bit
        // patterns.
        ASSERT_EQ(s.buf.depth, ref.depth) << "round " << round;
    }
}

// The triangle at z 2 fills row 0. A line at the same depth leaves it, while a nearer line at z
// 1.5 replaces it.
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
    // A line across two trillion pixels must still fill row 3 exactly, while NaN, infinite or
    // far-off ends write nothing.
    s.line(-1e12f, 3, 1e12f, 3);
    EXPECT_EQ(s.mask(7u)[3], "########");
    LineScene t;
    t.line(std::numeric_limits<float>::quiet_NaN(), 0, 3, 0);
    t.line(0, -std::numeric_limits<float>::infinity(), 0, 3);
    t.line(5e9f, 5e9f, 5e9f + 1000.0f, 5e9f);
    EXPECT_EQ(t.countWritten(), 0);
}

// Ends more than 2^53 pixels from the window, as a model file with huge
// coordinates gives in wireframe: adding 1 to such a point index changes nothing,
// and a loop stepping the index that way never ended.
TEST(Line, EndsBeyondDoublePrecisionFinish) {
    LineScene s;
    s.line(-1e30f, 3, 1e30f, 3);
    s.line(3, -1e20f, 3, 1e20f);
    s.line(1e25f, 3e25f, -1e25f, -3e25f);
    // Only finishing matters here; 32 is every pixel of the 8 by 4 buffer.
    EXPECT_LE(s.countWritten(), 32);
    EXPECT_EQ(s.buf.colour.size(), 32u);
}

// The expected normals equal (v1 - v0) x (v2 - v0) scaled to length one. Triangle 0 gives (0,
// -400, 200), that is (0, -2/√5, 1/√5); triangle 1 gives (0, 0, -400), so z is -1. The degenerate
// triangle 2 must end at zero, replacing the 9s.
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
    // The camera comes from initCamera for the buffer size, and optionFlags 0 turns every option
    // off, so each test sets only what it needs.
    StepScene(int w, int h) {
        initRenderBuffers(buf, w, h);
        initCamera(cam, w, h, 1.0f);
        initValues(values);
        values.optionFlags = 0;
    }
    // Any non-zero tool counts as an active tool.
    void step(int tool = 0) { renderStep(buf, cam, m, renderOptions(values), backdrop, tool != 0); }
    uint32_t at(int x, int y) const { return buf.colour[static_cast<size_t>(y) * buf.width + x]; }
};

// A clip window left by an earlier pass must be widened back to the whole 16 by 8 buffer, and the
// clear must use the draw-depth slot, giving 1/500.
TEST(RenderStep, ClearsBothBuffersAndResetsTheWholeClipWindow) {
    StepScene s(16, 8);
    std::fill(s.buf.colour.begin(), s.buf.colour.end(), 5u);
    s.buf.clipLeft = 3;
    s.buf.clipTop = 2;
    s.buf.clipRight = 9;  // as a rectangle pick leaves it
    s.buf.clipBottom = 4;
    floatSlot(s.values, Slot::Drawdepth) = 500.0f;
    s.step();
    EXPECT_TRUE(std::all_of(s.buf.colour.begin(), s.buf.colour.end(), [](uint32_t c) { return c == 0; }));
    EXPECT_TRUE(std::all_of(s.buf.depth.begin(), s.buf.depth.end(), [](float d) { return d == 1.0f / 500.0f; }));
    EXPECT_EQ(s.buf.clipLeft, 0);
    EXPECT_EQ(s.buf.clipTop, 0);
    EXPECT_EQ(s.buf.clipRight, 15);
    EXPECT_EQ(s.buf.clipBottom, 7);
}

// A 100 by 50 backdrop in a 640 by 480 buffer is centred at left (640 - 100) / 2 = 270 and top
// (480 - 50) / 2 = 215, ending at 369, 264. It changes colour only, leaving depth at the cleared
// 1/1000000.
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

    // A backdrop larger than the buffer is cut, not scaled, so buffer pixel 639,479 shows backdrop
    // pixel 639,479.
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
    // The dot lands in the middle of each 320-pixel half, at 160 and 480, and nothing is drawn at
    // 320. Afterwards the clip spans the whole width and the centre is back at 320.
    EXPECT_EQ(s.at(160, 240), 0xFFFFFFu);
    EXPECT_EQ(s.at(480, 240), 0xFFFFFFu);
    EXPECT_EQ(s.at(320, 240), 0u);
    EXPECT_EQ(s.buf.clipLeft, 0);
    EXPECT_EQ(s.buf.clipRight, 639);
    EXPECT_EQ(s.cam.centreX, 320);

    // With a tool active, one view is drawn at the buffer centre and the eye shift is 0.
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
