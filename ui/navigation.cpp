// Opening, closing, moving and scrolling menus, the keyboard focus and highlight,
// hit testing, and activating entries by item kind. Commands are dispatched in
// commands.cpp, file rows in file_browser.cpp; nothing here draws except number entry.
#include "ui/navigation.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <optional>

#include "platform/display.h"
#include "platform/keys.h"
#include "render/camera.h"
#include "ui/commands.h"
#include "ui/editor.h"
#include "ui/file_browser.h"
#include "ui/menu_tables.h"
#include "ui/mouse_tools.h"
#include "ui/prompt.h"

namespace {

constexpr int kBarEntries = 4;
constexpr int kEntrySleepMs = 30;
constexpr int kFieldCells = 7;      // typed characters of a numeric field
constexpr int kExponentDigits = 2;  // enough for every float: 1e-45 to 3e38
constexpr int kExactPowers = 22;    // 10^22 is the largest power of ten a double holds exactly
constexpr std::array<double, kExactPowers + 1> kPowersOfTen = [] {
    std::array<double, kExactPowers + 1> p{};
    p[0] = 1.0;
    for (int k = 1; k <= kExactPowers; ++k) p[k] = 10.0 * p[k - 1];
    return p;
}();

// The x slot of the point a coordinate field belongs to (X1..X4, X5), or -1 for
// fields that are not point coordinates.
int plotTargetFor(int slot) {
    if (slot >= Slot::X1 && slot <= Slot::X4 + 2) return Slot::X1 + (slot - Slot::X1) / 3 * 3;
    if (slot >= Slot::X5 && slot <= Slot::X5 + 2) return Slot::X5;
    return -1;
}

// The text typed into a numeric field so far. Only keys that keep it the
// beginning of a number are taken, so the field shows what will be stored:
//   [-] digits [. [digits]]  or  [-] . digits,  then  [e [-] one or two digits],  then  [d]
// The exponent needs a digit before it, and "d" (degrees) ends the number.
struct TypedNumber {
    int length = 0;       // characters in the field
    double digits = 0.0;  // every digit before the exponent, as one integer
    int mantissaDigits = 0;
    int places = 0;  // digits after the "."
    int exponent = 0, exponentDigits = 0;
    bool negative = false, point = false, exponentMark = false, exponentNegative = false, degrees = false;

    // Takes key c when the text stays a number's beginning and fits the field.
    bool take(char c) {
        if (length == kFieldCells || degrees) return false;
        if (c >= '0' && c <= '9') {
            if (exponentMark) {
                if (exponentDigits == kExponentDigits) return false;
                exponent = 10 * exponent + (c - '0');
                ++exponentDigits;
            } else {
                digits = 10.0 * digits + (c - '0');
                ++mantissaDigits;
                if (point) ++places;
            }
        } else if (c == '-' && length == 0) {
            negative = true;
        } else if (c == '-' && exponentMark && exponentDigits == 0 && !exponentNegative) {
            exponentNegative = true;
        } else if (c == '.' && !point && !exponentMark) {
            point = true;
        } else if (c == 'e' && !exponentMark && mantissaDigits > 0) {
            exponentMark = true;
        } else if (c == 'd' && mantissaDigits > 0 && (!exponentMark || exponentDigits > 0)) {
            degrees = true;
        } else {
            return false;
        }
        ++length;
        return true;
    }

