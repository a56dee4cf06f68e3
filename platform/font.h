// Bitmap fonts for the character grid: code page 437 codes, bit 7 is the left pixel.
#pragma once

#include <cstdint>

extern const uint8_t kFont8x8[256][8];
extern const uint8_t kFont8x16[256][16];
