// Select connected, split shells and the Measure menu driven as a user drives
// them: the start-up pyramid and a cube made through the create menu, the
// commands chosen by hotkey, points picked by clicking the picture (with Shift
// on vertices), and what the menu shows read back from the screen.
#include <cmath>
#include <limits>

#include "render/camera.h"
#include "screen_reading.h"
#include "tools/edit_scenario.h"

namespace {

constexpr uint32_t kBlack = 0x000000, kGrey = 0x808080, kStatus = 0x80C080, kPickColour = 0x00FFFF;

struct ShellsAndMeasure : EditScenario {
    // A cube of 12 triangles beside the pyramid, from the create menu.
    void createCube() {
        focusMenu(Key::kF2);
        key("u");  // "new cUbe"
        type("1", "60\t0\t0\t20");
        key(".");
    }
    // Edit, "meAsure": the Measure menu with the keyboard.
    void openMeasure() {
        pressAlt();
        key(Key::kRight);  // "  Edit"
        key(Key::kDown);
        key("a");
    }
    void shiftClickVertex(int32_t v) {
        memdisplay::pushHeld(d, kScanLeftShift, true);
        clickAt(d, vertexScreenX(e, v), vertexScreenY(e, v));
        memdisplay::pushHeld(d, kScanLeftShift, false);
    }
    int group(int32_t t) const { return e.model.attr[t] & 0x7F; }
    float slot(int s) const { return floatSlot(e.values, s); }
    // The Measure menu's row of `item`, as the layout places it.
    int rowOf(int item) const {
        const MenuLayout& layout = menuLayout(kMenuMeasure);
        for (int k = 0; k < layout.count; ++k)
            if (layout.items[k] == item) return layout.row + k;
        ADD_FAILURE() << "item " << item << " is not in the Measure menu";
        return 0;
    }
};

TEST_F(ShellsAndMeasure, SelectConnectedGrowsARubberBandPickToItsShell) {
    createCube();
    focusMenu(Key::kF3);
    key("t");                  // "[_] select Tool"
    drag(402, 372, 430, 395);  // over a side of the pyramid
    run();
    ASSERT_EQ(e.model.triangleCount, 18);
    ASSERT_GT(selectedCount(), 0);
    ASSERT_LT(selectedCount(), 6);
    for (int32_t t = 6; t < 18; ++t) ASSERT_FALSE(isSelected(e.model, t));

    key("c");  // "select Connected"
    run();
    for (int32_t t = 0; t < 18; ++t) EXPECT_EQ(isSelected(e.model, t), t < 6) << t;
    EXPECT_EQ(intSlot(e.values, Slot::SelectedCount), 6) << "the count follows";

    key(Key::kF8);
    key("c");
    run();
    EXPECT_EQ(selectedCount(), 0);
    EXPECT_TRUE(screen::showsText(d, kStatusRow, 1, "Nothing selected!        ", kStatus, kBlack));
}

TEST_F(ShellsAndMeasure, SplitShellsGivesEachShellAGroupAsOneUndoStep) {
    createCube();
    focusMenu(Key::kF3);
    key("h");  // "split sHells": nothing selected, so the whole model
    run();
    for (int32_t t = 0; t < 18; ++t) EXPECT_EQ(group(t), t < 6 ? 0 : 1) << t;
    EXPECT_EQ(std::string(e.model.partNames[0].data(), 7), "default");
    EXPECT_EQ(std::string(e.model.partNames[1].data()), "shell 2");

    key(Key::kUndo);
    run();
    for (int32_t t = 0; t < 18; ++t) EXPECT_EQ(group(t), 0) << t;
    EXPECT_EQ(e.model.partNames[1][0], '\0');
    EXPECT_EQ(e.model.triangleCount, 18) << "the cube stays: one step undone";
    key(Key::kRedo);
    run();
    EXPECT_EQ(group(17), 1);
}

TEST_F(ShellsAndMeasure, SplitShellsSaysWhenThePartGroupsRunOut) {
    // Every group holds an unselected triangle; two selected ones make two shells.
    for (int g = 0; g < kPartGroups + 2; ++g) {
        const float x = static_cast<float>(3 * g);
        const int32_t a = appendVertexRow(e.model, Vec3{x, 50, 0});
        const int32_t b = appendVertexRow(e.model, Vec3{x + 1, 50, 0});
        const int32_t c = appendVertexRow(e.model, Vec3{x, 51, 0});
        appendTriangleRow(e.model, a, b, c, static_cast<uint8_t>(g < kPartGroups ? g : kSelectedBit), 0);
    }
    focusMenu(Key::kF3);
    key("h");
    run();
    EXPECT_TRUE(screen::showsText(d, kStatusRow, 1, "Out of free part groups. ", kStatus, kBlack));
    EXPECT_FALSE(canUndo(e.history)) << "nothing changed";
}

TEST_F(ShellsAndMeasure, PicksTwoAndThreePointsAndShowsDistanceAndAngle) {
    run();  // the first render: where the vertices are on the screen
    openMeasure();
    key("p");  // "Pick points"
    shiftClickVertex(0);
    shiftClickVertex(4);
    run();
    ASSERT_EQ(e.loop.activeTool, Tool::Measure);
    ASSERT_EQ(e.measure.picks.count, 2);
    const Vec3 a = e.model.vertices[0], b = e.model.vertices[4], c = e.model.vertices[2];
    const double dx = double(b.x) - a.x, dy = double(b.y) - a.y, dz = double(b.z) - a.z;
    EXPECT_EQ(slot(Slot::PickDistance), static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz)));
    EXPECT_EQ(slot(Slot::PickDx), 10.0f);
    EXPECT_EQ(slot(Slot::PickDz), 20.0f);
    EXPECT_TRUE(std::isnan(slot(Slot::PickAngle)));
    EXPECT_TRUE(screen::showsText(d, rowOf(kItemPickDistance), 2, "distance24.4948 ", kBlack, kGrey));
    EXPECT_TRUE(screen::showsText(d, rowOf(kItemPickAngle), 2, "angle         - ", kBlack, kGrey));
    // The picks are marked on the picture.
    EXPECT_EQ(screen::pixel(d, vertexScreenX(e, 4) - 2, vertexScreenY(e, 4)), kPickColour);

    shiftClickVertex(2);
    run();
    // The angle at the apex between the legs to vertices 0 and 2, by the law of cosines.
    const auto length = [](Vec3 p, Vec3 q) {
        return std::sqrt((double(p.x) - q.x) * (double(p.x) - q.x) + (double(p.y) - q.y) * (double(p.y) - q.y) +
                         (double(p.z) - q.z) * (double(p.z) - q.z));
    };
    const double u = length(a, b), v = length(c, b), w = length(a, c);
    const double angle = std::acos((u * u + v * v - w * w) / (2 * u * v)) * 180.0 / 3.14159265358979323846;
    EXPECT_NEAR(slot(Slot::PickAngle), angle, 1e-5);
    EXPECT_EQ(slot(Slot::PickDistance), static_cast<float>(length(b, c)));

    // Without Shift the point on the surface under the pointer, as mouse plot takes it.
    const int x = vertexScreenX(e, 4) + 3, y = vertexScreenY(e, 4) + 6;
    const float depth = e.buffers.depth[static_cast<size_t>(y) * e.buffers.width + x];
    const Vec3 expected = unprojectMouse(e.camera, x, y, depth, floatSlot(e.values, Slot::Drawdepth), true);
    clickAt(d, x, y);
    run();
    const Vec3 last = e.measure.picks.points[2];
    EXPECT_EQ(last.x, expected.x);
    EXPECT_EQ(last.y, expected.y);
    EXPECT_EQ(last.z, expected.z);
    EXPECT_EQ(e.measure.picks.points[0].z, 20.0f) << "the oldest pick went";

    // Starting the tool again measures afresh: no picks, no markers, no distance.
    key("p");
    clickAt(d, 700, 500, 2);  // a right click ends the tool
    run();
    EXPECT_EQ(e.loop.activeTool, Tool::MouseLook);
    EXPECT_EQ(e.measure.picks.count, 0);
    EXPECT_NE(screen::pixel(d, vertexScreenX(e, 4) - 2, vertexScreenY(e, 4)), kPickColour);
    EXPECT_TRUE(std::isnan(slot(Slot::PickDistance)));
}

