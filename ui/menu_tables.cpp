// The menu item table, the submenu layout table, the status messages and the tool
// names, written once as data and checked at compile time.
#include "ui/menu_tables.h"

#include "ui/menu_state.h"
#include "ui/values.h"

namespace {

// Checks at compile time that every item text is exactly 16 characters: byte 16 must be the
// terminator, and none of bytes 0 to 15 may be one. A 15-character text puts its terminator at
// index 15 and fails, and a 17-character text fails on byte 16. Bar items whose width is 8 still
// carry a full 16-character text padded with spaces. Used only in the static_assert below, so a
// bad row stops the build and is never found at run time.
constexpr bool textsAreSixteenCharacters(const std::array<MenuItem, kItemCount>& items) {
    for (const MenuItem& item : items) {
        // A terminator at 16 alone would pass a shorter text, so the loop below also rejects a
        // terminator anywhere earlier.
        if (item.text[16] != '\0') return false;
        for (int i = 0; i < 16; ++i)
            if (item.text[i] == '\0') return false;
    }
    return true;
}

// Checks each item's width against the one rule the drawing code expects. Items 1 to 4 are 8 wide,
// item 145 is 32, item 141 is 36 and all others are 16. For example i = 141 gives 36, the
// kRowCells the file browser fills per row, and i = 7 gives 16. Moving the path or file-row item
// to another index makes this fail until the index here is changed too.
constexpr bool widthsAndKindsValid(const std::array<MenuItem, kItemCount>& items) {
    for (int i = 0; i < kItemCount; ++i) {
        const int expected = (i >= 1 && i <= 4) ? 8 : i == 145 ? 32 : i == 141 ? 36 : 16;
        if (items[i].width != expected) return false;
        // The switch names the nine kinds the menus handle. Any other stored kind value reaches
        // default and fails, such as one made by casting a number.
        switch (items[i].kind) {
            case Kind::Label:
            case Kind::Submenu:
            case Kind::Checkbox:
            case Kind::Command:
            case Kind::ShownValue:
            case Kind::NumericField:
            case Kind::PartGroupLine:
            case Kind::PartNameLine:
            case Kind::FileRow: break;
            default: return false;
        }
    }
    return true;
}

// Checks each submenu layout and the items' links into them. Every layout needs 1 to
// kMaxMenuLength items, column 2 or 19 and row 4. It may list only existing item numbers and must
// leave the unused slots at 0. Submenu items must name a menu from 1 to kMenuLayoutCount, matching
// the layouts kept for menus 1 to 34.
constexpr bool layoutsValid(const std::array<MenuLayout, kMenuLayoutCount>& layouts,
                            const std::array<MenuItem, kItemCount>& items) {
    for (const MenuLayout& m : layouts) {
        // An empty layout or one longer than the item array is rejected before its items are read.
        if (m.count == 0 || m.count > kMaxMenuLength) return false;
        if (m.column != 2 && m.column != 19) return false;
        if (m.row != 4) return false;
        // Item 0 is a valid entry inside the count: it is the blank label some layouts use as a
        // spacer row.
        for (int k = 0; k < m.count; ++k)
            if (m.items[k] >= kItemCount) return false;
        // Aggregate initialisation fills unlisted slots with 0. A non-zero slot past the count
        // therefore means the count is smaller than the list. For example, 15 items listed with a
        // count of 14 leaves items[14] non-zero and fails.
        for (int k = m.count; k < kMaxMenuLength; ++k)
            if (m.items[k] != 0) return false;
    }
    // Every submenu item opens a menu that exists.
    for (const MenuItem& item : items)
        if (item.kind == Kind::Submenu && (item.value < 1 || item.value > kMenuLayoutCount)) return false;
    // Only the bar (menu 0) has no layout here. That is why the submenu range starts at 1.
    return true;
}

}  // namespace

