// The Measure menu: the points the measure tool picked, the measures of the
// selection and of the whole model kept from one refresh to the next, and the
// menu's read-only fields. What changed is read from the history's table stamps,
// and nothing is computed while the menu is closed.
#pragma once

#include <cstdint>

#include "tools/measure.h"

struct Editor;
struct MenuState;

struct MeasureState {
    MeasurePicks picks;
    MeasureTables tables;  // for the geometry of the stamps below
    SetMeasures selection;
    bool cached = false;  // tables and selection hold the measures of these stamps
    uint64_t verticesStamp = 0, cornersStamp = 0, attributesStamp = 0;
};

bool measureMenuOpen(const MenuState& menus);
// While the Measure menu is open: brings the cached measures up to the model
// (the tables after a change of the vertices or triangles, the selection's
// measures after any change of those or of the attributes) and stores them and
// the picks' distance and angle into the menu's slots, NaN where there is
// nothing to measure.
void refreshMeasureFields(Editor& editor);
// The picks as markers with lines between them, over the picture, while the
// measure tool is on or its menu is open; nothing without picks.
void drawMeasurePicks(Editor& editor);
