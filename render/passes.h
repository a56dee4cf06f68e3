// Grid, model lines, problem marks, vertex dots (into the render buffers) and the pick markers
// that the overlay draws straight onto the display.
#pragma once

#include <cstdint>

#include "model/model.h"
#include "render/camera.h"
#include "render/rasterizer.h"

class Display;

void gridPass(RenderBuffers& buffers, const Camera& camera, bool quickRender);
void linePass(RenderBuffers& buffers, const Camera& camera, const Model& model);
constexpr uint32_t kOpenEdgeColour = 0xFF2020;  // red: the rim of a hole
constexpr uint32_t kSeamColour = 0xFF40FF;      // magenta: a non-manifold or flipped edge
// The problem edges, depth-tested like the model's lines but pulled slightly
// towards the eye, so that an edge on the surface shows over its own triangles
// while one behind the model stays hidden.
void problemEdgePass(RenderBuffers& buffers, const Camera& camera, const Model& model,
                     std::span<const MarkedEdge> edges);
void vertexPass(RenderBuffers& buffers, const Camera& camera, const Model& model);
// 5x5 outline around vertex v in screen pixels; nothing for an invalid index.
void drawMarker(Display& display, const Camera& camera, const Model& model, int32_t v, uint32_t colour,
                int detailLevel);
// The same around model point `point`, projected as a vertex would be; nothing
// when it is nearer than depth 1.
void drawPointMarker(Display& display, const Camera& camera, Vec3 point, bool quickRender, uint32_t colour,
                     int detailLevel);
// A one-pixel line between model points a and b, without depth test: the part
// nearer than depth 1 is cut off and the rest clipped to the display.
void drawSegment(Display& display, const Camera& camera, Vec3 a, Vec3 b, bool quickRender, uint32_t colour,
                 int detailLevel);