// One row per item, in item-number order. Each row holds the 16-character text, a character, the
// width, the kind and a value whose meaning depends on the kind. A Submenu's value is its menu
// number, a Command's its command code, a Checkbox's its flag, and a ShownValue's or
// NumericField's its value slot. Labels, file rows and part lines carry 0. Layouts, and the kItem
// constants of the last block, refer to items by position. Inserting a row anywhere but the end
// therefore shifts every later number.
constexpr std::array<MenuItem, kItemCount> kItemTable = {{
    {"                ", ' ', 16, Kind::Label, 0},                           // 0
    {"  File          ", 'f', 8, Kind::Submenu, 1},                          // 1
    {"  Edit          ", 'e', 8, Kind::Submenu, 2},                          // 2
    {"  View          ", 'v', 8, Kind::Submenu, 3},                          // 3
    {" Camera         ", 'c', 8, Kind::Submenu, 4},                          // 4
    {" Quit           ", 'q', 16, Kind::Command, Command::Quit},             // 5
    {" Open           ", 'o', 16, Kind::Submenu, 30},                        // 6
    {" Save           ", 's', 16, Kind::Command, Command::Save},             // 7
    {" save As        ", 'a', 16, Kind::Command, Command::SaveAs},           // 8
    {"current totals  ", ' ', 16, Kind::Label, 0},                           // 9
    {"verteces        ", ' ', 16, Kind::ShownValue, 0},                      // 10
    {"triangles       ", ' ', 16, Kind::ShownValue, 1},                      // 11
    {"lines           ", ' ', 16, Kind::ShownValue, 2},                      // 12
    {" exPort stl     ", 'p', 16, Kind::Command, Command::ExportStl},        // 13
    {"---- close -----", '-', 16, Kind::Command, Command::Close},            // 14
    {"[_] show veRts  ", 'r', 16, Kind::Checkbox, 0},                        // 15
    {"[_] show Tris   ", 't', 16, Kind::Checkbox, 1},                        // 16
    {"[_] show Lines  ", 'l', 16, Kind::Checkbox, 2},                        // 17
    {"                ", ' ', 16, Kind::PartGroupLine, 0},                   // 18
    {"[_] Backface    ", 'b', 16, Kind::Checkbox, 4},                        // 19
    {"    culling     ", ' ', 16, Kind::Label, 0},                           // 20
    {"CXY             ", ' ', 16, Kind::ShownValue, 4},                      // 21
    {"CXZ             ", ' ', 16, Kind::ShownValue, 5},                      // 22
    {"CYZ             ", ' ', 16, Kind::ShownValue, 6},                      // 23
    {"distance        ", ' ', 16, Kind::ShownValue, 7},                      // 24
    {"scaling         ", ' ', 16, Kind::ShownValue, 8},                      // 25
    {"[_] show Grid   ", 'g', 16, Kind::Checkbox, 5},                        // 26
    {"froNt view      ", 'n', 16, Kind::Command, Command::FrontView},        // 27
    {"Back view       ", 'b', 16, Kind::Command, Command::BackView},         // 28
    {"Top view        ", 't', 16, Kind::Command, Command::TopView},          // 29
    {"bOttom view     ", 'o', 16, Kind::Command, Command::BottomView},       // 30
    {"Left side view  ", 'l', 16, Kind::Command, Command::LeftSideView},     // 31
    {"Right side view ", 'r', 16, Kind::Command, Command::RightSideView},    // 32
    {"new verteX      ", 'x', 16, Kind::Submenu, 5},                         // 33
    {"new Line        ", 'l', 16, Kind::Submenu, 6},                         // 34
    {"new Triangle    ", 't', 16, Kind::Submenu, 7},                         // 35
    {"new quAd        ", 'a', 16, Kind::Submenu, 8},                         // 36
    {"new cUbe        ", 'u', 16, Kind::Submenu, 9},                         // 37
    {"h offset        ", ' ', 16, Kind::ShownValue, 9},                      // 38
    {"v offset        ", ' ', 16, Kind::ShownValue, 10},                     // 39
    {"[_] Wireframe   ", 'w', 16, Kind::Checkbox, 6},                        // 40
    {"[_] locK view   ", 'k', 16, Kind::Checkbox, 3},                        // 41
    {"X1              ", '1', 16, Kind::NumericField, 50},                   // 42
    {"Y1              ", ' ', 16, Kind::NumericField, 51},                   // 43
    {"Z1              ", ' ', 16, Kind::NumericField, 52},                   // 44
    {"X2              ", '2', 16, Kind::NumericField, 53},                   // 45
    {"Y2              ", ' ', 16, Kind::NumericField, 54},                   // 46
    {"Z2              ", ' ', 16, Kind::NumericField, 55},                   // 47
    {"X3              ", '3', 16, Kind::NumericField, 56},                   // 48
    {"Y3              ", ' ', 16, Kind::NumericField, 57},                   // 49
    {"Z3              ", ' ', 16, Kind::NumericField, 58},                   // 50
    {"X4              ", '4', 16, Kind::NumericField, 59},                   // 51
    {"Y4              ", ' ', 16, Kind::NumericField, 60},                   // 52
    {"Z4              ", ' ', 16, Kind::NumericField, 61},                   // 53
    {".... create ....", '.', 16, Kind::Command, Command::Create},           // 54
    {"siZe            ", 'z', 16, Kind::NumericField, 62},                   // 55
    {"Selection...    ", 's', 16, Kind::Submenu, 10},                        // 56
    {"Delete last vert", 'd', 16, Kind::Command, Command::DeleteLastVert},   // 57
    {"[_] Mouse plot  ", 'm', 16, Kind::Checkbox, 7},                        // 58
    {"sl. eNtire model", 'n', 16, Kind::Command, Command::SelectAll},        // 59
    {"cLear selection ", 'l', 16, Kind::Command, Command::ClearSelection},   // 60
    {"[_] Only select ", 'o', 16, Kind::Checkbox, 8},                        // 61
    {"   visible parts", ' ', 16, Kind::Label, 0},                           // 62
    {"Move selection  ", 'm', 16, Kind::Submenu, 11},                        // 63
    {"dUplicate       ", 'u', 16, Kind::Submenu, 12},                        // 64
    {"Rotate selection", 'r', 16, Kind::Submenu, 13},                        // 65
    {"Delete selection", 'd', 16, Kind::Submenu, 21},                        // 66
    {"selection total:", ' ', 16, Kind::Label, 0},                           // 67
    {"triangles       ", ' ', 16, Kind::ShownValue, 11},                     // 68
    {"XY angle        ", '2', 16, Kind::NumericField, 63},                   // 69
    {"XZ angle        ", ' ', 16, Kind::NumericField, 64},                   // 70
    {"YZ angle        ", ' ', 16, Kind::NumericField, 65},                   // 71
    {"....confirm.....", '.', 16, Kind::Command, Command::Confirm},          // 72
    {"scaLe selection ", 'l', 16, Kind::Submenu, 14},                        // 73
    {"[_] select Tool ", 't', 16, Kind::Checkbox, 9},                        // 74
    {"drawdepth       ", 'd', 16, Kind::NumericField, 66},                   // 75
    {"X scale         ", '2', 16, Kind::NumericField, 67},                   // 76
    {"Y scale         ", ' ', 16, Kind::NumericField, 68},                   // 77
    {"Z scale         ", ' ', 16, Kind::NumericField, 69},                   // 78
    {"[_] Unselect    ", 'u', 16, Kind::Checkbox, 10},                       // 79
    {" New            ", 'n', 16, Kind::Command, Command::New},              // 80
    {"create Primitive", 'p', 16, Kind::Submenu, 15},                        // 81
    {"new Disc        ", 'd', 16, Kind::Submenu, 16},                        // 82
    {"new cYlinder    ", 'y', 16, Kind::Submenu, 17},                        // 83
    {"new cOne        ", 'o', 16, Kind::Submenu, 18},                        // 84
    {"Radius1         ", 'r', 16, Kind::NumericField, 82},                   // 85
    {"Height          ", 'h', 16, Kind::NumericField, 83},                   // 86
    {"sIdes           ", 'i', 16, Kind::NumericField, 12},                   // 87
    {"<- part group ->", ' ', 16, Kind::Command, Command::PartGroup},        // 88
    {"part Names      ", 'n', 16, Kind::Submenu, 19},                        // 89
    {"                ", ' ', 16, Kind::PartNameLine, 0},                    // 90
    {"By part group   ", 'b', 16, Kind::Submenu, 20},                        // 91
    {"reassigN to     ", 'n', 16, Kind::Command, Command::ReassignTo},       // 92
    {"selection center", ' ', 16, Kind::Command, Command::SelectionCenter},  // 93
    {"[_] absolute co.", ' ', 16, Kind::Checkbox, 11},                       // 94
    {"[_] remove verts", ' ', 16, Kind::Checkbox, 12},                       // 95
    {"Actions         ", 'a', 16, Kind::Submenu, 22},                        // 96
    {"flip X          ", 'x', 16, Kind::Command, Command::FlipX},            // 97
    {"flip Y          ", 'y', 16, Kind::Command, Command::FlipY},            // 98
    {"flip Z          ", 'z', 16, Kind::Command, Command::FlipZ},            // 99
    {"Misc tools      ", 'm', 16, Kind::Submenu, 23},                        // 100
    {"delete last Tri ", 't', 16, Kind::Command, Command::DeleteLastTri},    // 101
    {"deLete last line", 'l', 16, Kind::Command, Command::DeleteLastLine},   // 102
    {"vert edIt       ", 'i', 16, Kind::Submenu, 25},                        // 103
    {"Manual triangle ", 'm', 16, Kind::Command, Command::ManualTriangle},   // 104
    {"Auto triangle   ", 'a', 16, Kind::Command, Command::AutoTriangle},     // 105
    {"Guillotine      ", 'g', 16, Kind::Submenu, 26},                        // 106
    {"dRill press     ", 'r', 16, Kind::Submenu, 24},                        // 107
    {"screenX         ", ' ', 16, Kind::NumericField, 13},                   // 108
    {"screenY         ", ' ', 16, Kind::NumericField, 14},                   // 109
    {"cHizel          ", 'h', 16, Kind::Command, Command::Chizel},           // 110
    {"Load part from  ", 'l', 16, Kind::Command, Command::LoadPart},         // 111
    {"save To file    ", 't', 16, Kind::Command, Command::SavePart},         // 112
    {"Benchmark       ", 'b', 16, Kind::Command, Command::Benchmark},        // 113
    {"reverse fAces   ", 'a', 16, Kind::Command, Command::ReverseFaces},     // 114
    {"Move to absolute", 'm', 16, Kind::Command, Command::MoveToAbsolute},   // 115
    {"Delete vert     ", 'd', 16, Kind::Command, Command::DeleteVert},       // 116
    {"[_] vert Selectr", 's', 16, Kind::Checkbox, 13},                       // 117
    {"Slice xy plane  ", 's', 16, Kind::Command, Command::SliceXy},          // 118
    {"sLice yz plane  ", 'l', 16, Kind::Command, Command::SliceYz},          // 119
    {"slIce xz plane  ", 'i', 16, Kind::Command, Command::SliceXz},          // 120
    {"[_] model Colors", 'c', 16, Kind::Checkbox, 14},                       // 121
    {"Change color    ", 'c', 16, Kind::Submenu, 27},                        // 122
    {" (range is 0-31)", ' ', 16, Kind::Label, 0},                           // 123
    {"Red             ", 'r', 16, Kind::NumericField, 15},                   // 124
    {"Green           ", 'g', 16, Kind::NumericField, 16},                   // 125
    {"Blue            ", 'b', 16, Kind::NumericField, 17},                   // 126
    {"save scReenshot ", 'r', 16, Kind::Command, Command::SaveScreenshot},   // 127
    {"Red             ", 'r', 16, Kind::NumericField, 18},                   // 128
    {"Green           ", 'g', 16, Kind::NumericField, 19},                   // 129
    {"Blue            ", 'b', 16, Kind::NumericField, 20},                   // 130
    {"deFault color   ", 'f', 16, Kind::Submenu, 28},                        // 131
    {"[_]Connect edges", 'c', 16, Kind::Checkbox, 15},                       // 132
    {"[_]Unselect dupe", 'u', 16, Kind::Checkbox, 16},                       // 133
    {"rainbOw         ", 'o', 16, Kind::Command, Command::Rainbow},          // 134
    {"slice siZe      ", 'z', 16, Kind::NumericField, 84},                   // 135
    {"vert Cleanup    ", 'c', 16, Kind::Command, Command::VertCleanup},      // 136
    {"new Ring        ", 'r', 16, Kind::Submenu, 29},                        // 137
    {"rAdius2         ", 'a', 16, Kind::NumericField, 85},                   // 138
    {"manual Fan      ", 'f', 16, Kind::Command, Command::ManualFan},        // 139
    {"[_]Hide selected", 'h', 16, Kind::Checkbox, 17},                       // 140
    {"                ", ' ', 36, Kind::FileRow, 0},                         // 141
    {"filename Entry  ", 'e', 16, Kind::Command, Command::FilenameEntry},    // 142
    {"<prev page next>", ' ', 16, Kind::Command, Command::PrevNextPage},     // 143
    {"[_] All files   ", 'a', 16, Kind::Checkbox, 18},                       // 144
    {" (current path) ", ' ', 32, Kind::Command, Command::CurrentPath},      // 145
    {"lOad backdrop   ", 'o', 16, Kind::Command, Command::LoadBackdrop},     // 146
    {"[_] plot Chain  ", 'c', 16, Kind::Checkbox, 19},                       // 147
    {"[_] Stereo view ", 's', 16, Kind::Checkbox, 20},                       // 148
    {"seParatin       ", 'p', 16, Kind::NumericField, 25},                   // 149
    {"coNtrast        ", 'n', 16, Kind::NumericField, 26},                   // 150
    {"[_] Quick render", 'q', 16, Kind::Checkbox, 21},                       // 151
    {"light Source    ", 's', 16, Kind::Submenu, 31},                        // 152
    {"LXY             ", ' ', 16, Kind::NumericField, 86},                   // 153
    {"LYZ             ", ' ', 16, Kind::NumericField, 87},                   // 154
    {"Mouse light     ", 'm', 16, Kind::Command, Command::MouseLight},       // 155
    {"Create at offset", 'c', 16, Kind::Command, Command::CreateAtOffset},   // 156
    {"X5              ", '5', 16, Kind::NumericField, 90},                   // 157
    {"Y5              ", ' ', 16, Kind::NumericField, 91},                   // 158
    {"Z5              ", ' ', 16, Kind::NumericField, 92},                   // 159
    {"mOve to offset  ", 'o', 16, Kind::Command, Command::MoveToOffset},     // 160
    {"select Connected", 'c', 16, Kind::Command, Command::SelectConnected},  // 161
    {"split sHells    ", 'h', 16, Kind::Command, Command::SplitShells},      // 162
    {"meAsure         ", 'a', 16, Kind::Submenu, kMenuMeasure},              // 163
    {"Pick points     ", 'p', 16, Kind::Command, Command::PickPoints},       // 164
    {"distance        ", ' ', 16, Kind::ShownValue, Slot::PickDistance},     // 165
    {" along X        ", ' ', 16, Kind::ShownValue, Slot::PickDx},           // 166
    {" along Y        ", ' ', 16, Kind::ShownValue, Slot::PickDy},           // 167
    {" along Z        ", ' ', 16, Kind::ShownValue, Slot::PickDz},           // 168
    {"angle           ", ' ', 16, Kind::ShownValue, Slot::PickAngle},        // 169
    {"selection box:  ", ' ', 16, Kind::Label, 0},                           // 170
    {"size X          ", ' ', 16, Kind::ShownValue, Slot::SelectionSizeX},   // 171
    {"size Y          ", ' ', 16, Kind::ShownValue, Slot::SelectionSizeY},   // 172
    {"size Z          ", ' ', 16, Kind::ShownValue, Slot::SelectionSizeZ},   // 173
    {"area            ", ' ', 16, Kind::ShownValue, Slot::SelectionArea},    // 174
    {"volume          ", ' ', 16, Kind::ShownValue, Slot::SelectionVolume},  // 175
    {"whole model box:", ' ', 16, Kind::Label, 0},                           // 176
    {"size X          ", ' ', 16, Kind::ShownValue, Slot::ModelSizeX},       // 177
    {"size Y          ", ' ', 16, Kind::ShownValue, Slot::ModelSizeY},       // 178
    {"size Z          ", ' ', 16, Kind::ShownValue, Slot::ModelSizeZ},       // 179
    {"area            ", ' ', 16, Kind::ShownValue, Slot::ModelArea},        // 180
    {"volume          ", ' ', 16, Kind::ShownValue, Slot::ModelVolume},      // 181
    {" reCovery copy  ", 'c', 16, Kind::Command, Command::Recover},          // 182
    // Check and repair.
    {"checK model     ", 'k', 16, Kind::Submenu, kMenuCheck},                 // 183
    {"Check           ", 'c', 16, Kind::Command, Command::CheckModel},        // 184
    {"Select problems ", 's', 16, Kind::Command, Command::SelectProblems},    // 185
    {"Repair...       ", 'r', 16, Kind::Submenu, kMenuRepair},                // 186
    {"triangles       ", ' ', 16, Kind::ShownValue, Slot::CheckTriangles},    // 187
    {"shells          ", ' ', 16, Kind::ShownValue, Slot::Shells},            // 188
    {"open edges      ", ' ', 16, Kind::ShownValue, Slot::OpenEdges},         // 189
    {"non-manifold    ", ' ', 16, Kind::ShownValue, Slot::NonManifoldEdges},  // 190
    {"flipped edges   ", ' ', 16, Kind::ShownValue, Slot::FlippedEdges},      // 191
    {"degenerate      ", ' ', 16, Kind::ShownValue, Slot::Degenerate},        // 192
    {"duplicates      ", ' ', 16, Kind::ShownValue, Slot::Duplicates},        // 193
    {"box X           ", ' ', 16, Kind::ShownValue, Slot::BoxX},              // 194
    {"box Y           ", ' ', 16, Kind::ShownValue, Slot::BoxY},              // 195
    {"box Z           ", ' ', 16, Kind::ShownValue, Slot::BoxZ},              // 196
    {"area            ", ' ', 16, Kind::ShownValue, Slot::Area},              // 197
    {"volume          ", ' ', 16, Kind::ShownValue, Slot::Volume},            // 198
    {"weld Tolerance  ", 't', 16, Kind::NumericField, Slot::WeldTolerance},   // 199
    {"Weld            ", 'w', 16, Kind::Command, Command::Weld},              // 200
    {"Del degen/dup/fn", 'd', 16, Kind::Command, Command::RemoveBad},         // 201
    {"Unify facing    ", 'u', 16, Kind::Command, Command::UnifyOrientation},  // 202
    {"Largest hole    ", 'l', 16, Kind::NumericField, Slot::LargestHole},     // 203
    {"Fill holes      ", 'f', 16, Kind::Command, Command::FillHoles},         // 204
    {"make Printable  ", 'p', 16, Kind::Command, Command::MakePrintable},     // 205
    {"holes left      ", ' ', 16, Kind::ShownValue, Slot::HolesLeft},         // 206
    {"changed         ", ' ', 16, Kind::ShownValue, Slot::RepairChanged},     // 207
    {"Plane cut       ", 'p', 16, Kind::Command, Command::PlaneCut},          // 208 kItemPlaneCut
    {"[_] Cap cut     ", 'c', 16, Kind::Checkbox, Flag::CapCut},              // 209 kItemCapCut
    {"plane at X1     ", 'x', 16, Kind::Command, Command::PlaneAtX},          // 210 kItemPlaneAtX
    {"plane at Y1     ", 'y', 16, Kind::Command, Command::PlaneAtY},          // 211 kItemPlaneAtY
    {"plane at Z1     ", 'z', 16, Kind::Command, Command::PlaneAtZ},          // 212 kItemPlaneAtZ
    {" eXport as      ", 'x', 16, Kind::Command, Command::ExportAs},          // 213 kItemExportAs
    {"[_] show Problem", 'p', 16, Kind::Checkbox, Flag::ShowProblems},        // 214 kItemShowProblems
    {"[_] orthogrAphic", 'a', 16, Kind::Checkbox, Flag::Orthographic},        // 215 kItemOrthographic
    {"Fit to window   ", 'f', 16, Kind::Command, Command::FitView},           // 216 kItemFitView
}};

