// The real editor in a window, edited as a user does: a cube created by keys, the
// cube picked with the rubber band by mouse, deleted, and the model saved; the
// saved file holds the start-up model and the cube's vertices only.
#include <span>

#include "model/kv_file.h"
#include "window_fixture.h"

namespace {

using namespace e2e;

TEST_F(KorvenWindow, CreatesSelectsWithTheRubberBandDeletesAndSaves) {
    startEditorWindow();
    ASSERT_FALSE(display.empty()) << "the X server did not start";
    ASSERT_FALSE(window.empty()) << "no KORVEN window appeared";
    runWithDisplay(display, "xdotool windowfocus --sync " + window);

    // F2 "create Primitive", "new cUbe", X1 Y1 Z1 and siZe typed with TAB between,
    // "." creates: a cube of side 20 standing at (40, 0, 0), right of the pyramid.
    keys("alt F2 u 1 4 0 Tab 0 Tab 0 Tab 2 0 Return period");
    // F3 "Selection...", "[_] select Tool"; then a drag from lower right to upper
    // left over the cube only.
    keys("alt F3 t");
    mouse("mousemove --window " + window + " 495 395");
    mouse("mousedown 1");
    mouse("mousemove --window " + window + " 470 360");
    mouse("mousemove --window " + window + " 440 330");
    mouse("mouseup 1");
    // F4 "Actions", "Delete selection", "....confirm....."; then File " Save".
    keys("alt F4 d period");
    keys("alt Return s");

    const fs::path saved = dir / "default.kv";
    // 17 vertices, 4 lines, 6 triangles and the part names.
    ASSERT_TRUE(waitForFile(saved, 20 + 12 * 17 + 8 * 4 + 15 * 6 + 1200, 5.0))
        << "no save of the start-up model plus the cube's vertices";
    const std::string bytes = readFile(saved);
    const std::span<const uint8_t> file(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    const std::optional<KvLayout> layout = checkKv(file);
    ASSERT_TRUE(layout.has_value());
    Model m;
    initModel(m);
    Model start = m;
    bool colours = false;
    commitKv(m, colours, file, *layout);
    ASSERT_EQ(m.triangleCount, 6) << "the cube's 12 triangles are gone";
    for (int32_t t = 0; t < 6; ++t) {
        for (int k = 0; k < 3; ++k) EXPECT_EQ(m.corner[t].v[k], start.corner[t].v[k]);
        EXPECT_EQ(m.attr[t], 0) << "the pyramid was not selected";
    }
    EXPECT_EQ(m.vertices[9].x, 30.0f);
    EXPECT_EQ(m.vertices[16].z, 20.0f);

    keys("q");
    const int status = editor.waitExit(5.0);
    ASSERT_NE(status, -1) << "korven did not end within 5 seconds of Quit";
    EXPECT_TRUE(WIFEXITED(status));
}

}  // namespace
