// Colour-depth conversion: the 2:4:2 palette, the 16-colour dither pairs, the
// interface colours, and present(), one straight pass over the ColourBuffer that
// writes display rows in order. Allocates nothing and keeps no state.
#include "render/present.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/display.h"

namespace {

// Interface colours 0..10 (the rest unused), and their places in the 16-colour set.
constexpr std::array<uint32_t, 16> kUiColours = {0x000000, 0x404040, 0x808080, 0xC0C0C0, 0x000040, 0x80C080,
                                                 0xC08080, 0x8080C0, 0xC0A080, 0xC060C0, 0xC000C0, 0,
                                                 0,        0,        0,        0};
constexpr std::array<uint8_t, 16> kUiColours16 = {0, 8, 7, 15, 1, 10, 12, 9, 14, 13, 5, 0, 0, 0, 0, 0};

// Channels of the 16 colours as the dither table sees them: bit 0 blue, 1 green,
// 2 red, 3 intensity; about half the real intensity, so that two add up to one pixel.
constexpr int channel(int k, int bit) { return 84 * ((k >> bit) & 1) + 40 * ((k >> 3) & 1); }

inline uint32_t toDepth16(uint32_t c) { return (((c >> 19) & 31) << 11) | (((c >> 10) & 63) << 5) | ((c >> 3) & 31); }
inline uint32_t toDepth15(uint32_t c) { return (((c >> 19) & 31) << 10) | (((c >> 11) & 31) << 5) | ((c >> 3) & 31); }
// 2:4:2 palette index: red's top two bits, green's top four, blue's top two.
inline uint32_t toDepth8(uint32_t c) { return (((c >> 22) & 3) << 6) | (((c >> 12) & 15) << 2) | ((c >> 6) & 3); }
// Index into the dither pair table: the top three bits of each channel.
inline uint32_t ditherIndex(uint32_t c) { return (((c >> 21) & 7) << 6) | (((c >> 13) & 7) << 3) | ((c >> 5) & 7); }
// Per-channel average of two pixels, rounded down (detail level 2).
inline uint32_t average(uint32_t a, uint32_t b) { return ((a >> 1) & 0x7F7F7F) + ((b >> 1) & 0x7F7F7F); }

// One display pixel, little-endian as the display reads it.
template <int kBytes>
inline void put(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    if constexpr (kBytes >= 2) p[1] = static_cast<uint8_t>(v >> 8);
    if constexpr (kBytes >= 3) p[2] = static_cast<uint8_t>(v >> 16);
    if constexpr (kBytes >= 4) p[3] = static_cast<uint8_t>(v >> 24);
}

struct Rows {
    const uint32_t* src;
    size_t srcStride;  // render pixels per row
    uint8_t* dst;
    size_t dstStride;  // bytes per display row
    int rows;
    int pixels;  // render pixels per row at levels 0 and 1, display pixels at level 2
};

template <int kBytes, class Convert>
void convertRows(const Rows& r, int detailLevel, Convert convert) {
    for (int y = 0; y < r.rows; ++y) {
        const uint32_t* __restrict s = r.src + y * r.srcStride;
        uint8_t* __restrict d = r.dst + y * r.dstStride;
        const int n = r.pixels;
        if (detailLevel == 1) {
            if constexpr (kBytes == 4) {
                if (std::endian::native == std::endian::little) {
                    std::memcpy(d, s, static_cast<size_t>(n) * 4);  // depth 32: values unchanged
                    continue;
                }
            }
            for (int x = 0; x < n; ++x) put<kBytes>(d + x * kBytes, convert(s[x]));
        } else if (detailLevel == 0) {
            for (int x = 0; x < n; ++x) {
                const uint32_t v = convert(s[x]);
                put<kBytes>(d + 2 * x * kBytes, v);
                put<kBytes>(d + (2 * x + 1) * kBytes, v);
            }
        } else {
            for (int x = 0; x < n; ++x) put<kBytes>(d + x * kBytes, convert(average(s[2 * x], s[2 * x + 1])));
        }
    }
}

// Depth 4 (level 0 only): each render pixel becomes its dither pair, left then right.
void ditherRows(const Rows& r, const std::array<uint16_t, 512>& pairs) {
    for (int y = 0; y < r.rows; ++y) {
        const uint32_t* __restrict s = r.src + y * r.srcStride;
        uint8_t* __restrict d = r.dst + y * r.dstStride;
        for (int x = 0; x < r.pixels; ++x) {
            const uint16_t p = pairs[ditherIndex(s[x])];
            d[2 * x] = static_cast<uint8_t>(p);
            d[2 * x + 1] = static_cast<uint8_t>(p >> 8);
        }
    }
}

}  // namespace