// Column and row of the first item, item count, items top to bottom.
constexpr std::array<MenuLayout, kMenuLayoutCount> kLayoutTable = {{
    {2, 4, 15, {14, 80, 6, 7, 8, 5, 13, 127, 0, 9, 10, 11, 12, 182, kItemExportAs}},  // 1, opened by item 1
    {2, 4, 11, {14, 81, 89, 56, 100, 163, 131, 0, 88, 18, 111}},                      // 2, opened by item 2
    {2,
     4,
     18,
     {14, 15, 16, 17, 0, 26, 19, 20, 40, 140, 121, 75, 150, 146, 151, 152, kItemShowProblems, kItemOrthographic}},  // 3
    {2,
     4,
     18,
     {14, 21, 22, 23, 24, 25, 38, 39, 27, 28, 29, 30, 31, 32, 41, 148, 149, kItemFitView}},  // 4, opened by item 4
    {19, 4, 6, {14, 58, 42, 43, 44, 54}},                                                    // 5, opened by item 33
    {19, 4, 10, {14, 58, 42, 43, 44, 45, 46, 47, 147, 54}},                                  // 6, opened by item 34
    {19, 4, 12, {14, 58, 42, 43, 44, 45, 46, 47, 48, 49, 50, 54}},                           // 7, opened by item 35
    {19, 4, 15, {14, 58, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54}},               // 8, opened by item 36
    {19, 4, 7, {14, 58, 42, 43, 44, 55, 54}},                                                // 9, opened by item 37
    {2, 4, 14, {14, 59, 60, 161, 162, 91, 74, 79, 61, 62, 96, 0, 67, 68}},                   // 10, opened by item 56
    {19, 4, 7, {14, 58, 94, 157, 158, 159, 72}},                                             // 11, opened by item 63
    {19, 4, 9, {14, 132, 133, 58, 94, 157, 158, 159, 72}},                                   // 12, opened by item 64
    {19, 4, 10, {14, 58, 93, 42, 43, 44, 69, 70, 71, 72}},                                   // 13, opened by item 65
    {19, 4, 10, {14, 58, 93, 42, 43, 44, 76, 77, 78, 72}},                                   // 14, opened by item 73
    {2, 4, 12, {14, 88, 18, 33, 34, 35, 36, 37, 82, 83, 84, 137}},                           // 15, opened by item 81
    {19, 4, 8, {14, 58, 42, 43, 44, 85, 87, 54}},                                            // 16, opened by item 82
    {19, 4, 9, {14, 58, 42, 43, 44, 85, 86, 87, 54}},                                        // 17, opened by item 83
    {19, 4, 9, {14, 58, 42, 43, 44, 85, 86, 87, 54}},                                        // 18, opened by item 84
    {19, 4, 10, {14, 88, 90, 90, 90, 90, 90, 90, 90, 90}},                                   // 19, opened by item 89
    {19, 4, 10, {14, 88, 18, 18, 18, 18, 18, 18, 18, 18}},                                   // 20, opened by item 91
    {19, 4, 3, {14, 95, 72}},                                                                // 21, opened by item 66
    {2, 4, 15, {14, 63, 64, 65, 73, 66, 97, 98, 99, 112, 114, 122, 92, 88, 18}},             // 22, opened by item 96
    {2, 4, 13, {14, 57, 101, 102, 103, 104, 139, 105, 106, 107, 136, 113, 183}},             // 23, opened by item 100
    {19, 4, 7, {14, 58, 42, 43, 85, 135, 72}},                                               // 24, opened by item 107
    {19, 4, 13, {14, 58, 117, 42, 43, 44, 115, 116, 156, 160, 157, 158, 159}},               // 25, opened by item 103
    {19,
     4,
     19,
     {14, 58, 42, 43, 44, 45, 46, 47, 48, 49, 50, 118, 119, 120, kItemPlaneCut, kItemCapCut, kItemPlaneAtX,
      kItemPlaneAtY, kItemPlaneAtZ}},                   // 26, opened by item 106
    {19, 4, 7, {14, 123, 124, 125, 126, 134, 72}},      // 27, opened by item 122
    {19, 4, 5, {14, 123, 128, 129, 130}},               // 28, opened by item 131
    {19, 4, 9, {14, 58, 42, 43, 44, 85, 138, 87, 54}},  // 29, opened by item 137
    {2,
     4,
     19,
     {14, 142, 144, 143, 141, 141, 141, 141, 141, 141, 141, 141, 141, 141, 141, 141, 141, 141,
      145}},                          // 30, opened by item 6
    {19, 4, 4, {14, 153, 154, 155}},  // 31, opened by item 152
    {2,
     4,
     19,
     {14, 164, 165, 166, 167, 168, 169, 170, 171, 172, 173, 174, 175, 176, 177, 178, 179, 180, 181}},  // 32, by 163
    // Check and repair: the figures beside Misc tools, the repairs in its place.
    {19, 4, 16, {14, 184, 185, 186, 187, 188, 189, 190, 191, 192, 193, 194, 195, 196, 197, 198}},  // 33, by item 183
    {2, 4, 10, {14, 199, 200, 201, 202, 203, 204, 205, 206, 207}},                                 // 34, by item 186
}};

