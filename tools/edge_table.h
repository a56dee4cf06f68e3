// The points, edges and edge uses of a model's triangles: the common ground of the
// check, the repairs and any tool that walks a surface edge by edge. Built in
// linear time (a hash for the points, a counting sort for the edges) into buffers
// that the caller keeps and reuses; reads the model, never changes it.
#pragma once

#include <cstdint>
#include <vector>

#include "model/model.h"
#include "model/vertex_hash.h"  // hashCorner

constexpr int32_t kNoEdge = -1;

// One use of an edge: the side of a triangle from corner k to corner k + 1 is the
// use 3 * t + k. `high` is the edge's higher point.
struct EdgeUse {
    int32_t high;
    int32_t use;
};

struct EdgeEnds {
    int32_t low, high;  // point ids, low < high
};

// Contract, for every model the table was last built from:
// - pointOf[v] is the point of vertex v: the lowest vertex index whose coordinates
//   have the same bits, -0.0 counting as 0.0. A vertex with a NaN coordinate equals
//   nothing: its point is its own index. Point ids are therefore vertex indices.
// - cornerPoint[3t + k] is the point of corner k of triangle t.
// - A triangle with a repeated point has no edges: edgeOf of its three uses is
//   kNoEdge. Every other use 3t + k has edgeOf = the edge between the points of
//   corners k and k + 1 (mod 3).
// - Edges 0..edgeCount-1 are ordered by (low, high); edge e is used by
//   uses[useStart[e] .. useStart[e + 1]), in increasing use order.
// The remaining members are working buffers.
struct EdgeTable {
    std::vector<int32_t> pointOf;
    std::vector<int32_t> cornerPoint;
    std::vector<int32_t> edgeOf;
    std::vector<EdgeEnds> ends;
    std::vector<int32_t> useStart;
    std::vector<EdgeUse> uses;
    int32_t edgeCount = 0;
    int32_t triangleCount = 0;

    std::vector<uint64_t> pointSlots;
    unsigned pointShift = 0;
    std::vector<Vec3> pointKeys;
    std::vector<int32_t> bucket;
};

// Fills `table` for the model's vertices 0..vertexCount-1 and triangles
// 0..triangleCount-1 (every corner must name an existing vertex). Allocates only
// when the model is larger than at the table's last build.
void buildEdgeTable(EdgeTable& table, const Model& model);

// Grows a working buffer to at least n rows; never shrinks, so work on a model of
// the same size again allocates nothing.
template <typename T>
void growBuffer(std::vector<T>& buffer, size_t n) {
    if (buffer.size() < n) buffer.resize(n);
}

inline int32_t useTriangle(int32_t use) { return use / 3; }
// The use that follows `use` around its triangle.
inline int32_t nextUse(int32_t use) { return use % 3 == 2 ? use - 2 : use + 1; }
inline int32_t useCount(const EdgeTable& table, int32_t edge) {
    return table.useStart[edge + 1] - table.useStart[edge];
}
// Whether the use runs from its edge's lower point to its higher one.
inline bool usesForward(const EdgeTable& table, int32_t use) {
    return table.cornerPoint[use] < table.cornerPoint[nextUse(use)];
}
// The point of the triangle's corner that is not on the use's edge.
inline int32_t oppositePoint(const EdgeTable& table, int32_t use) { return table.cornerPoint[nextUse(nextUse(use))]; }
// Whether the triangle of use 3t has three distinct points (and so three edges).
inline bool hasEdges(const EdgeTable& table, int32_t triangle) { return table.edgeOf[3 * triangle] != kNoEdge; }
