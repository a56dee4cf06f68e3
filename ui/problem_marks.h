// The problem marks that View's "show Problem" draws over the model: its open,
// non-manifold and flipped edges, listed again only after the model changed, so
// that a frame with nothing changed costs the drawing of the marks alone.
#pragma once

#include <vector>

#include "render/rasterizer.h"

struct Editor;

struct ProblemMarks {
    std::vector<MarkedEdge> edges;
    bool current = false;  // the edges are those of the model as it is; cleared on every model change
};

// The options of the editor's frame: those of the option flags and value slots
// and, while "show Problem" is on, the problem edges, listed first when they are
// not current (in the check's edge table, which the next check rebuilds anyway).
RenderOptions frameOptions(Editor& editor);
