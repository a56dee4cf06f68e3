// Editing single vertices by index (move to a point, move by an offset, delete
// with renumbering, create at an offset) and merging vertices at equal positions.
// Works on the model only; the caller sets the loop flags and messages.
#pragma once

#include <cstdint>

#include "model/model.h"

// Each of these returns false and changes nothing unless v is a vertex index.
bool moveVertexTo(Model& model, int32_t v, Vec3 p);
// Vertex v becomes (offset.x + x, offset.y + y, offset.z + z); also false, with
// nothing changed, when that would make a finite vertex infinite or NaN.
bool moveVertexBy(Model& model, int32_t v, Vec3 offset);
// Removes vertex v with every triangle and line that uses it, moves the later
// vertices down one row and renumbers the corners and line ends above v. Linear.
bool deleteVertex(Model& model, int32_t v);

// addVertex(offset + p): nothing is added when the point equals the last vertex.
void createVertexAtOffset(Model& model, Vec3 p, Vec3 offset);

// Joins every vertex from `first` on with the first vertex from `first` on at the
// same position (exact float equality: -0.0 equals 0.0, NaN equals nothing),
// renumbers corners and line ends and compacts the vertices keeping their order.
// Vertices below `first` are not touched. Linear (a hash of the coordinates).
void mergeVertices(Model& model, int32_t first);
