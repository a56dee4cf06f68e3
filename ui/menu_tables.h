// The constant menu data: the 214 menu items, the layouts of the 34 submenus,
// the status messages and the tool names. Data only; nothing here changes at run time.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "ui/loop_state.h"

// What activating an item does (the item's value says which menu, option,
// command or value slot).
enum class Kind : uint8_t {
    Label = 0,
    Submenu = 1,
    Checkbox = 2,
    Command = 3,
    ShownValue = 4,
    NumericField = 5,
    PartGroupLine = 6,
    PartNameLine = 7,
    FileRow = 9,
};

// Command codes of command items. Every code has a case in the dispatch switch,
// so that one missing is a compiler warning.
enum class Command : uint8_t {
    Quit = 0,
    FilenameEntry = 1,
    Save = 2,
    SaveAs = 3,
    Close = 4,
    FrontView = 5,
    BackView = 6,
    TopView = 7,
    BottomView = 8,
    LeftSideView = 9,
    RightSideView = 10,
    ExportStl = 11,
    Create = 12,
    DeleteLastVert = 13,
    SelectAll = 14,
    ClearSelection = 15,
    FlipX = 16,
    Confirm = 17,
    New = 18,
    PartGroup = 19,
    ReassignTo = 20,
    SelectionCenter = 21,
    FlipY = 22,
    FlipZ = 23,
    DeleteLastTri = 24,
    DeleteLastLine = 25,
    DeleteVert = 26,
    ManualTriangle = 27,
    AutoTriangle = 28,
    SliceXy = 29,
    Chizel = 30,  // offered in the Misc tools menu; does nothing beyond redrawing the menus
    LoadPart = 31,
    SavePart = 32,
    Benchmark = 33,
    ReverseFaces = 34,
    MoveToAbsolute = 35,
    SliceYz = 36,
    SliceXz = 37,
    SaveScreenshot = 38,
    Rainbow = 39,
    VertCleanup = 40,
    ManualFan = 41,
    PrevNextPage = 42,
    CurrentPath = 43,
    LoadBackdrop = 44,
    MouseLight = 45,
    CreateAtOffset = 46,
    MoveToOffset = 47,
    SelectConnected = 48,
    SplitShells = 49,
    PickPoints = 50,  // the measure tool
    Recover = 51,
    // Check and repair.
    CheckModel = 52,
    SelectProblems = 53,
    Weld = 54,
    RemoveBad = 55,  // degenerate, duplicate triangles and fins
    UnifyOrientation = 56,
    FillHoles = 57,
    MakePrintable = 58,
    PlaneCut = 59,
    PlaneAtX = 60,
    PlaneAtY = 61,
    PlaneAtZ = 62,
    ExportAs = 63,  // the format by the name's extension
    FitView = 64,   // distance, zoom and pan that fill the picture with the model or selection
};
constexpr int kCommandCount = 65;

struct MenuItem {
    char text[17] = {};  // exactly 16 characters
    char hotkey = ' ';   // ' ' for none; compared case-sensitively
    uint8_t width = 0;   // columns the entry occupies
    Kind kind = Kind::Label;
    uint8_t value = 0;  // menu, option flag, command code or value slot, by kind

    constexpr MenuItem() = default;
    constexpr MenuItem(const char (&itemText)[17], char key, uint8_t columns, Kind itemKind, uint8_t itemValue)
        : hotkey(key), width(columns), kind(itemKind), value(itemValue) {
        for (int i = 0; i < 17; ++i) text[i] = itemText[i];
    }
    constexpr MenuItem(const char (&itemText)[17], char key, uint8_t columns, Kind itemKind, Command code)
        : MenuItem(itemText, key, columns, itemKind, static_cast<uint8_t>(code)) {}
    // The command of a command item.
    constexpr Command command() const { return static_cast<Command>(value); }
};

constexpr int kItemCount = 217;
constexpr int kMenuLayoutCount = 34;  // submenus 1..34; menu 0 is the bar
constexpr int kMaxMenuLength = 19;

