// Value slots (numbers shown or typed in the menus) and option flags (checkboxes).
// Commands and the renderer read their inputs from here.
#pragma once

#include <array>
#include <cstdint>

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
};
}

constexpr int kIntSlots = 28;
constexpr int kFloatSlots = 44;  // slots 50..93
constexpr int kFirstFloatSlot = 50;

struct Values {
    std::array<int32_t, kIntSlots> intSlots{};
    std::array<float, kFloatSlots> floatSlots{};
    uint32_t optionFlags = 0;
};

// Start values: sides 18, default colour 10/10/10, separation 15, contrast 160,
// drawdepth 1000000, scales 1, radius and height 10, slice size 0.2;
// options show Tris, show Lines, show Grid and Quick render on.
void initValues(Values& values);

// The float value of a slot (integer slots converted).
float readSlot(const Values& values, int slot);
// Stores a value computed in double, rounding once: to the nearest float for
// float slots, to the nearest integer (halves to even) for integer slots.
void storeSlot(Values& values, int slot, double value);

inline int32_t& intSlot(Values& values, int slot) { return values.intSlots[slot]; }
inline int32_t intSlot(const Values& values, int slot) { return values.intSlots[slot]; }
inline float& floatSlot(Values& values, int slot) { return values.floatSlots[slot - kFirstFloatSlot]; }
inline float floatSlot(const Values& values, int slot) { return values.floatSlots[slot - kFirstFloatSlot]; }

inline bool optionSet(const Values& values, int flag) { return ((values.optionFlags >> flag) & 1u) != 0; }
inline void toggleOption(Values& values, int flag) { values.optionFlags ^= 1u << flag; }
inline void setOption(Values& values, int flag, bool on) {
    if (on)
        values.optionFlags |= 1u << flag;
    else
        values.optionFlags &= ~(1u << flag);
}
