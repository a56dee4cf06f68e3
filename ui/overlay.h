// The overlay drawn over the picture: status line, open menu entries with their
// values, highlight, markers, rubber band; one-shot status messages; help screen.
#pragma once

#include <string>

#include "model/status.h"

class Display;
struct Editor;

// Draws every open entry and the status line (the display is locked).
void drawOverlay(Editor& editor);
// Prints the text of status message `status` on row 23 (nothing for Status::None).
void printStatus(Editor& editor, Status status);
// The F1 help screen, drawn over the current screen.
void showHelp(Editor& editor);
// A frame of blank cells in the current colours: rows `top` and `bottom` from
// column `left` to `right`, and the cells at `left` and `right` of the rows between.
void printFrame(Display& display, int top, int bottom, int left, int right);
// At most 7 characters, or "big num".
std::string formatNumber(float value);
