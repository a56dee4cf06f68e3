// The file browser on temporary directories: listing phases and their order, the
// filter, paging, the scroll bar and thumb, auto-repeat through the frame loop,
// changing directory, unreadable directories and files that cannot be opened.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "app/loop.h"
#include "model/model_files.h"
#include "platform/keys.h"
#include "screen_reading.h"
#include "test_support.h"
#include "ui/commands.h"
#include "ui/file_browser.h"
#include "ui/menu_tables.h"
#include "ui/navigation.h"
#include "ui/overlay.h"

namespace {

namespace fs = std::filesystem;
using screen::showsText;

constexpr uint32_t kBlack = 0x000000, kGrey = 0x808080;
// On screen these marks fill the last cell of a file row: up and down arrows, the empty scroll
// track and the thumb.
constexpr int kFirstRowScreenRow = 8;  // menu 30 at row 4: close, entry, filter, paging, then the rows
constexpr char kUp = 24, kDown = 25, kTrack = static_cast<char>(178), kThumb = static_cast<char>(219);

// The file gets one byte, so it exists and can be listed.
void touch(const fs::path& p) { std::ofstream(p) << "x"; }

// A file-list row as drawn: name cut or padded to 36, directory mark, scroll mark.
std::string row(const std::string& name, bool directory, char mark) {
    // As an example, a directory "sub" is padded to 36 cells, and " <DIR> " is written over cells
    // 29 to 35. The mark then overwrites cell 35, the last space of that label.
    std::string text = name.substr(0, 36);
    text.resize(36, ' ');
    if (directory) text.replace(29, 7, " <DIR> ");
    text[35] = mark;
    return text;
}

struct FileBrowserTest : testing::Test {
    TempDir dir;
    InDirectory inside{dir.path};
    TestEditor t;
    Editor& e = t.editor;
    Display& d = t.display;
    // This is the index in openEntries of file row 0, so file row r is entry firstRow + r.
    int firstRow = 0;

    // The entry whose item is 141 is taken as the first file row. Drawing the overlay afterwards
    // makes the browser read and show the listing.
    void openBrowser() {
        openMenu(e, kMenuFileList);
        for (int i = 0; i < e.menus.entryCount; ++i)
            if (e.menus.openEntries[i].item == 141) {
                firstRow = i;
                break;
            }
        drawOverlay(e);
    }
    // Activates file row r with the pointer in its last cell (scroll bar) or not.
    Next click(int r, bool lastCell) {
        // hitLastCell decides whether activateEntry treats the click as one on the scroll bar or
        // one on the name.
        e.menus.hitLastCell = lastCell;
        return activateEntry(e, firstRow + r);
    }
    // Numbering from 100 gives every name the same number of digits, so the sorted order matches
    // the numeric order.
    void numberedFiles(int count) {
        for (int i = 0; i < count; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "f%d.kv", 100 + i);
            touch(dir.path / name);
        }
    }
};

