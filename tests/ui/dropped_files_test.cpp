// Files and folders dropped on the window, through the frame loop of the memory
// display: each kind of file ends as the file browser's row would end it (the same
// model, status message and file name), a model opened so is one undo step, and a
// folder becomes the browser's directory.
#include <gtest/gtest.h>

#include <fstream>

#include "app/loop.h"
#include "model/kv_file.h"
#include "screen_reading.h"
#include "test_support.h"
#include "ui/commands.h"

namespace {

namespace fs = std::filesystem;
// These are the status row's background and text colours.
constexpr uint32_t kBlack = 0x000000, kStatus = 0x80C080;

// The bytes are written in binary mode, so they reach the file unchanged.
void writeBytes(const fs::path& p, const std::vector<uint8_t>& bytes) {
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Four triangles over the four corners a, b, c and d form a closed pyramid, so a successful load
// gives 4 triangles.
Model pyramid() {
    Model m;
    initModel(m);
    clearModel(m);
    const Vec3 a{0, 0, 0}, b{10, 0, 0}, c{0, 10, 0}, d{0, 0, 10};
    addTriangle(m, a, c, b);
    addTriangle(m, a, b, d);
    addTriangle(m, b, c, d);
    addTriangle(m, c, a, d);
    return m;
}

struct DroppedFiles : testing::Test {
    TempDir dir;
    InDirectory inside{dir.path};
    DroppedFiles() {
        // The second copy has a space in its name, to check paths that contain spaces.
        writeBytes(dir.path / "pyramid.kv", writeKorv(pyramid(), false));
        writeBytes(dir.path / "my pyramid.kv", writeKorv(pyramid(), false));
        std::ofstream(dir.path / "notes.txt") << "not a model at all, only some words";
        // The folder name also contains a space.
        fs::create_directory(dir.path / "sub folder");
    }
};

TEST_F(DroppedFiles, EachFileEndsAsTheBrowsersRowWould) {
    const struct {
        const char* name;
        const char* status;
    } cases[] = {
        {"pyramid.kv", "File loaded.             "},
        {"my pyramid.kv", "File loaded.             "},
        {"notes.txt", nullptr},  // whatever the loader says of it, the same as the browser
        {"missing.kv", "Error: can't open file   "},
    };
    for (const auto& k : cases) {
        const std::string path = (dir.path / k.name).string();
        // Each case builds two fresh editors, one fed by the drop and one by the browser's open
        // command, so the two outcomes can be compared side by side.
        TestEditor dropped;
        memdisplay::pushDrop(dropped.display, path);
        // runLoop handles the queued drop inside the frame loop, not through a direct call.
        runLoop(dropped.editor);

        TestEditor browsed;
        openModelFileCommand(browsed.editor, path);
        const Editor& a = dropped.editor;
        const Editor& b = browsed.editor;
        EXPECT_EQ(a.model.triangleCount, b.model.triangleCount) << k.name;
        EXPECT_EQ(a.model.vertexCount, b.model.vertexCount) << k.name;
        EXPECT_EQ(a.currentFileName, b.currentFileName) << k.name;
        const std::string shown = screen::readText(dropped.display, kStatusRow, 1, kStatusLength);
        // The text shown after the drop must equal the message the browsed open chose. This also
        // covers the case whose expected status is null.
        EXPECT_EQ(shown, kStatusMessages[static_cast<int>(b.loop.statusMessage)]) << k.name;
        if (k.status != nullptr) { EXPECT_EQ(shown, k.status) << k.name; }
    }
}

TEST_F(DroppedFiles, AnOpenedModelIsOneUndoStep) {
    TestEditor t;
    const int32_t startTriangles = t.editor.model.triangleCount;
    memdisplay::pushDrop(t.display, (dir.path / "my pyramid.kv").string());
    runLoop(t.editor);
    EXPECT_EQ(t.editor.model.triangleCount, 4);
    // The window title names the dropped file by its full path.
    EXPECT_EQ(memdisplay::title(t.display), "KORVEN - " + (dir.path / "my pyramid.kv").string());
    // A single undo brings back the starting triangle count, which shows that the open was
    // recorded as one step.
    memdisplay::pushKey(t.display, Key::kUndo);
    runLoop(t.editor);
    EXPECT_EQ(t.editor.model.triangleCount, startTriangles);
    EXPECT_TRUE(screen::showsText(t.display, kStatusRow, 1, "Undone.                  ", kStatus, kBlack));
    memdisplay::pushKey(t.display, Key::kRedo);
    runLoop(t.editor);
    EXPECT_EQ(t.editor.model.triangleCount, 4);
}

TEST_F(DroppedFiles, AFolderBecomesTheBrowsersDirectory) {
    TestEditor t;
    const int32_t triangles = t.editor.model.triangleCount;
    memdisplay::pushDrop(t.display, (dir.path / "sub folder").string());
    runLoop(t.editor);
    // The path is compared in canonical form, because current_path returns the resolved directory.
    EXPECT_EQ(fs::current_path(), fs::canonical(dir.path / "sub folder"));
    EXPECT_EQ(t.editor.model.triangleCount, triangles) << "nothing opened";
}

}  // namespace
