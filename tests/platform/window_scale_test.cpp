// The window scale of the display layer: on the memory display the window shown at
// every factor is the unscaled picture with each pixel repeated, and a mouse
// position at every window pixel reads back as the frame-buffer pixel under it;
// the "scale" setting and the factor that fits the usable area.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "app/settings.h"
#include "platform/display.h"
#include "platform/display_memory.h"
#include "platform/surface.h"

namespace {

// A small asymmetric picture of random pixels with a line and a text over it.
void drawPicture(Display& d, uint32_t seed) {
    // The seed fixes the picture, so a failing factor and depth repeat the same pixels on every
    // run.
    std::mt19937 random(seed);
    uint8_t* pixels = d.frameBuffer();
    // Bytes per pixel are 4 at depth 32, 1 at depth 8 and 2 otherwise; for example 37 x 23 at 16
    // bits fills 1702 bytes.
    const size_t bytes = static_cast<size_t>(d.width()) * d.height() * (d.depth() == 32 ? 4 : d.depth() == 8 ? 1 : 2);
    for (size_t i = 0; i < bytes; ++i) pixels[i] = static_cast<uint8_t>(random());
    // The slanted line and the two letters go over the noise, so a window that was mirrored,
    // transposed or shifted by a pixel would not match.
    d.line(1, 2, 30, 17, 0xFF0000);
    d.setColours(0x00FF00, 0x000040);
    d.locate(2, 1);
    d.print("Ab");
}

TEST(WindowScale, TheWindowIsThePictureWithEachPixelRepeatedAtEveryFactor) {
    for (int depth : {32, 16, 8}) {
        for (int factor = 1; factor <= kMaxWindowScale; ++factor) {
            Display d;
            d.setWindowScale(factor);
            std::string error;
            ASSERT_TRUE(d.open(37, 23, depth, error)) << error;
            EXPECT_EQ(d.windowScale(), factor);
            EXPECT_EQ(d.width(), 37) << "the frame buffer keeps its size";
            // Each depth and factor gets its own seed; factor 2 at depth 16 gives 216.
            drawPicture(d, static_cast<uint32_t>(factor * 100 + depth));
            d.lock();
            d.unlock();
            // The window is read only after the lock and unlock pair that follows the drawing.
            const std::vector<uint32_t> window = memdisplay::shownWindow(d);
            const Surface& s = memdisplay::surface(d);
            // The window is the frame buffer times the factor on each axis; factor 3 gives 111 x
            // 69 = 7659 pixels.
            ASSERT_EQ(window.size(), static_cast<size_t>(37 * factor) * (23 * factor));
            int wrong = 0;
            // Window pixel (x, y) must show frame-buffer pixel (x / factor, y / factor); at factor
            // 3, window column 5 shows column 1.
            for (int y = 0; y < 23 * factor; ++y)
                for (int x = 0; x < 37 * factor; ++x)
                    wrong += window[static_cast<size_t>(y) * 37 * factor + x] != shownColour(s, x / factor, y / factor);
            EXPECT_EQ(wrong, 0) << "depth " << depth << ", factor " << factor;
        }
    }
}

// The repeat itself, on rows aligned for wide stores and on rows that are not, with
// widths that are and are not whole blocks of four, and a pitch wider than the row.
TEST(WindowScale, EveryPixelIsRepeatedWhateverTheRowsAlignment) {
    std::mt19937 random(7);
    for (int factor = 1; factor <= kMaxWindowScale; ++factor)
        for (int width : {40, 37, 3})
            for (int extra : {0, 4, 5})
                for (int shift : {0, 1}) {
                    // The pitch adds 0, 4 or 5 padding pixels after each scaled row; width 37 at
                    // factor 2 with 5 extra gives a pitch of 79.
                    const int height = 5, pitch = width * factor + extra;
                    std::vector<uint32_t> in(static_cast<size_t>(width) * height);
                    for (uint32_t& p : in) p = static_cast<uint32_t>(random());
                    // The extra element keeps the output inside the vector when the start is
                    // shifted by one, and the fill value shows any pixel the scaler should not
                    // have written.
                    std::vector<uint32_t> window(static_cast<size_t>(pitch) * height * factor + 1, 0xDEADBEEF);
                    // A shift of one element moves every row start off the alignment a wide store
                    // needs.
                    uint32_t* out = window.data() + shift;
                    scalePicture(in.data(), width, height, factor, out, pitch);
                    int wrong = 0;
                    for (int y = 0; y < height * factor; ++y) {
                        for (int x = 0; x < width * factor; ++x)
                            wrong += out[static_cast<size_t>(y) * pitch + x] !=
                                     in[static_cast<size_t>(y / factor) * width + x / factor];
                        // The padding between the scaled row and the pitch must still hold the
                        // fill value.
                        for (int x = width * factor; x < pitch; ++x)
                            wrong += out[static_cast<size_t>(y) * pitch + x] != 0xDEADBEEF;
                    }
                    EXPECT_EQ(wrong, 0) << "factor " << factor << ", width " << width << ", pitch " << pitch
                                        << ", shifted " << shift;
                }
}

TEST(WindowScale, EveryWindowPixelMapsBackToThePixelUnderIt) {
    for (int factor = 1; factor <= kMaxWindowScale; ++factor) {
        Display d;
        d.setWindowScale(factor);
        std::string error;
        ASSERT_TRUE(d.open(13, 9, 32, error)) << error;
        for (int y = 0; y < 9 * factor; ++y)
            for (int x = 0; x < 13 * factor; ++x) memdisplay::pushMouse(d, x, y, 0);
        for (int y = 0; y < 9 * factor; ++y) {
            for (int x = 0; x < 13 * factor; ++x) {
                MouseReading m;
                ASSERT_TRUE(d.pollMouse(m));
                d.pollKey();
                // At factor 4, window column 7 reads back as frame-buffer column 1.
                ASSERT_EQ(m.x, x / factor) << "factor " << factor << " at " << x << ", " << y;
                ASSERT_EQ(m.y, y / factor) << "factor " << factor << " at " << x << ", " << y;
            }
        }
    }
    // Left of or above the window stays outside the frame buffer.
    EXPECT_EQ(unscaledCoordinate(-1, 3), -1);
    // Negative positions divide toward minus infinity: -3 / 3 gives -1 and -4 / 3 gives -2, so a
    // position left of or above the window never lands on column or row 0.
    EXPECT_EQ(unscaledCoordinate(-3, 3), -1);
    EXPECT_EQ(unscaledCoordinate(-4, 3), -2);
}

TEST(WindowScale, AutoTakesTheLargestFactorThatFitsTheUsableArea) {
    const struct {
        int width, height, usableWidth, usableHeight, factor;
    } cases[] = {
        {800, 600, 3840, 2160, 3},   {800, 600, 1920, 1080, 1}, {800, 600, 1600, 1200, 2}, {320, 200, 3840, 2160, 4},
        {1280, 1024, 1280, 1000, 1}, {640, 480, 1920, 1440, 3}, {640, 480, 1919, 1440, 2},
    };
    // The factor is the smaller of the two whole quotients: 3840 / 800 = 4 and 2160 / 600 = 3 give
    // 3. 640 x 480 in 1919 wide gives 2 but in 1920 gives 3. 320 x 200 expects 4 rather than 10,
    // so the factor stops at four. 1280 x 1024 in 1000 rows expects 1, so it never drops to 0.
    for (const auto& k : cases) {
        EXPECT_EQ(fittingWindowScale(k.width, k.height, k.usableWidth, k.usableHeight), k.factor)
            << k.width << "x" << k.height << " in " << k.usableWidth << "x" << k.usableHeight;
        Display d;
        // The usable area is set before open, which is where the automatic factor is chosen.
        memdisplay::setUsableArea(d, k.usableWidth, k.usableHeight);
        d.setWindowScale(kAutoWindowScale);
        std::string error;
        ASSERT_TRUE(d.open(k.width, k.height, 32, error));
        EXPECT_EQ(d.windowScale(), k.factor);
    }
}

TEST(WindowScale, TheScaleSettingTakesOneToFourOrAuto) {
    const struct {
        const char* text;
        bool accepted;
        int32_t scale;
    } cases[] = {
        {"mode = 19\r\n", true, 1},
        {"scale = 2\r\n", true, 2},
        {"scale=4\n", true, 4},
        {"scale = auto\r\n", true, 0},
        {"scale = 3\nscale = 1\n", true, 1},
        {"'''' scale = 3\n", true, 1},
        {"scale = 5\n", false, 1},
        {"scale = 0\n", false, 1},
        {"scale = 12\n", false, 1},
        {"scale = big\n", false, 1},
        {"scale\n", false, 1},
    };
    // Text without a scale line leaves the scale at 1, "auto" is stored as 0, and a later line
    // wins. The line starting with quote marks is accepted but leaves the scale at 1. Values
    // outside 1 to 4, words and a missing value are refused.
    for (const auto& k : cases) {
        Settings s;
        std::string error;
        EXPECT_EQ(parseSettings(k.text, s, error), k.accepted) << k.text;
        if (k.accepted) {
            EXPECT_EQ(s.scale, k.scale) << k.text;
        } else {
            // A refusal must name the setting in its message.
            EXPECT_NE(error.find("scale"), std::string::npos) << k.text;
        }
    }
}

}  // namespace
