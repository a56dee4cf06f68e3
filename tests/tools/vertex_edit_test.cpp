// The vertex editor driven through its menu: pointing with "[_] vert Selectr",
// delete with renumbering, moves to typed coordinates and by an offset, create at
// an offset, and the merge of vertices at equal positions.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "screen_reading.h"
#include "tool_scenario.h"
#include "tools/vertex_edit.h"
#include "ui/values.h"

namespace {

struct VertexEdit : ToolScenario {
    // Opens "vert edIt" with the keyboard focus, points at v and clicks there.
    void pointAt(int32_t v) {
        miscTool("i");
        keys({"s"});  // "[_] vert Selectr" on: the vertex edit tool runs
        run();
        EXPECT_EQ(e.loop.activeTool, Tool::VertexEdit);
        clickVertex(v);
        run();
    }
    Vec3 vertex(int32_t v) const { return m.vertices[v]; }
};

bool same(Vec3 a, Vec3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

TEST_F(VertexEdit, PointingFillsTheFieldsAndAClickEndsIt) {
    pointAt(4);
    EXPECT_EQ(e.loop.pick[2], 4);
    EXPECT_TRUE(same(readPoint(e.values, Slot::X1), Vec3{0, 0, 20}));
    EXPECT_EQ(e.loop.activeTool, Tool::MouseLook);
    EXPECT_FALSE(optionSet(e.values, Flag::VertSelectr));
    // Pointing again and closing the menu also ends the tool.
    keys({"s"});
    run();
    ASSERT_EQ(e.loop.activeTool, Tool::VertexEdit);
    keys({"-"});  // "---- close -----"
    memdisplay::pushMouse(d, screenX(0), screenY(0), 0);
    run();
    EXPECT_EQ(e.loop.activeTool, Tool::MouseLook);
    EXPECT_FALSE(optionSet(e.values, Flag::VertSelectr));
}

TEST_F(VertexEdit, DeleteVertRenumbersAndASecondDeleteFindsNoPick) {
    pointAt(4);
    keys({"d"});
    run();
    EXPECT_EQ(triangles(), (std::vector<Tri>{{0, 3, 2}, {2, 1, 0}}));
    EXPECT_EQ(lines(), (std::vector<Seg>{{4, 5}, {5, 6}, {6, 7}, {7, 4}}));
    ASSERT_EQ(m.vertexCount, 8);
    EXPECT_TRUE(same(vertex(4), Vec3{-20, -20, 30}));
    EXPECT_EQ(e.loop.pick[2], -1);

    const int framesBefore = memdisplay::unlockCount(d);
    keys({"d"});
    run();
    EXPECT_EQ(m.vertexCount, 8);
    EXPECT_EQ(m.triangleCount, 2);
    EXPECT_EQ(memdisplay::unlockCount(d), framesBefore) << "no message, no redraw";
}

TEST_F(VertexEdit, MovesByOffsetAndToTypedCoordinates) {
    pointAt(4);
    keys({"5"});
    text("0\t0\t1\r");  // X5, Y5, Z5
    keys({"o"});        // "mOve to offset"
    run();
    EXPECT_TRUE(same(vertex(4), Vec3{0, 0, 21}));
    EXPECT_EQ(m.triangleCount, 6) << "the triangles using it follow";

    keys({"1"});
    text("5\t-6\t7.5\r");  // X1, Y1, Z1
    // "Move to absolute" shares its hotkey with "[_] Mouse plot" above it: clicked.
    memdisplay::pushMouse(d, 19 * 8, 9 * e.settings.rowHeight + 4, 1);
    memdisplay::pushMouse(d, 19 * 8, 9 * e.settings.rowHeight + 4, 0);
    run();
    EXPECT_TRUE(same(vertex(4), Vec3{5, -6, 7.5f}));
    EXPECT_EQ(m.vertexCount, 9);
}

TEST_F(VertexEdit, CreateAtOffsetAddsNothingOnTheLastVertex) {
    pointAt(8);  // X1..Z1 = the last vertex, the offset is 0
    keys({"c"});
    run();
    EXPECT_EQ(m.vertexCount, 9);
    keys({"5"});
    text("1\t2\t3\r");
    keys({"c"});
    run();
    ASSERT_EQ(m.vertexCount, 10);
    EXPECT_TRUE(same(vertex(9), Vec3{-19, 22, 33}));
    EXPECT_EQ(e.loop.pick[2], 8) << "the pick stays";
}

TEST_F(VertexEdit, CleanupJoinsARepeatedVertex) {
    m.vertices[7] = m.vertices[3];  // vertex 7 repeats vertex 3
    m.corner[0] = TriCorners{{7, 8, 2}};
    miscTool("c");
    run();
    ASSERT_EQ(m.vertexCount, 8);
    EXPECT_EQ(triangles()[0], (Tri{3, 7, 2}));
    EXPECT_EQ(lines(), (std::vector<Seg>{{5, 6}, {6, 3}, {3, 7}, {7, 5}}));
    EXPECT_TRUE(same(vertex(7), Vec3{-20, 20, 30}));

    // Without duplicates nothing changes, and the message is shown.
    const auto before = triangles();
    keys({"c"});
    run();
    EXPECT_EQ(m.vertexCount, 8);
    EXPECT_EQ(triangles(), before);
    EXPECT_TRUE(screen::showsText(d, 23, 1, "verts cleaned.", 0x80C080, 0x000000));
}

TEST(MergeVertices, ExactEqualityFromTheFirstVertexOn) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Model m;
    initModel(m);
    clearModel(m);
    const Vec3 rows[] = {{1, 2, 3},   {0, 0, 0}, {1, 2, 3},     {-0.0f, 0, 0}, {nan, 0, 0},
                         {nan, 0, 0}, {1, 2, 3}, {0, 0, -0.0f}, {5, 5, 5}};
    for (const Vec3& p : rows) m.vertices[m.vertexCount++] = p;
    m.corner[0] = TriCorners{{2, 3, 4}};
    m.corner[1] = TriCorners{{5, 6, 8}};
    m.triangleCount = 2;
    m.lines[0] = LineEnds{{7, 0}};
    m.lineCount = 1;
    mergeVertices(m, 1);  // vertex 0 is neither compared nor moved
    // Survivors: 0, 1, 2 (first (1,2,3) from 1 on), 4, 5 (NaN equals nothing), 8.
    ASSERT_EQ(m.vertexCount, 6);
    EXPECT_TRUE(same(m.vertices[2], Vec3{1, 2, 3}));
    EXPECT_TRUE(std::isnan(m.vertices[3].x) && std::isnan(m.vertices[4].x));
    EXPECT_TRUE(same(m.vertices[5], Vec3{5, 5, 5}));
    const TriCorners t0 = m.corner[0], t1 = m.corner[1];
    EXPECT_EQ((Tri{t0.v[0], t0.v[1], t0.v[2]}), (Tri{2, 1, 3}));
    EXPECT_EQ((Tri{t1.v[0], t1.v[1], t1.v[2]}), (Tri{4, 2, 5}));
    EXPECT_EQ(m.lines[0].v[0], 1);
    EXPECT_EQ(m.lines[0].v[1], 0);
}

}  // namespace
