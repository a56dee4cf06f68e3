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
constexpr size_t kBmpReadHeaderBytes = 34;  // the fields the reader needs: up to the compression
constexpr size_t kBmpHeadBytes = 66;        // the bytes the header check looks at, 16-bit masks included

// An image as read from a file: rows the file does not reach are not stored. They
// are always the top rows, since the file holds the bottom row first.
struct BmpImage {
    int32_t width = 0;
    int32_t height = 0;
    int32_t firstRow = 0;          // the picture's row held in pixels[0]; the rows above it are black
    std::vector<uint32_t> pixels;  // [(y - firstRow) * width + x] for rows y >= firstRow
};

enum class BmpError : uint8_t {
    None,
    CutShort,       // fewer bytes than the header fields the reader needs
    NotBmp,         // no "BM" signature
    BadSize,        // width or height outside 1 .. 8192 (a top-down file has a negative height)
    TooFewColours,  // under 16 bits per pixel (palette images)
    Unsupported,    // another depth than 16, 24 or 32 bits, or compressed pixels (bit fields only at 16 and 32)
};

enum class BmpLayout : uint8_t { Rgb555, Rgb565, Bgr24, Bgrx32 };

// What an accepted header says about the pixel data.
struct BmpHeader {
    int32_t width = 0;
    int32_t height = 0;
    uint32_t dataOffset = 0;  // where the bottom row starts
    BmpLayout layout = BmpLayout::Bgr24;
    uint32_t stride = 0;  // bytes of one row in the file, padded to a multiple of 4
};

// Checks the header in `head`, the file's first kBmpHeadBytes bytes (all of them
// when the file is shorter): the signature, sides of 1 .. 8192, 16 bits (5-5-5,
// or 5-6-5 when the file declares exactly those bit fields), 24 or 32 bits per
// pixel, no compression. `header` is filled only on success.
BmpError readBmpHeader(std::span<const uint8_t> head, BmpHeader& header);

// Sizes `out` for the image of `header` in a file of `fileLength` bytes: it holds
// only the rows the file reaches, so a header that promises more than the file
// holds costs no memory. Reuses the buffer already in `out` when it fits.
void startBmpImage(const BmpHeader& header, uint64_t fileLength, BmpImage& out);

// Decodes `rows` rows from file row `fileRow` on (file row 0 is the picture's
// bottom row) out of `data`, the file's bytes from the start of that row; pixels
// past the end of `data` are black. The rows must lie among those `out` holds.
void decodeBmpRows(const BmpHeader& header, std::span<const uint8_t> data, int32_t fileRow, int32_t rows,
                   BmpImage& out);

// Decodes a whole BMP file held in memory: the header check, then the rows from
// the pixel data offset, bottom row first. Pixels the file does not reach are
// black. `out` is filled only on success.
BmpError readBmp(std::span<const uint8_t> file, BmpImage& out);

// Size in bytes of a 24-bit file of width x height: header and rows of 3 bytes a
// pixel padded to a multiple of 4.
size_t bmp24FileSize(int32_t width, int32_t height);

// Writes `pixels` (width x height, row 0 at the top) as a 24-bit uncompressed BMP
// into `out` (replacing its contents): the 54-byte header, then the rows bottom
// row first, each pixel as blue, green, red, zero bytes up to the padded row size.
void writeBmp24(std::span<const uint32_t> pixels, int32_t width, int32_t height, std::vector<uint8_t>& out);
