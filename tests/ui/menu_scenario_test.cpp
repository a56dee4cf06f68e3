// Whole sessions driven through the frame loop with scripted keys and mouse only:
// saving, exporting, clearing, opening from the browser and by name, naming part
// groups, typing into fields, and quitting from the File menu.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "app/loop.h"
#include "platform/keys.h"
#include "screen_reading.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using memdisplay::pushKey;
using memdisplay::pushMouse;
using memdisplay::pushText;
using screen::showsText;

constexpr uint32_t kBlack = 0x000000, kStatus = 0x80C080, kGrey = 0x808080, kNumberText = 0xC0C0C0,
                   kNumberBack = 0x000040;

struct MenuScenario : testing::Test {
    TempDir dir;
    InDirectory inside{dir.path};
    TestEditor t;
    Editor& e = t.editor;
    Display& d = t.display;

    // A left click at the middle of text cell row, column.
    void clickCell(int row, int column) {
        const int x = (column - 1) * 8 + 4, y = (row - 1) * e.settings.rowHeight + 8;
        pushMouse(d, x, y, 1);
        pushMouse(d, x, y, 0);
    }
};

TEST_F(MenuScenario, SaveExportClearOpenAndQuitThroughTheMenus) {
    openFileMenu(d);
    pushKey(d, "a");  // " save As"
    pushText(d, "first.kv\r");
    runLoop(e);
    EXPECT_EQ(e.menus.keyFocus, 1);
    EXPECT_EQ(e.currentFileName, "first.kv");
    EXPECT_EQ(fs::file_size("first.kv"), 1450u);
    EXPECT_TRUE(showsText(d, 23, 1, "File saved.              ", kStatus, kBlack));
    EXPECT_TRUE(showsText(d, 1, 3, "current file: first.kv", kStatus, kBlack));
    const std::string saved = fileBytes("first.kv");

    // The message is shown once: the next refresh presents the frame again.
    pushKey(d, Key::kDown);
    runLoop(e);
    EXPECT_FALSE(showsText(d, 23, 1, "File saved.", kStatus, kBlack));

    pushKey(d, "p");  // " exPort stl"
    pushText(d, "first.stl\r");
    pushKey(d, "n");  // " New"
    runLoop(e);
    EXPECT_EQ(fs::file_size("first.stl"), 84u + 6 * 50);
    EXPECT_EQ(e.model.vertexCount, 0);
    EXPECT_TRUE(showsText(d, 23, 1, "Model cleared!           ", kStatus, kBlack));
    EXPECT_TRUE(showsText(d, 14, 2, "verteces      0 ", kBlack, kGrey)) << "the count follows";

    // " Open" shows the browser in the File menu's place; a click on a row loads it.
    pushKey(d, "o");
    clickCell(8, 10);
    runLoop(e);
    EXPECT_EQ(e.menus.keyFocus, 30);
    EXPECT_TRUE(showsText(d, 9, 2, "first.stl", kBlack, kGrey));
    EXPECT_EQ(e.model.vertexCount, 9);
    EXPECT_EQ(e.model.triangleCount, 6);
    EXPECT_TRUE(showsText(d, 23, 1, "File loaded.             ", kStatus, kBlack));

    // Back in the File menu, " Save" writes the same bytes again.
    openFileMenu(d);
    pushKey(d, "s");
    runLoop(e);
    EXPECT_EQ(fileBytes("first.kv"), saved);

    // "filename Entry" opens by name; the STL import reads one key while it shows
    // its progress, so one idle mouse event is spent there.
    pushKey(d, "o");
    pushKey(d, "e");
    pushText(d, "first.stl\r");
    pushMouse(d, 700, 500, 0);
    runLoop(e);
    EXPECT_EQ(e.model.vertexCount, 5) << "shared corners merged";
    EXPECT_EQ(e.model.triangleCount, 6);
    EXPECT_EQ(e.model.lineCount, 0);
    EXPECT_EQ(e.currentFileName, "first.kv") << "an import keeps the file name";

    pushKey(d, "e");
    pushKey(d, Key::kEnter);
    runLoop(e);
    EXPECT_TRUE(showsText(d, 23, 1, "Canceled.                ", kStatus, kBlack));
    EXPECT_EQ(e.model.vertexCount, 5);

    pushKey(d, "e");
    pushText(d, "missing.kv\r");
    runLoop(e);
    EXPECT_TRUE(showsText(d, 23, 1, "Error: can't open file   ", kStatus, kBlack));

    openFileMenu(d);
    pushKey(d, "q");  // " Quit"
    pushKey(d, "x");
    runLoop(e);
    EXPECT_EQ(memdisplay::pending(d), 1u) << "the program ended at Quit";
}

TEST_F(MenuScenario, PartNamesAndNumbersTypedThroughTheMenus) {
    pressAlt(d);
    pushKey(d, Key::kRight);  // "  Edit"
    pushKey(d, Key::kDown);   // opens it with the focus
    pushKey(d, "n");          // "part Names" at column 19
    pushKey(d, Key::kDown);
    pushKey(d, Key::kDown);  // the first part-name line
    pushKey(d, Key::kEnter);
    pushText(d, "wheels\r");
    pushKey(d, Key::kUp);
    pushKey(d, Key::kRight);  // "<- part group ->" to the right
    pushKey(d, Key::kEnter);
    runLoop(e);
    EXPECT_EQ(std::string(e.model.partNames[0].data(), 6), "wheels");
    EXPECT_EQ(e.menus.groupSelector[19], 1);
    EXPECT_TRUE(showsText(d, 6, 20, "01 ", kBlack, 0xC0A080));
    EXPECT_TRUE(showsText(d, 13, 20, "08 ", kBlack, 0xC0A080));

    // Saved names come back with the file.
    openFileMenu(d);
    pushKey(d, "a");
    pushText(d, "named.kv\r");
    runLoop(e);
    const std::string bytes = fileBytes("named.kv");
    ASSERT_EQ(bytes.size(), 1450u);
    EXPECT_EQ(bytes.substr(1450 - 1200, 12), std::string("wheels\0\0\0\0\0\0", 12));

    // F2, a click on "new verteX", a click on "X1", typing.
    pushKey(d, Key::kF2);
    clickCell(7, 5);   // "new verteX" (menu 15, fourth entry)
    clickCell(6, 25);  // "X1" of menu 5 at column 19
    pushText(d, "12.5\r");
    runLoop(e);
    EXPECT_EQ(floatSlot(e.values, Slot::X1), 12.5f);
    EXPECT_TRUE(showsText(d, 6, 27, "12.5000", kNumberText, kNumberBack));
}

TEST_F(MenuScenario, HelpScreenWaitsForAKeyAndTheCloseButtonEndsTheWait) {
    pushKey(d, Key::kF1);
    runLoop(e);  // the script runs out while the help screen waits: the window closes
    EXPECT_TRUE(showsText(d, 6, 7, " F1 (this reminder)       ", kBlack, kGrey));
    EXPECT_TRUE(showsText(d, 20, 7, " W/A/S/D pan camera       ", kBlack, kGrey));

    pushKey(d, Key::kF1);
    pushKey(d, "q");  // dismisses the help screen and is not acted on
    runLoop(e);
    EXPECT_FALSE(showsText(d, 6, 7, " F1 (this reminder)       ", kBlack, kGrey)) << "the refresh covers it";
    EXPECT_EQ(e.menus.keyFocus, -1);
}

}  // namespace
