// Triangulates a planar region given as closed loops over 2D points: outer loops,
// holes and islands in any order and orientation, nested by the even-odd rule.
// Pure geometry over plain arrays; knows nothing of the model.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

struct Point2 {
    double x, y;
};

// Three point indices, counter-clockwise (positive area).
struct FillTriangle {
    int32_t v[3];
};

// One corner of a ring under work; internal to fillPolygon.
struct FillNode {
    double x, y;
    int32_t point;  // index into the caller's points
    int32_t key;    // equal positions, equal key
    int32_t prev, next;
    int32_t cellNext;  // next node in the same grid cell
    int32_t ring;      // which ring the node is in while ears are clipped
    bool removed;
    bool queued;  // waiting in the queue of corners to try as ears
};

// One ring under work; internal to fillPolygon.
struct FillRing {
    int32_t start, count;
    double area;  // signed: positive counter-clockwise
    double minX, minY, maxX, maxY;
    int32_t leftmost;  // the node of least x (then least y)
    int32_t parent;    // the innermost ring around this one, or -1
    int32_t depth;     // rings around it: even for an outer loop, odd for a hole
};

// The scratch buffers of fillPolygon. Kept by the caller and passed again, they
// keep their capacity, so a warmed-up fill allocates nothing per point.
struct PolygonFill {
    std::vector<FillNode> nodes;
    std::vector<FillRing> rings;
    std::vector<int32_t> keySlots;  // position hash: key + 1, 0 empty
    std::vector<Point2> keyPoints;  // the position of each key
    std::vector<int32_t> keyMark;   // per key: stack place, or ring that uses it
    std::vector<int32_t> stack;
    std::vector<int32_t> order;
    std::vector<int32_t> cellHead;
    std::vector<FillRing> pending;
    std::vector<int32_t> queue;
};

// Appends to `out` triangles of the points' indices that cover exactly the region
// inside an odd number of loops, no two overlapping and none of zero area.
// Loop k is loopPoints[loopEnds[k-1] .. loopEnds[k]) (from 0 for k = 0), each
// closing back to its first point. Repeated points, points where a loop turns back
// on itself and loops pinched at a point are taken apart first; points where a
// loop runs straight on are kept as corners, so the triangles' outline is the
// loops' edges. Points that are not finite are skipped. Returns how many
// triangles were appended.
int32_t fillPolygon(PolygonFill& fill, std::span<const Point2> points, std::span<const int32_t> loopPoints,
                    std::span<const int32_t> loopEnds, std::vector<FillTriangle>& out);
