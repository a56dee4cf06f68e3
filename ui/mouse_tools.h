// The mouse tools: pointer reading, each tool's per-frame work and its handling
// of clicks and drags over the picture.
#pragma once

#include "ui/navigation.h"

struct Editor;

// Reads the pointer: position (render x converted for the detail level), wheel,
// buttons and the clicks new since the previous poll; keeps all when the pointer
// is outside the window.
void pollMouse(Editor& editor);
// Work the active tool does at every overlay refresh, before the overlay is drawn:
// mouse plot fills the coordinate fields, the triangle tools find their vertices,
// the vertex editor copies its vertex into X1..Z1.
void perFrameToolWork(Editor& editor);
// The tool step: the current mouse tool sees the event. Returns where to go next.
Next toolStep(Editor& editor);
