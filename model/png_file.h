// PNG images written from memory: 8-bit RGBA, one IDAT of stored (uncompressed)
// deflate blocks. Pure function over pixels; no file I/O, no compression library.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

// The PNG file of a width x height picture, pixels [y * width + x] as 0xAARRGGBB,
// row 0 at the top. Each row is stored with filter 0. Precondition: width and
// height from 1 to 16384, pixels.size() == width * height.
std::vector<uint8_t> writePng(int32_t width, int32_t height, std::span<const uint32_t> pixels);

// The CRC-32 of PNG chunks (polynomial 0xEDB88320, reflected, inverted) and the
// Adler-32 of the zlib stream, over `bytes`.
uint32_t pngCrc32(std::span<const uint8_t> bytes);
uint32_t adler32(std::span<const uint8_t> bytes);
