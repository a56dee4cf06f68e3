// The real editor in a window opens an STL model with holes, checks it, makes it
// printable and saves it, all by keys; the saved model is closed and outward.
#include "../tools/mesh_cases.h"
#include "model/model_files.h"
#include "test_support.h"
#include "tools/mesh_check.h"
#include "window_fixture.h"

namespace {

using namespace e2e;

TEST_F(KorvenWindow, OpensAModelWithHolesChecksItMakesItPrintableAndSaves) {
    Model holed;
    meshcases::emptyModel(holed, 0, 0);
    meshcases::addTorus(holed, 24, 12, Vec3{0, 0, 0});
    for (const int32_t t : {5, 100, 300}) markForRemoval(holed, t);
    compactTriangles(holed);
    ASSERT_EQ(exportStl(holed, (dir / "holed.stl").string()), Status::FileSaved);

    startEditorWindow();
    ASSERT_TRUE(!display.empty() && !window.empty()) << "no X server or no KORVEN window";
    runWithDisplay(display, "xdotool windowfocus --sync " + window);
    // File, Open, "filename Entry", the name; then Misc tools (it takes the focus
    // from the file browser), "checK model",
    // Check, "Repair...", "make Printable"; then File, Save.
    keys("alt Return o e");
    type("holed.stl");
    keys("Return");
    keys("F5 k c r p");
    keys("alt Return s");
    const auto savedBy = Clock::now() + std::chrono::seconds(5);
    while (!fs::exists(dir / "default.kv") && Clock::now() < savedBy)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(fs::exists(dir / "default.kv")) << "nothing saved";

    Model saved;
    initModel(saved);
    bool colours = false;
    std::string name;
    ASSERT_EQ(openModelFile(saved, colours, name, (dir / "default.kv").string(), {}), Status::FileLoaded);
    MeshCheck check;
    const CheckFigures f = checkMesh(check, saved);
    EXPECT_TRUE(f.closed());
    EXPECT_GT(f.volume, 0.0);
    EXPECT_EQ(f.triangles, holed.triangleCount + 3);

    runWithDisplay(display, "xdotool key alt+F4");
    EXPECT_NE(editor.waitExit(5.0), -1);
}

}  // namespace
