// Hole filling for the repairs: the loops of open edges found over the check's
// edge table, each laid into its own plane and cut into triangles. Works on the
// model and the repair buffers only.
#pragma once

#include <cstdint>
#include <vector>

#include "model/model.h"

struct RepairBuffers;

struct FillVector {
    double x, y, z;
};

// A loop of the walk, its sides loopSides[begin .. end), and its plane.
struct LoopPlane {
    int32_t begin, end;
    FillVector sum;     // Newell's sum of the loop as the fill runs it
    FillVector normal;  // unit, turned to one fixed side, so that loops of one plane agree
    double offset;      // normal . first point
    double slack;       // how far from the plane a point may lie and still be in it
    bool flat;          // every point lies in the plane
    bool fillable;      // at least 3 sides, within the largest hole, with an area
};

// A directed side packed as (from, to) for sorting, with what it came from: a fill
// triangle, or the use of an open edge.
struct DirectedSide {
    uint64_t key;
    int32_t owner;
};

struct LoopFill {
    int64_t added = 0;   // triangles appended
    int64_t filled = 0;  // loops closed
    int64_t left = 0;    // loops (and open chains that end nowhere) left open
};

// Appends triangles closing every loop of open edges of at most `largestHole`
// edges (0: any). buffers.check must describe the model as it is. A loop that
// touches itself at a point is split there into simple loops. Loops that lie in
// one plane are filled together as the region inside an odd number of them (a
// polygon with holes where they nest), covering exactly its area; any other loop
// gets triangles that do not cross, or stays open. New triangles use the loops'
// points only, run against the neighbouring triangles' sides (so they face the
// same way) and take the attribute (unselected) and colour of a triangle beside
// them.
LoopFill fillOpenLoops(Model& model, RepairBuffers& buffers, int32_t largestHole);
