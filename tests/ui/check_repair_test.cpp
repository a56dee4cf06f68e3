// Check and repair through the menus as a user does it: Misc tools, "checK model",
// its figures and verdict, the repairs and their undo steps.
#include "../tools/mesh_cases.h"
#include "../tools/tool_scenario.h"
#include "render/passes.h"
#include "screen_reading.h"

namespace {

struct CheckRepair : ToolScenario {
    // A closed box with two of its triangles deleted.
    void boxWithHole() {
        meshcases::emptyModel(m, 0, 0);
        meshcases::addBox(m, Vec3{0, 0, 0}, Vec3{2, 3, 4});
        markForRemoval(m, 3);
        markForRemoval(m, 7);
        compactTriangles(m);
        m.modelChanged = true;
    }
    std::string statusText() { return screen::readText(d, kStatusRow, 1, kStatusLength); }
    int32_t shown(int slot) { return intSlot(e.values, slot); }
};

TEST_F(CheckRepair, CheckShowsTheFiguresAndNamesTheFirstDefect) {
    boxWithHole();
    miscTool(std::string(1, menuItem(kItemCheckMenu).hotkey));
    keys({std::string(1, menuItem(kItemCheck).hotkey)});
    run();
    EXPECT_EQ(statusText(), "Open edges found.        ");
    EXPECT_EQ(shown(Slot::CheckTriangles), 10);
    EXPECT_EQ(shown(Slot::OpenEdges), 6);
    EXPECT_EQ(shown(Slot::Shells), 1);
    EXPECT_EQ(floatSlot(e.values, Slot::BoxZ), 4.0f);
    // Select problems selects exactly the triangles along the holes.
    keys({std::string(1, menuItem(kItemSelectProblems).hotkey)});
    run();
    MeshCheck check;
    checkMesh(check, m);
    for (int32_t tri = 0; tri < m.triangleCount; ++tri) EXPECT_EQ(isSelected(m, tri), check.problems[tri] != 0) << tri;
}

TEST_F(CheckRepair, MakePrintableClosesTheModelInOneUndoStep) {
    boxWithHole();
    run();
    const auto before = triangles();
    miscTool(std::string(1, menuItem(kItemCheckMenu).hotkey));
    keys({std::string(1, menuItem(kItemRepairMenu).hotkey), std::string(1, menuItem(kItemMakePrintable).hotkey)});
    run();
    EXPECT_EQ(statusText(), "Model is closed.         ");
    EXPECT_EQ(m.triangleCount, 12);
    EXPECT_EQ(shown(Slot::OpenEdges), 0);
    EXPECT_EQ(shown(Slot::RepairChanged), 2);
    EXPECT_EQ(floatSlot(e.values, Slot::Volume), 24.0f);
    // Again: nothing left to do, nothing changes.
    keys({std::string(1, menuItem(kItemFillHoles).hotkey)});
    run();
    EXPECT_EQ(statusText(), "Nothing to repair.       ");
    EXPECT_EQ(m.triangleCount, 12);
    keys({Key::kUndo});
    run();
    EXPECT_EQ(triangles(), before);
}

}  // namespace

// View's "show Problem" over a torus with a hole facing the camera, one on its far
// side and a flipped triangle: the rim of the near hole and the flipped triangle's
// edges show in their colours, nothing else changes, and a delete adds its rim.
struct ProblemMarksView : CheckRepair {
    std::vector<uint32_t> unmarked;  // the same frame drawn without the marks
    uint32_t at(Vec3 p) const {
        const int x = roundToInt(p.x), y = roundToInt(p.y);
        return e.buffers.colour[static_cast<size_t>(y) * e.buffers.width + x];
    }
    Vec3 screen(int32_t v) const {
        const Vec3 p = m.projected[v];
        return Vec3{p.x + static_cast<float>(e.camera.centreX), p.y + static_cast<float>(e.camera.centreY), p.z};
    }
    Vec3 middle(int32_t a, int32_t b) const {
        const Vec3 p = screen(a), q = screen(b);
        return Vec3{0.5f * (p.x + q.x), 0.5f * (p.y + q.y), 0.0f};
    }
    void drawUnmarked() {
        RenderBuffers b;
        initRenderBuffers(b, e.buffers.width, e.buffers.height);
        Camera c = e.camera;
        renderStep(b, c, m, renderOptions(e.values), e.backdrop, false);
        unmarked = b.colour;
    }
    // The triangle whose corners lie nearest (or farthest) from the camera, of
    // those with no corner within `apart` pixels of vertex `away` (-1: any).
    int32_t extremeTriangle(bool nearest, int32_t away = -1, float apart = 0.0f) const {
        int32_t best = -1;
        float bestDepth = 0.0f;
        for (int32_t tri = 0; tri < m.triangleCount; ++tri) {
            const TriCorners k = m.corner[tri];
            bool close = false;
            for (int32_t v : k.v)
                close = close ||
                        (away >= 0 && std::hypot(screen(v).x - screen(away).x, screen(v).y - screen(away).y) < apart);
            if (close) continue;
            const float z = m.projected[k.v[0]].z + m.projected[k.v[1]].z + m.projected[k.v[2]].z;
            if (best < 0 || (nearest ? z < bestDepth : z > bestDepth)) best = tri, bestDepth = z;
        }
        return best;
    }
};