TEST_F(FileBrowserTest, ModelFilesThenStlFilesThenDirectoriesEachSorted) {
    for (const char* name : {"c.kv", "a.kv", "B.KV", "x.stl", "Y.STL", "notes.txt", "a.kv.bak"}) touch(dir.path / name);
    // "dir.kv" is a directory, and it must be listed among the directories even though its name
    // ends like a model file.
    for (const char* name : {"sub1", "Sub0", "dir.kv"}) fs::create_directory(dir.path / name);
    openBrowser();
    const struct {
        const char* name;
        bool directory;
    } expected[] = {{"a.kv", false}, {"B.KV", false},  {"c.kv", false}, {"x.stl", false}, {"Y.STL", false},
                    {"..", true},    {"dir.kv", true}, {"Sub0", true},  {"sub1", true}};
    // The count is 9: five model and STL files, the ".." entry, and three directories. "notes.txt"
    // and "a.kv.bak" are left out.
    EXPECT_EQ(e.fileList.fileCount, 9);
    for (int r = 0; r < 14; ++r) {
        SCOPED_TRACE(r);
        // Row 0 shows the up arrow and row 13 the down arrow. The thumb sits on row 1 because the
        // top index is 0.
        const char mark = r == 0 ? kUp : r == 13 ? kDown : r == 1 ? kThumb : kTrack;
        const std::string text = r < 9 ? row(expected[r].name, expected[r].directory, mark) : row("", false, mark);
        EXPECT_TRUE(showsText(d, kFirstRowScreenRow + r, 2, text, kBlack, kGrey));
        // A filled row's aux holds its list index, and an empty row's aux holds 128 plus the row
        // number.
        EXPECT_EQ(e.menus.openEntries[firstRow + r].aux, r < 9 ? r : 128 + r);
    }
    EXPECT_EQ(e.fileList.thumbRow, 1);
    // The path entry on screen row 22 shows the working directory cut or padded to 32 cells.
    EXPECT_TRUE(
        showsText(d, 22, 2, (fs::current_path().string() + std::string(32, ' ')).substr(0, 32), kBlack, 0xC08080))
        << "the path entry shows the working directory";

    // With the filter on, every file is listed once, then the directories.
    activateEntry(e, firstRow - 2);  // "[_] All files"
    // Changing the filter makes the next draw list every file.
    drawOverlay(e);
    // The file names sort without regard to case, and ".." comes after them. The count of 11
    // covers the seven files, ".." and three directories.
    const char* all[] = {"a.kv", "a.kv.bak", "B.KV", "c.kv", "notes.txt", "x.stl", "Y.STL", ".."};
    for (int r = 0; r < 8; ++r)
        EXPECT_TRUE(showsText(d, kFirstRowScreenRow + r, 2,
                              row(all[r], r == 7,
                                  r == 0   ? kUp
                                  : r == 1 ? kThumb
                                           : kTrack),
                              kBlack, kGrey))
            << r;
    EXPECT_EQ(e.fileList.fileCount, 11);
}

TEST_F(FileBrowserTest, ExchangeFilesAreListedWithTheStlFiles) {
    for (const char* name : {"b.kv", "m.obj", "P.PLY", "z.3mf", "x.stl", "n.txt", "obj", "a.objx"})
        touch(dir.path / name);
    openBrowser();
    // OBJ, PLY and 3MF files are listed alongside STL, sorted by name. "n.txt", "obj" and "a.objx"
    // are not listed, so 5 files plus ".." make 6.
    const char* expected[] = {"b.kv", "m.obj", "P.PLY", "x.stl", "z.3mf", ".."};
    EXPECT_EQ(e.fileList.fileCount, 6);
    for (int r = 0; r < 6; ++r)
        EXPECT_TRUE(showsText(d, kFirstRowScreenRow + r, 2,
                              row(expected[r], r == 5,
                                  r == 0   ? kUp
                                  : r == 1 ? kThumb
                                           : kTrack),
                              kBlack, kGrey))
            << r;
}

TEST_F(FileBrowserTest, ReadsTheDirectoryOnlyWhenThePageChanges) {
    numberedFiles(3);
    openBrowser();
    EXPECT_EQ(e.fileList.fileCount, 4);
    // This file is created after the listing was read, so a count that includes it would show the
    // directory had been read again.
    touch(dir.path / "late.kv");
    drawOverlay(e);
    closeMenu(e.menus, kMenuFileList);
    openBrowser();
    EXPECT_EQ(e.fileList.fileCount, 4) << "a redraw or reopening shows the same page without reading";
    // Moving the top index changes the page, so the next draw reads the directory again and finds
    // 5 entries.
    e.fileList.fileListTop = 1;
    drawOverlay(e);
    EXPECT_EQ(e.fileList.fileCount, 5);
}

