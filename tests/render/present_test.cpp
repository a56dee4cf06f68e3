// Colour tables and present(): every depth's pixel format, doubling at detail
// level 0, averaging at level 2, the dither pairs of the 16-colour depth.
#include "render/present.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/display_memory.h"

namespace {

// Width is the number of pixels given, and every one of the rows gets the same copy.
RenderBuffers renderRow(std::vector<uint32_t> pixels, int rows = 1) {
    RenderBuffers b;
    initRenderBuffers(b, static_cast<int32_t>(pixels.size()), rows);
    for (int y = 0; y < rows; ++y) std::copy(pixels.begin(), pixels.end(), b.colour.begin() + y * pixels.size());
    return b;
}

ColourTables tables() {
    ColourTables t;
    buildColourTables(t);
    return t;
}

// present() into a frame prefilled with 0xAB so untouched bytes show.
std::vector<uint8_t> presented(const RenderBuffers& b, int screenWidth, int depth, int level) {
    // Bytes per pixel: 4 at depth 32, 3 at 24, 2 at 15 and 16, and 1 for any other depth such as
    // 8, 4 or 12.
    const int bytes = depth == 32 ? 4 : depth == 24 ? 3 : depth >= 15 ? 2 : 1;
    std::vector<uint8_t> frame(static_cast<size_t>(screenWidth) * b.height * bytes, 0xAB);
    present(b, tables(), frame.data(), screenWidth, b.height, depth, level);
    return frame;
}

using Bytes = std::vector<uint8_t>;

TEST(ColourTables, DitherPairsAreTheNearestSums) {
    const ColourTables t = tables();
    struct Case {
        int index;
        int left, right;
    };
    for (const Case& k : {Case{0, 0, 0}, Case{511, 15, 15}, Case{448, 4, 12}, Case{56, 2, 10}, Case{7, 1, 9},
                          Case{219, 0, 15}, Case{365, 7, 7}, Case{504, 6, 14}}) {
        // Each entry packs the left colour in its low byte and the right one in the bits above it.
        EXPECT_EQ(t.ditherPairTable[k.index] & 0xFF, k.left) << k.index;
        EXPECT_EQ(t.ditherPairTable[k.index] >> 8, k.right) << k.index;
    }
}

TEST(ColourTables, InterfaceColoursPerDepth) {
    const std::vector<uint32_t> plain = {0x000000, 0x404040, 0x808080, 0xC0C0C0, 0x000040, 0x80C080, 0xC08080, 0x8080C0,
                                         0xC0A080, 0xC060C0, 0xC000C0, 0,        0,        0,        0,        0};
    struct Case {
        int depth;
        std::vector<uint32_t> expected;
    };
    const Case cases[] = {
        {32, plain},
        {16, plain},
        {8, {0x00, 0x51, 0xA2, 0xF3, 0x01, 0xB2, 0xE2, 0xA3, 0xEA, 0xDB, 0xC3, 0, 0, 0, 0, 0}},
        {4, {0, 8, 7, 15, 1, 10, 12, 9, 14, 13, 5, 0, 0, 0, 0, 0}},
    };
    for (const Case& k : cases) {
        Display display;
        std::string error;
        ASSERT_TRUE(display.open(64, 64, k.depth, error)) << error;
        ColourTables t = tables();
        // Needs an open display of that depth; at depth 8 it also fills the display's palette,
        // checked in the next test.
        setupDepthColours(t, display, k.depth);
        // Copied into a vector so the whole table compares in one check.
        EXPECT_EQ(std::vector<uint32_t>(t.uiColour.begin(), t.uiColour.end()), k.expected) << k.depth;
    }
}

TEST(ColourTables, PaletteOfDepthEightIsTwoFourTwo) {
    Display display;
    std::string error;
    ASSERT_TRUE(display.open(64, 64, 8, error)) << error;
    ColourTables t = tables();
    setupDepthColours(t, display, 8);
    const Surface& s = memdisplay::surface(display);
    // 0x57 is the byte present writes at depth 8 for 0x5050FF in EachDepthAtLevelOne, so this ties
    // that output to a palette colour.
    EXPECT_EQ(s.palette[0x57], 0x4050C0u);  // red 64, green 80, blue 192
    EXPECT_EQ(s.palette[0], 0u);
    EXPECT_EQ(s.palette[255], 0xC0F0C0u);
}

TEST(Present, EachDepthAtLevelOne) {
    // Worked in 5-6-5 at depth 16: red 0x50 >> 3 = 10, green 0x50 >> 2 = 20, blue 0xFF >> 3 = 31
    // gives (10 << 11) | (20 << 5) | 31 = 0x529F, stored low byte first; depth 15 uses 5-5-5 for
    // 0x295F.
    const RenderBuffers b = renderRow({0x5050FF, 0x123456});
    struct Case {
        int depth;
        Bytes expected;
    };
    const Case cases[] = {
        {32, {0xFF, 0x50, 0x50, 0x00, 0x56, 0x34, 0x12, 0x00}},
        {24, {0xFF, 0x50, 0x50, 0x56, 0x34, 0x12}},
        {16, {0x9F, 0x52, 0xAA, 0x11}},  // 0x529F, 0x11AA
        {15, {0x5F, 0x29, 0xCA, 0x08}},  // 0x295F, 0x08CA
        {8, {0x57, 0x0D}},
        {4, {0xAB, 0xAB}},  // the 16-colour depth only runs at level 0
        {12, {0xAB, 0xAB}},
    };
    for (const Case& k : cases) EXPECT_EQ(presented(b, 2, k.depth, 1), k.expected) << k.depth;
}

TEST(Present, DepthThirtyTwoIsBitForBit) {
    const std::vector<uint32_t> values = {0x000000, 0xFFFFFF, 0x010203, 0xFEDCBA, 0x800080};
    // Three rows make the row stride part of the check as well as the byte order.
    const RenderBuffers b = renderRow(values, 3);
    const Bytes frame = presented(b, 5, 32, 1);
    std::vector<uint32_t> shown(15);
    std::memcpy(shown.data(), frame.data(), frame.size());
    for (int i = 0; i < 15; ++i) EXPECT_EQ(shown[i], values[i % 5]) << i;
}

TEST(Present, LevelZeroDoublesColumns) {
    struct Case {
        int depth;
        Bytes expected;
    };
    const RenderBuffers b = renderRow({0x5050FF, 0x123456});
    const Case cases[] = {
        {32,
         {0xFF, 0x50, 0x50, 0, 0xFF, 0x50, 0x50, 0, 0x56, 0x34, 0x12, 0, 0x56, 0x34, 0x12, 0, 0xAB, 0xAB, 0xAB, 0xAB}},
        {16, {0x9F, 0x52, 0x9F, 0x52, 0xAA, 0x11, 0xAA, 0x11, 0xAB, 0xAB}},
        {8, {0x57, 0x57, 0x0D, 0x0D, 0xAB}},
    };
    // Screen width 5: the render width is 2 and the odd last column stays untouched.
    for (const Case& k : cases) EXPECT_EQ(presented(b, 5, k.depth, 0), k.expected) << k.depth;
}

TEST(Present, LevelZeroFillsTwiceTheRenderWidth) {
    std::vector<uint32_t> row(400);
    for (int x = 0; x < 400; ++x) row[x] = static_cast<uint32_t>((x & 0xFF) * 0x010101);
    const RenderBuffers b = renderRow(row, 2);
    // Width 800 is exactly twice the render width of 400; at 801 the extra column keeps its fill.
    for (int width : {800, 801}) {
        const Bytes frame = presented(b, width, 32, 0);
        for (int y = 0; y < 2; ++y) {
            const uint8_t* line = frame.data() + static_cast<size_t>(y) * width * 4;
            EXPECT_EQ(line[0], 0);
            // Screen columns 798 and 799 both come from render column 399.
            EXPECT_EQ(line[798 * 4], 399 & 0xFF);
            EXPECT_EQ(line[799 * 4], 399 & 0xFF);
            EXPECT_EQ(line[799 * 4 + 3], 0);
            if (width == 801) { EXPECT_EQ(line[800 * 4], 0xAB); }
        }
    }
}

TEST(Present, SixteenColoursDitherAtLevelZero) {
    const RenderBuffers b = renderRow({0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0x606060});
    // Each render pixel becomes the left and right entries of its dither pair in two screen
    // columns: six pixels, twelve bytes.
    EXPECT_EQ(presented(b, 12, 4, 0), (Bytes{0, 0, 15, 15, 4, 12, 2, 10, 1, 9, 0, 15}));
}

TEST(Present, LevelTwoAveragesPairsRoundingDown) {
    // Screen width 3 takes render pixels in pairs; the 0x010101 pair averages to zero because each
    // channel, 1, halves to 0 before adding.
    const RenderBuffers b = renderRow({0xFF0000, 0x000000, 0x010101, 0x010101, 0x030507, 0x050709});
    struct Case {
        int depth;
        Bytes expected;
    };
    const Case cases[] = {
        // Each channel halved before adding: 3 and 5 give 1 + 2 = 3.
        {32, {0x00, 0x00, 0x7F, 0x00, 0, 0, 0, 0, 0x07, 0x05, 0x03, 0x00}},
        {24, {0x00, 0x00, 0x7F, 0, 0, 0, 0x07, 0x05, 0x03}},
        {16, {0x00, 0x78, 0, 0, 0x20, 0x00}},  // 0x7800, 0, 0x0020
        {8, {0x40, 0x00, 0x00}},
    };
    for (const Case& k : cases) EXPECT_EQ(presented(b, 3, k.depth, 2), k.expected) << k.depth;
}

}  // namespace
