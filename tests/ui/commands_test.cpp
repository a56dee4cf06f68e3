// The file commands around the model loader: the STL import's progress row and
// its Esc, the model-colours option following the loaded file, and the prompts'
// cancel and error messages.
#include <gtest/gtest.h>

#include <filesystem>

#include "model/model_files.h"
#include "model/status.h"
#include "platform/keys.h"
#include "screen_reading.h"
#include "test_support.h"
#include "ui/commands.h"
#include "ui/menu_tables.h"
#include "ui/navigation.h"

namespace {

namespace fs = std::filesystem;
using memdisplay::pushKey;
using memdisplay::pushMouse;
using memdisplay::pushText;

struct CommandsTest : testing::Test {
    TempDir dir;
    TestEditor t;
    Editor& e = t.editor;
    Display& d = t.display;
};

// Each of the 300 triangles lies in its own slice x = i, so the import's progress count runs from
// 0 to 300 and the figures on the status row can be checked exactly.
TEST_F(CommandsTest, StlImportShowsProgressAndStopsOnEsc) {
    Model big;
    initModel(big);
    clearModel(big);
    for (int i = 0; i < 300; ++i) {
        const float f = static_cast<float>(i);
        addTriangle(big, {f, 0, 0}, {f, 1, 0}, {f, 0, 1});
    }
    const std::string stl = dir.file("big.stl");
    // The STL has to be written successfully first, or the import below would fail for a reason
    // other than the one being tested.
    ASSERT_EQ(exportStl(big, stl), Status::FileSaved);

    // The import reads one queued event each time it polls. The mouse event is used up at the poll
    // at triangle 0, so the Esc is met at the next poll, 128 triangles in. The pending count of 0
    // checked below confirms that both events were consumed.
    pushMouse(d, 1, 1, 0);  // no key at triangle 0
    pushKey(d, Key::kEsc);  // Esc at triangle 128
    openModelFileCommand(e, stl);
    EXPECT_EQ(e.loop.statusMessage, Status::Canceled);
    EXPECT_EQ(e.model.triangleCount, 128) << "the triangles read so far stay";
    EXPECT_EQ(memdisplay::pending(d), 0u);
    // The row still shows the last progress figure drawn before the cancel, with the counts
    // right-aligned in four cells.
    EXPECT_TRUE(screen::showsText(d, 23, 1, "importing stl...  128/ 300 (ESC to cancel)", 0x80C080, 0x000000));

    // Three keys cover the polls at triangles 0, 128 and 256. None of them is Esc, so the import
    // runs to 300, and 256 is the last progress figure drawn.
    for (int i = 0; i < 3; ++i) pushKey(d, "x");  // keys other than Esc go on
    openModelFileCommand(e, stl);
    EXPECT_EQ(e.loop.statusMessage, Status::FileLoaded) << "a finished import says the file was loaded";
    EXPECT_EQ(e.model.triangleCount, 300);
    EXPECT_TRUE(screen::showsText(d, 23, 1, "importing stl...  256/ 300", 0x80C080, 0x000000));
    // Neither the cancelled import nor the finished one replaces the editor's file name.
    EXPECT_EQ(e.currentFileName, "default.kv");
}

TEST_F(CommandsTest, ExportAsWritesTheFormatItsNameSays) {
    const struct {
        const char* name;
        Status status;
    } cases[] = {{"m.obj", Status::FileSaved},
                 {"m.ply", Status::FileSaved},
                 {"m2.stl", Status::FileSaved},
                 {"m.off", Status::CantOpenFile}};
    for (const auto& c : cases) {
        // The text is queued before runCommand so the prompt reads it as its answer; the "\r" ends
        // the entry.
        pushText(d, dir.file(c.name) + "\r");
        EXPECT_EQ(runCommand(e, Command::ExportAs), Next::Bookkeeping);
        EXPECT_EQ(e.loop.statusMessage, c.status) << c.name;
        // A file exists only for the saved cases. The ".off" name is refused with CantOpenFile and
        // leaves nothing on disk.
        EXPECT_EQ(fs::exists(dir.file(c.name)), c.status == Status::FileSaved) << c.name;
    }
    // The OBJ export also writes an "m.mtl" file next to "m.obj".
    EXPECT_TRUE(fs::exists(dir.file("m.mtl")));
    // In binary STL, the 80-byte header and 4-byte count come to 84 bytes, and each triangle takes
    // 50 bytes. The figure therefore says the default model was written as 6 triangles.
    EXPECT_EQ(fs::file_size(dir.file("m2.stl")), 84u + 6 * 50);
    // Exporting under a new name does not rename the open model.
    EXPECT_EQ(e.currentFileName, "default.kv");
}

TEST_F(CommandsTest, ModelColoursOptionFollowsTheLoadedFile) {
    const std::string withColours = dir.file("colours.kv");
    const std::string without = dir.file("plain.kv");
    // The same model is saved twice, once with the colour flag and once without, so only the flag
    // differs between the two files.
    ASSERT_EQ(saveModel(e.model, true, withColours), Status::FileSaved);
    ASSERT_EQ(saveModel(e.model, false, without), Status::FileSaved);
    openModelFileCommand(e, withColours);
    EXPECT_EQ(e.loop.statusMessage, Status::FileLoaded);
    EXPECT_TRUE(optionSet(e.values, Flag::ModelColors));
    EXPECT_EQ(e.currentFileName, withColours);
    openModelFileCommand(e, without);
    EXPECT_FALSE(optionSet(e.values, Flag::ModelColors));

    // " Save" writes the option back as the colour flag.
    setOption(e.values, Flag::ModelColors, true);
    // Clearing currentFilePath makes the save go by currentFileName alone.
    e.currentFileName = dir.file("saved.kv");
    e.currentFilePath.clear();
    EXPECT_EQ(runCommand(e, Command::Save), Next::Bookkeeping);
    EXPECT_EQ(e.loop.statusMessage, Status::FileSaved);
    EXPECT_EQ(e.loop.overlayRequest, kRedrawFrame) << "the message needs a refresh";
    setOption(e.values, Flag::ModelColors, false);
    // Reopening the saved file and finding the option back on shows that the flag was written from
    // the option at save time.
    openModelFileCommand(e, e.currentFileName);
    EXPECT_TRUE(optionSet(e.values, Flag::ModelColors));
}

// A file opened by a relative name is saved back to that file even after the
// working directory changed (as the file browser does); the name stays as typed.
TEST_F(CommandsTest, SaveWritesTheOpenedFileAfterTheDirectoryChanged) {
    std::filesystem::create_directory(dir.path / "a");
    std::filesystem::create_directory(dir.path / "b");
    ASSERT_EQ(saveModel(e.model, false, dir.file("a/m.kv")), Status::FileSaved);
    const std::filesystem::path before = std::filesystem::current_path();
    // The model is opened by the relative name "m.kv" while the working directory is "a".
    std::filesystem::current_path(dir.path / "a");
    openModelFileCommand(e, "m.kv");
    EXPECT_EQ(e.currentFileName, "m.kv");
    std::filesystem::current_path(dir.path / "b");
    // The added triangle makes the saved file differ in size from the original, which shows which
    // file received the save.
    addTriangle(e.model, {1, 2, 3}, {4, 5, 6}, {7, 8, 9});
    runCommand(e, Command::Save);
    // The working directory is restored before any check, so a failing expectation cannot leave it
    // inside "b" for the tests that follow.
    std::filesystem::current_path(before);
    EXPECT_EQ(e.loop.statusMessage, Status::FileSaved);
    EXPECT_FALSE(std::filesystem::exists(dir.path / "b" / "m.kv")) << "no stray file in the new directory";
    EXPECT_EQ(std::filesystem::file_size(dir.path / "a" / "m.kv"), 1450u + 12 + 36 + 1 + 2)
        << "the opened file got the change";
}

TEST_F(CommandsTest, PromptsCancelOnAnEmptyAnswerAndReportFailures) {
    // Each of the four prompts is answered with Enter alone, and every one of them must report
    // Canceled.
    for (Command code : {Command::FilenameEntry, Command::SaveAs, Command::ExportStl, Command::LoadPart}) {
        SCOPED_TRACE(static_cast<int>(code));
        // The reset makes each pass show its own Canceled instead of one left over from the
        // previous command.
        e.loop.statusMessage = Status::None;
        pushKey(d, Key::kEnter);
        runCommand(e, code);
        EXPECT_EQ(e.loop.statusMessage, Status::Canceled);
    }
    EXPECT_EQ(e.currentFileName, "default.kv") << "save As keeps the name on a cancel";
    // A vertex count still at 9 shows that the cancelled LoadPart merged nothing into the model.
    EXPECT_EQ(e.model.vertexCount, 9);

    pushText(d, (dir.path / "no-such-dir" / "x.kv").string() + "\r");
    runCommand(e, Command::SaveAs);
    EXPECT_EQ(e.loop.statusMessage, Status::CantOpenFile);
    // SaveAs takes the typed name before the write fails, so the name stays changed even though
    // CantOpenFile is reported.
    EXPECT_EQ(e.currentFileName, (dir.path / "no-such-dir" / "x.kv").string()) << "the name changes anyway";

    pushText(d, dir.file("m.stl") + "\r");
    runCommand(e, Command::ExportStl);
    EXPECT_EQ(e.loop.statusMessage, Status::FileSaved);
    EXPECT_EQ(fs::file_size(dir.file("m.stl")), 84u + 6 * 50);

    // Part files: the selection goes out and comes back in the Edit menu's group.
    e.model.attr[0] = kSelectedBit;
    e.model.attr[1] = kSelectedBit;
    pushText(d, dir.file("base.part") + "\r");
    EXPECT_EQ(runCommand(e, Command::SavePart), Next::Bookkeeping);
    EXPECT_EQ(e.loop.statusMessage, Status::FileSaved);
    // Only triangles 0 and 1 carry kSelectedBit, so the part file holds the selection alone.
    EXPECT_EQ(fs::file_size(dir.file("base.part")), 20u + 12 * 4 + 14 * 2);
    // Group 7 in the Edit menu's selector becomes the attribute of the triangles loaded from the
    // part.
    e.menus.groupSelector[kMenuEdit] = 7;
    pushText(d, dir.file("base.part") + "\r");
    runCommand(e, Command::LoadPart);
    EXPECT_EQ(e.loop.statusMessage, Status::FileLoaded);
    // The part's 2 triangles are added to the model's 6, giving 8.
    EXPECT_EQ(e.model.triangleCount, 8);
    // Triangle 7, the last one loaded, carries the group value 7, and its selection bit from the
    // save is not kept.
    EXPECT_EQ(e.model.attr[7], 7);
    EXPECT_TRUE(e.model.modelChanged);
    pushText(d, dir.file("m.stl") + "\r");
    runCommand(e, Command::LoadPart);
    // A readable file in the wrong format is reported as NotKvFile, which is different from
    // CantOpenFile.
    EXPECT_EQ(e.loop.statusMessage, Status::NotKvFile) << "an STL file is not a part";
}

}  // namespace
