// The selection: the selected bit of each triangle's attribute byte and nothing
// else. Whole-model select, clear and invert, the count, and the rectangle pick
// over the last rendered frame. Knows nothing of menus or the mouse.
#pragma once

#include <cstdint>

#include "model/model.h"
#include "render/camera.h"
#include "render/rasterizer.h"

void selectAll(Model& model);
void clearSelection(Model& model);
void invertSelection(Model& model);
// Number of triangles 0..triangleCount-1 whose selected bit is set.
int32_t countSelected(const Model& model);

// A pick rectangle in render pixels, edges included, corners in any order.
struct PickRectangle {
    int32_t x0, y0, x1, y1;
};

// Sets (or with options.unselect clears) the selected bit of the triangles the
// rectangle reaches, using the projected table of the last render. Area pick:
// every triangle whose filled area meets the rectangle. Visible only: the
// triangles owning a pixel of it, nearer than options.drawdepth. The buffers'
// pixels inside the rectangle are overwritten (the caller requests a redraw); the
// clip window is narrowed for the pass and restored afterwards.
void rectanglePick(RenderBuffers& buffers, const Camera& camera, Model& model, const RenderOptions& options,
                   PickRectangle rectangle, bool visibleOnly);
