// Finding the vertices nearest to the mouse among those the camera projects
// between depth 1 and the draw depth.
#pragma once

#include <cstdint>

#include "model/model.h"
#include "render/camera.h"

// The visible vertex whose rounded screen offset from the mouse is smallest
// (first in index order on ties); leaves `pick` unchanged when none qualifies or
// the model has no vertices.
void nearestVertex(const Model& model, const Camera& camera, int32_t mouseX, int32_t mouseY, float drawdepth,
                   int32_t& pick);
// The three nearest visible vertices, nearest first; -1 where there are fewer
// (all three -1 for a model without vertices).
void nearestThree(const Model& model, const Camera& camera, int32_t mouseX, int32_t mouseY, float drawdepth,
                  int32_t picks[3]);
