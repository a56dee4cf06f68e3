// The frame loop: render on request, refresh the screen on request, wait for one
// input event and handle it. Runs until the user quits.
#pragma once

#include <string>

struct Editor;

// Runs passes until the program is ended (" Quit", Alt+F4, the close button or an
// end signal), then leaves unsaved work in the recovery copy.
void runLoop(Editor& editor);
// One pass: normals, render, screen refresh, then one event waited for and handled.
// Throws QuitRequest when the program ends.
void loopPass(Editor& editor);
// The overlay refresh: shown values, per-frame tool work, present (unless only the
// menus changed), overlay, status message.
void refreshScreen(Editor& editor);
