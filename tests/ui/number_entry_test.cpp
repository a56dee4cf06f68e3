// Number entry as a user meets it, driven through the frame loop with scripted
// keys: a full field holds the keys that follow it, the field takes only keys
// that keep its text a number and stores nothing else, and values too small for
// six decimal places show in exponent form and can be typed back as shown.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/loop.h"
#include "platform/keys.h"
#include "screen_reading.h"
#include "test_support.h"
#include "ui/menu_tables.h"
#include "ui/values.h"

namespace {

using memdisplay::pushKey;
using memdisplay::pushText;

constexpr uint32_t kNumberText = 0xC0C0C0, kNumberBack = 0x000040;
constexpr float kOldValue = 7.0f;

struct NumberSession {
    TestEditor t;
    Editor& e = t.editor;
    Display& d = t.display;

    // Alt gives the keyboard to the bar, so the menu the F key opens takes it,
    // and the submenu opened from there by its hotkey takes it in turn.
    void focusSubmenu(const std::string& fKey, const std::string& hotkey) {
        pressAlt(d);
        pushKey(d, fKey);
        pushKey(d, hotkey);
    }
    void run() { runLoop(e); }
    bool menuOpen(int menu) const {
        for (int i = 0; i < e.menus.entryCount; ++i)
            if (e.menus.openEntries[i].menu == menu) return true;
        return false;
    }
    // The open entry of the numeric field for `slot`.
    const OpenEntry& fieldOf(int slot) const {
        for (int i = 0; i < e.menus.entryCount; ++i) {
            const MenuItem& item = menuItem(e.menus.openEntries[i].item);
            if (item.kind == Kind::NumericField && item.value == slot) return e.menus.openEntries[i];
        }
        ADD_FAILURE() << "no open field for slot " << slot;
        return e.menus.openEntries[0];
    }
};

// A full field takes no more characters, and Enter, TAB and Esc still end it.
struct FullFieldCase {
    const char* name;
    std::string fKey, submenuKey;
    int menu;  // the submenu those open, which keeps the keyboard
    const char* keys;
    std::vector<std::pair<int, float>> slots;  // values after the keys
    int trianglesAdded;
};

TEST(NumberEntry, KeysPastAFullFieldStayInTheField) {
    const FullFieldCase cases[] = {
        {"the '.' after a full siZe is not the create hotkey",
         Key::kF2,
         "u",
         9,
         "z1000000.5\r",
         {{Slot::Size, 1000000.0f}},
         0},
        {"the '1' after a full X1 does not reopen it",
         Key::kF2,
         "u",
         9,
         "1-12.34512\r.",
         {{Slot::X1, -12.345f}, {Slot::Y1, 3.0f}},
         12},
        {"TAB after a full X1 goes on to Y1 and Z1",
         Key::kF2,
         "u",
         9,
         "1-100.25\t5\t5\r",
         {{Slot::X1, -100.25f}, {Slot::Y1, 5.0f}, {Slot::Z1, 5.0f}},
         0},
        {"the keys after a full slice size do not reach X1",
         Key::kF5,
         "r",
         24,
         "z0.0000001\r",
         {{Slot::SliceSize, 0.0f}, {Slot::X1, 3.0f}},
         0},
        {"Enter after a full field ends only the entry", Key::kF2, "u", 9, "z1234567\r", {{Slot::Size, 1234567.0f}}, 0},
        {"Esc after a full field keeps the old value", Key::kF2, "u", 9, "z1234567\x1b", {{Slot::Size, 0.0f}}, 0},
    };
    for (const FullFieldCase& c : cases) {
        SCOPED_TRACE(c.name);
        NumberSession s;
        storePoint(s.e.values, Slot::X1, Vec3{3.0f, 3.0f, 3.0f});
        const int triangles = s.e.model.triangleCount;
        s.focusSubmenu(c.fKey, c.submenuKey);
        pushText(s.d, c.keys);
        s.run();
        for (const auto& [slot, value] : c.slots) EXPECT_EQ(floatSlot(s.e.values, slot), value) << "slot " << slot;
        EXPECT_EQ(s.e.model.triangleCount - triangles, c.trianglesAdded);
        EXPECT_EQ(s.e.menus.keyFocus, c.menu) << "the submenu stays open with the keyboard";
        EXPECT_TRUE(s.menuOpen(c.menu));
    }
}

// Keys that cannot extend a number are not taken; a text that is not a number,
// or a number the slot cannot hold, leaves the old value.
struct TypedCase {
    const char* keys;
    const char* shown;  // the field while typing, before Enter
    float stored;
    std::string submenuKey = "u", fieldKey = "1";  // "new cUbe", X1
    int slot = Slot::X1;
};

TEST(NumberEntry, OnlyKeysThatExtendANumberAreTaken) {
    const float degrees45 = static_cast<float>(static_cast<double>(kPi) * 45.0 / 180.0);
    const TypedCase cases[] = {
        {"1e38", "1e38", 1e38f},
        {"2.5e-5", "2.5e-5", 2.5e-5f},
        {"1.5e2", "1.5e2", 150.0f},
        {"-1e-45", "-1e-45", -1e-45f},  // the smallest float there is
        {"1e123", "1e12", 1e12f},       // two exponent digits at most
        {"1.2.3", "1.23", 1.23f},
        {"5-", "5", 5.0f},
        {"45d5", "45d", degrees45},  // "d" ends the number
        {"-", "-", kOldValue},
        {".", ".", kOldValue},
        {"1e-", "1e-", kOldValue},
        {"1e39", "1e39", kOldValue},                     // beyond the largest float
        {"1e-50", "1e-50", kOldValue},                   // not 0, yet a float would hold 0
        {"1e10", "1e10", 18.0f, "d", "i", Slot::Sides},  // "new Disc", sIdes: beyond 32 bits
    };
    for (const TypedCase& c : cases) {
        SCOPED_TRACE(c.keys);
        NumberSession s;
        if (c.slot != Slot::Sides) storeSlot(s.e.values, c.slot, kOldValue);
        s.focusSubmenu(Key::kF2, c.submenuKey);
        pushKey(s.d, c.fieldKey);
        pushText(s.d, c.keys);
        s.run();  // the script ends while the field is open
        const OpenEntry& field = s.fieldOf(c.slot);
        std::string cells = c.shown;
        cells.resize(7, ' ');
        EXPECT_TRUE(screen::showsText(s.d, field.row, field.column + field.width - 7, cells, kNumberText, kNumberBack));

        pushKey(s.d, c.fieldKey);
        pushText(s.d, std::string(c.keys) + "\r");
        s.run();
        EXPECT_EQ(readSlot(s.e.values, c.slot), c.stored);
    }
}

// Values that six decimal places would show as zeros, shown in the drill's
// "slice siZe" and then typed back as shown.
struct SmallValueCase {
    float value;
    const char* shown;
    float typedBack;
};

TEST(NumberEntry, SmallValuesShowInExponentFormAndTypeBack) {
    const SmallValueCase cases[] = {
        {0.000001f, "1e-6", 0.000001f},      {5e-7f, "5e-7", 5e-7f},
        {-0.000005f, "-5e-6", -0.000005f},   {-9.9e-6f, "-9.9e-6", -9.9e-6f},
        {1.234567e-7f, "1.23e-7", 1.23e-7f}, {9.87654e-12f, "9.9e-12", 9.9e-12f},  // rounded, not truncated
        {1.4e-45f, "1.4e-45", 1.4e-45f},     {-1.4e-45f, "-1e-45", -1.4e-45f},
    };
    for (const SmallValueCase& c : cases) {
        SCOPED_TRACE(c.shown);
        NumberSession s;
        floatSlot(s.e.values, Slot::SliceSize) = c.value;
        s.focusSubmenu(Key::kF5, "r");  // "dRill press"
        s.run();
        const OpenEntry& field = s.fieldOf(Slot::SliceSize);
        const std::string cells = std::string(7 - std::string(c.shown).size(), ' ') + c.shown;
        const int column = field.column + field.width - 8;
        EXPECT_TRUE(screen::showsText(s.d, field.row, column, cells, kNumberText, kNumberBack));

        pushKey(s.d, "z");
        pushText(s.d, std::string(c.shown) + "\r");
        s.run();
        EXPECT_EQ(floatSlot(s.e.values, Slot::SliceSize), c.typedBack);
        EXPECT_TRUE(screen::showsText(s.d, field.row, column, cells, kNumberText, kNumberBack));
    }
}

}  // namespace
