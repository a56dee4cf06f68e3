// The overlay drawn over the picture: status line, open menu entries with their
// values, highlight, markers, rubber band; one-shot status messages; help screen.
#pragma once

#include <string>

struct Editor;

// Draws every open entry and the status line (the display is locked).
void drawOverlay(Editor& editor);
// Prints status message `number` (1..14) on row 23.
void printStatus(Editor& editor, int number);
// The F1 help screen, drawn over the current screen.
void showHelp(Editor& editor);
// At most 7 characters, or "big num".
std::string formatNumber(float value);
