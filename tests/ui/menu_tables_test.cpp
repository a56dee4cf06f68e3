// The item and layout tables: spot checks of rows and the structural rules every
// row follows (text lengths, widths, kinds, where each item is listed).
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "ui/menu_state.h"
#include "ui/menu_tables.h"
#include "ui/values.h"

namespace {

TEST(MenuTables, SpotChecksOfItems) {
    struct Row {
        int item;
        const char* text;
        char hotkey;
        int width, kind, value;
    };
    const Row rows[] = {
        {0, "                ", ' ', 16, 0, 0},    {1, "  File          ", 'f', 8, 1, 1},
        {4, " Camera         ", 'c', 8, 1, 4},     {5, " Quit           ", 'q', 16, 3, 0},
        {6, " Open           ", 'o', 16, 1, 30},   {14, "---- close -----", '-', 16, 3, 4},
        {18, "                ", ' ', 16, 6, 0},   {42, "X1              ", '1', 16, 5, 50},
        {54, ".... create ....", '.', 16, 3, 12},  {72, "....confirm.....", '.', 16, 3, 17},
        {75, "drawdepth       ", 'd', 16, 5, 66},  {90, "                ", ' ', 16, 7, 0},
        {110, "cHizel          ", 'h', 16, 3, 30}, {121, "[_] model Colors", 'c', 16, 2, 14},
        {141, "                ", ' ', 36, 9, 0},  {145, " (current path) ", ' ', 32, 3, 43},
        {151, "[_] Quick render", 'q', 16, 2, 21}, {160, "mOve to offset  ", 'o', 16, 3, 47},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.item);
        const MenuItem& item = menuItem(r.item);
        EXPECT_EQ(itemText(r.item), r.text);
        EXPECT_EQ(item.hotkey, r.hotkey);
        EXPECT_EQ(item.width, r.width);
        EXPECT_EQ(static_cast<int>(item.kind), r.kind);
        EXPECT_EQ(item.value, r.value);
    }
}

// Every row of the table obeys these rules. The text is exactly 16 characters. Kind 8 never
// appears. Hotkeys are only a space, a lowercase letter, a digit, '.' or '-', so no hotkey is an
// uppercase letter. That is why the navigation test's "F" matches nothing while "f" opens File.
TEST(MenuTables, EveryItemFollowsTheRowRules) {
    // Checking the table's size against kItemCount first means the loop below covers the whole
    // table and nothing past it.
    ASSERT_EQ(kMenuItems.size(), static_cast<size_t>(kItemCount));
    for (int i = 0; i < kItemCount; ++i) {
        SCOPED_TRACE(i);
        const MenuItem& item = menuItem(i);
        EXPECT_EQ(std::string(item.text).size(), 16u);
        // Items 1 to 4 are 8 wide and 145 is 32 wide. 141 is 36 wide and every other item is 16.
        // For example, item 3 gives 8, item 141 gives 36 and item 42 gives 16.
        const int width = (i >= 1 && i <= 4) ? 8 : i == 145 ? 32 : i == 141 ? 36 : 16;
        EXPECT_EQ(item.width, width);
        EXPECT_NE(static_cast<int>(item.kind), 8);
        const char h = item.hotkey;
        EXPECT_TRUE(h == ' ' || (h >= 'a' && h <= 'z') || (h >= '0' && h <= '9') || h == '.' || h == '-') << h;
        // A checkbox's value is a flag index, bounded above by Orthographic.
        if (item.kind == Kind::Checkbox) {
            EXPECT_EQ(std::string(item.text, 3), "[_]") << "checkboxes show a box";
            EXPECT_LE(item.value, Flag::Orthographic);
        }
        // A command item's value must be a valid command number.
        if (item.kind == Kind::Command) { EXPECT_LT(item.value, kCommandCount); }
        // Numeric fields and shown values name a value slot, which must be either an int slot or a
        // float slot.
        if (item.kind == Kind::NumericField || item.kind == Kind::ShownValue) {
            EXPECT_TRUE(isIntSlot(item.value) || isFloatSlot(item.value)) << int(item.value);
        }
    }
}