    // The number typed, built in double and rounded once when it is stored: none
    // for a text that is not a whole number ("-", ".", "1e", "1e-"). An empty
    // field is 0.
    std::optional<double> value() const {
        if (length == 0) return 0.0;
        if (mantissaDigits == 0 || (exponentMark && exponentDigits == 0)) return std::nullopt;
        double v = digits;
        // Every digit typed after the "." is one decimal place.
        for (int k = 0; k < places; ++k) v = v / 10.0;
        // Then the exponent as one factor: powers of ten up to 10^22 are exact in
        // double, so a shift of up to 22 places rounds once.
        for (int shift = exponent; shift > 0; shift -= kExactPowers) {
            const double factor = kPowersOfTen[std::min(shift, kExactPowers)];
            v = exponentNegative ? v / factor : v * factor;
        }
        if (degrees) v = static_cast<double>(kPi) * v / 180.0;
        return negative ? -v : v;
    }
};

// Typed value of one numeric field. Returns false when Esc abandoned the entry.
// Otherwise stores the value, unless the text is not a number or the slot cannot
// hold it (both keep the old value); `advance` tells whether TAB ended the typing.
bool typeNumber(Editor& e, const OpenEntry& entry, bool& advance) {
    Display& d = *e.display;
    const auto& ui = e.colours.uiColour;
    const int slot = menuItem(entry.item).value;
    const int fieldColumn = entry.column + entry.width - kFieldCells;
    d.setColours(ui[kUiNumberText], ui[kUiNumberBackground]);
    d.locate(entry.row, fieldColumn);
    d.print("_      ");

    // A full field still waits for Enter, TAB or Esc: the keys after the seventh
    // character are dropped here rather than reaching the menu as hotkeys.
    TypedNumber typed;
    advance = false;
    for (;;) {
        pollMouse(e);
        if (e.loop.leftClick) break;
        const std::string key = takeKey(d);
        if (key.empty()) {
            d.sleepMs(kEntrySleepMs);
            continue;
        }
        if (key == Key::kEnter) break;
        if (key == Key::kEsc) return false;
        if (key == Key::kTab) {
            advance = true;
            break;
        }
        const int column = fieldColumn + typed.length;
        if (key.size() != 1 || !typed.take(key[0])) continue;
        d.locate(entry.row, column);
        d.print(key);
    }
    const std::optional<double> v = typed.value();
    if (!v || !slotCanHold(slot, *v)) return true;
    storeSlot(e.values, slot, *v);
    if (slot == Slot::Drawdepth || slot == Slot::Separation || slot == Slot::Contrast) e.loop.renderRequest = true;
    return true;
}

// Number entry on entry `index`, moving on to the next numeric field after TAB.
Next numberEntry(Editor& e, int index) {
    MenuState& s = e.menus;
    for (;;) {
        bool advance = false;
        if (!typeNumber(e, s.openEntries[index], advance)) break;
        if (!advance) break;
        int next = -1;
        for (int i = index + 1; i < s.entryCount; ++i)
            if (menuItem(s.openEntries[i].item).kind == Kind::NumericField) {
                next = i;
                break;
            }
        if (next < 0) break;
        index = next;
    }
    e.loop.overlayRequest = kRedrawFrame;
    return Next::ToolStep;
}

Next activateNumericField(Editor& e, int index) {
    const int slot = menuItem(e.menus.openEntries[index].item).value;
    const int target = plotTargetFor(slot);
    if (optionSet(e.values, Flag::MousePlot) && target >= 0) {
        e.menus.plotTarget = target;
        e.menus.plotMenu = e.menus.activeMenu;
        e.loop.activeTool = Tool::MousePlot;
        e.loop.overlayRequest = kRedrawFrame;
        return Next::Bookkeeping;
    }
    return numberEntry(e, index);
}

Next toggleCheckbox(Editor& e, int flag) {
    if (flag == Flag::AllFiles) markFileListStale(e.fileList);
    toggleOption(e.values, flag);
    if (flag == Flag::MousePlot && optionSet(e.values, flag) && layoutHasItem(e.menus.activeMenu, kItemPlaneCut)) {
        // In the menu with the plane cut, plotting starts at once with P1; clicks
        // on the model then fill P1, P2 and P3 in turn.
        e.menus.plotTarget = Slot::X1;
        e.menus.plotMenu = e.menus.activeMenu;
        e.loop.activeTool = Tool::MousePlot;
        e.loop.renderRequest = true;
        return Next::Bookkeeping;
    }
    // A parallel projection has no depth to show in a stereo pair: whichever of
    // the two is switched on second is refused.
    if (optionSet(e.values, Flag::Orthographic) && optionSet(e.values, Flag::StereoView)) {
        toggleOption(e.values, flag);
        e.loop.statusMessage = Status::NotWithStereo;
        e.loop.overlayRequest = kRedrawFrame;
        return Next::ToolStep;
    }
    if (optionSet(e.values, Flag::VertSelectr)) e.loop.activeTool = Tool::VertexEdit;
    e.loop.renderRequest = true;
    return Next::ToolStep;
}

// Up and Down: step through all entries, wrapping, until one of the focused menu.
void moveHighlight(MenuState& s, int direction) {
    int h = s.highlight;
    for (int step = 0; step < s.entryCount; ++step) {
        h += direction;
        if (h < 0) h = s.entryCount - 1;
        if (h >= s.entryCount) h = 0;
        if (s.openEntries[h].menu == s.keyFocus) {
            s.highlight = static_cast<int16_t>(h);
            return;
        }
    }
}

// TAB: the next open submenu by number, then none.
void cycleFocus(MenuState& s) {
    const int from = s.keyFocus == -1 ? 0 : s.keyFocus;
    int best = -1;
    for (int i = 0; i < s.entryCount; ++i) {
        const int m = s.openEntries[i].menu;
        if (m > from && (best == -1 || m < best)) best = m;
    }
    s.keyFocus = static_cast<int16_t>(best);
    s.highlight = -1;
}

}  // namespace

