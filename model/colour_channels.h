// The colour channels of exchange formats and the 5-bit channels of a colour word.
// A file's 0-255 or 0-1 channel becomes the nearest 5-bit value, and a 5-bit value
// goes out as a file value that comes back to exactly it, so a colour word (its 15
// colour bits; the top bit carries no colour and is not written) survives a round
// trip through any of the formats. Plain functions; no model, no files.
#pragma once

#include <cmath>
#include <cstdint>

#include "model/model.h"

// 5 bits to 8 by repeating the top bits below them (0 -> 0, 31 -> 255), the usual
// widening: every 8-bit result lies within half a step of 255/31 of c · 255/31.
constexpr int32_t channelTo8(int32_t c) { return (c << 3) | (c >> 2); }
// 8 bits to the nearest of the 32 steps: round(v · 31 / 255). channelTo8 lands at
// most 23/255 of a step from c · 255/31, so its result comes back to c.
constexpr int32_t channelFrom8(int32_t v) {
    const int32_t clamped = v < 0 ? 0 : v > 255 ? 255 : v;
    return (clamped * 31 + 127) / 255;
}
// 5 bits to a unit float c / 31; back by rounding v · 31, which gives c again since
// the float c / 31 is within an ulp of the exact quotient.
inline float channelToUnit(int32_t c) { return static_cast<float>(c) / 31.0f; }
inline int32_t channelFromUnit(double v) {
    if (!(v > 0.0)) return 0;  // also NaN
    if (v >= 1.0) return 31;
    return static_cast<int32_t>(std::lround(v * 31.0));
}

constexpr int32_t redOf(ColourWord w) { return (w >> 10) & 31; }
constexpr int32_t greenOf(ColourWord w) { return (w >> 5) & 31; }
constexpr int32_t blueOf(ColourWord w) { return w & 31; }

// The colour of triangles a file gives none: the start-up drawing colour.
constexpr ColourWord kPlainColour = packColour(10, 10, 10);

static_assert(channelFrom8(channelTo8(0)) == 0 && channelFrom8(channelTo8(31)) == 31 &&
                  channelFrom8(channelTo8(17)) == 17,
              "8-bit channels come back to their 5-bit values");