// Distance from p to the segment a..b on the screen.
double segmentDistance(Vec3 p, Vec3 a, Vec3 b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double length = dx * dx + dy * dy;
    const double s = length > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length, 0.0, 1.0) : 0.0;
    return std::hypot(p.x - (a.x + s * dx), p.y - (a.y + s * dy));
}

TEST_F(ProblemMarksView, MarksTheNearRimOnlyAndFollowADelete) {
    meshcases::emptyModel(m, 0, 0);
    meshcases::addTorus(m, 40, 20, Vec3{0, 0, 0}, 60.0f, 20.0f);
    m.modelChanged = true;
    run();
    const int32_t nearTri = extremeTriangle(true), farTri = extremeTriangle(false);
    const TriCorners nearCorners = m.corner[nearTri], farCorners = m.corner[farTri];
    // A flipped triangle in sight, well apart from the near hole.
    const int32_t flipped = extremeTriangle(true, nearCorners.v[0], 60.0f);
    std::swap(m.corner[flipped].v[1], m.corner[flipped].v[2]);
    const TriCorners flippedCorners = m.corner[flipped];
    markForRemoval(m, nearTri);
    markForRemoval(m, farTri);
    compactTriangles(m);
    m.modelChanged = true;
    memdisplay::pushHeld(d, kScanAlt, true);
    memdisplay::pushHeld(d, kScanAlt, false);
    keys({"v", std::string(1, menuItem(kItemShowProblems).hotkey)});
    run();
    ASSERT_TRUE(optionSet(e.values, Flag::ShowProblems));
    drawUnmarked();

    auto edgesOf = [](TriCorners k) {
        return std::array<std::array<int32_t, 2>, 3>{{{k.v[0], k.v[1]}, {k.v[1], k.v[2]}, {k.v[2], k.v[0]}}};
    };
    for (const auto& [a, b] : edgesOf(nearCorners)) EXPECT_EQ(at(middle(a, b)), kOpenEdgeColour) << "near rim";
    for (const auto& [a, b] : edgesOf(flippedCorners)) EXPECT_EQ(at(middle(a, b)), kSeamColour) << "flipped";
    for (const auto& [a, b] : edgesOf(farCorners)) EXPECT_NE(at(middle(a, b)), kOpenEdgeColour) << "hidden rim";
    // Every changed pixel is a mark on one of the visible problem edges.
    int changed = 0, stray = 0;
    for (int y = 0; y < e.buffers.height; ++y)
        for (int x = 0; x < e.buffers.width; ++x) {
            const size_t i = static_cast<size_t>(y) * e.buffers.width + x;
            if (e.buffers.colour[i] == unmarked[i]) continue;
            ++changed;
            const Vec3 p{static_cast<float>(x), static_cast<float>(y), 0.0f};
            bool near = false;
            for (const TriCorners k : {nearCorners, flippedCorners})
                for (const auto& [a, b] : edgesOf(k)) near = near || segmentDistance(p, screen(a), screen(b)) < 1.5;
            const uint32_t c = e.buffers.colour[i];
            stray += !near || (c != kOpenEdgeColour && c != kSeamColour);
        }
    EXPECT_GT(changed, 20);
    EXPECT_EQ(stray, 0);

    // Deleting the flipped triangle opens a hole whose rim is marked at once.
    for (int32_t tri = 0; tri < m.triangleCount; ++tri)
        if (m.corner[tri].v[0] == flippedCorners.v[0] && m.corner[tri].v[1] == flippedCorners.v[1])
            m.attr[tri] |= kSelectedBit;
    // Actions, "Delete selection", confirm.
    memdisplay::pushHeld(d, kScanAlt, true);
    memdisplay::pushHeld(d, kScanAlt, false);
    keys({Key::kF4, "d", "."});
    run();
    EXPECT_EQ(m.triangleCount, 40 * 20 * 2 - 3);
    for (const auto& [a, b] : edgesOf(flippedCorners)) EXPECT_EQ(at(middle(a, b)), kOpenEdgeColour) << "new rim";
    EXPECT_EQ(e.marks.edges.size(), 9u);
}
