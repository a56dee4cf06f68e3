// Menu state shared by navigation, overlay and the file browser: the open entries,
// keyboard focus and highlight, mouse hit details, drag and plot state, file list.
#pragma once

#include <array>
#include <cstdint>
#include <string>

struct OpenEntry {
    uint8_t column;
    uint8_t row;
    uint8_t width;
    uint8_t item;
    uint8_t menu;
    uint8_t aux;
};

constexpr int kMaxOpenEntries = 200;
constexpr int kMenuCount = 35;  // the bar (0) and submenus 1..34

// Menus with a meaning of their own: the ones whose group selector or open state
// matters, and the submenus whose ".... create ...." or "....confirm....." command
// acts by menu.
constexpr int kMenuEdit = 2;
constexpr int kMenuNewVertex = 5;
constexpr int kMenuNewLine = 6;
constexpr int kMenuNewTriangle = 7;
constexpr int kMenuNewQuad = 8;
constexpr int kMenuNewCube = 9;
constexpr int kMenuSelection = 10;
constexpr int kMenuMove = 11;
constexpr int kMenuDuplicate = 12;
constexpr int kMenuRotate = 13;
constexpr int kMenuScale = 14;
constexpr int kMenuCreatePrimitive = 15;
constexpr int kMenuNewDisc = 16;
constexpr int kMenuNewCylinder = 17;
constexpr int kMenuNewCone = 18;
constexpr int kMenuPartNames = 19;
constexpr int kMenuByPartGroup = 20;
constexpr int kMenuDelete = 21;
constexpr int kMenuActions = 22;
constexpr int kMenuMisc = 23;
constexpr int kMenuDrillPress = 24;
constexpr int kMenuChangeColour = 27;
constexpr int kMenuNewRing = 29;
constexpr int kMenuFileList = 30;
constexpr int kMenuMeasure = 32;
constexpr int kMenuCheck = 33;   // the check's figures, opened from Misc tools
constexpr int kMenuRepair = 34;  // the repairs, opened from the check menu

struct MenuState {
    std::array<OpenEntry, kMaxOpenEntries> openEntries{};
    int entryCount = 0;
    int16_t keyFocus = -1;   // -1 none, 0 the menu bar, else a submenu
    int16_t highlight = -1;  // index into openEntries
    int activeMenu = 0;
    int16_t hitSide = -1;
    bool hitLastCell = false;
    int menuDrag = 0;
    int plotTarget = -1;  // slot of the x of the point being plotted (X1..X5), -1 none
    int plotMenu = 0;
    // The part group each menu's group lines point at: the create-primitive menu's
    // group stamps new primitives, the Edit menu's loaded parts, the Actions menu's
    // "reassigN to"; the part-names and by-group menus scroll with it.
    std::array<int8_t, kMenuCount> groupSelector{};
    std::array<int, kMenuCount> groupCounter{};  // restarted at every overlay refresh
};

// Steps menu `menu`'s group selector by `direction`, wrapping within 0..99.
void stepGroupSelector(MenuState& menus, int menu, int direction);

struct FileRow {
    std::string name;
    bool directory = false;
};

struct FileListState {
    int fileListTop = 0;
    int fileListReadFor = 1;  // stale until the first display reads the directory
    int fileCount = 0;
    std::array<FileRow, 14> rows{};
    int thumbRow = 0;
    int rowCounter = 0;
    bool autoRepeat = false;
    bool thumbDrag = false;
};
