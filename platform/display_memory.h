// Test controls of the memory display: a script of input events that the editor
// reads exactly as it reads a real keyboard and mouse, a settable clock, and the
// frame buffer to read back. When the script runs out the display reports the
// close key, so a scripted run ends like a user closing the window.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/display.h"
#include "platform/surface.h"

namespace memdisplay {

// One key (a character, or a Key:: text such as Key::kF6).
void pushKey(Display& display, const std::string& key);
// Every character of text as its own key.
void pushText(Display& display, std::string_view text);
// The pointer moves to x, y (screen pixels) with these buttons and wheel counter.
void pushMouse(Display& display, int x, int y, int buttons, int wheel = 0);
// The pointer leaves the window (mouse polls fail until the next pushMouse).
void pushPointerGone(Display& display);
// A key held down (true) or released (false), by scan code (42, 54, 56).
void pushHeld(Display& display, int scanCode, bool held);
// Number of script events not yet consumed.
size_t pending(Display& display);

void setClock(Display& display, double seconds);
const Surface& surface(Display& display);
Surface& mutableSurface(Display& display);
int unlockCount(Display& display);           // frames shown so far
const std::string& title(Display& display);  // the last title set
// A file or folder dropped on the window (taken by the poll cycle like a mouse event).
void pushDrop(Display& display, const std::string& path);
// The usable area that kAutoWindowScale fits the window into (1920 x 1080 unless set).
void setUsableArea(Display& display, int width, int height);
// The window as shown at the last unlock, 0x00RRGGBB, (width x scale) x (height x
// scale) values; at scale 1 the surface as it is now. Mouse positions pushed are
// window pixels, read back divided by the scale.
std::vector<uint32_t> shownWindow(Display& display);
// Times pumpEvents was called.
int pumpCount(Display& display);

}  // namespace memdisplay
