// Undo and redo in the real window: a cube loaded by keys, Ctrl+Z, Ctrl+Y, then
// " Save"; the window title carries the unsaved-changes marker throughout.
#include "model/kv_file.h"
#include "model/model_files.h"
#include "window_fixture.h"

namespace {

using namespace e2e;

// A closed cube of 12 triangles, in its file's own colours.
std::vector<uint8_t> cubeFile() {
    Model m;
    initModel(m);
    clearModel(m);
    const Vec3 p[8] = {{0, 0, 0}, {5, 0, 0}, {5, 5, 0}, {0, 5, 0}, {0, 0, 5}, {5, 0, 5}, {5, 5, 5}, {0, 5, 5}};
    const int faces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
    for (const auto& f : faces) addQuad(m, p[f[0]], p[f[1]], p[f[2]], p[f[3]], Winding::A);
    for (int t = 0; t < m.triangleCount; ++t) m.colour[t] = static_cast<ColourWord>(0x1F << (t % 3 * 5));
    return writeKorv(m, true);
}

class UndoWindow : public KorvenWindow {
protected:
    // Sends xdotool arguments to the editor's window and lets it handle them.
    void send(const std::string& arguments) {
        runWithDisplay(display, "xdotool " + arguments);
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    // True once the window's title matches `pattern` (a regular expression), within 5 s.
    bool titleBecomes(const std::string& pattern) {
        const auto deadline = Clock::now() + std::chrono::seconds(5);
        do {
            const std::string found = runWithDisplay(display, "xdotool search --name '" + pattern + "'");
            if (found.substr(0, found.find('\n')) == window) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        } while (Clock::now() < deadline);
        return false;
    }
};

TEST_F(UndoWindow, LoadsACubeUndoesRedoesAndSaves) {
    const std::vector<uint8_t> cube = cubeFile();
    std::ofstream(dir / "cube.kv", std::ios::binary)
        .write(reinterpret_cast<const char*>(cube.data()), static_cast<std::streamsize>(cube.size()));
    // What the start-up scene with the cube appended saves as.
    Model expected;
    initModel(expected);
    ASSERT_EQ(loadPart(expected, (dir / "cube.kv").string(), 0), Status::FileLoaded);
    const std::vector<uint8_t> expectedBytes = writeKorv(expected, false);

    startEditorWindow();
    ASSERT_FALSE(display.empty()) << "the X server did not start";
    ASSERT_FALSE(window.empty()) << "no KORVEN window appeared";
    send("windowfocus --sync " + window);
    EXPECT_TRUE(titleBecomes("^KORVEN - default\\.kv$"));

    // Alt, Right to "  Edit", Down opens it, "l" is "Load part from".
    send("key --delay 150 alt Right Down l");
    send("type --delay 40 cube.kv");
    send("key Return");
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
