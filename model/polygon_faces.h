// Triangles for one polygon face of an exchange file (OBJ, PLY): a fan in order when
// the face is convex, ear clipping in the face's dominant plane otherwise. Knows
// the vertex table it is given and nothing else of the model.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "model/model.h"
#include "model/polygon_fill.h"

// Scratch buffers kept between faces, so that faces allocate nothing once warm.
struct PolygonFaces {
    PolygonFill fill;
    std::vector<Point2> flat;
    std::vector<int32_t> loop;
    std::vector<int32_t> loopEnd;
    std::vector<FillTriangle> triangles;
};

// Appends the triangles of the face whose corners are `face` (three or more vertex
// indices) to `out` and returns how many. A face whose corners are not all in
// `vertices` yet, or that is convex, degenerate or cannot be filled, is fanned from
// its first corner: corners 0, k, k + 1. A non-convex face is ear-clipped after
// projection onto the plane its normal is most nearly perpendicular to, each
// triangle wound as the face is.
int32_t appendPolygon(PolygonFaces& work, std::span<const Vec3> vertices, std::span<const int32_t> face,
                      RowTable<TriCorners>& out);
