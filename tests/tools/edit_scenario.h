// A started editor driven as a user drives it, for the editing tests: menus opened
// with Alt and the F keys, items chosen by hotkey or by a click on their cell,
// numbers typed into fields, drags over the picture; runLoop plays the script.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "app/loop.h"
#include "platform/keys.h"
#include "test_support.h"
#include "ui/menu_tables.h"

struct EditScenario : testing::Test {
    TestEditor started;
    Editor& e = started.editor;
    Display& d = started.display;

    void key(const std::string& k) { memdisplay::pushKey(d, k); }
    void pressAlt() {
        memdisplay::pushHeld(d, kScanAlt, true);
        memdisplay::pushHeld(d, kScanAlt, false);
    }
    // Alt gives the keyboard to the menu bar (from none or a submenu), so the menu
    // the F key opens takes the focus and its hotkeys work.
    void focusMenu(const std::string& fKey) {
        pressAlt();
        key(fKey);
    }
    // Activates the field with this hotkey and types each value, TAB between them.
    void type(const std::string& hotkey, const std::string& values) {
        key(hotkey);
        memdisplay::pushText(d, values + "\r");
    }
    // A left click on the cell of `item` in `menu` where the layout places it.
    void clickItem(int menu, int item) { clickMenuItem(d, e, menu, item); }
    // Left button pressed at one point, moved, released at another (screen pixels).
    void drag(int x0, int y0, int x1, int y1) { dragAcross(d, x0, y0, x1, y1); }
    void run() { runLoop(e); }

    Vec3 vertex(int32_t v) const { return e.model.vertices[v]; }
    TriCorners corners(int32_t triangle) const { return e.model.corner[triangle]; }
    int32_t selectedCount() const {
        int32_t n = 0;
        for (int32_t i = 0; i < e.model.triangleCount; ++i) n += isSelected(e.model, i) ? 1 : 0;
        return n;
    }
};

inline bool operator==(Vec3 a, Vec3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
inline bool operator==(TriCorners a, TriCorners b) { return a.v[0] == b.v[0] && a.v[1] == b.v[1] && a.v[2] == b.v[2]; }
inline std::ostream& operator<<(std::ostream& o, Vec3 v) {
    return o << "(" << v.x << ", " << v.y << ", " << v.z << ")";
}
inline std::ostream& operator<<(std::ostream& o, TriCorners c) {
    return o << "(" << c.v[0] << ", " << c.v[1] << ", " << c.v[2] << ")";
}
