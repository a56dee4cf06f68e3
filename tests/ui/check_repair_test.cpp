// Check and repair through the menus as a user does it: Misc tools, "checK model",
// its figures and verdict, the repairs and their undo steps.
#include "../tools/mesh_cases.h"
#include "../tools/tool_scenario.h"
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
