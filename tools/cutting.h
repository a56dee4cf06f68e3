// Cutting the model: the guillotine splits triangles along an axis-aligned plane
// at a whole unit, the drill press punches a round hole along z through the
// triangles' shadows in the XY plane. Works on the model only.
#pragma once

#include "model/model.h"
#include "tools/axis.h"

// Cuts every triangle that crosses the plane `axis` = round(coordinate) (halves to
// even) into pieces on one side each; a corner on the plane counts as high. The
// pieces on the two sides get separate vertex copies along the cut, keep the
// triangle's winding, colour and part group, and exactly the high pieces end up
// selected. Pieces with two corners at one position are removed. Sets modelChanged.
// Refuses (returns false, changes nothing) when a point of the cut would not be
// finite (a crossing triangle with an infinite or NaN corner).
bool guillotine(Model& model, Axis axis, float coordinate);

// Removes the disc of `radius` around (centreX, centreY) from every triangle's XY
// shadow: triangles inside go, triangles the circle touches are replaced by edge
// fills and fans along the circle, the arc stepping by `sliceSize` radians. New
// vertices have z = 0 and are merged among themselves. Refuses (returns false,
// changes nothing) when the radius or slice size is not a usable positive number.
bool drillPress(Model& model, float centreX, float centreY, float radius, float sliceSize);
