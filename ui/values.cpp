// Value slots and option flags: start values, reading and storing.
#include "ui/values.h"

#include <cmath>
#include <limits>

// Zeroes both slot arrays first, so every slot not set below starts at 0; the flag mask is then
// replaced whole rather than combined with earlier flags.
void initValues(Values& v) {
    v.intSlots = {};
    v.floatSlots = {};
    v.intSlots[Slot::Sides] = 18;
    v.intSlots[Slot::DefaultRed] = 10;
    v.intSlots[Slot::DefaultGreen] = 10;
    v.intSlots[Slot::DefaultBlue] = 10;
    v.intSlots[Slot::Separation] = 15;
    v.intSlots[Slot::Contrast] = 160;
    // Float slots go through floatSlot, which subtracts kFirstFloatSlot; indexing v.floatSlots
    // with Slot::Drawdepth (66) directly would run past the 65-entry array.
    floatSlot(v, Slot::Drawdepth) = 1000000.0f;
    floatSlot(v, Slot::XScale) = 1.0f;
    floatSlot(v, Slot::YScale) = 1.0f;
    floatSlot(v, Slot::ZScale) = 1.0f;
    floatSlot(v, Slot::Radius1) = 10.0f;
    floatSlot(v, Slot::Height) = 10.0f;
    floatSlot(v, Slot::SliceSize) = 0.2f;
    v.optionFlags =
        (1u << Flag::ShowTris) | (1u << Flag::ShowLines) | (1u << Flag::ShowGrid) | (1u << Flag::QuickRender);
}

float readSlot(const Values& v, int slot) {
    // An integer slot goes through intSlot, whose assert also catches a slot in neither range,
    // such as 40.
    if (!isFloatSlot(slot)) return static_cast<float>(intSlot(v, slot));
    return floatSlot(v, slot);
}

void storeSlot(Values& v, int slot, double value) {
    assert((isIntSlot(slot) || isFloatSlot(slot)) && "not a value slot");
    // The assert above limits this branch to slots 50..114.
    if (slot >= kFirstFloatSlot) {
        v.floatSlots[slot - kFirstFloatSlot] = static_cast<float>(value);
        return;
    }
    // Round to nearest, halves to even; values beyond 32 bits saturate.
    double r = std::nearbyint(value);
    // Written as !(r >= min) so that NaN, which fails every comparison, also becomes INT32_MIN;
    // 3e9 saturates to INT32_MAX, and 2.5 rounds to 2 but 3.5 to 4.
    if (!(r >= std::numeric_limits<int32_t>::min())) r = std::numeric_limits<int32_t>::min();
    if (r > std::numeric_limits<int32_t>::max()) r = std::numeric_limits<int32_t>::max();
    v.intSlots[slot] = static_cast<int32_t>(r);
}

bool slotCanHold(int slot, double value) {
    assert((isIntSlot(slot) || isFloatSlot(slot)) && "not a value slot");
    if (slot >= kFirstFloatSlot) {
        // Halfway between the largest float and 2^128: from there on a value rounds
        // to infinity (the largest float's last bit is odd, so the tie goes up too).
        constexpr double kFloatOverflow = 0x1.ffffffp+127;
        // The negated test refuses NaN as well as values at or past the overflow point.
        if (!(std::fabs(value) < kFloatOverflow)) return false;
        // For example 1e-50 converts to 0.0f and is refused, while 0.0 itself is accepted.
        return value == 0.0 || static_cast<float>(value) != 0.0f;
    }
    // With the same rounding as storeSlot, 2147483647.4 fits, but 2147483647.5 rounds to even,
    // 2147483648, and is refused; NaN fails both comparisons.
    const double r = std::nearbyint(value);
    return r >= std::numeric_limits<int32_t>::min() && r <= std::numeric_limits<int32_t>::max();
}

// problemEdges keeps its default here; frameOptions fills it in while "show Problem" is on.
RenderOptions renderOptions(const Values& v) {
    RenderOptions o;
    o.showVerts = optionSet(v, Flag::ShowVerts);
    o.showTris = optionSet(v, Flag::ShowTris);
    o.showLines = optionSet(v, Flag::ShowLines);
    o.showGrid = optionSet(v, Flag::ShowGrid);
    o.backface = optionSet(v, Flag::Backface);
    o.wireframe = optionSet(v, Flag::Wireframe);
    o.modelColours = optionSet(v, Flag::ModelColors);
    o.hideSelected = optionSet(v, Flag::HideSelected);
    o.unselect = optionSet(v, Flag::Unselect);
    o.stereoView = optionSet(v, Flag::StereoView);
    o.quickRender = optionSet(v, Flag::QuickRender);
    o.orthographic = optionSet(v, Flag::Orthographic);
    o.contrast = intSlot(v, Slot::Contrast);
    o.separation = intSlot(v, Slot::Separation);
    o.drawdepth = floatSlot(v, Slot::Drawdepth);
    o.lxy = floatSlot(v, Slot::Lxy);
    o.lyz = floatSlot(v, Slot::Lyz);
    return o;
}
