// The frame loop driven as a user drives it: scripted keys, mouse states and held
// keys through the memory display, then the camera, model and screen checked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "app/loop.h"
#include "platform/keys.h"
#include "test_support.h"

namespace {

using memdisplay::pushHeld;
using memdisplay::pushKey;
using memdisplay::pushMouse;

TEST(Loop, CameraKeysTurnTheModelOnlyWithoutMenuFocus) {
    TestEditor t;
    Display& d = t.display;
    pushKey(d, Key::kRight);
    runLoop(t.editor);
    const float afterOne = t.editor.camera.cxy;
    EXPECT_EQ(afterOne, 0.0f + kPi / 90.0f);

    pressAlt(d);  // the menu bar takes the focus: camera keys do nothing
    pushKey(d, Key::kRight);
    pushKey(d, "w");
    runLoop(t.editor);
    EXPECT_EQ(t.editor.menus.keyFocus, 0);
    EXPECT_EQ(t.editor.camera.cxy, afterOne);

    pressAlt(d);  // and back to none: they work again
    pushKey(d, Key::kRight);
    runLoop(t.editor);
    EXPECT_EQ(t.editor.menus.keyFocus, -1);
    EXPECT_NE(t.editor.camera.cxy, afterOne);
}

TEST(Loop, LockViewStopsCameraKeysAndMouseLookButNotEsc) {
    TestEditor t;
    Editor& e = t.editor;
    setOption(e.values, Flag::LockView, true);
    e.camera.distance = 400.0f;
    e.camera.panX = 1.0f;
    e.camera.cxy = 1.0f;
    pushKey(t.display, Key::kPgUp);
    pushKey(t.display, Key::kLeft);
    pushMouse(t.display, 100, 100, 1);
    pushMouse(t.display, 300, 200, 1);
    runLoop(e);
    EXPECT_EQ(e.camera.distance, 400.0f);
    EXPECT_EQ(e.camera.cxy, 1.0f);

    pushKey(t.display, Key::kEsc);
    runLoop(e);
    EXPECT_EQ(e.camera.distance, 250.0f);
    EXPECT_EQ(e.camera.scaling, 400.0f);
    EXPECT_EQ(e.camera.panX, 0.0f);
    EXPECT_EQ(e.camera.panY, 0.0f);
    EXPECT_EQ(e.camera.cxy, 1.0f) << "Esc keeps the angles";
    EXPECT_EQ(e.camera.cyz, 4.0f);
}

TEST(Loop, RightArrowHundredEightyTimesComesBackToTheStart) {
    TestEditor t;
    for (int i = 0; i < 180; ++i) pushKey(t.display, Key::kRight);
    runLoop(t.editor);
    // Back at the start within rounding: just above 0 or just below 2 pi.
    const float cxy = t.editor.camera.cxy;
    EXPECT_GE(cxy, 0.0f);
    EXPECT_LE(cxy, 2 * kPi);
    EXPECT_LT(std::min(cxy, 2 * kPi - cxy), 1e-4f);
}

TEST(Loop, MouseDragsTurnZoomAndPan) {
    TestEditor t;
    Editor& e = t.editor;
    Display& d = t.display;
    const Camera start = e.camera;

    // Left drag turns CXY and CYZ.
    pushMouse(d, 400, 300, 0);
    pushMouse(d, 400, 300, 1);
    pushMouse(d, 500, 250, 1);
    pushMouse(d, 500, 250, 0);
    runLoop(e);
    EXPECT_NE(e.camera.cxy, start.cxy);
    EXPECT_NE(e.camera.cyz, start.cyz);
    EXPECT_EQ(e.camera.scaling, start.scaling);
    EXPECT_EQ(e.camera.panX, start.panX);

    // Right drag: horizontal changes scaling, vertical changes distance.
    const Camera turned = e.camera;
    pushMouse(d, 400, 300, 2);
    pushMouse(d, 500, 300, 2);
    pushMouse(d, 500, 400, 2);
    pushMouse(d, 500, 400, 0);
    runLoop(e);
    EXPECT_GT(e.camera.scaling, turned.scaling);
    EXPECT_NE(e.camera.distance, turned.distance);
    EXPECT_EQ(e.camera.cxy, turned.cxy);

    // Both buttons pan.
    const Camera zoomed = e.camera;
    pushMouse(d, 400, 300, 3);
    pushMouse(d, 440, 300, 3);
    pushMouse(d, 440, 300, 0);
    runLoop(e);
    EXPECT_EQ(e.camera.panX, zoomed.panX + 40.0f / zoomed.scaling);
    EXPECT_EQ(e.camera.cxy, zoomed.cxy);
    EXPECT_EQ(e.camera.scaling, zoomed.scaling);

    // Dragging far left never takes the scaling below 1.
    pushMouse(d, 799, 300, 2);
    for (int x = 700; x >= 0; x -= 100) pushMouse(d, x, 300, 2);
    runLoop(e);
    EXPECT_GE(e.camera.scaling, 1.0f);
}

TEST(Loop, F6InvertsAndF8ClearsTheSelection) {
    TestEditor t;
    Model& m = t.editor.model;
    m.attr[1] = kSelectedBit | 3;
    pushKey(t.display, Key::kF6);
    runLoop(t.editor);
    EXPECT_EQ(m.attr[0], kSelectedBit);
    EXPECT_EQ(m.attr[1], 3);
    pushKey(t.display, Key::kF8);
    runLoop(t.editor);
    for (int32_t i = 0; i < m.triangleCount; ++i) EXPECT_FALSE(isSelected(m, i));
}

TEST(Loop, IdleEditorSleepsAndDrawsNothing) {
    TestEditor t;
    Display& d = t.display;
    pushMouse(d, 10, 10, 0);
    for (int i = 0; i < 25; ++i) pushMouse(d, 10, 10, 0);  // nothing changes
    runLoop(t.editor);
    EXPECT_EQ(memdisplay::unlockCount(d), 1) << "only the first frame is shown";
    EXPECT_NEAR(d.seconds(), 25 * 0.040, 1e-9);

    // A plain mouse move is handled but needs no new frame either.
    pushMouse(d, 20, 30, 0);
    pushMouse(d, 40, 50, 0);
    runLoop(t.editor);
    EXPECT_EQ(memdisplay::unlockCount(d), 1);
}

TEST(Loop, UnknownKeysAndAPointerOutsideTheWindowAreIgnored) {
    TestEditor t;
    const Camera before = t.editor.camera;
    pushKey(t.display, Key::extended(1));
    pushKey(t.display, "\x7f");
    memdisplay::pushPointerGone(t.display);
    pushKey(t.display, "%");
    runLoop(t.editor);
    EXPECT_EQ(t.editor.camera.cxy, before.cxy);
    EXPECT_EQ(t.editor.camera.distance, before.distance);
    EXPECT_EQ(t.editor.loop.buttons, 0);
}

TEST(Loop, TheFpsToolRedrawsEveryPassAndTheFirstKeyEndsIt) {
    TestEditor t;
    Editor& e = t.editor;
    runLoop(e);
    const int framesBefore = memdisplay::unlockCount(t.display);
    e.loop.activeTool = Tool::Fps;
    e.loop.fpsStart = t.display.seconds();
    pushMouse(t.display, 5, 5, 0);
    pushMouse(t.display, 5, 5, 0);
    pushKey(t.display, "w");  // ends the tool and is not acted on
    pushKey(t.display, Key::kClose);
    runLoop(e);
    EXPECT_EQ(e.loop.activeTool, Tool::MouseLook);
    EXPECT_EQ(e.camera.panY, 75.0f / 400.0f);
    EXPECT_GE(memdisplay::unlockCount(t.display) - framesBefore, 3);
}

TEST(Loop, CloseKeyEndsTheLoopAtOnce) {
    TestEditor t;
    pushKey(t.display, Key::kClose);
    pushKey(t.display, Key::kRight);
    runLoop(t.editor);
    EXPECT_EQ(memdisplay::pending(t.display), 1u);
    EXPECT_EQ(t.editor.camera.cxy, 0.0f);
}

}  // namespace