// 217 items, numbered 0 to 216, and 34 layouts. kLayoutTable[i] is menu i + 1, so the file
// browser, menu 30, is index 29.
static_assert(kItemTable.size() == 217 && kLayoutTable.size() == 34);
// These checks tie each named item constant to the row it must point at. If rows shift, the build
// fails here instead of a menu quietly running the wrong command or flag.
static_assert(kItemTable[kItemExportAs].command() == Command::ExportAs, "export As is the item kItemExportAs names");
// The problem marks' checkbox must be a Checkbox and carry the ShowProblems flag, both checked
// here.
static_assert(kItemTable[kItemShowProblems].kind == Kind::Checkbox &&
                  kItemTable[kItemShowProblems].value == Flag::ShowProblems,
              "the problem marks' checkbox is the item named for it");
// Checks the orthographic checkbox and Fit to window, the last two rows of the table.
static_assert(kItemTable[kItemOrthographic].value == Flag::Orthographic &&
                  kItemTable[kItemFitView].command() == Command::FitView,
              "the view items are the block at the end of the table");
// Checks the first, second and last of the plane-cut block (208 to 212). The two items between are
// covered only by their position.
static_assert(kItemTable[kItemPlaneCut].command() == Command::PlaneCut &&
                  kItemTable[kItemCapCut].value == Flag::CapCut &&
                  kItemTable[kItemPlaneAtZ].command() == Command::PlaneAtZ,
              "the plane cut's named items are the block at the end of the table");
