// Cutting the model by a plane: the three slice commands (axis planes at a whole
// unit) and the plane cut (through three points), with an optional cap that
// closes every loop of the cut on both sides. Works on the model only.
#pragma once

#include <cstdint>

#include "model/model.h"
#include "tools/axis.h"

// A cutting plane: an axis plane (the coordinate along `axis` equals `value`) or
// the plane through `origin` with normal `normal`. A point's side is its signed
// distance's sign: positive is the high side.
struct CutPlane {
    bool axisAligned = true;
    Axis axis = Axis::Z;
    float value = 0;
    double origin[3] = {0, 0, 0};
    double normal[3] = {0, 0, 1};
};

CutPlane axisPlane(Axis axis, float value);
// The plane through p1, p2, p3, its normal (p2 - p1) x (p3 - p1); false when the
// points are not finite or lie on one line.
bool planeThrough(Vec3 p1, Vec3 p2, Vec3 p3, CutPlane& plane);

// Where a triangle that lies in the plane goes: with the high side (the slice
// commands), or with the side it faces away from, the side it bounds (the plane
// cut).
enum class Coplanar { High, ByFacing };

struct CutReport {
    bool done = false;       // false: a cut point would not be finite; nothing changed
    int32_t openChains = 0;  // cut edges left open by the cap: chains that do not close
    int32_t capTriangles = 0;
};

// Splits every triangle that has corners strictly on both sides of the plane into
// pieces on one side each; a triangle with only a corner or an edge on the plane
// is left as it is. The cut point of an edge is computed once, from its ends in
// one fixed order, and shared by the pieces on each side (one new vertex a side);
// on an axis plane its coordinate along the axis is the plane's value exactly.
// Pieces keep the triangle's colour, part group and winding; triangles on the
// high side end up selected, the rest unselected. With `cap`, every closed loop
// of cut edges is closed on each side by triangles in the plane, facing out of
// that side, with the colour and group of a neighbour. Sets modelChanged when done.
CutReport cutByPlane(Model& model, const CutPlane& plane, Coplanar coplanar, bool cap);