void initMenus(MenuState& menus) {
    menus = MenuState{};
    for (int k = 0; k < kBarEntries; ++k)
        menus.openEntries[k] = OpenEntry{static_cast<uint8_t>(2 + 10 * k), 2, 8, static_cast<uint8_t>(1 + k), 0, 0};
    menus.entryCount = kBarEntries;
}

int findEntryAt(MenuState& menus, int x, int y, int rowHeight) {
    for (int i = 0; i < menus.entryCount; ++i) {
        const OpenEntry& en = menus.openEntries[i];
        const int x0 = (en.column - 1) * kCellWidth;
        const int y0 = (en.row - 1) * rowHeight;
        // The right edge is inclusive: the box reaches one pixel into the next cell.
        if (x < x0 || x > x0 + kCellWidth * en.width || y < y0 || y > en.row * rowHeight - 1) continue;
        menus.hitSide = x > x0 + 4 * en.width ? 1 : -1;
        menus.hitLastCell = x > x0 + kCellWidth * en.width - kCellWidth;
        return i;
    }
    return -1;
}

Next openMenu(Editor& editor, int menu) {
    MenuState& s = editor.menus;
    for (int i = 0; i < s.entryCount; ++i)
        if (s.openEntries[i].menu == menu) {
            s.keyFocus = static_cast<int16_t>(menu);
            s.highlight = static_cast<int16_t>(i);
            editor.loop.overlayRequest = kRedrawFrame;
            return Next::ToolStep;
        }

    const MenuLayout& layout = menuLayout(menu);
    // Menus standing at the same place are replaced; refuse when the rest would
    // not leave room for this one.
    std::array<bool, kMenuCount> replaced{};
    for (int i = 0; i < s.entryCount; ++i) {
        const OpenEntry& en = s.openEntries[i];
        if (en.column == layout.column && en.row == layout.row) replaced[en.menu] = true;
    }
    int kept = 0;
    for (int i = 0; i < s.entryCount; ++i) kept += replaced[s.openEntries[i].menu] ? 0 : 1;
    if (kept + layout.count > kMaxOpenEntries) return Next::ToolStep;

    if (s.keyFocus != -1) s.keyFocus = 0;
    for (int m = 1; m < kMenuCount; ++m)
        if (replaced[m]) closeMenu(s, m);
    if (s.keyFocus == 0) {
        s.keyFocus = static_cast<int16_t>(menu);
        s.highlight = -1;
    }
    for (int k = 0; k < layout.count; ++k)
        s.openEntries[s.entryCount++] =
            OpenEntry{layout.column,   static_cast<uint8_t>(layout.row + k), menuItem(layout.items[k]).width,
                      layout.items[k], static_cast<uint8_t>(menu),           0};
    editor.loop.overlayRequest = kRedrawFrame;
    return Next::ToolStep;
}

void closeMenu(MenuState& menus, int menu) {
    if (menu <= 0) return;  // the bar is never closed
    if (menus.keyFocus == menu) {
        menus.keyFocus = -1;
        menus.highlight = -1;
    }
    // The highlight follows its entry as the entries after the closed menu move up.
    int kept = 0;
    int16_t highlight = -1;
    for (int i = 0; i < menus.entryCount; ++i) {
        if (menus.openEntries[i].menu == menu) continue;
        if (i == menus.highlight) highlight = static_cast<int16_t>(kept);
        menus.openEntries[kept++] = menus.openEntries[i];
    }
    menus.entryCount = kept;
    menus.highlight = highlight;
}

Next activateEntry(Editor& editor, int index) {
    MenuState& s = editor.menus;
    const OpenEntry entry = s.openEntries[index];
    const MenuItem& item = menuItem(entry.item);
    s.activeMenu = entry.menu;
    switch (item.kind) {
        case Kind::Submenu:
            editor.loop.viewOnlyEvent = toolStepKeepsModel(editor.loop);
            return openMenu(editor, item.value);
        case Kind::Checkbox: return toggleCheckbox(editor, item.value);
        case Kind::Command: return runCommand(editor, item.command());
        case Kind::NumericField: return activateNumericField(editor, index);
        case Kind::PartGroupLine:
            if (entry.menu == kMenuByPartGroup) {
                selectGroup(editor.model, entry.aux, optionSet(editor.values, Flag::Unselect));
                editor.loop.renderRequest = true;
                return Next::Bookkeeping;
            }
            editor.loop.overlayRequest = kRedrawFrame;
            return Next::ToolStep;
        case Kind::PartNameLine: {
            const std::string name = askText(editor, "    enter new part name       ");
            renamePart(editor.model, entry.aux, name);
            editor.loop.overlayRequest = kRedrawFrame;
            return Next::ToolStep;
        }
        case Kind::FileRow: return activateFileRow(editor, index);
        case Kind::Label:
        case Kind::ShownValue: break;
    }
    editor.loop.overlayRequest = kRedrawFrame;
    return Next::ToolStep;
}