TEST_F(FileBrowserTest, PagingAndTheScrollBar) {
    numberedFiles(40);  // 41 names with ".."
    openBrowser();
    FileListState& f = e.fileList;
    // A hitSide of 1 asks for the next page and -1 for the previous one. A page is 14 rows.
    e.menus.hitSide = 1;
    EXPECT_EQ(runCommand(e, Command::PrevNextPage), Next::ToolStep);
    EXPECT_EQ(f.fileListTop, 14);
    EXPECT_EQ(e.loop.overlayRequest, kRedrawFrame);
    drawOverlay(e);
    EXPECT_TRUE(showsText(d, kFirstRowScreenRow, 2, row("f114.kv", false, kUp), kBlack, kGrey));
    // The thumb row is top times 12 divided by the count, plus 1. Here that is 14 times 12 divided
    // by 41, which is 4 in integer division, plus 1, giving 5. The assert further down relies on
    // this figure.
    EXPECT_EQ(f.thumbRow, 14 * 12 / 41 + 1);
    e.menus.hitSide = -1;
    runCommand(e, Command::PrevNextPage);
    runCommand(e, Command::PrevNextPage);
    EXPECT_EQ(f.fileListTop, 0) << "never before the first file";
    drawOverlay(e);

    // The down arrow scrolls by one row, turns on auto-repeat, and asks only for the overlay to be
    // redrawn.
    EXPECT_EQ(click(13, true), Next::ToolStep);  // down arrow
    EXPECT_EQ(f.fileListTop, 1);
    EXPECT_TRUE(f.autoRepeat);
    EXPECT_EQ(e.loop.overlayRequest, kRedrawOverlay);
    drawOverlay(e);
    // No loop is running here to clear auto-repeat, so it is turned off by hand.
    f.autoRepeat = false;
    click(0, true);  // up arrow
    EXPECT_EQ(f.fileListTop, 0);
    EXPECT_TRUE(f.autoRepeat);
    drawOverlay(e);
    click(0, true);  // up arrow at the top: a click above the thumb pages up, not below 0
    EXPECT_EQ(f.fileListTop, 0);
    // With the top at 0 the thumb is on row 1, so a click on row 5 falls below it and pages down
    // by 14.
    click(5, true);  // track below the thumb
    EXPECT_EQ(f.fileListTop, 14);
    drawOverlay(e);
    ASSERT_EQ(f.thumbRow, 5);
    click(5, true);  // on the thumb itself: nothing
    EXPECT_EQ(f.fileListTop, 14);
    // Row 2 is above the thumb on row 5, so the click pages up from 14 to 0.
    click(2, true);
    EXPECT_EQ(f.fileListTop, 0);

    // Past the end the last file becomes the first row.
    f.fileListTop = 100;
    drawOverlay(e);
    EXPECT_EQ(f.fileListTop, 40);
    EXPECT_TRUE(showsText(d, kFirstRowScreenRow, 2, row("..", true, kUp), kBlack, kGrey));
    // Row 1 is empty, so its aux is 128 + 1.
    EXPECT_EQ(e.menus.openEntries[firstRow + 1].aux, 128 + 1);
    EXPECT_EQ(click(1, false), Next::ToolStep) << "an empty row does nothing";
    EXPECT_EQ(f.fileListTop, 40);
}

