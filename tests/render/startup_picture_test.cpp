// The start-up picture at 800 x 600, detail level 1: the built-in pyramid and frame
// over the grid, seen with the start camera. A few pixels are worked out by hand;
// a hash of the whole ColourBuffer guards everything else against regressions.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>

#include "render/rasterizer.h"
#include "ui/values.h"

namespace {

struct StartupPicture : ::testing::Test {
    Model model;
    Values values;
    Camera camera;
    RenderBuffers buffers;
    Backdrop backdrop;

    void SetUp() override {
        initModel(model);
        initValues(values);
        initCamera(camera, 800, 600, 1.0f);
        initRenderBuffers(buffers, 800, 600);
        computeNormals(model);
        renderStep(buffers, camera, model, renderOptions(values), backdrop, false);
    }
    uint32_t at(int x, int y) const { return buffers.colour[static_cast<size_t>(y) * 800 + x]; }
    int count(uint32_t value) const {
        return static_cast<int>(std::count(buffers.colour.begin(), buffers.colour.end(), value));
    }
};

template <typename T>
uint64_t fnv1a(const std::vector<T>& values) {
    static_assert(sizeof(T) == 4);
    uint64_t h = 14695981039346656037ull;
    for (const T v : values) {
        const uint32_t p = std::bit_cast<uint32_t>(v);
        for (int i = 0; i < 4; ++i) {
            h ^= (p >> (8 * i)) & 0xFF;
            h *= 1099511628211ull;
        }
    }
    return h;
}

TEST_F(StartupPicture, ShowsThePyramidFrameAndGrid) {
    EXPECT_EQ(camera.centreX, 400);
    EXPECT_EQ(camera.centreY, 375);
    EXPECT_EQ(at(0, 0), 0u);
    EXPECT_EQ(at(799, 599), 0u);
    // The -y face looks at the viewer: n'.z = cos 4 * 0.447 - sin 4 * -0.894 = -0.969,
    // offset round(0.469 * 160) = 75. Its centroid lands near (400, 374).
    EXPECT_EQ(at(400, 374), 0x4B4BFFu);
    // The x faces: n'.z = cos 4 * 0.447 = -0.292, offset round(-0.208 * 160) = -33.
    EXPECT_EQ(at(411, 367), 0x0000CFu);
    EXPECT_EQ(at(389, 367), 0x0000CFu);
    // The base and the +y face turn away (offset -80, blue 160) and lie behind the
    // front faces; they show only along edges shared with a later front face, where
    // equal depths keep the triangle drawn first: the left base edge and the near one.
    EXPECT_EQ(at(384, 370), 0x0000A0u);
    EXPECT_EQ(at(390, 386), 0x0000A0u);
    EXPECT_EQ(at(385, 370), 0x0000CFu);
    EXPECT_EQ(at(390, 385), 0x4B4BFFu);
    EXPECT_LT(count(0x0000A0), 100);
    EXPECT_GT(count(0x4B4BFF), 100);
    EXPECT_GT(count(0xFFFF00), 500);  // grid lines parallel to y
    EXPECT_GT(count(0x00FFFF), 500);  // grid lines parallel to x
    EXPECT_GT(count(0xFF8800), 100);  // the square frame above the pyramid
    for (uint32_t c : buffers.colour) {
        ASSERT_TRUE(c == 0 || c == 0x4B4BFF || c == 0x0000CF || c == 0x0000A0 || c == 0xFFFF00 || c == 0x00FFFF ||
                    c == 0xFF8800)
            << std::hex << c;
    }
}

TEST_F(StartupPicture, MatchesTheStoredHashes) {
    EXPECT_EQ(fnv1a(buffers.colour), 0x70a31373930b5906ull) << std::hex << fnv1a(buffers.colour);
    // The depths of every pixel, bit for bit.
    EXPECT_EQ(fnv1a(buffers.depth), 0x7f5d05735e68f0beull) << std::hex << fnv1a(buffers.depth);
}

}  // namespace
