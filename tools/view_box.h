// The box a view is fitted to: the selection's triangles when any is selected,
// otherwise every vertex of the model. Reads the model only.
#pragma once

#include "model/model.h"

struct ViewBox {
    Vec3 lo{0.0f, 0.0f, 0.0f};
    Vec3 hi{0.0f, 0.0f, 0.0f};
};

// The box around the corners of the selected triangles, or around all vertices
// when nothing is selected; coordinates that are not finite are left out. False
// (and `box` unchanged) when no point counts: an empty model.
bool viewBox(const Model& model, ViewBox& box);
