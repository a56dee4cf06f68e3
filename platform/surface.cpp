// Text and line drawing into the display's frame buffer, shared by both displays.
#include "platform/surface.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/font.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The palette every depth-4 surface gets from openSurface. Depth 8 starts with an all-zero palette
// instead, so its colours must be set through setPalette before anything shows.
constexpr uint32_t kStandard16[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// Bytes per pixel in the frame buffer, with 0 marking a depth openSurface rejects. Depths 15 and
// 16 share two bytes, and 8 and 4 share one, so depth 4 keeps a whole byte per pixel rather than
// packing two.
int bytesFor(int depth) {
    switch (depth) {
        case 32: return 4;
        case 24: return 3;
        case 16:
        case 15: return 2;
        case 8:
        case 4: return 1;
        default: return 0;
    }
}

// One glyph cell whose pixels are all on the surface; kBytes per pixel.
template <int kBytes>
void drawGlyph(uint8_t* row, size_t stride, const uint8_t* glyph, int height, const uint8_t* fg, const uint8_t* bg) {
    // Bit 7 of each glyph row is the leftmost pixel: the mask is 0x80 at gx 0 and 0x01 at gx 7. fg
    // and bg already hold the value's bytes low first, so each memcpy lays out a pixel the way
    // putPixel does.
    for (int gy = 0; gy < height; ++gy, row += stride) {
        const uint8_t bits = glyph[gy];
        uint8_t* p = row;
        for (int gx = 0; gx < 8; ++gx, p += kBytes) std::memcpy(p, (bits & (0x80 >> gx)) ? fg : bg, kBytes);
    }
}

}  // namespace

// Depth and size are checked before s is touched, so on failure the surface keeps its old contents
// and only error changes. For example, 640x480 at depth 16 gives 614400 zero bytes and an 80 by 60
// grid of 8-pixel cells, with the cursor at row 1, column 1.
bool openSurface(Surface& s, int width, int height, int depth, std::string& error) {
    const int bytes = bytesFor(depth);
    if (bytes == 0) {
        error = "colour depth " + std::to_string(depth) + " is not one of 4, 8, 15, 16, 24, 32";
        return false;
    }
    // A minimum of 8 leaves room for at least one cell. At 16384 each way, depth 32 needs exactly
    // 1 GiB.
    if (width < 8 || height < 8 || width > 16384 || height > 16384) {
        error = "screen size " + std::to_string(width) + "x" + std::to_string(height) + " is not supported";
        return false;
    }
    s.width = width;
    s.height = height;
    s.depth = depth;
    s.bytesPerPixel = bytes;
    s.pixels.assign(static_cast<size_t>(width) * height * bytes, 0);
    s.palette = {};
    if (depth == 4)
        for (int i = 0; i < 16; ++i) s.palette[i] = kStandard16[i];
    s.columns = width / 8;
    s.rows = height / 8;
    s.cellHeight = 8;
    s.cursorRow = 1;
    s.cursorColumn = 1;
    return true;
}

// The counts are taken as given, not checked against the pixel size; surfacePrint clips any cell
// past the edge. The cell height becomes 16, so printing switches to kFont8x16.
void setSurfaceGrid(Surface& s, int columns, int rows) {
    s.columns = columns;
    s.rows = rows;
    s.cellHeight = 16;
}

// Turns 0xRRGGBB into the stored value for the depth. Depth 16 packs 5-6-5 bits, so white gives
// 31*2048 + 63*32 + 31 = 65535, and depth 15 packs 5-5-5. At depths 8 and 4 the low byte is used
// as a palette index.
uint32_t pixelValue(const Surface& s, uint32_t c) {
    const uint32_t r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
    switch (s.depth) {
        case 32: return c & 0xFFFFFF;
        case 24: return c & 0xFFFFFF;
        case 16: return (r >> 3) * 2048 + (g >> 2) * 32 + (b >> 3);
        case 15: return (r >> 3) * 1024 + (g >> 3) * 32 + (b >> 3);
        default: return c & 0xFF;
    }
}

// Pixels off the surface are dropped, which lets lines and clipped glyphs run past the edges.
// Bytes are stored low first, and the fourth byte at depth 32 is zeroed.
void putPixel(Surface& s, int x, int y, uint32_t value) {
    if (x < 0 || y < 0 || x >= s.width || y >= s.height) return;
    uint8_t* p = s.pixels.data() + (static_cast<size_t>(y) * s.width + x) * s.bytesPerPixel;
    switch (s.bytesPerPixel) {
        case 4:
            p[0] = value & 0xFF;
            p[1] = (value >> 8) & 0xFF;
            p[2] = (value >> 16) & 0xFF;
            p[3] = 0;
            break;
        case 3:
            p[0] = value & 0xFF;
            p[1] = (value >> 8) & 0xFF;
            p[2] = (value >> 16) & 0xFF;
            break;
        case 2:
            p[0] = value & 0xFF;
            p[1] = (value >> 8) & 0xFF;
            break;
        default: p[0] = value & 0xFF;
    }
}

