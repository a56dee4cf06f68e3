// Reading text and colours back from the memory display's frame buffer, glyph by
// glyph against the font data, so the menu tests see what a user would see.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/display.h"
#include "platform/display_memory.h"
#include "platform/font.h"
#include "platform/surface.h"

namespace screen {

inline const uint8_t* glyph(const Surface& s, unsigned char c) {
    return s.cellHeight == 16 ? kFont8x16[c] : kFont8x8[c];
}

// Whether the cell at row, column (from 1) shows character c in fg on bg.
inline bool cellShows(const Surface& s, int row, int column, unsigned char c, uint32_t fg, uint32_t bg) {
    const uint8_t* bits = glyph(s, c);
    const int x0 = (column - 1) * 8, y0 = (row - 1) * s.cellHeight;
    for (int gy = 0; gy < s.cellHeight; ++gy)
        for (int gx = 0; gx < 8; ++gx) {
            const uint32_t expected = (bits[gy] & (0x80 >> gx)) ? fg : bg;
            if (shownColour(s, x0 + gx, y0 + gy) != expected) return false;
        }
    return true;
}

// The character a cell shows, whatever its two colours; '?' when no glyph fits.
inline char readCell(const Surface& s, int row, int column) {
    const int x0 = (column - 1) * 8, y0 = (row - 1) * s.cellHeight;
    auto fits = [&](unsigned char c) {
        const uint8_t* bits = glyph(s, c);
        uint32_t on = 0, off = 0;
        bool haveOn = false, haveOff = false;
        for (int gy = 0; gy < s.cellHeight; ++gy)
            for (int gx = 0; gx < 8; ++gx) {
                const uint32_t p = shownColour(s, x0 + gx, y0 + gy);
                const bool bit = bits[gy] & (0x80 >> gx);
                uint32_t& ref = bit ? on : off;
                bool& have = bit ? haveOn : haveOff;
                if (!have) {
                    ref = p;
                    have = true;
                } else if (ref != p) {
                    return false;
                }
            }
        return !(haveOn && haveOff && on == off);
    };
    if (fits(' ')) return ' ';
    for (int c = 33; c < 256; ++c)
        if (fits(static_cast<unsigned char>(c))) return static_cast<char>(c);
    for (int c = 1; c < 32; ++c)
        if (fits(static_cast<unsigned char>(c))) return static_cast<char>(c);
    return '?';
}

inline std::string readText(Display& d, int row, int column, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += readCell(memdisplay::surface(d), row, column + i);
    return text;
}

// Text shown from row, column in fg on bg, cell by cell.
inline testing::AssertionResult showsText(Display& d, int row, int column, std::string_view text, uint32_t fg,
                                          uint32_t bg) {
    const Surface& s = memdisplay::surface(d);
    for (size_t i = 0; i < text.size(); ++i)
        if (!cellShows(s, row, column + static_cast<int>(i), static_cast<unsigned char>(text[i]), fg, bg))
            return testing::AssertionFailure()
                   << "cell " << row << "," << column + i << " does not show '" << text[i] << "' (code "
                   << static_cast<int>(static_cast<unsigned char>(text[i])) << ") in " << std::hex << fg << " on " << bg
                   << "; the cells read \"" << readText(d, row, column, static_cast<int>(text.size())) << "\"";
    return testing::AssertionSuccess();
}

// Colour of screen pixel x, y as shown.
inline uint32_t pixel(Display& d, int x, int y) { return shownColour(memdisplay::surface(d), x, y); }

}  // namespace screen
