// Transforms of the selection: centre, flips, face reversal, move, duplicate with
// walls, rotate, scale, delete and colours. Each works on the selected triangles
// and the vertices they use, from plain values; none reads menus or value slots.
// Coordinates are floats; each formula is evaluated in double and rounded once
// when its result is stored.
#pragma once

#include <cstdint>

#include "model/model.h"
#include "tools/axis.h"

// Centre of the bounding box of the selected triangles' corners and their lowest
// z; (0, 0, 0) and 1.0E9 with nothing selected. Corners with a coordinate that is
// infinite or NaN are left out.
struct SelectionCentre {
    Vec3 centre{0, 0, 0};
    float bottom = 1.0e9f;
};
SelectionCentre computeSelectionCentre(const Model& model);

// The operations below that take a centre or offset act on the vertices marked by
// markSelectedVertices; each marks them itself and returns the number of selected
// triangles (0: nothing was changed), or kNotFinite when it would give a vertex
// whose coordinates are all finite a coordinate that is not (an overflow, or an
// infinite or NaN input): then nothing is changed.
constexpr int32_t kNotFinite = -1;

bool isFinitePoint(Vec3 p);

// Mirrors the selected vertices through `centre` along `axis`: v := (c - v) + c
// for that coordinate. Corner order stays, so mirrored triangles face the other way.
int32_t flipSelection(Model& model, Axis axis, Vec3 centre);
// Exchanges the second and third corner of every selected triangle.
void reverseFaces(Model& model);

// The offset of a move or duplicate: `target` itself, or with `absolute` the step
// from the selection centre to `target`, except that z stays target z when the
// selection's lowest point lies exactly on z = 0.
Vec3 moveOffset(Vec3 target, bool absolute, const SelectionCentre& selection);
int32_t moveSelection(Model& model, Vec3 offset);

// Appends an unmerged copy of every selected vertex, moved by `offset`, and a copy
// of every selected triangle (attr AND 127 with `unselectDupe`). With
// `connectEdges`, two wall triangles join each boundary edge of the selection to
// its copy; of two selected triangles with the same three vertices the later one
// is unselected and gets no walls.
int32_t duplicateSelection(Model& model, Vec3 offset, bool connectEdges, bool unselectDupe);

// Turns the selected vertices about `centre` by the XY, then XZ, then YZ angle.
int32_t rotateSelection(Model& model, Vec3 centre, float xyAngle, float xzAngle, float yzAngle);
// x := (factor.x * (x - centre.x)) + centre.x, and likewise y and z.
int32_t scaleSelection(Model& model, Vec3 centre, Vec3 factor);

// Removes the selected triangles. With `removeVerts` the vertices that only
// selected triangles use go too (unused vertices stay), the other triangles' and
// the lines' indices are renumbered and lines ending at a removed vertex go.
int32_t deleteSelection(Model& model, bool removeVerts);

// The colour word of every selected triangle := red, green, blue (5 bits each).
void colourSelection(Model& model, int32_t red, int32_t green, int32_t blue);
// Colours the selected triangles, in index order, once around the colour wheel in
// six equal segments (with 1 to 5 selected: red, yellow, green, cyan, blue).
void rainbowSelection(Model& model);
