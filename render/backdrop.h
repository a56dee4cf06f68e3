// The backdrop image laid under the model on every redraw: loading it from a BMP
// file and copying it into the cleared ColourBuffer. Touches neither the depth
// buffer nor the clip window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct RenderBuffers;

struct Backdrop {
    int32_t width = 2;
    int32_t height = 2;
    // Rows from firstRow down, [(y - firstRow) * width + x], 0x00RRGGBB, row 0 at the
    // top. The rows above firstRow were past the end of the file: black, not stored.
    int32_t firstRow = 0;
    std::vector<uint32_t> pixels = std::vector<uint32_t>(4, 0);
    bool loaded = false;
};

enum class BackdropLoad : uint8_t {
    Loaded,    // the image replaced the backdrop, which is on
    CantOpen,  // no regular file of that name could be opened and read; the backdrop is off
    Refused,   // not a BMP the backdrop takes (signature, size, depth, compression,
               // header cut short); off
};

// Switches the backdrop off, then reads the BMP file `name` into it and switches
// it on when the file is taken. The header is checked before any pixel is read,
// and only the rows the file reaches are stored.
BackdropLoad loadBackdrop(Backdrop& backdrop, const std::string& name);

// Lays the backdrop into the ColourBuffer: a smaller image centred, a larger one
// cut to its top-left part, one image pixel per render pixel. Ignores the clip
// window and the depths.
void copyBackdrop(RenderBuffers& buffers, const Backdrop& backdrop);