TEST_F(FileBrowserTest, ThumbDragScrollsATwelfthPerRow) {
    numberedFiles(40);
    openBrowser();
    FileListState& f = e.fileList;
    LoopState& L = e.loop;
    const int rh = e.settings.rowHeight;
    // The pixel is the middle of the last cell (column 36, 8 pixels wide) of file row r, counting
    // screen columns and rows from 1.
    auto lastCellOf = [&](int r) { return std::pair{(2 - 1 + 35) * 8 + 4, (kFirstRowScreenRow + r - 1) * rh + 8}; };

    auto [x2, y2] = lastCellOf(2);
    EXPECT_FALSE(startThumbDrag(e, findEntryAt(e.menus, x2, y2, rh))) << "not the thumb row";
    auto [x, y] = lastCellOf(1);
    // Moving 16 pixels to the left lands two cells before the last one, which is not on the scroll
    // bar.
    EXPECT_FALSE(startThumbDrag(e, findEntryAt(e.menus, x - 16, y, rh))) << "not the last cell";
    ASSERT_TRUE(startThumbDrag(e, findEntryAt(e.menus, x, y, rh)));
    EXPECT_TRUE(f.thumbDrag);

    L.buttons = 1;
    L.lastMouseY = y;
    // The pointer moves down two rows plus 5 pixels.
    L.mouseY = y + 2 * rh + 5;
    EXPECT_TRUE(thumbDragStep(e));
    // Each row of drag scrolls a twelfth of the 41 names: 41 times 2 divided by 12 gives 6.
    EXPECT_EQ(f.fileListTop, 41 * 2 / 12);
    // lastMouseY advances only by whole rows, so the 5 leftover pixels are carried into the next
    // step.
    EXPECT_EQ(L.lastMouseY, y + 2 * rh);
    EXPECT_FALSE(thumbDragStep(e)) << "less than a row left over";
    // Moving up three rows would give 6 minus 41 times 3 divided by 12, which is 6 minus 10, or
    // -4, so the top clamps to 0.
    L.mouseY = L.lastMouseY - 3 * rh;
    thumbDragStep(e);
    EXPECT_EQ(f.fileListTop, 0) << "6 - 41 * 3 / 12, not below 0";
    // Releasing the button ends the drag, and the step reports no scroll.
    L.buttons = 0;
    EXPECT_FALSE(thumbDragStep(e));
    EXPECT_FALSE(f.thumbDrag);
}

TEST_F(FileBrowserTest, HoldingTheDownArrowRepeatsEveryIdlePoll) {
    numberedFiles(40);
    openMenu(e, kMenuFileList);
    // This pixel is the last cell of row 13, where the down arrow sits.
    const int x = 36 * 8 + 4, y = (kFirstRowScreenRow + 13 - 1) * e.settings.rowHeight + 8;
    // The events are a press, five polls with the button still held, a release and three more idle
    // polls.
    memdisplay::pushMouse(d, x, y, 1);
    for (int i = 0; i < 5; ++i) memdisplay::pushMouse(d, x, y, 1);  // held still: idle polls
    memdisplay::pushMouse(d, x, y, 0);
    for (int i = 0; i < 3; ++i) memdisplay::pushMouse(d, x, y, 0);
    const double before = d.seconds();
    runLoop(e);
    // The count is 6: one row from the click and one for each of the five held polls.
    EXPECT_EQ(e.fileList.fileListTop, 6) << "one by the click, one per idle poll while held";
    EXPECT_FALSE(e.fileList.autoRepeat);
    // The display's clock has to advance by at least 40 ms for each of the five repeats.
    EXPECT_GE(d.seconds() - before, 5 * 0.040 - 1e-9) << "about every 40 ms";
}

