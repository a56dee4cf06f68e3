// Grid, line and vertex passes through the render step, and pick markers drawn on
// the memory display.
#include "render/passes.h"
#include "ui/values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/display.h"
#include "platform/display_memory.h"
#include "platform/surface.h"

namespace {

constexpr uint32_t kYellow = 0xFFFF00;
constexpr uint32_t kCyan = 0x00FFFF;
constexpr uint32_t kOrange = 0xFF8800;
constexpr uint32_t kWhite = 0xFFFFFF;

// An 800 by 600 render setup for the grid and line tests: tests add vertices and lines, switch
// display flags on with show, then render and read pixels back with at and count.
struct Frame {
    RenderBuffers buf;
    Camera cam;
    Model m;
    Values values;
    Backdrop backdrop;

    Frame() {
        initRenderBuffers(buf, 800, 600);
        initCamera(cam, 800, 600, 1.0f);
        initValues(values);
        // Assigning the whole word clears every other option bit that initValues set and leaves
        // only QuickRender, so each test turns on just the passes it checks.
        values.optionFlags = 1u << Flag::QuickRender;
    }
    // Pushes a zero entry onto projected beside each vertex so both arrays stay as long as
    // vertexCount; the post-increment returns the new vertex's index.
    int32_t vertex(Vec3 p) {
        m.vertices.push_back(p);
        m.projected.push_back(Vec3{});
        return m.vertexCount++;
    }
    void line(int32_t a, int32_t b) {
        m.lines.push_back(LineEnds{{a, b}});
        m.lineCount++;
    }
    void show(int flag) { setOption(values, flag, true); }
    // renderOptions is rebuilt from the flags on every call, so a flag switched on between two
    // renders, as in the dot test, takes effect on the second.
    void render() { renderStep(buf, cam, m, renderOptions(values), backdrop, false); }
    // Row-major lookup, widened to size_t before multiplying by the width.
    uint32_t at(int x, int y) const { return buf.colour[static_cast<size_t>(y) * buf.width + x]; }
    int count(uint32_t value) const {
        return static_cast<int>(std::count(buf.colour.begin(), buf.colour.end(), value));
    }
};

TEST(Grid, TopViewIsASquareLatticeAroundTheOrigin) {
    Frame f;
    f.show(Flag::ShowGrid);
    applyViewPreset(f.cam, ViewPreset::Top);
    f.render();
    // 25 model units at depth 250 and scaling 400 are 40 pixels; the centre is (400, 375).
    int yellowInRow = 0, cyanInColumn = 0;
    // Row 395 lies halfway between the cyan rows at 375 and 415, so every yellow hit there comes
    // from a line crossing it; nine hits are the lines from -100 to 100 units in 25-unit steps.
    for (int x = 0; x < 800; ++x) yellowInRow += f.at(x, 395) == kYellow;
    for (int y = 0; y < 600; ++y) cyanInColumn += f.at(420, y) == kCyan;
    EXPECT_EQ(yellowInRow, 9);
    EXPECT_EQ(cyanInColumn, 9);
    for (int i = -4; i <= 4; ++i) {
        EXPECT_EQ(f.at(400 + 40 * i, 395), kYellow) << i;
        EXPECT_EQ(f.at(420, 375 + 40 * i), kCyan) << i;
    }
    EXPECT_EQ(f.at(400, 214), 0u);  // the lattice ends 100 units out
    // 375 - 4 × 40 = 215 is the last lattice row, four steps or 100 units up, so the row above it
    // is empty.
    EXPECT_EQ(f.at(400, 215), kYellow);
    // The cyan rows end at 400 + 160 = 560, one column short of this one.
    EXPECT_EQ(f.at(561, 375), 0u);
}

TEST(Grid, LeftOutWhenAnEndIsNearerThanDepthOne) {
    Frame f;
    f.show(Flag::ShowGrid);
    applyViewPreset(f.cam, ViewPreset::Top);
    f.cam.distance = 0.5f;  // the whole plane lies at camera depth 0.5
    f.render();
    EXPECT_EQ(f.count(kYellow) + f.count(kCyan), 0);
}

TEST(Lines, DrawnInOrangeBetweenProjectedEnds) {
    Frame f;
    f.show(Flag::ShowLines);
    f.line(f.vertex({0, 0, 0}), f.vertex({25, 0, 0}));
    f.render();
    EXPECT_EQ(f.at(400, 375), kOrange);
    EXPECT_EQ(f.at(420, 375), kOrange);
    EXPECT_EQ(f.at(440, 375), kOrange);
    // 25 units make 40 pixels, from x 400 to 440 with both ends drawn: 41 pixels.
    EXPECT_EQ(f.count(kOrange), 41);
}

TEST(Lines, SameOrCloseEndsDrawNothingButTheDotStillShows) {
    Frame f;
    f.show(Flag::ShowLines);
    const int32_t v = f.vertex({0, 0, 0});
    f.line(v, v);
    f.line(v, f.vertex({0.1f, 0, 0}));  // 0.16 pixels apart
    f.render();
    EXPECT_EQ(f.count(kOrange), 0);
    // Neither line drew anything, yet the dot of the shared vertex still appears at the centre
    // once vertices are shown.
    f.show(Flag::ShowVerts);
    f.render();
    EXPECT_EQ(f.at(400, 375), kWhite);
}

TEST(Lines, SkippedWhenAnEndIsNearerThanDepthOne) {
    Frame f;
    f.show(Flag::ShowLines);
    // With cyz at zero a model z maps straight to camera depth plus the distance of 250, so z
    // -249.5 lands at depth 0.5; the second line puts the near end last to cover both orders.
    f.cam.cyz = 0.0f;
    f.line(f.vertex({0, 0, -249.5f}), f.vertex({25, 0, 0}));
    f.line(f.vertex({25, 10, 0}), f.vertex({0, 10, -249.5f}));
    f.render();
    EXPECT_EQ(f.count(kOrange), 0);
}

// Projected rows written by hand with the centre at 0,0.
struct Dots {
    RenderBuffers buf;
    Camera cam;
    Model m;
    Values values;
    Dots() {
        initRenderBuffers(buf, 10, 10);
        initValues(values);
        // Depth entries hold reciprocals, as the 0.5 written for a dot at depth 2 shows; one
        // millionth puts the background a million units away, so any dot passes.
        std::fill(buf.depth.begin(), buf.depth.end(), 1.0f / 1000000.0f);
    }
    // The projected entry is the given point itself: x and y are pixel positions and z the depth,
    // with no camera involved.
    int32_t vertex(float x, float y, float z) {
        m.vertices.push_back({x, y, z});
        m.projected.push_back({x, y, z});
        return m.vertexCount++;
    }
    uint32_t at(int x, int y) const { return buf.colour[static_cast<size_t>(y) * buf.width + x]; }
};

TEST(Vertices, DotsPassDepthTiesButNotNearerSurfaces) {
    Dots d;
    const int32_t a = d.vertex(2, 2, 3), b = d.vertex(6, 2, 3), c = d.vertex(2, 6, 3);
    d.m.corner = {TriCorners{{a, b, c}}};
    d.m.normal = {Vec3{0, 0, -1}};
    d.m.attr = {0};
    d.m.colour = {0};
    d.m.triangleCount = 1;
    // The fill writes its colour and the reciprocal 1/3 over the face, corners included, so those
    // corner dots tie with it.
    trianglePass(d.buf, d.cam, d.m, renderOptions(d.values));
    d.vertex(3, 3, 4);      // behind the face
    d.vertex(8.5f, 8, 2);   // rounds to 8
    d.vertex(-1, 0, 2);     // outside the buffer
    d.vertex(5, 5, 0.99f);  // nearer than depth 1
    vertexPass(d.buf, d.cam, d.m);
    EXPECT_EQ(d.at(2, 2), kWhite);
    EXPECT_EQ(d.at(6, 2), kWhite);
    EXPECT_EQ(d.at(2, 6), kWhite);
    // The dot at depth 4 lies behind the face at depth 3 and fails the test, leaving the face
    // colour.
    EXPECT_EQ(d.at(3, 3), 0x5050FFu);
    EXPECT_EQ(d.at(8, 8), kWhite);
    // Depth 0.99 is below the near limit of 1, so this dot is skipped.
    EXPECT_EQ(d.at(5, 5), 0u);
    // The dot at depth 2 stores its reciprocal 0.5 at row 8, column 8.
    EXPECT_EQ(d.buf.depth[8 * 10 + 8], 0.5f);
}

TEST(Vertices, DotsRespectTheClipWindow) {
    Dots d;
    d.vertex(1, 1, 2);
    d.vertex(5, 5, 2);
    // With the clip window starting at column and row 3, the dot at (1, 1) falls outside it and
    // (5, 5) inside.
    d.buf.clipLeft = 3;
    d.buf.clipTop = 3;
    vertexPass(d.buf, d.cam, d.m);
    EXPECT_EQ(d.at(1, 1), 0u);
    EXPECT_EQ(d.at(5, 5), kWhite);
}

struct MarkerScreen {
    Display display;
    Camera cam;
    Model m;
    MarkerScreen() {
        std::string error;
        // EXPECT rather than ASSERT, since a constructor cannot return early from the test; a
        // failed open is still reported.
        EXPECT_TRUE(display.open(800, 600, 32, error)) << error;
    }
    // Model coordinates stay zero because drawMarker reads only the projected position.
    int32_t vertex(float px, float py, float pz) {
        m.vertices.push_back({0, 0, 0});
        m.projected.push_back({px, py, pz});
        return m.vertexCount++;
    }
    uint32_t shown(int x, int y) { return shownColour(memdisplay::surface(display), x, y); }
    int lit() {
        int n = 0;
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 800; ++x) n += shown(x, y) != 0;
        return n;
    }
};

