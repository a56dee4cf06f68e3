// Placeholder glyphs (all blank) until the real font data lands.
#include "app/font.h"

extern const uint8_t kFont8x8[256][8] = {};
extern const uint8_t kFont8x16[256][16] = {};
