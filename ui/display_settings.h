// The display settings read from the settings file at start-up, and the display
// values derived from them once the display is up: fixed for the whole run. The
// file itself is read and written by the start-up code above the shell.
#pragma once

#include <cstdint>

struct Settings {
    int32_t mode = 19;
    int32_t cdep = 32;
    uint8_t rdet = 1;
    // Window scale: 1 to 4, or 0 for the largest factor that fits the screen ("auto").
    int32_t scale = 1;

    // Derived after the display set-up; fixed for the whole run.
    int32_t screenWidth = 0;
    int32_t screenHeight = 0;
    int32_t renderWidth = 0;
    float renderScale = 1.0f;
    int32_t colourDepth = 0;
    int32_t textColumns = 0;
    int32_t textRows = 0;
    int32_t rowHeight = 0;
};
