// Undo and redo in the real window: a cube created by keys, Ctrl+Z, Ctrl+Y, then
// " Save"; the window title carries the unsaved-changes marker throughout.
#include "model/kv_file.h"
#include "window_fixture.h"

namespace {

using namespace e2e;

// The start-up scene with a cube of side 20 standing at (40, 0, 0) appended: its
// bottom corners B1..B4, then the top ones T1..T4, twelve triangles in part group 0
// and the colour of new triangles, unselected.
std::vector<uint8_t> startUpWithCube() {
    Model m;
    initModel(m);
    for (float z : {0.0f, 20.0f}) {
        addVertex(m, {30, -10, z});
        addVertex(m, {50, -10, z});
        addVertex(m, {50, 10, z});
        addVertex(m, {30, 10, z});
    }
    // B1..B4 = 9..12, T1..T4 = 13..16.
    const TriCorners triangles[12] = {{{9, 12, 11}},  {{11, 10, 9}},  {{13, 14, 15}}, {{15, 16, 13}},
                                      {{9, 14, 13}},  {{14, 9, 10}},  {{16, 9, 13}},  {{9, 16, 12}},
                                      {{10, 15, 14}}, {{15, 10, 11}}, {{16, 11, 12}}, {{11, 16, 15}}};
    ensureTriangleRoom(m, m.triangleCount + 12);
    for (const TriCorners& c : triangles) {
        m.corner[m.triangleCount] = c;
        m.attr[m.triangleCount] = 0;
        m.colour[m.triangleCount++] = 0x294A;  // red, green and blue 10
    }
    return writeKorv(m, false);
}

class UndoWindow : public KorvenWindow {
protected:
    // Sends xdotool arguments to the editor's window and lets it handle them.
    void send(const std::string& arguments) {
        runWithDisplay(display, "xdotool " + arguments);
        settle();
    }
};

TEST_F(UndoWindow, CreatesACubeUndoesRedoesAndSaves) {
    const std::vector<uint8_t> expectedBytes = startUpWithCube();

    startEditorWindow();
    ASSERT_FALSE(display.empty()) << "the X server did not start";
    ASSERT_FALSE(window.empty()) << "no KORVEN window appeared";
    send("windowfocus --sync " + window);
    EXPECT_TRUE(titleBecomes("^KORVEN - default\\.kv$"));

    // Alt, F2 "create Primitive", "new cUbe", X1 Y1 Z1 and siZe typed with TAB
    // between, "." creates.
    send("key --delay 150 alt F2 u 1 4 0 Tab 0 Tab 0 Tab 2 0 Return period");
    EXPECT_TRUE(titleBecomes("^KORVEN - default\\.kv \\*$")) << "the cube is an unsaved change";

    send("key ctrl+z");
    EXPECT_TRUE(titleBecomes("^KORVEN - default\\.kv$")) << "undone back to the start";
    send("key ctrl+y");
    EXPECT_TRUE(titleBecomes("^KORVEN - default\\.kv \\*$")) << "redone";

    // Alt back to the bar, Enter opens "  File", "s" is " Save".
    send("key --delay 150 alt Return s");
    ASSERT_TRUE(waitForFile(dir / "default.kv", expectedBytes.size(), 5.0)) << "no save of the cube";
    const std::string saved = readFile(dir / "default.kv");
    EXPECT_TRUE(saved == std::string(expectedBytes.begin(), expectedBytes.end())) << "the redone cube is saved";
    EXPECT_TRUE(titleBecomes("^KORVEN - default\\.kv$")) << "saved";

    send("key alt+F4");
    const int status = editor.waitExit(5.0);
    ASSERT_NE(status, -1) << "korven did not end within 5 seconds of Alt+F4";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
