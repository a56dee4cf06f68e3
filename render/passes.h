// Grid, model lines, vertex dots (into the render buffers) and the pick markers
// that the overlay draws straight onto the display.
#pragma once

#include <cstdint>

#include "model/model.h"
#include "render/camera.h"
#include "render/rasterizer.h"

class Display;

void gridPass(RenderBuffers& buffers, const Camera& camera, bool quickRender);
void linePass(RenderBuffers& buffers, const Camera& camera, const Model& model);
void vertexPass(RenderBuffers& buffers, const Camera& camera, const Model& model);
// 5x5 outline around vertex v in screen pixels; nothing for an invalid index.
void drawMarker(Display& display, const Camera& camera, const Model& model, int32_t v, uint32_t colour,
                int detailLevel);
