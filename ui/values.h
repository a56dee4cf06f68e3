// Value slots (numbers shown or typed in the menus) and option flags (checkboxes).
// The commands unpack their inputs from here; the renderer gets a RenderOptions
// record built from them. Slots are named by their slot number everywhere.
#pragma once

#include <array>
#include <cassert>
#include <cstdint>

#include "model/model.h"
#include "render/rasterizer.h"

namespace Flag {
enum : int {
    ShowVerts = 0,
    ShowTris = 1,
    ShowLines = 2,
    LockView = 3,
    Backface = 4,
    ShowGrid = 5,
    Wireframe = 6,
    MousePlot = 7,
    OnlySelect = 8,
    SelectTool = 9,
    Unselect = 10,
    AbsoluteCo = 11,
    RemoveVerts = 12,
    VertSelectr = 13,
    ModelColors = 14,
    ConnectEdges = 15,
    UnselectDupe = 16,
    HideSelected = 17,
    AllFiles = 18,
    PlotChain = 19,
    StereoView = 20,
    QuickRender = 21,
    CapCut = 22,
    ShowProblems = 23,  // View's problem marks
    Orthographic = 24,
};
}

namespace Slot {
enum : int {
    VertexCount = 0,
    TriangleCount = 1,
    LineCount = 2,
    Cxy = 4,
    Cxz = 5,
    Cyz = 6,
    Distance = 7,
    Scaling = 8,
    HOffset = 9,
    VOffset = 10,
    SelectedCount = 11,
    Sides = 12,
    ScreenX = 13,
    ScreenY = 14,
    ChangeRed = 15,
    ChangeGreen = 16,
    ChangeBlue = 17,
    DefaultRed = 18,
    DefaultGreen = 19,
    DefaultBlue = 20,
    Separation = 25,
    Contrast = 26,
    X1 = 50,
    Y1 = 51,
    Z1 = 52,
    X2 = 53,
    X3 = 56,
    X4 = 59,
    Size = 62,
    XyAngle = 63,
    XzAngle = 64,
    YzAngle = 65,
    Drawdepth = 66,
    XScale = 67,
    YScale = 68,
    ZScale = 69,
    WorkX = 70,
    Radius1 = 82,
    Height = 83,
    SliceSize = 84,
    Radius2 = 85,
    Lxy = 86,
    Lyz = 87,
    X5 = 90,
    // The Measure menu's read-only fields; NaN where there is nothing to measure.
    PickDistance = 94,
    PickDx = 95,
    PickDy = 96,
    PickDz = 97,
    PickAngle = 98,  // degrees
    SelectionSizeX = 99,
    SelectionSizeY = 100,
    SelectionSizeZ = 101,
    SelectionArea = 102,
    SelectionVolume = 103,
    ModelSizeX = 104,
    ModelSizeY = 105,
    ModelSizeZ = 106,
    ModelArea = 107,
    ModelVolume = 108,
    // The check's figures and the repairs' inputs and results.
    CheckTriangles = 28,
    Shells = 29,
    OpenEdges = 30,
    NonManifoldEdges = 31,
    FlippedEdges = 32,
    Degenerate = 33,
    Duplicates = 34,
    HolesLeft = 35,
    LargestHole = 36,
    RepairChanged = 37,
    BoxX = 109,
    BoxY = 110,
    BoxZ = 111,
    Area = 112,
    Volume = 113,
    WeldTolerance = 114,
};
}

constexpr int kIntSlotCount = 38;
constexpr int kFirstFloatSlot = 50;
constexpr int kLastFloatSlot = 114;

struct Values {
    std::array<int32_t, kIntSlotCount> intSlots{};
    std::array<float, kLastFloatSlot - kFirstFloatSlot + 1> floatSlots{};  // slots 50..114
    uint32_t optionFlags = 0;
};

inline bool isIntSlot(int slot) { return slot >= 0 && slot < kIntSlotCount; }
inline bool isFloatSlot(int slot) { return slot >= kFirstFloatSlot && slot <= kLastFloatSlot; }

// Start values: sides 18, default colour 10/10/10, separation 15, contrast 160,
// drawdepth 1000000, scales 1, radius and height 10, slice size 0.2;
// options show Tris, show Lines, show Grid and Quick render on.
void initValues(Values& values);

// The float value of a slot (integer slots converted).
float readSlot(const Values& values, int slot);
// Stores a value computed in double, rounding once: to the nearest float for
// float slots, to the nearest integer (halves to even) for integer slots.
void storeSlot(Values& values, int slot, double value);
// Whether storeSlot keeps `value` as a number of the slot's type: a float slot
// refuses what rounds to infinity and what is not 0 but rounds to 0, an integer
// slot what rounds beyond 32 bits. NaN is never held.
bool slotCanHold(int slot, double value);

inline int32_t& intSlot(Values& values, int slot) {
    assert(isIntSlot(slot) && "not an integer slot");
    return values.intSlots[slot];
}
inline int32_t intSlot(const Values& values, int slot) {
    assert(isIntSlot(slot) && "not an integer slot");
    return values.intSlots[slot];
}
inline float& floatSlot(Values& values, int slot) {
    assert(isFloatSlot(slot) && "not a float slot");
    return values.floatSlots[slot - kFirstFloatSlot];
}
inline float floatSlot(const Values& values, int slot) {
    assert(isFloatSlot(slot) && "not a float slot");
    return values.floatSlots[slot - kFirstFloatSlot];
}

// The point whose x is in slot xSlot (X1, X2, X3, X4, X5, WorkX, ...), y and z after it.
inline Vec3 readPoint(const Values& values, int xSlot) {
    return Vec3{floatSlot(values, xSlot), floatSlot(values, xSlot + 1), floatSlot(values, xSlot + 2)};
}
inline void storePoint(Values& values, int xSlot, Vec3 p) {
    floatSlot(values, xSlot) = p.x;
    floatSlot(values, xSlot + 1) = p.y;
    floatSlot(values, xSlot + 2) = p.z;
}

inline bool optionSet(const Values& values, int flag) {
    assert(flag >= 0 && flag < 32 && "not an option flag");
    return ((values.optionFlags >> flag) & 1u) != 0;
}
inline void toggleOption(Values& values, int flag) { values.optionFlags ^= 1u << flag; }
inline void setOption(Values& values, int flag, bool on) {
    if (on)
        values.optionFlags |= 1u << flag;
    else
        values.optionFlags &= ~(1u << flag);
}

// What the renderer needs of the option flags and slots.
RenderOptions renderOptions(const Values& values);
