// The Measure menu's fields and the picks drawn over the picture. The model's
// tables are rebuilt only when the vertex or corner stamp moved, the selection's
// measures only when one of those or the attribute stamp did: a selection change
// costs one pass over the triangles.
#include "ui/measure.h"

#include <limits>

#include "model/history.h"
#include "render/passes.h"
#include "ui/editor.h"

namespace {

constexpr uint32_t kPickColour = 0x00FFFF;
constexpr double kNothing = std::numeric_limits<double>::quiet_NaN();

void store(Values& v, int slot, bool known, double value) {
    if (known)
        storeSlot(v, slot, value);
    else
        floatSlot(v, slot) = static_cast<float>(kNothing);
}

// Size X, Y, Z, area and volume from the slot of size X on.
void storeSet(Values& v, int sizeXSlot, const SetMeasures& s) {
    const bool any = s.triangles > 0;
    for (int axis = 0; axis < 3; ++axis) store(v, sizeXSlot + axis, any, s.high[axis] - s.low[axis]);
    store(v, sizeXSlot + 3, any, s.area);
    store(v, sizeXSlot + 4, s.closed, s.volume);
}

static_assert(Slot::SelectionVolume == Slot::SelectionSizeX + 4 && Slot::ModelVolume == Slot::ModelSizeX + 4,
              "each set's sizes, area and volume are consecutive slots");

void bringUpToDate(Editor& e) {
    MeasureState& ms = e.measure;
    const uint64_t vertices = tableStamp(e.history, HistoryTable::Vertices);
    const uint64_t corners = tableStamp(e.history, HistoryTable::Corners);
    const uint64_t attributes = tableStamp(e.history, HistoryTable::Attributes);
    const bool geometrySame = ms.cached && vertices == ms.verticesStamp && corners == ms.cornersStamp;
    if (geometrySame && attributes == ms.attributesStamp) return;
    if (!geometrySame) buildMeasureTables(e.model, ms.tables);
    ms.selection = measureSelection(e.model, ms.tables, e.buffers.workers.get());
    ms.cached = true;
    ms.verticesStamp = vertices;
    ms.cornersStamp = corners;
    ms.attributesStamp = attributes;
}

}  // namespace

bool measureMenuOpen(const MenuState& menus) {
    for (int i = 0; i < menus.entryCount; ++i)
        if (menus.openEntries[i].menu == kMenuMeasure) return true;
    return false;
}

void refreshMeasureFields(Editor& e) {
    if (!measureMenuOpen(e.menus)) return;
    bringUpToDate(e);
    Values& v = e.values;
    const PickMeasures p = measurePicks(e.measure.picks);
    store(v, Slot::PickDistance, p.hasDistance, p.distance);
    store(v, Slot::PickDx, p.hasDistance, p.dx);
    store(v, Slot::PickDy, p.hasDistance, p.dy);
    store(v, Slot::PickDz, p.hasDistance, p.dz);
    store(v, Slot::PickAngle, p.hasAngle, p.angleDegrees);
    storeSet(v, Slot::SelectionSizeX, e.measure.selection);
    storeSet(v, Slot::ModelSizeX, e.measure.tables.whole);
}

void drawMeasurePicks(Editor& e) {
    const MeasurePicks& picks = e.measure.picks;
    if (picks.count == 0) return;
    if (e.loop.activeTool != Tool::Measure && !measureMenuOpen(e.menus)) return;
    const bool quick = optionSet(e.values, Flag::QuickRender);
    const int detail = e.settings.rdet;
    for (int32_t k = 1; k < picks.count; ++k)
        drawSegment(*e.display, e.camera, picks.points[k - 1], picks.points[k], quick, kPickColour, detail);
    for (int32_t k = 0; k < picks.count; ++k)
        drawPointMarker(*e.display, e.camera, picks.points[k], quick, kPickColour, detail);
}