// The three table checks run here in the compiler. A failure names the broken rule in its message.
static_assert(textsAreSixteenCharacters(kItemTable), "every item text is exactly 16 characters");
// Kinds are checked alongside the widths, in one pass per item.
static_assert(widthsAndKindsValid(kItemTable), "bar items 8 wide, path 32, file rows 36, others 16; no kind 8");
// Layout checks also look through kItemTable, so submenu values and layout item numbers must agree
// with both tables.
static_assert(layoutsValid(kLayoutTable, kItemTable), "layouts list existing items at column 2 or 19, row 4");
// The file browser, the largest menu, ends on row 22, just above the status row.
static_assert(kLayoutTable[29].count == 19 && kLayoutTable[29].row + kLayoutTable[29].count - 1 == 22);

// Run-time copies of the checked constexpr tables, for the code that reads items and layouts while
// the program runs. Any change made to the tables above passes through the static_asserts before
// it reaches these.
const std::array<MenuItem, kItemCount> kMenuItems = kItemTable;
const std::array<MenuLayout, kMenuLayoutCount> kMenuLayouts = kLayoutTable;

// The status message texts, kStatusMessageCount in all. Each is padded with spaces to
// kStatusLength, so printing a message whole covers every character of the one before it. For
// example, "Canceled." is 9 characters followed by 16 spaces, making 25. The entries that are all
// spaces print as a blank status field.
constexpr std::array<std::string_view, kStatusMessageCount> kMessageTable = {
    "                         ", "Canceled.                ", "Error: not an KV file    ", "Error: invalid file      ",
    "                         ", "File saved.              ", "File loaded.             ", "                         ",
    "Model cleared!           ", "Deleted!                 ", "                         ", "Nothing selected!        ",
    "Screenshot saved.        ", "Error: can't open file   ", "verts cleaned.           ", "Undone.                  ",
    "Redone.                  ", "Nothing to undo.         ", "Nothing to redo.         ", "Error: result not finite ",
    "Error: radius/slice size ", "Error: out of memory     ", "Out of free part groups. ", "Recovery copy found.     ",
    "Recovery copy loaded.    ", "No recovery copy.        ", "Model is closed.         ", "Open edges found.        ",
    "Non-manifold edges found.", "Flipped edges found.     ", "Not better: put back.    ", "Nothing to repair.       ",
    "Open cut chains: #####   ", "Error: plane not defined ", "Not with stereo view.    ",
};

