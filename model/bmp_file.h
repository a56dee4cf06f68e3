// BMP images as bytes: the reader behind backdrops (16-bit 5-5-5 or 5-6-5, 24-bit
// and 32-bit pixels, rows stored bottom-up) and the 24-bit writer behind
// screenshots. No file-system access here; the pixels are 0x00RRGGBB, row 0 at the top.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

constexpr int32_t kMaxBmpSide = 8192;       // widest and tallest image a backdrop may be
constexpr size_t kBmpHeaderBytes = 54;      // file header and 40-byte information header
constexpr size_t kBmpReadHeaderBytes = 30;  // the fields the reader needs: up to bits per pixel

struct BmpImage {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels;  // [y * width + x], row 0 at the top
};

enum class BmpError : uint8_t {
    None,
    CutShort,       // fewer bytes than the header fields the reader needs
    NotBmp,         // no "BM" signature
    BadSize,        // width or height outside 1 .. 8192 (a top-down file has a negative height)
    TooFewColours,  // under 16 bits per pixel (palette images)
};

// Decodes a BMP file. Rows are read from the pixel data offset, bottom row first,
// each padded to a multiple of 4 bytes: 16 bits per pixel as 5-5-5 (or 5-6-5 when
// the file declares exactly those bit fields), 32 bits as blue, green, red,
// unused, any other depth above 16 as 3 bytes blue, green, red. Pixels the file
// does not reach are black. `out` is filled only on success.
BmpError readBmp(std::span<const uint8_t> file, BmpImage& out);

// Size in bytes of a 24-bit file of width x height: header and rows of 3 bytes a
// pixel padded to a multiple of 4.
size_t bmp24FileSize(int32_t width, int32_t height);

// Writes `pixels` (width x height, row 0 at the top) as a 24-bit uncompressed BMP
// into `out` (replacing its contents): the 54-byte header, then the rows bottom
// row first, each pixel as blue, green, red, zero bytes up to the padded row size.
void writeBmp24(std::span<const uint32_t> pixels, int32_t width, int32_t height, std::vector<uint8_t>& out);
