// Backdrop loading (file bytes through the BMP reader) and the per-redraw copy.
// Nothing here allocates during a redraw.
#include "render/backdrop.h"

#include <algorithm>

#include "model/bmp_file.h"
#include "model/file_io.h"
#include "render/rasterizer.h"

BackdropLoad loadBackdrop(Backdrop& backdrop, const std::string& name) {
    backdrop.loaded = false;
    FileBytes file;
    if (!readWholeFile(name, file)) return BackdropLoad::CantOpen;
    BmpImage image;
    image.pixels = std::move(backdrop.pixels);  // decoded into the old buffer when it fits
    const BmpError error = readBmp(file.view(), image);
    if (error != BmpError::None) {
        backdrop.pixels = std::move(image.pixels);  // untouched by a refusal
        return BackdropLoad::Refused;
    }
    backdrop.width = image.width;
    backdrop.height = image.height;
    backdrop.pixels = std::move(image.pixels);
    backdrop.loaded = true;
    return BackdropLoad::Loaded;
}

void copyBackdrop(RenderBuffers& buffers, const Backdrop& backdrop) {
    const int32_t bw = backdrop.width, bh = backdrop.height;
    if (bw <= 0 || bh <= 0 || backdrop.pixels.size() < static_cast<size_t>(bw) * static_cast<size_t>(bh)) return;
    const int32_t w = buffers.width, h = buffers.height;
    const int32_t rows = h > bh ? bh : h;
    const int32_t top = h > bh ? (h - bh) / 2 : 0;
    const int32_t columns = w > bw ? bw : w;
    const int32_t left = w > bw ? (w - bw) / 2 : 0;
    for (int32_t y = 0; y < rows; ++y) {
        const uint32_t* src = backdrop.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(bw);
        uint32_t* dst = buffers.colour.data() + static_cast<size_t>(top + y) * static_cast<size_t>(w) + left;
        std::copy(src, src + columns, dst);
    }
}