void buildColourTables(ColourTables& tables) {
    for (int tr = 0; tr <= 252; tr += 36) {
        for (int tg = 0; tg <= 252; tg += 36) {
            for (int tb = 0; tb <= 252; tb += 36) {
                // The first pair with the smallest squared distance wins.
                int best = 20000000;
                int pair = 0;
                for (int i = 0; i < 16; ++i) {
                    for (int j = 0; j < 16; ++j) {
                        const int dr = channel(i, 2) + channel(j, 2) - tr;
                        const int dg = channel(i, 1) + channel(j, 1) - tg;
                        const int db = channel(i, 0) + channel(j, 0) - tb;
                        const int d = dr * dr + dg * dg + db * db;
                        if (d < best) {
                            best = d;
                            pair = j * 256 + i;
                        }
                    }
                }
                tables.ditherPairTable[(tr / 36) * 64 + (tg / 36) * 8 + tb / 36] = static_cast<uint16_t>(pair);
            }
        }
    }
    tables.uiColour = kUiColours;
}

void setupDepthColours(ColourTables& tables, Display& display, int colourDepth) {
    if (colourDepth == 8) {
        for (int i = 0; i < 256; ++i) display.setPalette(i, i & 0xC0, (i & 0x3C) * 4, (i & 3) * 64);
        for (uint32_t& c : tables.uiColour) c = toDepth8(c);
    } else if (colourDepth == 4) {
        std::copy(kUiColours16.begin(), kUiColours16.end(), tables.uiColour.begin());
    }
}

void present(const RenderBuffers& buffers, const ColourTables& tables, uint8_t* frameBuffer, int screenWidth,
             int screenHeight, int colourDepth, int detailLevel) {
    if (frameBuffer == nullptr || screenWidth <= 0) return;
    int bytes = 0;
    switch (colourDepth) {
        case 32: bytes = 4; break;
        case 24: bytes = 3; break;
        case 16:
        case 15: bytes = 2; break;
        case 8:
        case 4: bytes = 1; break;
        default: return;
    }
    int pixels = 0;
    switch (detailLevel) {
        case 0: pixels = std::min(screenWidth / 2, buffers.width); break;  // an odd last column stays
        case 1: pixels = std::min(screenWidth, buffers.width); break;
        case 2: pixels = std::min(screenWidth, buffers.width / 2); break;
        default: return;
    }
    const Rows r{buffers.colour.data(),
                 static_cast<size_t>(buffers.width),
                 frameBuffer,
                 static_cast<size_t>(screenWidth) * bytes,
                 std::min(screenHeight, buffers.height),
                 pixels};
    switch (colourDepth) {
        case 32: convertRows<4>(r, detailLevel, [](uint32_t c) { return c; }); break;
        case 24: convertRows<3>(r, detailLevel, [](uint32_t c) { return c; }); break;
        case 16: convertRows<2>(r, detailLevel, toDepth16); break;
        case 15: convertRows<2>(r, detailLevel, toDepth15); break;
        case 8: convertRows<1>(r, detailLevel, toDepth8); break;
        case 4:
            // The 16-colour depth always runs at level 0; other levels copy nothing.
            if (detailLevel == 0) ditherRows(r, tables.ditherPairTable);
            break;
    }
}