TEST(Marker, FiveByFiveOutlineInScreenColumns) {
    struct Case {
        float renderX;
        int detailLevel;
        int screenX;
    };
    for (const Case& k :
         {Case{100, 0, 200}, Case{100, 1, 100}, Case{100, 2, 50}, Case{101, 2, 50}, Case{99.5f, 1, 100}}) {
        MarkerScreen s;
        s.cam.centreX = 0;
        s.cam.centreY = 40;
        drawMarker(s.display, s.cam, s.m, s.vertex(k.renderX, 10, 5), 0x00FF00, k.detailLevel);
        const int x = k.screenX, y = 50;
        EXPECT_EQ(s.shown(x - 2, y - 2), 0x00FF00u) << k.renderX << " " << k.detailLevel;
        EXPECT_EQ(s.shown(x + 2, y + 2), 0x00FF00u);
        EXPECT_EQ(s.shown(x, y - 2), 0x00FF00u);
        EXPECT_EQ(s.shown(x - 2, y), 0x00FF00u);
        EXPECT_EQ(s.shown(x, y), 0u);
        EXPECT_EQ(s.shown(x + 3, y), 0u);
        // A five by five outline is 25 pixels less the 3 by 3 inside: 16.
        EXPECT_EQ(s.lit(), 16);
    }
}

TEST(Marker, NothingForInvalidOrUnprojectedVertices) {
    MarkerScreen s;
    s.vertex(100, 100, 5);
    s.vertex(200, 100, 0.5f);
    // Index -1 and index 2, equal to the vertex count, are out of range; vertex 1 at depth 0.5 is
    // nearer than 1.
    drawMarker(s.display, s.cam, s.m, -1, 0xFFFFFF, 1);
    drawMarker(s.display, s.cam, s.m, 2, 0xFFFFFF, 1);
    drawMarker(s.display, s.cam, s.m, 1, 0xFFFFFF, 1);
    EXPECT_EQ(s.lit(), 0);
    // Index 2 is now valid, but its position lies far outside the 800 by 600 display, so no pixel
    // is lit.
    s.vertex(1e9f, 1e9f, 5);  // far off the display
    drawMarker(s.display, s.cam, s.m, 2, 0xFFFFFF, 0);
    EXPECT_EQ(s.lit(), 0);
}

}  // namespace