struct MenuLayout {
    uint8_t column;
    uint8_t row;
    uint8_t count;
    std::array<uint8_t, kMaxMenuLength> items;  // top to bottom
};

extern const std::array<MenuItem, kItemCount> kMenuItems;
extern const std::array<MenuLayout, kMenuLayoutCount> kMenuLayouts;

inline const MenuItem& menuItem(int item) { return kMenuItems[item]; }
inline std::string_view itemText(int item) { return {kMenuItems[item].text, 16}; }
// Layout of submenu m (1..34).
inline const MenuLayout& menuLayout(int menu) { return kMenuLayouts[menu - 1]; }
// Whether submenu m (1..34) lists the item.
inline bool layoutHasItem(int menu, int item) {
    if (menu < 1 || menu > kMenuLayoutCount) return false;
    const MenuLayout& layout = menuLayout(menu);
    for (int i = 0; i < layout.count; ++i)
        if (layout.items[i] == item) return true;
    return false;
}

// Items with a meaning of their own in the overlay and the browser.
constexpr int kItemCurrentPath = 145;
constexpr int kItemVertSelectr = 117;
constexpr int kItemMousePlot = 58;
// The plane cut's items in the Guillotine menu, one block at the end of the table.
constexpr int kItemPlaneCut = 208;
constexpr int kItemCapCut = 209;
constexpr int kItemPlaneAtX = 210;
constexpr int kItemPlaneAtY = 211;
constexpr int kItemPlaneAtZ = 212;
// File's " eXport as": the format by the name's extension.
constexpr int kItemExportAs = 213;
// View's "[_] show Problem": the problem marks over the model.
constexpr int kItemShowProblems = 214;
// The view items: the parallel projection in View, Fit in Camera.
constexpr int kItemOrthographic = 215;
constexpr int kItemFitView = 216;

// The selection's shell commands and the Measure menu, items 161..181.
constexpr int kItemSelectConnected = 161;
constexpr int kItemSplitShells = 162;
constexpr int kItemMeasure = 163;
constexpr int kItemPickPoints = 164;
constexpr int kItemPickDistance = 165;
constexpr int kItemPickAngle = 169;
constexpr int kItemSelectionSizeX = 171;
constexpr int kItemSelectionVolume = 175;
constexpr int kItemModelSizeX = 177;
constexpr int kItemModelVolume = 181;

// File's " reCovery copy".
constexpr int kItemRecover = 182;

// The check and repair items, one block at the end of the table.
constexpr int kItemCheckMenu = 183;  // "checK model" in Misc tools
constexpr int kItemCheck = 184;
constexpr int kItemSelectProblems = 185;
constexpr int kItemRepairMenu = 186;
constexpr int kItemCheckTriangles = 187;  // first of the read-only figures
constexpr int kItemCheckVolume = 198;     // last of them
constexpr int kItemWeldTolerance = 199;
constexpr int kItemWeld = 200;
constexpr int kItemRemoveBad = 201;
constexpr int kItemUnify = 202;
constexpr int kItemLargestHole = 203;
constexpr int kItemFillHoles = 204;
constexpr int kItemMakePrintable = 205;
constexpr int kItemHolesLeft = 206;
constexpr int kItemRepairChanged = 207;

// Status messages 1..33, each 25 characters (4, 7 and 10 are blank: unused); 15 to
// 18 report undo and redo, 23 to 25 the recovery copy, 26 to 31 the check and repairs,
// 32 and 33 the plane cut.
constexpr int kStatusMessageCount = 35;
// A message with a run of '#' shows the loop's status number there, right-aligned.
constexpr char kStatusNumberMark = '#';
constexpr int kStatusLength = 25;
// The text row that the status line, its messages and the import progress use.
constexpr int kStatusRow = 23;
extern const std::array<std::string_view, kStatusMessageCount> kStatusMessages;

// Text after "tool: " for each Tool; the last is the mouse-look tool while the stereo view is on.
extern const std::array<std::string_view, kToolCount + 1> kToolTexts;
