// Hole filling for the repairs: the loops of open edges found over the check's
// edge table, each laid into its own plane and cut into triangles. Works on the
// model and the repair buffers only.
#pragma once

#include <cstdint>
#include <vector>

#include "model/model.h"

struct RepairBuffers;

struct LoopFill {
    int64_t added = 0;   // triangles appended
    int64_t filled = 0;  // loops closed
    int64_t left = 0;    // loops (and open chains that end nowhere) left open
};

// Appends triangles closing every loop of open edges of at most `largestHole`
// edges (0: any). buffers.check must describe the model as it is. A loop that
// touches itself at a point is split there into simple loops. New triangles use
// the loop's points only, run against the neighbouring triangles' sides (so they
// face the same way) and take the attribute (unselected) and colour of the
// triangle on the loop's first side.
LoopFill fillOpenLoops(Model& model, RepairBuffers& buffers, int32_t largestHole);

// Cuts a loop of n points in its plane (x, y pairs, counter-clockwise) into n - 2
// triangles of positive area that cover it exactly, written as loop places to
// `triangles`; `work` is scratch. Returns false, writing nothing usable, when the
// loop crosses itself or no such cut was found within a work bound linear in n
// (plus a constant). An ear clipper that tests ears against reflex points only,
// so a convex loop of a million points costs linear time: the simple stand-in
// for a planar polygon filler with holes.
bool triangulateLoopByEars(const double* xy, int32_t n, std::vector<int32_t>& triangles, std::vector<int32_t>& work);
