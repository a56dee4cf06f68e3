// Cutting the model: the guillotine splits triangles along an axis-aligned plane
// at a whole unit, the drill press punches a round hole along z through the
// triangles' shadows in the XY plane. Works on the model only.
#pragma once

#include "model/model.h"
#include "tools/axis.h"
#include "tools/plane_cut.h"

// The slice commands: cutByPlane at the plane `axis` = round(coordinate) (halves
// to even), a triangle lying in the plane going with the high side; with `cap`
// the cut is closed on both sides, and a triangle lying in the plane goes with
// the side it faces away from. Refuses (done false, nothing changed) when a
// point of the cut would not be finite.
CutReport slice(Model& model, Axis axis, float coordinate, bool cap);
// The slice without the cap; false when refused.
bool guillotine(Model& model, Axis axis, float coordinate);

// Removes the disc of `radius` around (centreX, centreY) from every triangle's XY
// shadow: triangles inside go, triangles the circle touches are replaced by edge
// fills and fans along the circle, the arc stepping by `sliceSize` radians. New
// vertices have z = 0 and are merged among themselves. Refuses (returns false,
// changes nothing) when the radius or slice size is not a usable positive number.
bool drillPress(Model& model, float centreX, float centreY, float radius, float sliceSize);