// The File layout sits at column 2, row 4, and its fifteen items are compared in order. Like every
// layout, it starts with the close entry 14.
TEST(MenuTables, LayoutsListTheirItemsAtHome) {
    ASSERT_EQ(kMenuLayouts.size(), static_cast<size_t>(kMenuLayoutCount));
    const MenuLayout& file = menuLayout(1);
    EXPECT_EQ(file.column, 2);
    EXPECT_EQ(file.row, 4);
    const uint8_t fileItems[] = {14, 80, 6, 7, 8, 5, 13, 127, 0, 9, 10, 11, 12, kItemRecover, kItemExportAs};
    // The array holds uint8_t, so sizeof gives its element count of 15.
    ASSERT_EQ(file.count, sizeof fileItems);
    for (int k = 0; k < file.count; ++k) EXPECT_EQ(file.items[k], fileItems[k]);

    // The browser has 19 entries and ends at row 22, so it starts at row 4. Entries 4 to 17 are
    // the repeated file-row item 141, and the last entry is the " (current path) " item 145.
    const MenuLayout& browser = menuLayout(30);
    EXPECT_EQ(browser.count, 19);
    EXPECT_EQ(browser.row + browser.count - 1, 22) << "reaches row 22, above the status row";
    EXPECT_EQ(browser.items[18], 145);
    for (int k = 4; k < 18; ++k) EXPECT_EQ(browser.items[k], 141);

    // Menus 19 and 20 repeat one line item at positions 2 to 9: item 90 for part names and item 18
    // for part groups.
    for (int k = 2; k < 10; ++k) {
        EXPECT_EQ(menuLayout(19).items[k], 90);
        EXPECT_EQ(menuLayout(20).items[k], 18);
    }
    EXPECT_EQ(menuLayout(31).column, 19);
    EXPECT_EQ(menuLayout(23).count, 13);
    EXPECT_EQ(menuLayout(23).items[12], kItemCheckMenu);
    EXPECT_EQ(menuItem(kItemCheckMenu).value, kMenuCheck);
    EXPECT_EQ(menuItem(kItemRepairMenu).value, kMenuRepair);

    // Every item listed by any layout is collected here, along with the largest layout count.
    std::set<int> listed;
    int largest = 0;
    for (int m = 1; m <= kMenuLayoutCount; ++m) {
        const MenuLayout& layout = menuLayout(m);
        EXPECT_TRUE(layout.column == 2 || layout.column == 19);
        EXPECT_EQ(layout.items[0], 14) << "every submenu starts with its close entry";
        for (int k = 0; k < layout.count; ++k) listed.insert(layout.items[k]);
        largest = std::max(largest, int(layout.count));
    }
    // The browser's 19 entries are the most any layout has. The navigation test's limit check
    // relies on this bound.
    EXPECT_EQ(largest, 19);
    // The four bar items and items 108 to 110 are in no layout. Item 110 is "cHizel".
    for (int item : {1, 2, 3, 4, 108, 109, 110}) EXPECT_EQ(listed.count(item), 0u) << item;
    // Because exactly those seven are missing, every remaining item appears in at least one
    // layout.
    EXPECT_EQ(listed.size(), kItemCount - 7u) << "every other item is in some menu";

    // Each submenu item opens the menu whose layout the table gives for it.
    EXPECT_EQ(menuItem(33).value, 5);
    // Item 152 opens menu 31, which the layout table places at column 19.
    EXPECT_EQ(menuItem(152).value, 31);
    EXPECT_EQ(menuItem(107).value, 24);
}

// Every status message is padded with spaces to 25 characters. The scenario test compares these
// full-width strings at row 23.
TEST(MenuTables, StatusMessagesAreTwentyFiveCharacters) {
    for (std::string_view m : kStatusMessages) EXPECT_EQ(m.size(), 25u);
    EXPECT_EQ(kStatusMessages[1], "Canceled.                ");
    EXPECT_EQ(kStatusMessages[2], "Error: not an KV file    ");
    EXPECT_EQ(kStatusMessages[8], "Model cleared!           ");
    EXPECT_EQ(kStatusMessages[13], "Error: can't open file   ");
    EXPECT_EQ(kStatusMessages[14], "verts cleaned.           ");
}

}  // namespace