namespace {

// Screen pixel at the middle of text cell (column, row) in the 8x16 grid.
void clickCell(Display& d, int column, int row) {
    const int x = (column - 1) * 8 + 4, y = (row - 1) * 16 + 8;
    pushMouse(d, x, y, 0);
    pushMouse(d, x, y, 1);
    pushMouse(d, x, y, 0);
}

// Opens "new verteX" (F2, then its entry), switches "[_] Mouse plot" on and
// starts plotting point 1 by clicking "X1".
void startPlottingPoint1(TestEditor& t) {
    Display& d = t.display;
    pushKey(d, Key::kF2);  // menu 15 at column 2, row 4
    clickCell(d, 3, 7);    // "new verteX": menu 5 at column 19, row 4
    clickCell(d, 20, 5);   // "[_] Mouse plot"
    clickCell(d, 20, 6);   // "X1"
}

TEST(MousePlot, FieldsFollowTheModelPlaneOrTheNearestVertexWithShift) {
    TestEditor t;
    Editor& e = t.editor;
    startPlottingPoint1(t);
    pushMouse(t.display, 430, 380, 0);  // over the empty ground beside the pyramid
    runLoop(e);
    ASSERT_EQ(e.loop.activeTool, Tool::MousePlot);
    ASSERT_EQ(e.menus.plotTarget, Slot::X1);
    EXPECT_EQ(intSlot(e.values, Slot::ScreenX), 430);
    EXPECT_EQ(intSlot(e.values, Slot::ScreenY), 380);

    // Nothing drawn there: the point lies on the plane z = 0, under the mouse.
    const float x = floatSlot(e.values, Slot::X1), y = floatSlot(e.values, 51), z = floatSlot(e.values, 52);
    EXPECT_EQ(z, 0.0f);
    const Vec3 r = rotatePoint(e.camera, {x, y, z}, true);
    const float zc = r.z + e.camera.distance;
    EXPECT_NEAR(e.camera.centreX + e.camera.scaling * r.x / zc, 430.0f, 1.0f);
    EXPECT_NEAR(e.camera.centreY + e.camera.scaling * r.y / zc, 380.0f, 1.0f);

    // With Shift held the fields copy the nearest visible vertex exactly: the apex.
    const Vec3 apex = e.model.projected[4];
    const int ax = static_cast<int>(std::nearbyint(e.camera.centreX + apex.x));
    const int ay = static_cast<int>(std::nearbyint(e.camera.centreY + apex.y));
    pushHeld(t.display, kScanLeftShift, true);
    pushMouse(t.display, ax + 1, ay, 0);
    runLoop(e);
    EXPECT_EQ(floatSlot(e.values, Slot::X1), 0.0f);
    EXPECT_EQ(floatSlot(e.values, 51), 0.0f);
    EXPECT_EQ(floatSlot(e.values, 52), 20.0f);
}

TEST(MousePlot, AClickOnTheModelGoesToThePlotMenuAndARightClickEndsTheTool) {
    TestEditor t;
    Editor& e = t.editor;
    startPlottingPoint1(t);
    pushMouse(t.display, 400, 380, 0);
    pushMouse(t.display, 400, 380, 1);  // on the model, not on a menu
    pushMouse(t.display, 400, 380, 0);
    runLoop(e);
    EXPECT_EQ(e.menus.keyFocus, 5) << "the keyboard focus moves to the plot menu";
    EXPECT_EQ(e.loop.activeTool, Tool::MousePlot);

    pushMouse(t.display, 400, 380, 2);
    runLoop(e);
    EXPECT_EQ(e.loop.activeTool, Tool::MouseLook);
}

// In the Guillotine menu, "[_] Mouse plot" starts plotting P1 at once; clicks on
// the model fix P1, P2 and P3 in turn, after P3 no field follows the pointer, and
// the next click starts again at P1. "Plane cut" then cuts through them.
TEST(MousePlot, ClicksFillThePlaneCutsThreePointsInTurn) {
    TestEditor t;
    Editor& e = t.editor;
    Display& d = t.display;
    pressAlt(d);
    pushKey(d, Key::kF5);
    pushKey(d, "g");      // Guillotine: menu 26 at column 19, row 4
    clickCell(d, 20, 5);  // "[_] Mouse plot"
    runLoop(e);
    ASSERT_EQ(e.loop.activeTool, Tool::MousePlot);
    ASSERT_EQ(e.menus.plotTarget, Slot::X1);
    const int focus = e.menus.keyFocus;

    const int at[3][2] = {{400, 380}, {370, 330}, {440, 340}};
    Vec3 followed[3];
    const auto point = [&](int slot) { return readPoint(e.values, slot); };
    const auto same = [](Vec3 a, Vec3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; };
    for (int k = 0; k < 3; ++k) {
        const int slot = Slot::X1 + 3 * k;
        pushMouse(d, at[k][0], at[k][1], 0);
        runLoop(e);
        followed[k] = point(slot);  // the field follows the pointer before the click
        pushMouse(d, at[k][0], at[k][1], 1);
        pushMouse(d, at[k][0], at[k][1], 0);
        pushMouse(d, 300, 250, 0);  // away: the clicked point stays
        runLoop(e);
        EXPECT_TRUE(same(point(slot), followed[k])) << "click " << k;
        EXPECT_EQ(e.menus.plotTarget, k == 2 ? -1 : slot + 3) << "click " << k;
    }
    EXPECT_TRUE(same(point(Slot::X1), followed[0]));
    EXPECT_TRUE(same(point(Slot::X2), followed[1]));
    EXPECT_FALSE(same(followed[0], followed[1]) || same(followed[1], followed[2]) || same(followed[0], followed[2]));
    EXPECT_EQ(e.loop.activeTool, Tool::MousePlot);
    EXPECT_EQ(e.menus.keyFocus, focus) << "the clicks go to no menu entry";

    // A fourth click starts again: P1 moves to it and P2 follows the pointer.
    pushMouse(d, 390, 360, 1);
    pushMouse(d, 390, 360, 0);
    runLoop(e);
    EXPECT_FALSE(same(point(Slot::X1), followed[0]));
    EXPECT_EQ(e.menus.plotTarget, Slot::X2);
    // The second round's P2 and P3 where the first round had them.
    for (int k = 1; k < 3; ++k) {
        pushMouse(d, at[k][0], at[k][1], 1);
        pushMouse(d, at[k][0], at[k][1], 0);
    }
    runLoop(e);
    EXPECT_TRUE(same(point(Slot::X2), followed[1]) && same(point(Slot::X3), followed[2]));

    const int32_t before = e.model.triangleCount;
    clickCell(d, 20, 18);  // "Plane cut"
    runLoop(e);
    EXPECT_GT(e.model.triangleCount, before);
}

TEST(MousePlot, ClosingTheMenuOrSwitchingThePlotOffEndsTheTool) {
    TestEditor t;
    Editor& e = t.editor;
    startPlottingPoint1(t);
    clickCell(t.display, 20, 4);  // "---- close -----" of menu 5
    pushMouse(t.display, 400, 380, 0);
    runLoop(e);
    EXPECT_EQ(e.loop.activeTool, Tool::MouseLook);
    EXPECT_FALSE(optionSet(e.values, Flag::MousePlot));
}

}  // namespace
