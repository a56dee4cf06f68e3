// The triangle tools driven by keys and clicks on the picture: manual triangles and
// fans in click order, the auto triangle's turning sense, the visibility limits of
// the picks, and the delete-last commands.
#include <gtest/gtest.h>

#include "tool_scenario.h"
#include "tools/triangle_tools.h"
#include "ui/values.h"

namespace {

using TriangleTools = ToolScenario;

TEST_F(TriangleTools, ManualTriangleFollowsTheClickOrder) {
    struct Case {
        std::vector<int32_t> clicks;
        std::vector<Tri> added;
        int32_t pickCount;
        int32_t firstCorner;
    };
    const Case cases[] = {
        {{0, 1, 2}, {{0, 1, 2}}, 0, -2},  // a triangle; the tool waits for a new first corner
        {{2, 1, 0}, {{2, 1, 0}}, 0, -2},  // the other facing
        {{0, 1, 0}, {}, 1, 1},            // first corner again: the second moves up
        {{0, 1, 1}, {}, 1, 0},            // second corner again: dropped
        {{0, 0}, {}, 0, -2},              // the only corner again: none left
    };
    for (const Case& c : cases) {
        TestEditor fresh;
        Editor& ed = fresh.editor;
        memdisplay::pushKey(fresh.display, Key::kF5);
        memdisplay::pushKey(fresh.display, Key::kTab);
        memdisplay::pushKey(fresh.display, "m");
        runLoop(ed);
        ASSERT_EQ(ed.loop.activeTool, Tool::ManualTriangle);
        for (int32_t v : c.clicks) {
            const Vec3 p = ed.model.projected[v];
            const int x = roundToInt(p.x + static_cast<float>(ed.camera.centreX));
            const int y = roundToInt(p.y + static_cast<float>(ed.camera.centreY));
            memdisplay::pushMouse(fresh.display, x, y, 0);
            memdisplay::pushMouse(fresh.display, x, y, 1);
            memdisplay::pushMouse(fresh.display, x, y, 0);
        }
        runLoop(ed);
        ASSERT_EQ(ed.model.triangleCount, 6 + static_cast<int32_t>(c.added.size()));
        for (size_t k = 0; k < c.added.size(); ++k) {
            const int32_t row = 6 + static_cast<int32_t>(k);
            const TriCorners got = ed.model.corner[row];
            EXPECT_EQ((Tri{got.v[0], got.v[1], got.v[2]}), c.added[k]);
            EXPECT_EQ(ed.model.attr[row], 128) << "selected, part group 0";
            EXPECT_EQ(ed.model.colour[row], ed.model.currentColour);
        }
        EXPECT_EQ(ed.loop.pickCount, c.pickCount);
        if (c.firstCorner >= 0) { EXPECT_EQ(ed.loop.pick[0], c.firstCorner); }
        EXPECT_EQ(ed.loop.activeTool, Tool::ManualTriangle);
    }
}

TEST_F(TriangleTools, ManualFanSharesTheFirstCornerAndTheLastClicked) {
    miscTool("f");
    run();
    ASSERT_EQ(e.loop.activeTool, Tool::ManualFan);
    // The first corner is marked magenta, the candidate under the mouse green.
    clickVertex(0);
    memdisplay::pushMouse(d, screenX(2), screenY(2), 0);
    run();
    const Surface& shown = memdisplay::surface(d);
    EXPECT_EQ(shownColour(shown, screenX(0) - 2, screenY(0) - 2), 0xFF00FFu);
    EXPECT_EQ(shownColour(shown, screenX(2) + 2, screenY(2) + 1), 0x00FF00u);
    for (int32_t v : {1, 2, 3, 4}) clickVertex(v);
    run();
    EXPECT_EQ(triangles(),
              (std::vector<Tri>{
                  {0, 3, 2}, {2, 1, 0}, {0, 1, 4}, {1, 2, 4}, {2, 3, 4}, {3, 0, 4}, {0, 1, 2}, {0, 2, 3}, {0, 3, 4}}));
    EXPECT_EQ(e.loop.pickCount, 2);
    EXPECT_EQ(e.loop.pick[1], 4);

    // A right click on the picture ends the tool.
    clickAt(2, e.settings.screenHeight - 2, 2);
    run();
    EXPECT_EQ(e.loop.activeTool, Tool::MouseLook);
    EXPECT_EQ(m.triangleCount, 9);
}

TEST_F(TriangleTools, ClicksWithoutCandidatesAddNothing) {
    clearModel(m);
    miscTool("m");
    run();
    clickAt(300, 300);
    keys({"a"});
    run();
    EXPECT_EQ(m.triangleCount, 0);
    // Two vertices are fewer than the auto triangle needs.
    addVertex(m, {0, 0, 0});
    addVertex(m, {5, 0, 0});
    e.loop.renderRequest = true;
    clickAt(300, 300);
    clickVertex(0);
    run();
    EXPECT_EQ(m.triangleCount, 0);
    EXPECT_EQ(e.loop.activeTool, Tool::AutoTriangle);
}

// After " New" the auto triangle has no vertices to offer: its old picks are
// cleared, so a click cannot join vertices of the model that is gone.
TEST_F(TriangleTools, AutoTrianglePicksAreClearedWithTheModel) {
    miscTool("a");
    clickAt(300, 300);
    run();
    ASSERT_EQ(e.loop.activeTool, Tool::AutoTriangle);
    ASSERT_NE(e.loop.pick[0], -1) << "the start-up model offers three vertices";
    const int32_t before = m.triangleCount;
    openFileMenu(d);
    keys({"n"});  // " New"
    memdisplay::pushMouse(d, 310, 300, 0);
    run();
    ASSERT_EQ(m.vertexCount, 0);
    EXPECT_EQ(e.loop.pick[0], -1);
    EXPECT_EQ(e.loop.pick[1], -1);
    EXPECT_EQ(e.loop.pick[2], -1);
    clickAt(300, 300);
    run();
    EXPECT_EQ(m.triangleCount, 0) << "nothing joined (the model had " << before << " triangles before)";
}

// The sense in which the corners of triangle t run on the screen.
float screenTurn(const Model& m, int32_t t) {
    const Vec3 a = m.projected[m.corner[t].v[0]], b = m.projected[m.corner[t].v[1]], c = m.projected[m.corner[t].v[2]];
    return (c.y - b.y) * (b.x - a.x) - (c.x - b.x) * (b.y - a.y);
}

TEST_F(TriangleTools, AutoTriangleTurnsTheSameWayWhicheverVertexIsNearest) {
    clearModel(m);
    addVertex(m, {0, 0, 0});
    addVertex(m, {20, 0, 0});
    addVertex(m, {20, 40, 0});
    miscTool("a");
    run();
    ASSERT_EQ(e.loop.activeTool, Tool::AutoTriangle);
    clickVertex(0);  // nearest first: 0, 1, 2
    clickVertex(2);  // 2, 1, 0: the opposite sense on the screen
    run();
    ASSERT_EQ(m.triangleCount, 2);
    EXPECT_EQ(m.corner[0].v[0], 0);
    EXPECT_EQ(m.corner[1].v[0], 2);
    EXPECT_LT(screenTurn(m, 0), 0.0f);
    EXPECT_LT(screenTurn(m, 1), 0.0f);
    EXPECT_EQ(m.attr[1], 128);
    // Clicking again without moving adds the same triangle again.
    memdisplay::pushMouse(d, screenX(2), screenY(2), 1);
    memdisplay::pushMouse(d, screenX(2), screenY(2), 0);
    run();
    ASSERT_EQ(m.triangleCount, 3);
    EXPECT_EQ(triangles()[2], triangles()[1]);
}

TEST_F(TriangleTools, VerticesOutsideTheDepthRangeAreNeverPicked) {
    miscTool("m");
    run();
    // The apex (4) is nearer to the camera or farther than the base corners; put
    // the draw depth between it and the base, then the near limit between them.
    const float apex = m.projected[4].z, base = m.projected[0].z;
    ASSERT_NE(apex, base);
    const int32_t far = apex > base ? 4 : 0;
    floatSlot(e.values, Slot::Drawdepth) = (apex + base) / 2;
    clickVertex(far);
    run();
    EXPECT_NE(e.loop.pick[2], far);
    EXPECT_EQ(e.loop.pickCount, 1);

    floatSlot(e.values, Slot::Drawdepth) = 1000000.0f;
    const int32_t near = far == 4 ? 0 : 4;
    e.camera.distance -= m.projected[near].z - 0.5f;  // the near vertex ends at depth 0.5
    e.loop.renderRequest = true;
    e.loop.pick[2] = -1;
    e.loop.pickCount = 0;
    run();
    ASSERT_LT(m.projected[near].z, 1.0f);
    ASSERT_GE(m.projected[far].z, 1.0f);
    clickVertex(near);
    run();
    EXPECT_NE(e.loop.pick[2], near);
}

TEST_F(TriangleTools, DeleteLastVertexTakesItsLinesAndKeepsTheTriangles) {
    miscTool("d");
    run();
    EXPECT_EQ(m.vertexCount, 8);
    EXPECT_EQ(lines(), (std::vector<Seg>{{5, 6}, {6, 7}}));
    EXPECT_EQ(m.triangleCount, 6);
    EXPECT_EQ(e.loop.statusMessage, Status::None) << "shown and cleared";
    keys({"d"});
    run();
    EXPECT_EQ(m.vertexCount, 7);
    EXPECT_EQ(lines(), (std::vector<Seg>{{5, 6}}));
    EXPECT_EQ(m.triangleCount, 6);
}

TEST_F(TriangleTools, DeleteLastTriangleAndLineStopAtEmptyTables) {
    miscTool("t");
    keys({"l"});
    run();
    EXPECT_EQ(m.triangleCount, 5);
    EXPECT_EQ(m.lineCount, 3);
    EXPECT_EQ(m.vertexCount, 9) << "their vertices stay";

    clearModel(m);
    e.loop.renderRequest = true;
    run();
    const int framesBefore = memdisplay::unlockCount(d);
    keys({"t", "l", "d"});
    run();
    EXPECT_EQ(m.triangleCount, 0);
    EXPECT_EQ(m.lineCount, 0);
    EXPECT_EQ(memdisplay::unlockCount(d), framesBefore) << "nothing shown, nothing redrawn";
}

TEST(TriangleToolsModel, RemoveVertexUsersKeepsTheOthersInOrder) {
    Model m;
    initModel(m);
    m.attr[3] = 0x85;
    m.colour[3] = 0x1234;
    removeVertexUsers(m, 0);
    ASSERT_EQ(m.triangleCount, 2);  // (1, 2, 4) and (2, 3, 4)
    EXPECT_EQ(m.corner[0].v[0], 1);
    EXPECT_EQ(m.corner[1].v[1], 3);
    EXPECT_EQ(m.attr[0], 0x85);
    EXPECT_EQ(m.colour[0], 0x1234);
    EXPECT_EQ(m.lineCount, 4);
}

}  // namespace
