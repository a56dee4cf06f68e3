// Screenshots: the ColourBuffer written as a 24-bit BMP file with a counted name
// in the working directory. Never replaces an existing file.
#pragma once

#include <cstdint>
#include <string>

#include "model/status.h"

struct RenderBuffers;

// "image" and three letters, ".bmp": codes 65 + (counter >> 8), 65 + ((counter >> 4)
// AND 15) and 65 + (counter AND 15); counter 0 gives imageAAA.bmp, 16 imageABA.bmp.
std::string screenshotName(int32_t counter);

// Writes the ColourBuffer (row 0 at the top, render resolution) to the file named
// by `counter`, moving the counter on past names already taken; on success the
// counter is one past the name written and the result is Status::ScreenshotSaved.
// Status::CantOpenFile when the file cannot be written in full (no file is left
// and the counter stays at the name that failed).
Status saveScreenshot(const RenderBuffers& buffers, int32_t& counter);