std::optional<Next> handleMenuKey(Editor& editor, const std::string& key) {
    MenuState& s = editor.menus;
    LoopState& L = editor.loop;
    if (s.keyFocus == 0) {
        if (key == Key::kDown) {
            if (s.highlight >= 0 && s.highlight < s.entryCount) return activateEntry(editor, s.highlight);
            return std::nullopt;
        }
        if (key == Key::kLeft || key == Key::kRight) {
            int h = (s.highlight >= 0 && s.highlight < kBarEntries) ? s.highlight : 0;
            h = (h + (key == Key::kLeft ? kBarEntries - 1 : 1)) % kBarEntries;
            s.highlight = static_cast<int16_t>(h);
            L.overlayRequest = kRedrawOverlay;
            L.viewOnlyEvent = true;
            return Next::Bookkeeping;
        }
    } else if (s.keyFocus > 0) {
        if (key == Key::kLeft) s.hitSide = -1;
        if (key == Key::kRight) s.hitSide = 1;
        if (key == Key::kUp || key == Key::kDown) {
            moveHighlight(s, key == Key::kUp ? -1 : 1);
            L.overlayRequest = kRedrawOverlay;
            L.viewOnlyEvent = true;
            return Next::Bookkeeping;
        }
    }
    if (key == Key::kTab && s.keyFocus != 0) {
        cycleFocus(s);
        L.overlayRequest = kRedrawOverlay;
        L.viewOnlyEvent = true;
        return Next::Bookkeeping;
    }
    if (key == Key::kEnter) {
        if (s.highlight >= 0 && s.highlight < s.entryCount) return activateEntry(editor, s.highlight);
        return std::nullopt;
    }
    if (key.size() == 1 && key[0] != ' ' && s.keyFocus != -1) {
        for (int i = 0; i < s.entryCount; ++i) {
            const OpenEntry& en = s.openEntries[i];
            if (en.menu == s.keyFocus && menuItem(en.item).hotkey == key[0]) return activateEntry(editor, i);
        }
    }
    return std::nullopt;
}

void scrollEntry(Editor& editor, int index) {
    MenuState& s = editor.menus;
    const OpenEntry& en = s.openEntries[index];
    s.activeMenu = en.menu;
    const int d = editor.loop.prevWheel - editor.loop.wheel;
    const Kind kind = menuItem(en.item).kind;
    if (kind == Kind::FileRow) {
        scrollFileList(editor.fileList, d);
    } else if (kind == Kind::PartNameLine) {
        stepGroupSelector(s, en.menu, d);
    }
}

void stepGroupSelector(MenuState& menus, int menu, int direction) {
    assert(menu >= 0 && menu < kMenuCount && "menu out of range");
    int value = menus.groupSelector[menu] + direction;
    // Any number of steps wraps within 0..99.
    value %= kPartGroups;
    if (value < 0) value += kPartGroups;
    menus.groupSelector[menu] = static_cast<int8_t>(value);
}

bool startMenuDrag(Editor& editor, int index) {
    if (index < 0 || index >= editor.menus.entryCount) return false;
    const int menu = editor.menus.openEntries[index].menu;
    if (menu <= 0) return false;
    editor.menus.menuDrag = menu;
    return true;
}

bool menuDragStep(Editor& editor) {
    MenuState& s = editor.menus;
    LoopState& L = editor.loop;
    const Settings& set = editor.settings;
    if (s.menuDrag == 0) return false;
    if (!(L.buttons & kRightButton)) {
        s.menuDrag = 0;
        return false;
    }
    // Whole cells only; the rest of the movement stays in the anchor for the next step.
    int dx = (L.rawX - L.anchorX) / kCellWidth;
    int dy = (L.rawY - L.anchorY) / set.rowHeight;
    if (dx == 0 && dy == 0) return false;
    for (int i = 0; i < s.entryCount; ++i) {
        const OpenEntry& en = s.openEntries[i];
        if (en.menu != s.menuDrag) continue;
        if (en.column + dx < 1) dx = 1 - en.column;
        if (en.column + dx + en.width > set.textColumns) dx = set.textColumns - en.width - en.column;
        if (en.row + dy < 1) dy = 1 - en.row;
        if (en.row + dy + 1 > set.textRows) dy = set.textRows - 1 - en.row;
    }
    for (int i = 0; i < s.entryCount; ++i) {
        OpenEntry& en = s.openEntries[i];
        if (en.menu != s.menuDrag) continue;
        en.column = static_cast<uint8_t>(en.column + dx);
        en.row = static_cast<uint8_t>(en.row + dy);
    }
    L.anchorX += kCellWidth * dx;
    L.anchorY += set.rowHeight * dy;
    L.overlayRequest = kRedrawFrame;
    return dx != 0 || dy != 0;
}
