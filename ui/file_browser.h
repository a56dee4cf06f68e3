// The text prompt and the file browser (menu 30).
#pragma once

#include <string>

struct Editor;

// Shows the framed prompt titled `title` (30 characters) and returns the line typed.
std::string askText(Editor& editor, const std::string& title);

// Thumb drag of the file list while the left button is held: a new left click on
// the thumb cell starts it (returns true); steps return true when they moved the list.
bool startThumbDrag(Editor& editor, int entryIndex);
bool thumbDragStep(Editor& editor);