TEST_F(FileBrowserTest, DirectoriesAreEnteredAndLeft) {
    fs::create_directory(dir.path / "sub");
    touch(dir.path / "sub" / "inner.kv");
    touch(dir.path / "top.kv");
    openBrowser();
    // top.kv, .., sub
    EXPECT_EQ(click(2, false), Next::ToolStep);
    EXPECT_EQ(fs::current_path(), fs::canonical(dir.path / "sub"));
    EXPECT_EQ(e.fileList.fileListTop, 0);
    EXPECT_EQ(e.fileList.fileListReadFor, 1);
    drawOverlay(e);
    EXPECT_TRUE(showsText(d, kFirstRowScreenRow, 2, row("inner.kv", false, kUp), kBlack, kGrey));
    // Inside "sub" the rows are inner.kv and "..", so row 1 goes back up.
    click(1, false);  // ".."
    EXPECT_EQ(fs::current_path(), fs::canonical(dir.path));

    // The path prompt changes directory; a path that does not exist changes nothing.
    memdisplay::pushText(d, "sub\r");
    EXPECT_EQ(runCommand(e, Command::CurrentPath), Next::ToolStep);
    EXPECT_EQ(fs::current_path(), fs::canonical(dir.path / "sub"));
    // The prompt's title is drawn at row 7, column 5 while the path is entered.
    EXPECT_TRUE(showsText(d, 7, 5, "    FILE LIST - enter path    ", kBlack, kGrey));
    memdisplay::pushText(d, "no-such-dir\r");
    runCommand(e, Command::CurrentPath);
    EXPECT_EQ(fs::current_path(), fs::canonical(dir.path / "sub"));
    // A path that does not exist changes nothing and leaves no status message.
    EXPECT_EQ(e.loop.statusMessage, Status::None);
}

TEST_F(FileBrowserTest, UnreadableDirectoryShowsTheEmptyList) {
    fs::create_directory(dir.path / "gone");
    // The working directory is removed after entering it, so reading the listing fails.
    fs::current_path(dir.path / "gone");
    fs::remove(dir.path / "gone");
    openBrowser();
    EXPECT_EQ(e.fileList.fileCount, 0);
    for (int r = 0; r < 14; ++r) {
        EXPECT_TRUE(showsText(d, kFirstRowScreenRow + r, 2, " << file list empty >>          ", kBlack, kGrey)) << r;
        // Every row's aux is 128, the empty-row value, so no row refers to a file.
        EXPECT_EQ(e.menus.openEntries[firstRow + r].aux, 128);
    }
    const int vertices = e.model.vertexCount;
    // Clicking an empty row, whether on the name or the scroll bar, neither scrolls, loads nor
    // sets a message.
    EXPECT_EQ(click(3, false), Next::ToolStep);
    EXPECT_EQ(click(3, true), Next::ToolStep);
    EXPECT_EQ(e.fileList.fileListTop, 0);
    EXPECT_EQ(e.model.vertexCount, vertices);
    EXPECT_EQ(e.loop.statusMessage, Status::None);
}

TEST_F(FileBrowserTest, AFileThatCannotBeOpenedIsReported) {
    touch(dir.path / "vanishing.kv");
    openBrowser();
    // The file is listed before it is removed, so the click tries to open a name that is no longer
    // there.
    fs::remove(dir.path / "vanishing.kv");
    const int vertices = e.model.vertexCount;
    // The attempted load returns Bookkeeping and reports CantOpenFile, and the model and file name
    // stay as they were.
    EXPECT_EQ(click(0, false), Next::Bookkeeping);
    EXPECT_EQ(e.loop.statusMessage, Status::CantOpenFile);
    EXPECT_EQ(e.model.vertexCount, vertices);
    EXPECT_EQ(e.currentFileName, "default.kv");
}

TEST_F(FileBrowserTest, LongNamesAreCutInTheListButOpenedWhole) {
    // The name is 73 characters long. The list row shows only its first 35, because cell 36 holds
    // the mark.
    const std::string name = std::string(70, 'n') + ".kv";
    ASSERT_EQ(saveModel(e.model, false, name), Status::FileSaved);
    openBrowser();
    EXPECT_TRUE(showsText(d, kFirstRowScreenRow, 2, row(name, false, kUp), kBlack, kGrey));
    clearModel(e.model);
    // The whole name is opened and stored, and the 9 vertices saved earlier come back into the
    // cleared model.
    EXPECT_EQ(click(0, false), Next::Bookkeeping);
    EXPECT_EQ(e.loop.statusMessage, Status::FileLoaded);
    EXPECT_EQ(e.currentFileName, name);
    EXPECT_EQ(e.model.vertexCount, 9);
}

}  // namespace
