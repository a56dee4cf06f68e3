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
// Tables of millions of rows are RowTables: their memory comes in huge pages and
// is not zero-filled, so the first build on a large model does not spend its time
// in page faults.
struct EdgeTable {
    RowTable<int32_t> pointOf;
    RowTable<int32_t> cornerPoint;
    RowTable<int32_t> edgeOf;
    RowTable<EdgeEnds> ends;
    RowTable<int32_t> useStart;
    RowTable<EdgeUse> uses;
    int32_t edgeCount = 0;
    int32_t triangleCount = 0;

    RowTable<uint64_t> pointSlots;
    unsigned pointShift = 0;
    RowTable<int32_t> bucket;
    RowTable<int32_t> laterBucket;  // the later half's bucket cursors, when two threads scatter
};

struct WorkerPool;

// Fills `table` for the model's vertices 0..vertexCount-1 and triangles
// 0..triangleCount-1 (every corner must name an existing vertex). Allocates only
// when the model is larger than at the table's last build.
void buildEdgeTable(EdgeTable& table, const Model& model);

// The step of buildEdgeTable after the point ids (buildPointIds) and before edges
// are told apart: corner points, and every side of a triangle with three points
// scattered, in use order, into the bucket of its lower point. Afterwards
// bucket[p] is where p's bucket ends (and p + 1's begins); edgeOf is set for
// triangles without edges only. With a pool of two threads or more, the triangles'
// two halves are counted and scattered on two threads, the earlier half's sides
// first in every bucket, so the table is the one thread's table.
void bucketSides(EdgeTable& table, const Model& model, WorkerPool* pool);
// Sorts one bucket's uses by higher point, keeping them in increasing use order
// within each higher point.
void sortEdgeBucket(EdgeUse* first, EdgeUse* last);

// The last step of buildEdgeTable, after buildPointIds and bucketSides: calls
// visit(edge) for every edge in edge order as soon as its rows are final (ends,
// useStart[edge] and [edge + 1], its uses and their edgeOf), so that a pass over
// the edges runs while they are still in the cache instead of reading the table
// again.
template <class Visit>
void walkEdges(EdgeTable& t, const Model& m, Visit&& visit) {
    EdgeUse* out = t.uses.data();
    const int32_t* bucket = t.bucket.data();
    int32_t edges = 0;
    int32_t begin = 0;
    // Sorted, a bucket's runs of one higher point are the edges.
    for (int32_t p = 0; p < m.vertexCount; ++p) {
        const int32_t end = bucket[p];
        if (end == begin) continue;
        sortEdgeBucket(out + begin, out + end);
        for (int32_t i = begin; i < end;) {
            const int32_t high = out[i].high;
            t.ends[edges] = EdgeEnds{p, high};
            t.useStart[edges] = i;
            for (; i < end && out[i].high == high; ++i) t.edgeOf[out[i].use] = edges;
            t.useStart[edges + 1] = i;
            visit(edges);
            ++edges;
        }
        begin = end;
    }
    t.useStart[edges] = begin;
    t.edgeCount = edges;
}

// Point ids alone, the first step of buildEdgeTable: fills table.pointOf for the
// model's vertices as the contract above says. With `nanByBits` a vertex with a
// NaN coordinate is a point like any other, one with the vertices of the same
// bits (the rule of tools for which bit-identical corners are shared).
void buildPointIds(EdgeTable& table, const Model& model, bool nanByBits = false);

// Ids for some of the model's edges, each named by its two vertex indices in
// either order: for a tool that meets only a few edges (the crossing edges of a
// cut), where building the whole table would cost more than its work. Open
// addressing, at most a quarter full for the count it was reset for.
struct EdgeIdHash {
    std::vector<uint64_t> keys;  // low vertex << 32 | high vertex, kNoEdgeKey when empty
    std::vector<int32_t> ids;
    uint64_t mask = 0;
    unsigned shift = 0;
};

constexpr uint64_t kNoEdgeKey = ~uint64_t{0};

// Empties the hash with room for `expected` edges.
void resetEdgeIdHash(EdgeIdHash& hash, size_t expected);

inline uint64_t edgeIdKey(int32_t u, int32_t v) {
    return u < v ? static_cast<uint64_t>(u) << 32 | static_cast<uint32_t>(v)
                 : static_cast<uint64_t>(v) << 32 | static_cast<uint32_t>(u);
}
// The slot of edge u-v: where it is, or the empty slot where it would go.
inline uint64_t edgeIdSlot(const EdgeIdHash& hash, int32_t u, int32_t v) {
    const uint64_t key = edgeIdKey(u, v);
    uint64_t i = (key * 0x9E3779B97F4A7C15ull) >> hash.shift;
    while (hash.keys[i] != key && hash.keys[i] != kNoEdgeKey) i = (i + 1) & hash.mask;
    return i;
}

// Grows a working buffer to at least n rows; never shrinks, so work on a model of
// the same size again allocates nothing. The rows are scratch: growing keeps none
// of them (no copy), and new rows of a RowTable are not filled. A buffer grows
// with an eighth to spare, so that a model that grew a little since (a fill's new
// triangles, checked again) finds room.
template <typename T, typename Allocator>
void growBuffer(std::vector<T, Allocator>& buffer, size_t n) {
    if (buffer.capacity() < n) {
        std::vector<T, Allocator>().swap(buffer);
        buffer.reserve(n + n / 8);
    }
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
