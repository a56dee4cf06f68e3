// Measures in double precision: the distance and angle between picked points, and
// the box, surface area, closedness and volume of a set of triangles (the
// selection or the whole model). The per-triangle terms and the pairing of edges
// are kept in tables built once per geometry, so measuring another selection is
// one pass over the triangles. Reads the model only; knows nothing of menus.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "model/model.h"

struct WorkerPool;

// The last three points picked, oldest first.
struct MeasurePicks {
    std::array<Vec3, 3> points{};
    int32_t count = 0;
};

// Appends p, dropping the oldest pick when three are held.
void addPick(MeasurePicks& picks, Vec3 p);

struct PickMeasures {
    bool hasDistance = false;                     // two picks or more
    double dx = 0, dy = 0, dz = 0, distance = 0;  // from the second-to-last pick to the last
    bool hasAngle = false;                        // three picks, neither leg of zero length
    double angleDegrees = 0;                      // at the middle pick of the last three, 0..180
};

PickMeasures measurePicks(const MeasurePicks& picks);

struct SetMeasures {
    int32_t triangles = 0;
    std::array<double, 3> low{}, high{};  // box of the triangles' corners (when triangles > 0)
    double area = 0;
    // No open edge: every edge (a pair of distinct points, bit-identical
    // coordinates being one point) is used by no triangle of the set or by two or
    // more. An empty set is not closed.
    bool closed = false;
    double volume = 0;  // signed (positive when the faces point outwards); means something when closed
};

// Edge codes in MeasureTables::partner besides the triangle of the edge's other use.
constexpr int32_t kLoneEdge = -1;   // no other triangle of the model uses the edge
constexpr int32_t kPointEdge = -2;  // both ends are one point: no edge at all
constexpr int32_t kManyEdge = -3;   // three or more uses: listed in manyUses

struct TriangleTerms {
    double area;
    double volume;  // signed tetrahedron of the triangle and the tables' origin
};

// The triangles are also taken in blocks of kMeasureBlock: a block whose every
// triangle is selected is measured from its sums and box and from the edges
// that leave it, without visiting its triangles.
constexpr int32_t kMeasureBlock = 1024;
struct BlockSummary {
    TriangleTerms sums;
    std::array<float, 3> low, high;  // box of the block's corners
};

// What a selection's measures need of the model's geometry. Edge use 3t+k runs
// from corner k of triangle t to corner k+1 (mod 3).
struct MeasureTables {
    std::vector<TriangleTerms> terms;  // per triangle
    std::vector<int32_t> partner;      // per edge use: the triangle of the other use, or a code above
    // The triangles of the edges used three or more times, edge by edge: edge g's
    // uses are manyUses[manyStart[g] .. manyStart[g + 1]).
    std::vector<int32_t> manyUses;
    std::vector<int32_t> manyStart;
    std::vector<BlockSummary> blocks;
    // For each block b, the partners (triangles or kLoneEdge) of its edge uses that
    // lead out of it: leaving[leavingStart[b] .. leavingStart[b + 1]).
    std::vector<int32_t> leaving;
    std::vector<int32_t> leavingStart;
    std::array<double, 3> origin{};  // the model's box centre: keeps the volume terms small
    bool paired = false;             // partner filled (the model has at most kMaxPairedTriangles)
    SetMeasures whole;               // of every triangle of the model
};

// Edge uses are numbered in 32 bits.
constexpr int32_t kMaxPairedTriangles = INT32_MAX / 3;

// Rebuilds the tables and the whole model's measures for the model's current
// vertices and corners. Linear apart from sorting each point's edges.
void buildMeasureTables(const Model& model, MeasureTables& tables);

// The measures of the selected triangles, from tables built for the model's
// current geometry. One pass over the selection bits; a block wholly selected
// adds its summary and looks at the edges leaving it, any other block is visited
// triangle by triangle. In slices run on the pool's threads (none: on the calling
// thread), the same bits either way; allocates nothing.
SetMeasures measureSelection(const Model& model, const MeasureTables& tables, WorkerPool* pool = nullptr);
