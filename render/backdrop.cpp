// Backdrop loading (the BMP header checked first, then only the pixel rows the
// file holds, a few at a time) and the per-redraw copy. Nothing here allocates
// during a redraw.
#include "render/backdrop.h"

#include <algorithm>
#include <array>
#include <new>

#include "model/bmp_file.h"
#include "model/file_io.h"
#include "render/rasterizer.h"

namespace {

// Pixel data read and decoded at a time.
constexpr size_t kChunkBytes = size_t{1} << 20;

// Reads the rows `image` holds from the file, bottom row first, and decodes them;
// a file that shrinks meanwhile leaves the rows it no longer holds black.
bool readRows(InputFile& file, const BmpHeader& header, BmpImage& image) {
    const int32_t stored = image.height - image.firstRow;
    if (stored == 0) return true;
    if (!file.seek(header.dataOffset)) return false;
    const int32_t rowsPerChunk = std::clamp(static_cast<int32_t>(kChunkBytes / header.stride), 1, stored);
    std::vector<uint8_t> chunk(static_cast<size_t>(rowsPerChunk) * header.stride);
    for (int32_t row = 0; row < stored; row += rowsPerChunk) {
        const int32_t rows = std::min(rowsPerChunk, stored - row);
        size_t got = 0;
        if (!file.read(std::span<uint8_t>(chunk).first(static_cast<size_t>(rows) * header.stride), got)) return false;
        decodeBmpRows(header, std::span<const uint8_t>(chunk).first(got), row, rows, image);
    }
    return true;
}

}  // namespace

BackdropLoad loadBackdrop(Backdrop& backdrop, const std::string& name) {
    backdrop.loaded = false;
    InputFile file;
    if (!file.open(name)) return BackdropLoad::CantOpen;
    std::array<uint8_t, kBmpHeadBytes> head{};
    size_t headBytes = 0;
    if (!file.read(head, headBytes)) return BackdropLoad::CantOpen;
    BmpHeader header;
    if (readBmpHeader(std::span<const uint8_t>(head).first(headBytes), header) != BmpError::None)
        return BackdropLoad::Refused;

    BmpImage image;
    image.pixels = std::move(backdrop.pixels);  // decoded into the old buffer when it fits
    bool filled = false;
    try {
        // Only the rows the file reaches are held, so the memory asked for is
        // bounded by the file's length whatever its header says.
        startBmpImage(header, file.size(), image);
        filled = readRows(file, header, image);
    } catch (const std::bad_alloc&) {
        filled = false;  // a picture larger than the memory that can be had
    }
    if (!filled) {
        backdrop.pixels = std::move(image.pixels);
        return BackdropLoad::CantOpen;
    }
    backdrop.width = image.width;
    backdrop.height = image.height;
    backdrop.firstRow = image.firstRow;
    backdrop.pixels = std::move(image.pixels);
    backdrop.loaded = true;
    return BackdropLoad::Loaded;
}

void copyBackdrop(RenderBuffers& buffers, const Backdrop& backdrop) {
    const int32_t bw = backdrop.width, bh = backdrop.height, first = backdrop.firstRow;
    if (bw <= 0 || bh <= 0 || first < 0 || first > bh ||
        backdrop.pixels.size() < static_cast<size_t>(bw) * static_cast<size_t>(bh - first))
        return;
    const int32_t w = buffers.width, h = buffers.height;
    const int32_t rows = h > bh ? bh : h;
    const int32_t top = h > bh ? (h - bh) / 2 : 0;
    const int32_t columns = w > bw ? bw : w;
    const int32_t left = w > bw ? (w - bw) / 2 : 0;
    // Rows above firstRow lie past the end of the file: they stay as cleared, black.
    for (int32_t y = std::min(first, rows); y < rows; ++y) {
        const uint32_t* src = backdrop.pixels.data() + static_cast<size_t>(y - first) * static_cast<size_t>(bw);
        uint32_t* dst = buffers.colour.data() + static_cast<size_t>(top + y) * static_cast<size_t>(w) + left;
        std::copy(src, src + columns, dst);
    }
}
