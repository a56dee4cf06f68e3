// The real editor in a window cuts the start-up model with the guillotine and
// drills a hole, all by keys, then saves it; the file must hold exactly what the
// same keys give on the memory display.
#include "window_fixture.h"

#include "../tools/reference_check.h"
#include "app/loop.h"
#include "model/model_files.h"
#include "platform/keys.h"
#include "test_support.h"

namespace {

using namespace e2e;

TEST_F(KorvenWindow, CutsAndDrillsByKeysAndSavesTheResult) {
    startEditorWindow();
    ASSERT_TRUE(!display.empty() && !window.empty()) << "no X server or no KORVEN window";
    runWithDisplay(display, "xdotool windowfocus --sync " + window);
    // Misc tools with the focus, "Guillotine", X1 Y1 Z1 = 0 0 10, "Slice xy plane";
    // then "dRill press", X1 Y1 = 3 2, "Radius1" 5, "slice siZe" 0.3, confirm.
    keys("F5 Tab g 1 0 Tab 0 Tab 1 0 Return s");
    keys("F5 r 1 3 Tab 2 Tab 5 Tab 0 period 3 Return period");
    keys("alt Return s");
    const auto savedBy = Clock::now() + std::chrono::seconds(5);
    while (!fs::exists(dir / "default.kv") && Clock::now() < savedBy)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // A save renames the complete file into place: once it exists it is whole.
    ASSERT_TRUE(fs::exists(dir / "default.kv")) << "nothing saved";
    const std::string saved = readFile(dir / "default.kv");

    TestEditor t;
    for (const std::string& k : {Key::kF5, Key::kTab, std::string("g"), std::string("1")})
        memdisplay::pushKey(t.display, k);
    memdisplay::pushText(t.display, "0\t0\t10\rs");
    memdisplay::pushKey(t.display, Key::kF5);
    memdisplay::pushText(t.display, "r13\t2\t5\t0.3\r.");
    runLoop(t.editor);
    const Model& m = t.editor.model;
    ASSERT_GT(m.triangleCount, 14) << "cut and drilled";
    ASSERT_EQ(saveModel(m, false, (dir / "expected.kv").string()), Status::FileSaved);
    EXPECT_EQ(saved.size(), readFile(dir / "expected.kv").size());
    EXPECT_TRUE(saved == readFile(dir / "expected.kv")) << "the window's file differs from the memory run";

    runWithDisplay(display, "xdotool key alt+F4");
    EXPECT_NE(editor.waitExit(5.0), -1);
}

// The start-up pyramid is closed. Sliced at z = 10 with "[_] Cap cut" on, its top
// is selected and deleted, and the rest saved: the file holds a closed,
// consistently oriented solid below the plane, its cut closed by the cap.
TEST_F(KorvenWindow, CapsACutDeletesOneHalfAndSavesAClosedRest) {
    startEditorWindow();
    ASSERT_TRUE(!display.empty() && !window.empty()) << "no X server or no KORVEN window";
    runWithDisplay(display, "xdotool windowfocus --sync " + window);
    // Misc tools, "Guillotine", X1 Y1 Z1 = 0 0 10, "[_] Cap cut", "Slice xy plane";
    // then Actions (F4), "Delete selection", confirm; then save.
    keys("F5 Tab g 1 0 Tab 0 Tab 1 0 Return c s");
    keys("F4 d period");
    keys("alt Return s");
    const auto savedBy = Clock::now() + std::chrono::seconds(5);
    while (!fs::exists(dir / "default.kv") && Clock::now() < savedBy)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(fs::exists(dir / "default.kv")) << "nothing saved";

    Model m;
    initModel(m);
    bool colours = false;
    std::string name;
    ASSERT_EQ(openModelFile(m, colours, name, (dir / "default.kv").string(), {}), Status::FileLoaded);
    ASSERT_GT(m.triangleCount, 6) << "cut and capped";
    const meshcheck::Edges e = meshcheck::edges(m);
    EXPECT_EQ(e.open, 0);
    EXPECT_EQ(e.nonManifold, 0);
    EXPECT_EQ(e.misoriented, 0);
    for (int32_t t = 0; t < m.triangleCount; ++t)
        for (const int32_t v : m.corner[t].v) EXPECT_LE(m.vertices[v].z, 10.0f) << "the top half is gone";
    EXPECT_GT(meshcheck::volume(m, [](int32_t) { return true; }), 0);

    runWithDisplay(display, "xdotool key alt+F4");
    EXPECT_NE(editor.waitExit(5.0), -1);
}

}  // namespace
