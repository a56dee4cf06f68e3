// The display's own frame buffer in the depth asked for, with the text and line
// drawing that both display implementations share. No window system here.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct Surface {
    int width = 0;
    int height = 0;
    int depth = 32;
    int bytesPerPixel = 4;
    std::vector<uint8_t> pixels;          // rows without gaps
    std::array<uint32_t, 256> palette{};  // 0x00RRGGBB per index (depths 8 and 4)
    int columns = 0;
    int rows = 0;
    int cellHeight = 8;
    uint32_t foreground = 0xFFFFFF;
    uint32_t background = 0;
    int cursorRow = 1;
    int cursorColumn = 1;
};

// Allocates a black surface; depth 4 gets the standard 16-colour palette.
bool openSurface(Surface& surface, int width, int height, int depth, std::string& error);
void setSurfaceGrid(Surface& surface, int columns, int rows);
// A colour as the pixel value of the surface's depth (palette depths: low 8 bits).
uint32_t pixelValue(const Surface& surface, uint32_t colour);
void putPixel(Surface& surface, int x, int y, uint32_t value);
// Solid one-pixel line, clipped to the surface.
void surfaceLine(Surface& surface, int x1, int y1, int x2, int y2, uint32_t colour);
// Prints at the cursor, each glyph filling its cell in both colours; wraps at the row end.
void surfacePrint(Surface& surface, std::string_view text);
// 0x00RRGGBB of pixel x, y as it is shown.
uint32_t shownColour(const Surface& surface, int x, int y);
// The whole surface as shown, 0x00RRGGBB per pixel, into out (width * height values).
void surfaceToRgb(const Surface& surface, uint32_t* out);

// Window scale: every frame-buffer pixel is shown as a factor x factor square.
constexpr int kMaxWindowScale = 4;
// The width x height picture `in` with each pixel repeated into a factor x factor
// square of `out`, whose rows are `outPitch` values apart (at least width * factor).
void scalePicture(const uint32_t* in, int width, int height, int factor, uint32_t* out, int outPitch);
// The frame-buffer coordinate of window coordinate v: v divided by the factor,
// rounded down (so a position left of or above the window stays outside it).
inline int unscaledCoordinate(int v, int factor) { return v >= 0 ? v / factor : -((-v + factor - 1) / factor); }
// The largest factor, 1 to kMaxWindowScale, for which a width x height frame buffer
// shown at that factor fits a usable area of usableWidth x usableHeight; 1 when
// none does.
int fittingWindowScale(int width, int height, int usableWidth, int usableHeight);
