// The selection through the Selection menu, F6 and F8, the part-group lines and the
// selection tool's rubber band dragged over the start-up pyramid; and the
// rectangle pick touching only its rectangle.
#include <set>

#include "edit_scenario.h"
#include "render/rasterizer.h"
#include "tools/selection.h"

namespace {

using Selection = EditScenario;

std::set<int32_t> selectedSet(const Model& m) {
    std::set<int32_t> s;
    for (int32_t t = 0; t < m.triangleCount; ++t)
        if (isSelected(m, t)) s.insert(t);
    return s;
}

TEST_F(Selection, EntireModelInvertAndClearWithTheCountFollowing) {
    focusMenu(Key::kF3);
    key("n");  // "sl. eNtire model"
    run();
    EXPECT_EQ(selectedCount(), 6);
    EXPECT_EQ(intSlot(e.values, Slot::SelectedCount), 6) << "the count in the Selection menu";
    EXPECT_FALSE(e.model.modelChanged);

    key(Key::kF6);
    run();
    EXPECT_EQ(intSlot(e.values, Slot::SelectedCount), 0);
    key(Key::kF6);
    run();
    EXPECT_EQ(intSlot(e.values, Slot::SelectedCount), 6);

    // Hidden selected triangles are cleared too, by the menu and by F8.
    setOption(e.values, Flag::HideSelected, true);
    key("l");  // "cLear selection"
    run();
    EXPECT_EQ(intSlot(e.values, Slot::SelectedCount), 0);
    key("n");
    key(Key::kF8);
    run();
    EXPECT_EQ(intSlot(e.values, Slot::SelectedCount), 0);
}

TEST_F(Selection, PartGroupLinesSelectAndUnselect) {
    e.model.attr[1] = 3;
    e.model.attr[4] = 3;
    focusMenu(Key::kF3);
    key("b");           // "By part group": lines for groups 0..7
    clickItem(20, 18);  // the first line, group 0
    run();
    EXPECT_EQ(selectedSet(e.model), (std::set<int32_t>{0, 2, 3, 5}));
    focusMenu(Key::kF3);
    key("u");                                                                                   // "[_] Unselect"
    memdisplay::pushMouse(d, 150, 4 * e.settings.rowHeight + 2 + 3 * e.settings.rowHeight, 1);  // group 3's line
    memdisplay::pushMouse(d, 150, 4 * e.settings.rowHeight + 2 + 3 * e.settings.rowHeight, 0);
    run();
    EXPECT_EQ(selectedSet(e.model), (std::set<int32_t>{0, 2, 3, 5})) << "group 3 had nothing selected";
    clickItem(20, 18);
    run();
    EXPECT_TRUE(selectedSet(e.model).empty());
}

// The selection tool exists while the Selection menu is open with "[_] select Tool" on.
struct RubberBand : Selection {
    void SetUp() override {
        focusMenu(Key::kF3);
        key("t");  // "[_] select Tool"
        run();
        ASSERT_EQ(e.loop.activeTool, Tool::Selection);
    }
};

TEST_F(RubberBand, DragDirectionDoesNotMatter) {
    drag(402, 372, 430, 395);
    run();
    const std::set<int32_t> forward = selectedSet(e.model);
    EXPECT_FALSE(forward.empty());
    EXPECT_LT(forward.size(), 6u);
    key(Key::kF8);
    drag(430, 395, 402, 372);
    run();
    EXPECT_EQ(selectedSet(e.model), forward);
    key(Key::kF8);
    drag(402, 395, 430, 372);
    run();
    EXPECT_EQ(selectedSet(e.model), forward);
    // The pick leaves the clip window whole and the picture redrawn.
    EXPECT_EQ(e.buffers.clipLeft, 0);
    EXPECT_EQ(e.buffers.clipRight, e.buffers.width - 1);
    EXPECT_EQ(e.buffers.clipTop, 0);
    EXPECT_EQ(e.buffers.clipBottom, e.buffers.height - 1);
}

TEST_F(RubberBand, VisibleOnlyClickPicksTheFrontTriangleAreaPickEveryLayer) {
    drag(400, 370, 400, 370);  // a click without movement
    run();
    const size_t area = selectedSet(e.model).size();
    EXPECT_GE(area, 2u) << "the pyramid's side and the base behind it";
    key(Key::kF8);
    key("o");  // "[_] Only select" visible parts
    drag(400, 370, 400, 370);
    run();
    EXPECT_EQ(selectedSet(e.model).size(), 1u);
}

TEST_F(RubberBand, UnselectClearsButNotWhatHideSelectedHides) {
    key("n");
    key("u");  // "[_] Unselect"
    drag(300, 250, 500, 450);
    run();
    EXPECT_TRUE(selectedSet(e.model).empty());

    key("n");
    setOption(e.values, Flag::HideSelected, true);
    drag(300, 250, 500, 450);
    run();
    EXPECT_EQ(selectedSet(e.model).size(), 6u);
}

TEST_F(RubberBand, WireframeSelectsOnlyWithVisibleParts) {
    setOption(e.values, Flag::Wireframe, true);
    e.loop.renderRequest = true;
    drag(300, 250, 500, 450);
    run();
    EXPECT_TRUE(selectedSet(e.model).empty());
    key("o");
    drag(300, 250, 500, 450);
    run();
    EXPECT_FALSE(selectedSet(e.model).empty()) << "picked through their edge pixels";
}

TEST_F(RubberBand, DrawdepthShorterThanTheModelPicksNothingVisible) {
    floatSlot(e.values, Slot::Drawdepth) = 10.0f;
    key("o");
    drag(300, 250, 500, 450);
    run();
    EXPECT_TRUE(selectedSet(e.model).empty());
}

TEST_F(RubberBand, WithoutTheSelectionMenuADragTurnsTheCamera) {
    key("-");  // close the Selection menu
    run();
    const float cxy = e.camera.cxy;
    drag(300, 250, 500, 450);
    run();
    EXPECT_NE(e.loop.activeTool, Tool::Selection);
    EXPECT_TRUE(selectedSet(e.model).empty());
    EXPECT_NE(e.camera.cxy, cxy);
}

TEST(RectanglePick, TouchesOnlyTheRectanglesPixelsAndRestoresTheClipWindow) {
    TestEditor t;
    Editor& e = t.editor;
    runLoop(e);  // the first frame
    RenderBuffers& b = e.buffers;
    b.clipLeft = 5;  // a narrowed window comes back as it was
    const std::vector<uint32_t> colour = b.colour;
    const std::vector<float> depth = b.depth;
    rectanglePick(b, e.camera, e.model, renderOptions(e.values), PickRectangle{410, 380, 390, 360}, true);
    EXPECT_EQ(b.clipLeft, 5);
    EXPECT_EQ(b.clipRight, b.width - 1);
    EXPECT_EQ(b.clipTop, 0);
    EXPECT_EQ(b.clipBottom, b.height - 1);
    int changedOutside = 0, changedInside = 0;
    for (int32_t y = 0; y < b.height; ++y)
        for (int32_t x = 0; x < b.width; ++x) {
            const size_t i = static_cast<size_t>(y) * b.width + x;
            const bool changed = b.colour[i] != colour[i] || b.depth[i] != depth[i];
            const bool inside = x >= 390 && x <= 410 && y >= 360 && y <= 380;
            (inside ? changedInside : changedOutside) += changed ? 1 : 0;
        }
    EXPECT_EQ(changedOutside, 0);
    EXPECT_GT(changedInside, 0);
    EXPECT_FALSE(selectedSet(e.model).empty());
}

}  // namespace
