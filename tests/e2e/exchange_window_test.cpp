// The real editor in a window opens an OBJ model of two named groups from the file
// browser, by keys, and exports it as 3MF; the package read back holds the same
// triangles in the same two part groups under the same names.
#include <span>
#include <string_view>
#include <vector>

#include "model/model.h"
#include "model/status.h"
#include "model/threemf_file.h"
#include "window_fixture.h"

namespace {

using namespace e2e;

struct GroupTri {
    Vec3 c[3];
    int group;
};

std::string_view trimmedName(const PartName& name) {
    std::string_view s(name.data(), name.size());
    s = s.substr(0, s.find('\0'));
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

TEST_F(KorvenWindow, OpensAnObjFromTheBrowserAndExportsItAs3mf) {
    // "o" names the first group, "g" the second; two triangles in each.
    std::ofstream(dir / "two.obj") << "o left\nv 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0.5\nf 1 2 3\nf 2 4 3\n"
                                      "g right\nv 5 0 0\nv 6 0 0\nv 5 1 -0.25\nf 5 6 7\nf -1 -2 -3\n";
    const std::vector<GroupTri> expected = {
        {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 0},
        {{{1, 0, 0}, {1, 1, 0.5f}, {0, 1, 0}}, 0},
        {{{5, 0, 0}, {6, 0, 0}, {5, 1, -0.25f}}, 1},
        {{{5, 1, -0.25f}, {6, 0, 0}, {5, 0, 0}}, 1},
    };

    startEditorWindow();
    ASSERT_TRUE(!display.empty() && !window.empty()) << "no X server or no KORVEN window";
    runWithDisplay(display, "xdotool windowfocus --sync " + window);
    // File, " Open": the browser takes the focus on its title line; Down steps over
    // "filename Entry", "[_] All files" and the page line to the first file row,
    // two.obj (no KV file sorts before it); Enter opens it.
    keys("alt Return o");
    keys("Down Down Down Down Return");
    // File, " eXport as", the name.
    keys("alt Return x");
    type("two.3mf");
    keys("Return");
    const fs::path out = dir / "two.3mf";
    const auto writtenBy = Clock::now() + std::chrono::seconds(5);
    while (!fs::exists(out) && Clock::now() < writtenBy) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(fs::exists(out)) << "nothing exported";
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // written through a rename: whole when seen

    const std::string bytes = readFile(out);
    Model back;
    initModel(back);
    ASSERT_EQ(import3mf(back, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())),
              Status::FileLoaded);
    ASSERT_EQ(back.triangleCount, static_cast<int32_t>(expected.size()));
    for (size_t t = 0; t < expected.size(); ++t) {
        EXPECT_EQ(back.attr[t] & 0x7F, expected[t].group) << "triangle " << t;
        for (int k = 0; k < 3; ++k) {
            const Vec3 p = back.vertices[static_cast<size_t>(back.corner[t].v[k])];
            const Vec3 q = expected[t].c[k];
            EXPECT_TRUE(p.x == q.x && p.y == q.y && p.z == q.z) << "triangle " << t << " corner " << k;
        }
    }
    EXPECT_EQ(trimmedName(back.partNames[0]), "left");
    EXPECT_EQ(trimmedName(back.partNames[1]), "right");

    runWithDisplay(display, "xdotool key alt+F4");
    EXPECT_NE(editor.waitExit(5.0), -1);
}

}  // namespace
