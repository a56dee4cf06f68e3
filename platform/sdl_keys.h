// Input bookkeeping of the SDL display: turns SDL events into the editor's key
// texts, the held-key record and the mouse reading. The functions are defined in
// display_sdl.cpp (the only file that includes SDL); this header needs no SDL, and
// tests feed the translation synthetic events without opening a window.
#pragma once

#include <array>
#include <cstddef>
#include <deque>
#include <string>

#include "platform/display.h"

union SDL_Event;

// Keys beyond this many wait unread are dropped (the close key never is), so a key
// held down while frames are slow does not keep acting long after its release.
constexpr size_t kKeyQueueLimit = 32;

struct SdlInput {
    std::deque<std::string> keys;    // key texts not yet polled, oldest first
    std::array<bool, 128> down{};    // held now, by scan code, from key-down/up events
    std::array<bool, 128> tapped{};  // pressed since the last held test of that code
    MouseReading mouse;              // last position, wheel counter, buttons held now
    int pressed = 0;                 // buttons pressed since the last mouse reading
    bool pointerInside = false;      // between window enter and leave events
    int width = 0;                   // frame-buffer size in pixels, for the inside test
    int height = 0;
    int scale = 1;                    // window pixels per frame-buffer pixel, each way
    std::deque<std::string> dropped;  // paths of files and folders dropped on the window
};

enum class SdlEventEffect { None, Redraw };

// Applies one event to the record: queues key texts (typing keys as one character,
// others as "\xff" plus a code; close button and Alt+F4 as Key::kClose, ahead of
// every waiting key), tracks held keys, pointer (in frame-buffer pixels: window
// positions divided by the scale), buttons, wheel and dropped paths. Returns Redraw
// when the window's contents were lost and must be shown again.
SdlEventEffect translateSdlEvent(const SDL_Event& event, SdlInput& input);

// True if the key is held now, or was pressed and released since the previous test
// of this scan code (a quick tap between two polls is not missed); the test
// consumes such a tap.
bool takeHeld(SdlInput& input, int scanCode);

// The mouse as the editor polls it; false while the pointer is outside the window.
// A button pressed and released since the previous reading still shows as held in
// this one, so a quick click is seen once.
bool takeMouse(SdlInput& input, MouseReading& reading);
