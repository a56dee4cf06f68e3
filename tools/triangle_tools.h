// Building triangles from existing vertices (the manual, fan and auto triangle
// clicks) and taking back the last vertex, triangle or line. Works on the model
// and the picked vertex indices only; the caller sets the loop flags.
#pragma once

#include <cstdint>

#include "model/model.h"

// A new selected triangle in part group 0 with currentColour.
void appendPickedTriangle(Model& model, int32_t p0, int32_t p1, int32_t p2);

// A left click of the manual triangle or manual fan tool: pick[2] is the candidate
// under the mouse, pick[0] and pick[1] the corners clicked so far (pickCount of
// them). Ignored when the candidate is not a vertex. Returns true when a triangle
// was added.
bool manualClick(Model& model, int32_t pick[3], int32_t& pickCount, bool fan);
// A left click of the auto triangle tool: joins the three picks (nearest first),
// turned so the corners run the same way on the screen whatever their order.
// Ignored unless all three are vertices. Returns true when a triangle was added.
bool autoClick(Model& model, const int32_t pick[3]);

// Removes every triangle and every line that uses vertex v, keeping the order of
// the others; vertex numbers are not changed. Linear.
void removeVertexUsers(Model& model, int32_t v);
// Each returns false (and changes nothing) when its table is empty.
bool deleteLastVertex(Model& model);
bool deleteLastTriangle(Model& model);
bool deleteLastLine(Model& model);
