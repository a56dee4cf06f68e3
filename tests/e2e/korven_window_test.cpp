// The real editor in a real window: checks the settings file it writes, reads its
// window's picture back, types a camera key, drags the mouse, quits with Alt+F4,
// and opens, saves and exports through the menus.
#include "window_fixture.h"

namespace {

using namespace e2e;

TEST_F(KorvenWindow, StartsShowsThePictureFollowsKeysAndMouseAndQuitsOnAltF4) {
    startEditorWindow();
    ASSERT_FALSE(display.empty()) << "the X server did not start";
    ASSERT_FALSE(window.empty()) << "no KORVEN window appeared";
    ASSERT_TRUE(editor.running());

    // The settings file is written beside the program, never in the build tree.
    std::string expected;
    for (const char* line : kDefaultSettings) expected += std::string(line) + "\r\n";
    EXPECT_EQ(readFile(dir / "KORVEN.INI"), expected);

    // The first frame: wait until something is drawn.
    Picture first;
    std::string error;
    const auto drawnBy = Clock::now() + std::chrono::seconds(10);
    do {
        ASSERT_TRUE(grab(display, window, dir / "shot.xwd", first, error)) << error;
        if (countColour(first, 0) != first.width * first.height) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (Clock::now() < drawnBy);
    ASSERT_EQ(first.width, 800);
    ASSERT_EQ(first.height, 600);
    // The shaded pyramid of the start-up model stands just below the middle.
    int shaded = 0;
    for (int y = 340; y < 400; ++y)
        for (int x = 370; x < 430; ++x) {
            const uint32_t p = first.at(x, y);
            shaded += p != 0 && p != 0xFFFF00 && p != 0x00FFFF && p != 0xFF8800;
        }
    EXPECT_GT(shaded, 300) << "the start-up model's triangles";
    EXPECT_GT(countColour(first, 0xFFFF00), 100) << "yellow grid lines";
    EXPECT_GT(countColour(first, 0x00FFFF), 100) << "cyan grid lines";
    EXPECT_GT(countColour(first, 0xFF8800), 20) << "orange model lines";

    // Idle, the editor sleeps between polls instead of spinning.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const double cpuBefore = cpuSeconds(editor.pid);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_LT(cpuSeconds(editor.pid) - cpuBefore, 0.25) << "CPU seconds used in one idle second";

    // A camera key turns the view.
    runWithDisplay(display, "xdotool windowfocus --sync " + window);
    runWithDisplay(display, "xdotool key Right");
    Picture turned;
    const auto turnedBy = Clock::now() + std::chrono::seconds(5);
    do {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_TRUE(grab(display, window, dir / "shot.xwd", turned, error)) << error;
    } while (turned == first && Clock::now() < turnedBy);
    EXPECT_NE(turned, first) << "Right should turn the view";

    // A left drag over the picture turns it too.
    runWithDisplay(display, "xdotool mousemove --window " + window +
                                " 400 300 sleep 0.2 mousedown 1 sleep 0.2 mousemove --window " + window +
                                " 470 330 sleep 0.2 mouseup 1");
    Picture dragged;
    const auto draggedBy = Clock::now() + std::chrono::seconds(5);
    do {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_TRUE(grab(display, window, dir / "shot.xwd", dragged, error)) << error;
    } while (dragged == turned && Clock::now() < draggedBy);
    EXPECT_NE(dragged, turned) << "a left drag should turn the view";

    runWithDisplay(display, "xdotool key alt+F4");
    const int status = editor.waitExit(5.0);
    ASSERT_NE(status, -1) << "korven did not end within 5 seconds of Alt+F4";
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A binary STL cube of 12 triangles, 84 + 12 * 50 bytes.
std::string cubeStl() {
    static const float kCorners[12][9] = {
        {0, 0, 0, 0, 1, 0, 1, 1, 0}, {0, 0, 0, 1, 1, 0, 1, 0, 0}, {0, 0, 1, 1, 0, 1, 1, 1, 1},
        {0, 0, 1, 1, 1, 1, 0, 1, 1}, {0, 0, 0, 1, 0, 0, 1, 0, 1}, {0, 0, 0, 1, 0, 1, 0, 0, 1},
        {0, 1, 0, 0, 1, 1, 1, 1, 1}, {0, 1, 0, 1, 1, 1, 1, 1, 0}, {0, 0, 0, 0, 0, 1, 0, 1, 1},
        {0, 0, 0, 0, 1, 1, 0, 1, 0}, {1, 0, 0, 1, 1, 0, 1, 1, 1}, {1, 0, 0, 1, 1, 1, 1, 0, 1},
    };
    std::string bytes(80, ' ');
    const uint32_t count = 12;
    bytes.append(reinterpret_cast<const char*>(&count), 4);
    for (const auto& tri : kCorners) {
        const float normal[3] = {0, 0, 0};
        bytes.append(reinterpret_cast<const char*>(normal), 12);
        for (float v : tri) bytes.append(reinterpret_cast<const char*>(&v), 4);
        bytes.append(2, '\0');
    }
    return bytes;
}

// Everything through the menus, as a user at the keyboard: open an STL file by
// name, save it as a KV file, export it as STL, clear the model, open the KV file
// again, save it under its own name, and quit from the File menu.
TEST_F(KorvenWindow, OpensSavesExportsAndReloadsThroughTheMenus) {
    std::ofstream(dir / "cube.stl", std::ios::binary) << cubeStl();
    startEditorWindow();
    ASSERT_FALSE(display.empty()) << "the X server did not start";
    ASSERT_FALSE(window.empty()) << "no KORVEN window appeared";
    runWithDisplay(display, "xdotool windowfocus --sync " + window);

    // Alt focuses the bar, Enter opens File, "o" the file browser, "e" the name prompt.
    keys("alt Return o e");
    type("cube.stl");
    keys("Return");
    // Back to the File menu: " save As".
    keys("alt Return a");
    type("out.kv");
    keys("Return");
    ASSERT_TRUE(waitForFile(dir / "out.kv", 20 + 12 * 8 + 15 * 12 + 1200, 5.0)) << "save As wrote no cube";
    const std::string saved = readFile(dir / "out.kv");
    EXPECT_EQ(saved.substr(0, 4), "KORV");

    // " exPort stl" from the same menu.
    keys("p");
    type("out.stl");
    keys("Return");
    ASSERT_TRUE(waitForFile(dir / "out.stl", 84 + 12 * 50, 5.0)) << "export wrote no cube";

    // " New", then open the saved file again and " Save" it under its own name.
    keys("n o e");
    type("out.kv");
    keys("Return");
    ASSERT_TRUE(titleBecomes("^KORVEN - out\\.kv$")) << "out.kv opened";
    fs::remove(dir / "out.kv");
    keys("alt Return s");
    ASSERT_TRUE(waitForFile(dir / "out.kv", saved.size(), 5.0)) << "Save after reloading";
    EXPECT_EQ(readFile(dir / "out.kv"), saved) << "save, load, save gives the same bytes";

    keys("q");
    const int status = editor.waitExit(5.0);
    ASSERT_NE(status, -1) << "korven did not end within 5 seconds of Quit";
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Without any display, and without the runtime directory a Wayland connection
// needs, the editor says so in its own one line and nothing else.
TEST(KorvenWithoutDisplay, SaysSoInOneLineOfItsOwn) {
    const TempDir scratch("korven-nodisplay");
    const fs::path& dir = scratch.path;
    const fs::path binary = dir / "korven";
    fs::copy_file(KORVEN_BINARY, binary);
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        if (entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("WAYLAND_DISPLAY=", 0) == 0 ||
            entry.rfind("XDG_RUNTIME_DIR=", 0) == 0 || entry.rfind("SDL_VIDEODRIVER=", 0) == 0)
            continue;
        env.push_back(entry);
    }
    Child editor;
    spawn(editor, {binary.string()}, env, dir.string(), (dir / "korven.log").string());
    const int status = editor.waitExit(20.0);
    const std::string output = readFile(dir / "korven.log");
    ASSERT_NE(status, -1) << "still running without a display";
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(output, "korven: no display to open a window on (is DISPLAY set?)\n");
}

}  // namespace