// Compares each message's length with kStatusLength. A message one character short or long fails
// the static_assert below instead of leaving or cutting characters on the status row.
constexpr bool messagesHaveLength(const std::array<std::string_view, kStatusMessageCount>& table) {
    for (std::string_view m : table)
        if (m.size() != kStatusLength) return false;
    return true;
}
// Checked in the compiler, like the item tables, so every message length is fixed before the
// program runs.
static_assert(messagesHaveLength(kMessageTable), "status messages are printed whole, 25 characters");

// Run-time copy of the checked message table.
const std::array<std::string_view, kStatusMessageCount> kStatusMessages = kMessageTable;

// Tool names in Tool's order, from MouseLook (0) to Measure (9), plus an eleventh entry, "stereo
// view", that has no Tool value. That makes kToolCount + 1 entries. Unlike the status messages,
// these texts differ in length. Adding a Tool value means adding its text at the same index, ahead
// of the stereo entry.
const std::array<std::string_view, kToolCount + 1> kToolTexts = {
    "mouselook",
    "mouse plot (R-click to end)",
    "selection",
    "autotriangle (R-click to end)",
    "manualtriangle (R-click to end)",
    "FPS (R-click to end) ",
    "vertex edit",
    "manual fan (R-click to end)",
    "mouse light (R-click to end)",
    "measure (R-click to end)",
    "stereo view",
};
