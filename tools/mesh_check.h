// The check: whether a model is a closed, manifold, consistently oriented surface,
// in figures (edge defects, degenerate and duplicate triangles, shells, box, area,
// volume) and in per-triangle and per-edge marks that the repairs, the selection
// and the problem marks use. Reads the model only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "model/model.h"
#include "render/rasterizer.h"  // MarkedEdge, WorkerPool
#include "tools/edge_table.h"

// Terms, with points and edges as in the edge table: an edge is open when one
// triangle uses it, non-manifold when three or more do, flipped when exactly two
// use it in the same direction. A triangle is degenerate when two of its corners
// are one point or its area is zero; duplicates use the same three points, and
// every copy after the first in table order is counted. A shell is a set of
// triangles with edges, connected through shared edges.
struct CheckFigures {
    int64_t triangles = 0;
    int64_t shells = 0;
    int64_t openEdges = 0;
    int64_t nonManifoldEdges = 0;
    int64_t flippedEdges = 0;
    int64_t degenerate = 0;
    int64_t duplicates = 0;
    int64_t inwardShells = 0;  // closed shells whose volume is negative
    // Over the triangles whose corners are all finite: the box's size, the surface
    // area and the signed volume (outward normals give a positive volume).
    double boxX = 0.0, boxY = 0.0, boxZ = 0.0;
    double area = 0.0;
    double volume = 0.0;

    bool closed() const { return openEdges == 0 && nonManifoldEdges == 0 && flippedEdges == 0; }
};

enum class EdgeKind : uint8_t { Fine = 0, Open = 1, NonManifold = 2, Flipped = 3 };

// Bits of MeshCheck::problems, one byte per triangle.
namespace Problem {
enum : uint8_t {
    OpenEdge = 1,
    NonManifoldEdge = 2,
    FlippedEdge = 4,
    Degenerate = 8,
    Duplicate = 16,  // a later copy of an earlier triangle
};
}

// The check's results beyond the figures, valid until the model changes. Buffers
// grow with the model and are kept for the next check.
struct MeshCheck {
    EdgeTable edges;
    RowTable<uint8_t> problems;    // per triangle, Problem bits
    RowTable<int32_t> shellOf;     // per triangle: the triangle standing for its shell, -1 without edges
    RowTable<double> shellVolume;  // per shell (indexed by shellOf), signed
    RowTable<uint8_t> shellOpen;   // per shell: has an open, non-manifold or flipped edge
    RowTable<uint8_t> shellRank;
    std::vector<int32_t> dupScratch;
    RowTable<double> triangleVolume;     // per triangle, signed; 0 with a corner not finite
    RowTable<uint8_t> zeroArea;          // per triangle
    std::shared_ptr<WorkerPool> helper;  // the second thread of the check's two-part steps, made on first need
};

EdgeKind edgeKind(const EdgeTable& edges, int32_t edge);

// Examines every triangle of the model; fills `check` and returns the figures.
// Linear in the model's size apart from sorting the uses of edges that are used
// more than twice; allocates only when the model outgrew the buffers.
CheckFigures checkMesh(MeshCheck& check, const Model& model);

// The problem marks of the model: every open edge as MarkKind::Open, every
// non-manifold or flipped edge as MarkKind::Seam, in edge order, between the
// vertices that stand for the edge's points. Builds `table` for the model (only
// that; a check over the same table is stale afterwards) and replaces `out`.
void listProblemEdges(EdgeTable& table, const Model& model, std::vector<MarkedEdge>& out);