// A Bresenham line for every direction that draws both endpoints. For (0,0) to (3,1): dx is 3, dy
// is -1 and err starts at 2, giving the pixels (0,0), (1,0), (2,1) and (3,1).
void surfaceLine(Surface& s, int x1, int y1, int x2, int y2, uint32_t colour) {
    const uint32_t value = pixelValue(s, colour);
    const int dx = std::abs(x2 - x1), sx = x1 < x2 ? 1 : -1;
    const int dy = -std::abs(y2 - y1), sy = y1 < y2 ? 1 : -1;
    int err = dx + dy;
    for (;;) {
        putPixel(s, x1, y1, value);
        if (x1 == x2 && y1 == y2) break;
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x1 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y1 += sy;
        }
    }
}

void surfacePrint(Surface& s, std::string_view text) {
    const int bpp = s.bytesPerPixel;
    uint8_t fg[4], bg[4];
    const uint32_t fgValue = pixelValue(s, s.foreground);
    const uint32_t bgValue = pixelValue(s, s.background);
    for (int i = 0; i < 4; ++i) {
        fg[i] = static_cast<uint8_t>(fgValue >> (8 * i));
        bg[i] = static_cast<uint8_t>(bgValue >> (8 * i));
    }
    if (bpp == 4) fg[3] = bg[3] = 0;
    const size_t stride = static_cast<size_t>(s.width) * bpp;
    for (unsigned char ch : text) {
        // Wrapping happens before a character is drawn, so a cursor left past the last column
        // moves to the next row only when more text comes. Rows have no limit: cells below the
        // surface take the clipped path, and all their pixels are dropped.
        if (s.cursorColumn > s.columns) {
            s.cursorColumn = 1;
            s.cursorRow++;
        }
        // The cursor is 1-based. At row 2, column 3 with 16-pixel cells, x0 is 16 and y0 is 16.
        const int x0 = (s.cursorColumn - 1) * 8;
        const int y0 = (s.cursorRow - 1) * s.cellHeight;
        s.cursorColumn++;
        // Each byte of text indexes the 256-entry font directly, so every byte value has a glyph.
        const uint8_t* glyph = s.cellHeight == 16 ? kFont8x16[ch] : kFont8x8[ch];
        if (x0 < 0 || y0 < 0 || x0 + 8 > s.width || y0 + s.cellHeight > s.height) {
            // A cell that reaches past the edge is drawn pixel by pixel, clipped.
            for (int gy = 0; gy < s.cellHeight; ++gy)
                for (int gx = 0; gx < 8; ++gx)
                    putPixel(s, x0 + gx, y0 + gy, (glyph[gy] & (0x80 >> gx)) ? fgValue : bgValue);
            continue;
        }
        // The whole cell fits, so row points at its top-left byte and drawGlyph writes with no
        // bounds tests.
        uint8_t* row = s.pixels.data() + static_cast<size_t>(y0) * stride + static_cast<size_t>(x0) * bpp;
        switch (bpp) {
            case 4: drawGlyph<4>(row, stride, glyph, s.cellHeight, fg, bg); break;
            case 3: drawGlyph<3>(row, stride, glyph, s.cellHeight, fg, bg); break;
            case 2: drawGlyph<2>(row, stride, glyph, s.cellHeight, fg, bg); break;
            default: drawGlyph<1>(row, stride, glyph, s.cellHeight, fg, bg); break;
        }
    }
}

// Expects x and y on the surface and returns the colour as 0xRRGGBB.
uint32_t shownColour(const Surface& s, int x, int y) {
    const uint8_t* p = s.pixels.data() + (static_cast<size_t>(y) * s.width + x) * s.bytesPerPixel;
    switch (s.depth) {
        case 32:
        case 24: return p[0] | (p[1] << 8) | (p[2] << 16);
        case 16: {
            const uint32_t v = p[0] | (p[1] << 8);
            const uint32_t r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
            // Each 5- or 6-bit field is widened by repeating its top bits in the low ones. Full
            // red 31 becomes 248 | 7 = 255, and 0 stays 0.
            return ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
        }
        case 15: {
            const uint32_t v = p[0] | (p[1] << 8);
            const uint32_t r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
            return ((r << 3 | r >> 2) << 16) | ((g << 3 | g >> 2) << 8) | (b << 3 | b >> 2);
        }
        // Only the low four bits index the palette at depth 4.
        case 4: return s.palette[p[0] & 15];
        default: return s.palette[p[0]];
    }
}

