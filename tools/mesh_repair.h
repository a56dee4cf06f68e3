// Repairs that make a model printable: weld, removal of degenerate and duplicate
// triangles and fins, unified orientation, filled holes, and all of them in turn.
// Free functions over the model and plain values; they never read menus or slots.
// Every repair keeps its result only when it made the model better (see below).
#pragma once

#include <cstdint>
#include <vector>

#include "model/model.h"
#include "model/polygon_fill.h"
#include "tools/mesh_check.h"
#include "tools/mesh_fill.h"

enum class RepairResult : uint8_t {
    Improved,         // the defects it targets went down and no other defect grew
    NothingToRepair,  // none of the defects it targets was there; nothing changed
    Restored,         // its result was not better, so the model was put back as it was
};

struct RepairReport {
    RepairResult result = RepairResult::NothingToRepair;
    int64_t changed = 0;        // vertices welded, triangles removed, turned or added
    int64_t nonOrientable = 0;  // shells with no consistent orientation (unify)
    int64_t holesFilled = 0;
    int64_t holesLeft = 0;  // loops of open edges left open (fill)
    CheckFigures figures;   // the model's figures after the repair
};

// Working memory of the repairs, kept between calls; `check` holds the check of
// the model as the last repair left it.
struct RepairBuffers {
    MeshCheck check;
    CheckFigures figures;       // of `check`
    bool checkCurrent = false;  // `check` describes the model as it is (inside one repair)
    RowTable<TriCorners> savedCorner;
    RowTable<uint8_t> savedAttr;
    RowTable<ColourWord> savedColour;
    int32_t savedCount = 0;

    RowTable<int32_t> weldTo;
    RowTable<uint64_t> cellSlots;
    RowTable<int32_t> cellNext;

    RowTable<uint8_t> turn;
    RowTable<int32_t> queue;

    RowTable<int32_t> loopStart;              // per point: next open side leaving it
    RowTable<int32_t> loopCursor;             // per point: end of its open sides
    std::vector<int32_t> openSide;            // open sides grouped by the point they leave
    RowTable<int32_t> pathAt;                 // per point: place + 1 on the walk, 0 off it
    std::vector<int32_t> path;                // open sides of the walk
    std::vector<int32_t> loopSides;           // loops found, one after another
    std::vector<int32_t> loopEnds;            // end offset of each loop in loopSides
    std::vector<LoopPlane> loopPlanes;        // per loop: its plane and whether it is flat
    std::vector<int32_t> flatOrder;           // flat loops by their plane's offset
    std::vector<uint8_t> grouped;             // per loop: already in a plane's group
    std::vector<int32_t> regionLoops;         // loops of one plane, group after group
    std::vector<int32_t> regionGroupEnds;     // end of each group in regionLoops
    std::vector<int32_t> regionPoints;        // the points of a region's loops
    std::vector<int32_t> regionEnds;          // end of each loop in regionPoints
    std::vector<int32_t> regionOrder;         // 0 .. n-1: the filler's loop places
    std::vector<Point2> flat;                 // the region's points in its plane
    PolygonFill polygon;                      // the filler's scratch
    std::vector<FillTriangle> fillTriangles;  // the filler's triangles, as region places
    std::vector<int32_t> fillPoints;          // the same as points
    std::vector<int32_t> fillOwner;           // per new triangle: the triangle beside it, or -1
    std::vector<DirectedSide> fillSides;
    std::vector<DirectedSide> rimSides;
};

// The repairs' rule: the model is checked before and after; the result is kept
// only when the defects the repair targets went down and none of open,
// non-manifold or flipped edges, degenerate or duplicate triangles or inward
// shells grew. Otherwise the triangle tables are put back exactly. Each sets
// modelChanged when it kept a change. Vertices are never moved or removed.

// Vertices closer than `tolerance` become one: each vertex, in table order, joins
// the first earlier vertex within the tolerance that was itself kept (grid-hashed,
// not pairwise). 0 joins equal points only. Triangles that become degenerate go.
// Targets open edges.
RepairReport weldVertices(Model& model, RepairBuffers& buffers, float tolerance);

// Removes, each step under the rule on its own: triangles with a repeated point,
// duplicates (the first copy stays), fins (a triangle with two open edges whose
// third edge is non-manifold) and zero-area triangles.
RepairReport removeDegenerateDuplicatesFins(Model& model, RepairBuffers& buffers);

// In every shell, turns triangles (the fewer of the two consistent choices) so that
// each edge of two triangles is used in opposite directions; then turns over every
// closed shell whose volume is negative. A shell that cannot be oriented keeps the
// orientation its breadth-first walk gave and is counted in nonOrientable.
RepairReport unifyOrientation(Model& model, RepairBuffers& buffers);

// Closes every loop of open edges of at most `largestHole` edges (0: any) with new
// triangles over the loop's own points, facing like the triangles around the loop
// and taking the colour and part group of the one on its first edge. Loops that
// cannot be filled without crossing triangles are left open and counted.
RepairReport fillHoles(Model& model, RepairBuffers& buffers, int32_t largestHole);

// Weld, removal, hole filling and orientation in turn, then a check; the report's
// figures are the final check, `changed` the sum of all changes.
RepairReport makePrintable(Model& model, RepairBuffers& buffers, float tolerance, int32_t largestHole);

// 1e-5 of the diagonal of the model's box: closes hairline slits, far below any
// printer's resolution.
float defaultWeldTolerance(const CheckFigures& figures);
