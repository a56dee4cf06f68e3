// Menu navigation called as the frame loop calls it: opening, replacing and
// closing menus, hit boxes, keyboard focus and highlight, hotkeys, the wheel,
// dragging, activation by kind, number entry, and the command dispatch.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/keys.h"
#include "screen_reading.h"
#include "test_support.h"
#include "ui/commands.h"
#include "ui/menu_tables.h"
#include "ui/navigation.h"
#include "ui/overlay.h"

namespace {

using memdisplay::pushKey;
using memdisplay::pushMouse;
using memdisplay::pushText;

// The fixture calls navigation functions directly, as the frame loop would, rather than running
// the loop. s is shorthand for the editor's menu state.
struct NavigationTest : testing::Test {
    TestEditor t;
    Editor& e = t.editor;
    Display& d = t.display;
    MenuState& s = e.menus;

    // Index of the first open entry showing `item` in `menu`, or -1.
    int entryOf(int menu, int item) const {
        // This is a linear scan that returns the first match. Menus that repeat one item, such as
        // file rows or part-name lines, reach their later lines by adding an offset to the result.
        for (int i = 0; i < s.entryCount; ++i)
            if (s.openEntries[i].menu == menu && s.openEntries[i].item == item) return i;
        return -1;
    }
    // The result counts a menu's open entries. Zero means the menu is closed.
    int entriesOf(int menu) const {
        int n = 0;
        for (int i = 0; i < s.entryCount; ++i) n += s.openEntries[i].menu == menu;
        return n;
    }
    // Screen pixel in the middle of entry i's cell column k.
    std::pair<int, int> cellCentre(int i, int k = 1) const {
        // Cells are 8 pixels wide and rows 16 high. For example, column 2, row 2 with k = 1 gives
        // (2 - 1 + 1) * 8 + 4 = 20 and (2 - 1) * 16 + 8 = 24.
        const OpenEntry& en = s.openEntries[i];
        return {(en.column - 1 + k) * 8 + 4, (en.row - 1) * 16 + 8};
    }
};

// Initially only the bar is open: items 1 to 4 in menu 0, with no keyboard focus or highlight.
TEST_F(NavigationTest, BarEntriesAtStart) {
    ASSERT_EQ(s.entryCount, 4);
    for (int k = 0; k < 4; ++k) {
        const OpenEntry& en = s.openEntries[k];
        // The bar entries are ten columns apart, so entry 3 sits at column 32.
        EXPECT_EQ(en.column, 2 + 10 * k);
        EXPECT_EQ(en.row, 2);
        EXPECT_EQ(en.width, 8);
        EXPECT_EQ(en.item, 1 + k);
        EXPECT_EQ(en.menu, 0);
    }
    EXPECT_EQ(s.keyFocus, -1);
    EXPECT_EQ(s.highlight, -1);
}

// "  File" starts at column 2, which is x = 8, and covers 8 cells, or 64 pixels. The hit box ends
// at x = 72 inclusive. Half the entry decides hitSide: x = 40 counts as left (-1) and x = 41 as
// right (+1). x = 65 falls in the eighth cell, so hitLastCell is set.
TEST_F(NavigationTest, HitBoxesSidesAndLastCell) {
    const int rh = e.settings.rowHeight;
    // "  File" spans x 8..72 inclusive (one pixel into the next cell), y 16..31.
    EXPECT_EQ(findEntryAt(s, 7, 20, rh), -1);
    EXPECT_EQ(findEntryAt(s, 8, 16, rh), 0);
    EXPECT_EQ(s.hitSide, -1);
    EXPECT_EQ(findEntryAt(s, 40, 31, rh), 0);
    EXPECT_EQ(s.hitSide, -1) << "the middle pixel counts as the left half";
    EXPECT_EQ(findEntryAt(s, 41, 20, rh), 0);
    EXPECT_EQ(s.hitSide, 1);
    EXPECT_FALSE(s.hitLastCell);
    EXPECT_EQ(findEntryAt(s, 65, 20, rh), 0);
    EXPECT_TRUE(s.hitLastCell);
    EXPECT_EQ(findEntryAt(s, 72, 20, rh), 0);
    EXPECT_EQ(findEntryAt(s, 73, 20, rh), -1);
    // y = 32 is the first pixel of row 3, below the bar.
    EXPECT_EQ(findEntryAt(s, 20, 32, rh), -1);
    // x = 88 is column 12, where "  Edit" begins.
    EXPECT_EQ(findEntryAt(s, 88, 20, rh), 1) << "the next bar entry";
}

// Opening menu 5 adds its 6 entries and asks for a full frame redraw. Menu 6 opens at the same
// column 19, row 4, so it replaces menu 5. Its 10 entries become indices 4 to 13, and the last is
// at row 4 + 9 = 13.
TEST_F(NavigationTest, OpeningAtTheSamePlaceReplacesUnlessMovedAway) {
    openMenu(e, 5);
    EXPECT_EQ(entriesOf(5), 6);
    EXPECT_EQ(e.loop.overlayRequest, kRedrawFrame);
    openMenu(e, 6);
    EXPECT_EQ(entriesOf(5), 0) << "new Line replaces new verteX at column 19, row 4";
    EXPECT_EQ(entriesOf(6), 10);
    EXPECT_EQ(s.entryCount, 14);
    EXPECT_EQ(s.openEntries[4].column, 19);
    EXPECT_EQ(s.openEntries[13].row, 13);
    EXPECT_EQ(s.keyFocus, -1) << "mouse use leaves the focus alone";

    // Dragged one cell away first, the menu stays.
    for (int i = 0; i < s.entryCount; ++i)
        if (s.openEntries[i].menu == 6) s.openEntries[i].column++;
    // Menu 6 now stands one column away from the home position of menu 7. Menu 7 is therefore
    // added beside it, not in its place.
    openMenu(e, 7);
    EXPECT_EQ(entriesOf(6), 10);
    EXPECT_EQ(entriesOf(7), 12);

    // Removing a menu shifts the later entries down without reordering them. Menu 7's first entry
    // moves into index 4.
    closeMenu(s, 6);
    EXPECT_EQ(entriesOf(6), 0);
    EXPECT_EQ(s.openEntries[4].menu, 7) << "the others keep their order";
    // Closing menu 0 leaves all four bar entries in place.
    closeMenu(s, 0);
    EXPECT_EQ(entriesOf(0), 4) << "the bar is never closed";
}

// Activating "  File" while File is open adds no entries and returns ToolStep. It moves the focus
// to menu 1, highlights that menu's first entry at index 4, and requests a frame redraw.
TEST_F(NavigationTest, ClickingAnOpenMenusOpenerOnlyMovesTheFocus) {
    openMenu(e, 1);
    const int count = s.entryCount;
    e.loop.overlayRequest = 0;
    EXPECT_EQ(activateEntry(e, 0), Next::ToolStep);  // "  File" again
    EXPECT_EQ(s.entryCount, count);
    EXPECT_EQ(s.keyFocus, 1);
    EXPECT_EQ(s.highlight, 4);
    EXPECT_EQ(e.loop.overlayRequest, kRedrawFrame);
}

// On the bar, Left from entry 0 wraps to 3 and only requests an overlay redraw. Right twice goes
// 3, then 0, then 1. Tab returns nullopt. Down opens the highlighted bar menu, focuses it and
// clears the highlight.
TEST_F(NavigationTest, KeyboardOnTheBarWrapsAndDownOpens) {
    s.keyFocus = 0;
    s.highlight = 0;
    EXPECT_EQ(handleMenuKey(e, Key::kLeft), Next::Bookkeeping);
    EXPECT_EQ(s.highlight, 3);
    EXPECT_EQ(e.loop.overlayRequest, kRedrawOverlay);
    handleMenuKey(e, Key::kRight);
    handleMenuKey(e, Key::kRight);
    EXPECT_EQ(s.highlight, 1);
    EXPECT_EQ(handleMenuKey(e, Key::kTab), std::nullopt) << "TAB does nothing on the bar";
    EXPECT_EQ(s.keyFocus, 0);
    handleMenuKey(e, Key::kDown);  // opens Edit and focuses it
    EXPECT_EQ(entriesOf(2), menuLayout(kMenuEdit).count);
    EXPECT_EQ(s.keyFocus, 2);
    EXPECT_EQ(s.highlight, -1);
}

// Edit's entries follow the four bar entries, so its last index is 4 + count - 1. Up and Down wrap
// within the focused menu. Menu 19's ten entries follow, so Down from editLast + 10 wraps back to
// editLast + 1. In a submenu, Right and Left only set hitSide and return nullopt.
TEST_F(NavigationTest, UpAndDownWrapWithinTheFocusedMenu) {
    const int editLast = 4 + menuLayout(kMenuEdit).count - 1;
    openMenu(e, 2);   // entries 4..editLast
    openMenu(e, 19);  // the next ten entries
    s.keyFocus = 2;
    s.highlight = 4;
    handleMenuKey(e, Key::kUp);
    EXPECT_EQ(s.highlight, editLast) << "up from the first entry goes to the last of the same menu";
    handleMenuKey(e, Key::kDown);
    EXPECT_EQ(s.highlight, 4);
    s.keyFocus = 19;
    s.highlight = static_cast<int16_t>(editLast + 10);
    handleMenuKey(e, Key::kDown);
    EXPECT_EQ(s.highlight, editLast + 1);
    EXPECT_EQ(handleMenuKey(e, Key::kRight), std::nullopt) << "Right only sets the side";
    EXPECT_EQ(s.hitSide, 1);
    handleMenuKey(e, Key::kLeft);
    EXPECT_EQ(s.hitSide, -1);
}

// Menu 2 replaces menu 15 at the shared place. Menu 19 is moved to column 40 so that menu 20 opens
// beside it. Tab then cycles the focus through the open submenus in entry order (2, 19, 20), then
// releases it to -1, then starts again at 2. Each Tab clears the highlight.
TEST_F(NavigationTest, TabVisitsOpenSubmenusThenReleases) {
    openMenu(e, 15);  // F2
    openMenu(e, 2);   // at the same place: replaces 15
    EXPECT_EQ(entriesOf(15), 0);
    openMenu(e, 19);
    for (int i = 0; i < s.entryCount; ++i)
        if (s.openEntries[i].menu == 19) s.openEntries[i].column = 40;  // moved aside
    openMenu(e, 20);
    ASSERT_EQ(entriesOf(2), menuLayout(kMenuEdit).count);
    const int expected[] = {2, 19, 20, -1, 2};
    for (int focus : expected) {
        EXPECT_EQ(handleMenuKey(e, Key::kTab), Next::Bookkeeping);
        EXPECT_EQ(s.keyFocus, focus);
        EXPECT_EQ(s.highlight, -1);
    }
}

// With no focus, a letter returns nullopt. On the bar, "F" misses the lowercase hotkey 'f'. "f"
// opens File's 15 entries and focuses them. "o" then opens the browser in File's place. A space,
// the hotkey of blank items, and an unmatched letter both return nullopt.
TEST_F(NavigationTest, HotkeysSearchOnlyTheFocusedMenuCaseSensitively) {
    EXPECT_EQ(handleMenuKey(e, "f"), std::nullopt) << "without focus letters are camera keys";
    s.keyFocus = 0;
    handleMenuKey(e, "F");
    EXPECT_EQ(entriesOf(1), 0);
    handleMenuKey(e, "f");
    EXPECT_EQ(entriesOf(1), 15);
    EXPECT_EQ(s.keyFocus, 1);
    handleMenuKey(e, "o");  // " Open"
    EXPECT_EQ(entriesOf(30), 19);
    EXPECT_EQ(entriesOf(1), 0) << "the browser stands where the File menu stood";
    EXPECT_EQ(s.keyFocus, 30);
    EXPECT_EQ(handleMenuKey(e, " "), std::nullopt);
    EXPECT_EQ(handleMenuKey(e, "z"), std::nullopt) << "no match";

    // Enter on the browser's close entry closes the browser, clears the focus and returns
    // ToolStep.
    s.highlight = static_cast<int16_t>(entryOf(30, 14));
    EXPECT_EQ(handleMenuKey(e, Key::kEnter), Next::ToolStep);
    EXPECT_EQ(entriesOf(30), 0) << "Enter on the close entry";
    EXPECT_EQ(s.keyFocus, -1);
}

// On a part-name line (item 90), the wheel steps menu 19's selector, which wraps within 0 to 99: 0
// - 1 gives 99 and 99 + 1 gives 0. Scrolling also makes 19 the active menu. Item 88 is not a
// scrolling kind, so it leaves the selector alone.
TEST_F(NavigationTest, WheelScrollsFileListAndPartNames) {
    openMenu(e, 19);
    const int line = entryOf(19, 90);
    e.loop.prevWheel = 0;
    e.loop.wheel = 1;  // d = -1
    scrollEntry(e, line);
    EXPECT_EQ(e.menus.groupSelector[19], 99);
    EXPECT_EQ(s.activeMenu, 19);
    e.loop.wheel = -1;  // d = +1
    scrollEntry(e, line);
    EXPECT_EQ(e.menus.groupSelector[19], 0);
    scrollEntry(e, entryOf(19, 88));
    EXPECT_EQ(e.menus.groupSelector[19], 0) << "other kinds do not scroll";

    openMenu(e, 30);
    const int row = entryOf(30, 141);
    e.loop.prevWheel = 0;
    e.loop.wheel = -3;
    scrollEntry(e, row);
    // On a file row, three notches move 3 * 4 = 12 files. Five notches the other way would reach
    // -8, which is clamped to 0.
    EXPECT_EQ(e.fileList.fileListTop, 12) << "4 files per notch";
    e.loop.wheel = 5;
    scrollEntry(e, row);
    EXPECT_EQ(e.fileList.fileListTop, 0) << "not before the first file";
}

// Neither the bar nor index -1 can be dragged. Dragging menu 5 records its number in menuDrag.
TEST_F(NavigationTest, RightDragMovesWholeCellsAndStopsAtTheBorders) {
    openMenu(e, 5);
    const int first = entryOf(5, 14);
    EXPECT_FALSE(startMenuDrag(e, 0)) << "the bar cannot be moved";
    EXPECT_FALSE(startMenuDrag(e, -1));
    ASSERT_TRUE(startMenuDrag(e, first));
    EXPECT_EQ(s.menuDrag, 5);

    LoopState& L = e.loop;
    L.buttons = 2;
    L.anchorX = 200, L.anchorY = 100;
    L.rawX = 207, L.rawY = 115;
    // An offset of 7 by 15 pixels is under one 8 by 16 cell, so nothing moves and the step returns
    // false.
    EXPECT_FALSE(menuDragStep(e)) << "less than a cell";
    L.rawX = 200 - 17, L.rawY = 100 + 33;  // -2 columns, +2 rows
    // The offsets are -17 / 8 = -2 columns and 33 / 16 = +2 rows, so the entry moves from (19, 4)
    // to (17, 6). The anchor advances only by the whole cells applied: 200 - 16 = 184 and 100 + 32
    // = 132.
    EXPECT_TRUE(menuDragStep(e));
    EXPECT_EQ(s.openEntries[first].column, 17);
    EXPECT_EQ(s.openEntries[first].row, 6);
    EXPECT_EQ(L.anchorX, 184);
    EXPECT_EQ(L.anchorY, 132);
    EXPECT_EQ(L.overlayRequest, kRedrawFrame);

    // A huge drag up and left is clamped at column 1 and row 1.
    L.rawX = L.anchorX - 8 * 50, L.rawY = L.anchorY - 16 * 50;
    menuDragStep(e);
    EXPECT_EQ(s.openEntries[first].column, 1) << "left border";
    EXPECT_EQ(s.openEntries[first].row, 1) << "top border";
    L.rawX = L.anchorX + 8 * 500, L.rawY = L.anchorY + 16 * 500;
    menuDragStep(e);
    // On the right, a 16-wide entry stops with column + 16 = 100. Going down, the menu's sixth
    // entry stops at row 36.
    EXPECT_EQ(s.openEntries[first].column + 16, 100) << "one cell short of the right border";
    EXPECT_EQ(s.openEntries[first + 5].row + 1, 37) << "one row short of the bottom";

    // Once the buttons are released, the next step ends the drag, clears menuDrag and returns
    // false.
    L.buttons = 0;
    EXPECT_FALSE(menuDragStep(e));
    EXPECT_EQ(s.menuDrag, 0);
}

// Each opened layout is moved to column 40 + moved % 40 so the next menu cannot replace it. An
// open is refused only when its count would push entryCount past kMaxOpenEntries.
TEST_F(NavigationTest, RefusesToOpenBeyondTwoHundredEntries) {
    // Open menus and move each aside so the next does not replace it.
    int moved = 0;
    for (int m = 1; m <= kMenuLayoutCount; ++m) {
        const int before = s.entryCount;
        openMenu(e, m);
        if (s.entryCount == before) {
            EXPECT_GT(before + menuLayout(m).count, kMaxOpenEntries) << "refused only when it would not fit";
            continue;
        }
        for (int i = before; i < s.entryCount; ++i) s.openEntries[i].column = static_cast<uint8_t>(40 + moved % 40);
        ++moved;
    }
    EXPECT_LE(s.entryCount, kMaxOpenEntries);
    // The largest layout has 19 entries, so stopping more than 19 short of the limit would mean a
    // refusal that was not needed.
    EXPECT_GT(s.entryCount, kMaxOpenEntries - 19);
}

// A checkbox toggles its flag and requests a render. "All files" also resets the list to the first
// file and sets fileListReadFor to 1 so the list is read again.
TEST_F(NavigationTest, CheckboxesToggleOptionsAndStartVertexEdit) {
    openMenu(e, 3);
    activateEntry(e, entryOf(3, 15));  // "[_] show veRts"
    EXPECT_TRUE(optionSet(e.values, Flag::ShowVerts));
    EXPECT_TRUE(e.loop.renderRequest);
    activateEntry(e, entryOf(3, 15));
    EXPECT_FALSE(optionSet(e.values, Flag::ShowVerts));

    openMenu(e, 30);
    e.fileList.fileListTop = 20;
    e.fileList.fileListReadFor = 20;
    activateEntry(e, entryOf(30, 144));  // "[_] All files"
    EXPECT_TRUE(optionSet(e.values, Flag::AllFiles));
    EXPECT_EQ(e.fileList.fileListTop, 0);
    EXPECT_EQ(e.fileList.fileListReadFor, 1) << "read again at the next display";

    openMenu(e, 23);
    openMenu(e, 25);
    // The vertex selector checkbox switches on the VertexEdit tool. While its option is on,
    // activating any checkbox in menu 25 restores that tool.
    activateEntry(e, entryOf(25, 117));  // "[_] vert Selectr"
    EXPECT_EQ(e.loop.activeTool, Tool::VertexEdit);
    e.loop.activeTool = Tool::MouseLook;
    activateEntry(e, entryOf(25, 58));  // any checkbox while it is on
    EXPECT_EQ(e.loop.activeTool, Tool::VertexEdit);
}

// When MousePlot is on, activating a point field starts plotting instead of number entry and
// returns Bookkeeping. The target is the point's X slot, so "Y2" plots into X2 onward, and
// plotMenu records the menu.
TEST_F(NavigationTest, MousePlotStartsOnPointFields) {
    setOption(e.values, Flag::MousePlot, true);
    openMenu(e, 6);
    EXPECT_EQ(activateEntry(e, entryOf(6, 46)), Next::Bookkeeping);  // "Y2"
    EXPECT_EQ(s.plotTarget, Slot::X2) << "all of point 2";
    EXPECT_EQ(s.plotMenu, 6);
    EXPECT_EQ(e.loop.activeTool, Tool::MousePlot);
    openMenu(e, 11);
    activateEntry(e, entryOf(11, 159));  // "Z5"
    EXPECT_EQ(s.plotTarget, Slot::X5);
    EXPECT_EQ(s.plotMenu, 11);
}

// Number entry: the keys typed into one field and the value stored.
struct TypedCase {
    // Each case names the menu and field to activate, the keys queued before activation, and the
    // value expected in the field's slot.
    int menu, item;
    const char* keys;
    float stored;
};

// "d" marks degrees, so 90d stores pi/2. A field takes at most seven characters, so the eighth
// digit of "12345678" is dropped. Non-numeric keys are ignored. An empty entry stores 0. Integer
// slots round halves to even: 2.5 gives 2 and 3.5 gives 4.
TEST_F(NavigationTest, NumberEntryStoresTheTypedValue) {
    const TypedCase cases[] = {
        {5, 42, "12.5\r", 12.5f},
        {5, 42, "-30\r", -30.0f},
        {13, 69, "90d\r", 3.141593f / 2.0f},  // exactly half of pi as a float
        {13, 69, "45.5d\r", static_cast<float>(static_cast<double>(kPi) * 45.5 / 180.0)},
        {5, 42, "1234567\r", 1234567.0f},
        {5, 42, "12345678\r", 1234567.0f},  // a full field ignores further characters
        {5, 42, "1x2\r", 12.0f},            // other keys are ignored
        {5, 42, "\r", 0.0f},
        {5, 42, "0.1\r", 0.1f},
        {16, 87, "2.5\r", 2.0f},  // integer slot: halves to even
        {16, 87, "3.5\r", 4.0f},
        {16, 87, "-7\r", -7.0f},
    };
    for (const TypedCase& c : cases) {
        SCOPED_TRACE(c.keys);
        // initMenus resets the menu state so each case opens its menu alone.
        initMenus(s);
        openMenu(e, c.menu);
        const int slot = menuItem(c.item).value;
        // Prefilling 99 means a stored 0 cannot be mistaken for an untouched slot.
        storeSlot(e.values, slot, 99.0);
        pushText(d, c.keys);
        EXPECT_EQ(activateEntry(e, entryOf(c.menu, c.item)), Next::ToolStep);
        EXPECT_EQ(readSlot(e.values, slot), c.stored);
        // Zero pending events means every queued key, including the final Enter, was consumed.
        EXPECT_EQ(memdisplay::pending(d), 0u);
    }
}

// Esc keeps the old 5.0, returns ToolStep and requests a frame redraw. While typing, the field
// shows the characters left-aligned in its seven cells, at column 19 + 16 - 7 = 28.
TEST_F(NavigationTest, NumberEntryEscTabClickAndRedraw) {
    openMenu(e, 5);
    const int x1 = entryOf(5, 42);
    floatSlot(e.values, Slot::X1) = 5.0f;
    pushText(d, "12");
    pushKey(d, Key::kEsc);
    e.loop.overlayRequest = 0;
    EXPECT_EQ(activateEntry(e, x1), Next::ToolStep);
    EXPECT_EQ(floatSlot(e.values, 50), 5.0f) << "Esc leaves the old value";
    EXPECT_EQ(e.loop.overlayRequest, kRedrawFrame);
    // The typed characters appear in the field as they are typed.
    EXPECT_TRUE(screen::showsText(d, 6, 19 + 16 - 7, "12     ", 0xC0C0C0, 0x000040));

    // Tab stores the current field and moves to the next numeric field, here slots 50, 51 and 52.
    // Because Z1 is the last numeric field, the third Tab ends the entry.
    pushText(d, "7");
    pushKey(d, Key::kTab);
    pushText(d, "8");
    pushKey(d, Key::kTab);
    pushText(d, "9");
    pushKey(d, Key::kTab);  // Z1 is the last numeric field: stop
    activateEntry(e, x1);
    EXPECT_EQ(floatSlot(e.values, 50), 7.0f);
    EXPECT_EQ(floatSlot(e.values, 51), 8.0f);
    EXPECT_EQ(floatSlot(e.values, 52), 9.0f);
    EXPECT_EQ(memdisplay::pending(d), 0u);

    // A new left click ends the typing and keeps what was typed.
    e.loop.buttons = 1;  // the click that activated the field is still held
    // With buttons already 1, the first press is treated as the still-held activating click and
    // does not stop typing. After the release, the next press is a new click. It ends the entry,
    // stores "34" and sets leftClick.
    pushMouse(d, 10, 10, 1);
    pushText(d, "3");
    pushMouse(d, 10, 10, 0);
    pushText(d, "4");
    pushMouse(d, 10, 10, 1);
    activateEntry(e, x1);
    EXPECT_EQ(floatSlot(e.values, 50), 34.0f);
    EXPECT_TRUE(e.loop.leftClick);

    // Values that change the picture ask for a render.
    openMenu(e, 3);
    // Contrast is an int slot that changes the picture, so storing 200 also requests a render.
    e.loop.renderRequest = false;
    pushText(d, "200\r");
    activateEntry(e, entryOf(3, 150));  // "coNtrast"
    EXPECT_EQ(intSlot(e.values, Slot::Contrast), 200);
    EXPECT_TRUE(e.loop.renderRequest);
}

// When the script runs out mid-entry, the window is closed and activation throws QuitRequest.
TEST_F(NavigationTest, CloseKeyEndsNumberEntry) {
    openMenu(e, 5);
    pushText(d, "12");  // then the script runs out: the window is closed
    EXPECT_THROW(activateEntry(e, entryOf(5, 42)), QuitRequest);
}

// In the part-group menu, drawOverlay numbers the eight lines from the selector, 2, so the second
// line's aux is 3. Activating it selects elements 1 and 4, whose attr is group 3, and requests a
// render. With Unselect on, the same line deselects them.
TEST_F(NavigationTest, PartGroupLinesSelectOnlyInByPartGroup) {
    e.model.attr[1] = 3;
    e.model.attr[4] = 3;
    e.menus.groupSelector[kMenuByPartGroup] = 2;
    openMenu(e, 20);
    // The aux values are only assigned by drawOverlay, so it must run before any line is
    // activated.
    drawOverlay(e);                        // gives the lines their groups
    const int line = entryOf(20, 18) + 1;  // second line: group 3
    EXPECT_EQ(s.openEntries[line].aux, 3);
    EXPECT_EQ(activateEntry(e, line), Next::Bookkeeping);
    EXPECT_TRUE(isSelected(e.model, 1));
    EXPECT_TRUE(isSelected(e.model, 4));
    EXPECT_FALSE(isSelected(e.model, 0));
    EXPECT_TRUE(e.loop.renderRequest);
    setOption(e.values, Flag::Unselect, true);
    activateEntry(e, line);
    EXPECT_FALSE(isSelected(e.model, 1));

    openMenu(e, 15);
    drawOverlay(e);
    e.loop.overlayRequest = 0;
    // In menu 15, the same line item selects nothing. It returns ToolStep and only redraws the
    // frame.
    EXPECT_EQ(activateEntry(e, entryOf(15, 18)), Next::ToolStep);
    EXPECT_FALSE(isSelected(e.model, 0)) << "elsewhere the line does nothing";
    EXPECT_EQ(e.loop.overlayRequest, kRedrawFrame);
}

// With the selector at 10, the third line is part name 12. The prompt shown at row 7 stores only
// the first 12 characters typed. Esc gives an empty answer, which zeroes the name.
TEST_F(NavigationTest, PartNameLinesRenameThroughThePrompt) {
    e.menus.groupSelector[kMenuPartNames] = 10;
    openMenu(e, 19);
    drawOverlay(e);
    pushText(d, "front-wheel-assembly\r");
    activateEntry(e, entryOf(19, 90) + 2);
    EXPECT_EQ(std::string(e.model.partNames[12].data(), 12), "front-wheel-");
    EXPECT_TRUE(screen::showsText(d, 7, 5, "    enter new part name       ", 0, 0x808080));
    pushKey(d, Key::kEsc);
    activateEntry(e, entryOf(19, 90) + 2);
    EXPECT_EQ(e.model.partNames[12], PartName{}) << "an empty answer empties the name";
}

// Item 88 steps the selector of the menu just activated by hitSide: 0 - 1 wraps to 99, then two +1
// steps give 1. Edit's selector is untouched.
TEST_F(NavigationTest, CommandsWithHandlers) {
    openMenu(e, 22);
    // "<- part group ->" steps the active menu's selector by the side last hit.
    s.hitSide = -1;
    activateEntry(e, entryOf(22, 88));
    EXPECT_EQ(e.menus.groupSelector[kMenuActions], 99);
    s.hitSide = 1;
    activateEntry(e, entryOf(22, 88));
    activateEntry(e, entryOf(22, 88));
    EXPECT_EQ(e.menus.groupSelector[kMenuActions], 1);
    EXPECT_EQ(e.menus.groupSelector[kMenuEdit], 0);

    // "reassigN to" replaces the group bits of selected elements with the current selector, 1, and
    // keeps the selected bit. Unselected element 3 stays 0.
    e.model.attr[2] = kSelectedBit | 5;
    activateEntry(e, entryOf(22, 92));  // "reassigN to"
    EXPECT_EQ(e.model.attr[2], kSelectedBit | 1);
    EXPECT_EQ(e.model.attr[3], 0);

    // Views keep distance and scaling.
    openMenu(e, 4);
    e.camera.distance = 321.0f;
    e.loop.renderRequest = false;
    // "Back view" sets cxy to pi and cyz to 3pi/2, keeps the distance, returns Bookkeeping and
    // requests a render.
    EXPECT_EQ(activateEntry(e, entryOf(4, 28)), Next::Bookkeeping);  // "Back view"
    EXPECT_EQ(e.camera.cxy, kPi);
    EXPECT_FLOAT_EQ(e.camera.cyz, 3.0f * kPi / 2.0f);
    EXPECT_EQ(e.camera.distance, 321.0f);
    EXPECT_TRUE(e.loop.renderRequest);

    // " New" empties the model but keeps names and the file name.
    e.currentFileName = "keep.kv";
    EXPECT_EQ(runCommand(e, Command::New), Next::Bookkeeping);
    EXPECT_EQ(e.model.vertexCount, 0);
    EXPECT_EQ(e.model.triangleCount, 0);
    EXPECT_EQ(e.loop.statusMessage, Status::ModelCleared);
    EXPECT_TRUE(e.model.modelChanged);
    EXPECT_EQ(e.currentFileName, "keep.kv");

    // Close acts on the menu of the entry activated and on no other.
    openMenu(e, 5);
    // Closing through menu 4's close entry removes only menu 4. The 4 bar entries and menu 5's 6
    // entries remain.
    activateEntry(e, entryOf(4, 14));
    EXPECT_EQ(entriesOf(4), 0);
    EXPECT_EQ(entriesOf(5), 6);
    EXPECT_EQ(s.entryCount, 4 + 6);

    EXPECT_THROW(runCommand(e, Command::Quit), QuitRequest);
}

// Chizel returns ToolStep and requests a frame redraw. It changes neither the model nor the active
// tool.
TEST_F(NavigationTest, CommandsOfLaterToolsOnlyRedrawTheMenus) {
    const int vertices = e.model.vertexCount, triangles = e.model.triangleCount;
    for (Command code : {Command::Chizel}) {
        e.loop.overlayRequest = 0;
        EXPECT_EQ(runCommand(e, code), Next::ToolStep) << static_cast<int>(code);
        EXPECT_EQ(e.loop.overlayRequest, kRedrawFrame);
    }
    EXPECT_EQ(e.model.vertexCount, vertices);
    EXPECT_EQ(e.model.triangleCount, triangles);
    EXPECT_EQ(e.loop.activeTool, Tool::MouseLook);
}

// With nothing selected, SavePart reports NothingSelected without prompting. All 11 queued
// characters of "never-used\r" are still pending.
TEST_F(NavigationTest, SavePartWithNothingSelectedAsksNothing) {
    pushText(d, "never-used\r");
    EXPECT_EQ(runCommand(e, Command::SavePart), Next::Bookkeeping);
    EXPECT_EQ(e.loop.statusMessage, Status::NothingSelected);
    EXPECT_EQ(memdisplay::pending(d), 11u) << "no prompt was shown";
}

}  // namespace