// out must hold width * height values and is filled row by row, top first.
void surfaceToRgb(const Surface& s, uint32_t* out) {
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) *out++ = shownColour(s, x, y);
}

namespace {

#if defined(__SSE2__)
// The window rows of factors 2 and 3 written with streaming stores: the window is
// many times larger than the cache, and stores that go around it neither read
// each line first nor push the picture out. Needs 16-byte aligned rows.
template <int kFactor>
void scaleStreaming(const uint32_t* in, int width, int height, uint32_t* out, size_t outPitch) {
    // whole is width rounded down to a multiple of 4, since each SSE step takes four source
    // pixels. The remainder is copied by the plain loop below.
    const int whole = width & ~3;
    for (int y = 0; y < height; ++y) {
        const uint32_t* from = in + static_cast<size_t>(y) * width;
        uint32_t* rows[kFactor];
        for (int k = 0; k < kFactor; ++k) rows[k] = out + (static_cast<size_t>(y) * kFactor + k) * outPitch;
        for (int x = 0; x < whole; x += 4) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + x));
            __m128i parts[kFactor];
            if constexpr (kFactor == 2) {
                // Pixels a b c d become a a b b and c c d d.
                parts[0] = _mm_unpacklo_epi32(v, v);
                parts[1] = _mm_unpackhi_epi32(v, v);
            } else {
                // Pixels a b c d become a a a b, b b c c and c d d d across three vectors.
                parts[0] = _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 0, 0));
                parts[1] = _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 2, 1, 1));
                parts[2] = _mm_shuffle_epi32(v, _MM_SHUFFLE(3, 3, 3, 2));
            }
            for (int k = 0; k < kFactor; ++k)
                for (int j = 0; j < kFactor; ++j)
                    _mm_stream_si128(reinterpret_cast<__m128i*>(rows[k] + x * kFactor + 4 * j), parts[j]);
        }
        for (int x = whole; x < width; ++x)
            for (int k = 0; k < kFactor; ++k)
                for (int j = 0; j < kFactor; ++j) rows[k][x * kFactor + j] = from[x];
    }
    // Streaming stores are weakly ordered. The fence makes them visible before the caller unlocks
    // the texture.
    _mm_sfence();
}
#endif

}  // namespace

// outPitch is counted in pixels, not bytes. The streaming path needs out and every row to start on
// 16 bytes, which means outPitch must be a multiple of 4 pixels.
void scalePicture(const uint32_t* in, int width, int height, int factor, uint32_t* out, int outPitch) {
#if defined(__SSE2__)
    const bool aligned = reinterpret_cast<uintptr_t>(out) % 16 == 0 && outPitch % 4 == 0;
    if (aligned && factor == 2) return scaleStreaming<2>(in, width, height, out, static_cast<size_t>(outPitch));
    if (aligned && factor == 3) return scaleStreaming<3>(in, width, height, out, static_cast<size_t>(outPitch));
#endif
    const size_t rowBytes = static_cast<size_t>(width) * static_cast<size_t>(factor) * sizeof(uint32_t);
    for (int y = 0; y < height; ++y) {
        const uint32_t* __restrict from = in + static_cast<size_t>(y) * width;
        uint32_t* __restrict first = out + static_cast<size_t>(y) * factor * outPitch;
        // One window row built pixel by pixel, the other factor - 1 copied from it.
        for (int x = 0; x < width; ++x)
            for (int k = 0; k < factor; ++k) first[x * factor + k] = from[x];
        // Copies rowBytes = width * factor * 4 bytes; at width 640 and factor 2 that is 5120.
        for (int k = 1; k < factor; ++k) std::memcpy(first + static_cast<size_t>(k) * outPitch, first, rowBytes);
    }
}

// Tries the factors from kMaxWindowScale down to 2 and returns the first where both sides fit,
// using 64-bit products so they cannot overflow. With kMaxWindowScale at least 3, 640x400 in
// 1920x1080 fails at 3 (1200 > 1080) and gets 2.
int fittingWindowScale(int width, int height, int usableWidth, int usableHeight) {
    for (int factor = kMaxWindowScale; factor > 1; --factor)
        if (static_cast<int64_t>(width) * factor <= usableWidth &&
            static_cast<int64_t>(height) * factor <= usableHeight)
            return factor;
    // Returns 1 when no larger factor fits, even if the picture is bigger than the usable area.
    return 1;
}