TEST_F(ShellsAndMeasure, SelectionAndModelMeasuresFollowEveryChange) {
    run();
    openMeasure();
    run();
    // The pyramid: base 20 x 20, apex 20 high; closed.
    const double side = 0.5 * 20.0 * std::sqrt(500.0);
    EXPECT_EQ(slot(Slot::ModelSizeX), 20.0f);
    EXPECT_EQ(slot(Slot::ModelSizeZ), 20.0f);
    EXPECT_FLOAT_EQ(slot(Slot::ModelArea), static_cast<float>(400.0 + 4 * side));
    EXPECT_FLOAT_EQ(std::fabs(slot(Slot::ModelVolume)), static_cast<float>(400.0 * 20.0 / 3.0));
    EXPECT_TRUE(std::isnan(slot(Slot::SelectionSizeX))) << "nothing selected";
    EXPECT_TRUE(screen::showsText(d, rowOf(kItemSelectionSizeX), 2, "size X        - ", kBlack, kGrey));

    key(Key::kF6);  // everything selected
    run();
    EXPECT_EQ(slot(Slot::SelectionArea), slot(Slot::ModelArea));
    EXPECT_EQ(slot(Slot::SelectionVolume), slot(Slot::ModelVolume));

    // A cube beside it: the model's box and area grow; the selection (still the
    // pyramid) is unchanged; the volume adds the cube's.
    createCube();
    openMeasure();
    run();
    EXPECT_EQ(slot(Slot::ModelSizeX), 80.0f) << "the cube is centred on x = 60";
    EXPECT_FLOAT_EQ(slot(Slot::ModelArea), static_cast<float>(400.0 + 4 * side + 6 * 400.0));
    EXPECT_FLOAT_EQ(std::fabs(slot(Slot::ModelVolume)), static_cast<float>(400.0 * 20.0 / 3.0 + 8000.0));
    EXPECT_EQ(slot(Slot::SelectionSizeX), 20.0f);

    // Undo takes the cube away again, and the fields follow.
    key(Key::kUndo);
    run();
    EXPECT_EQ(slot(Slot::ModelSizeX), 20.0f);
}

}  // namespace
