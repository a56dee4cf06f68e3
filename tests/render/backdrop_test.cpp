// Backdrops from BMP files: where the image lies in the ColourBuffer (centred when
// smaller, its top-left part when larger, per axis), every pixel compared with a
// placement computed here, and the files the loader refuses.
#include "render/backdrop.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "model/test_files.h"
#include "render/rasterizer.h"
#include "test_support.h"

namespace {

// A colour that differs in every channel from its neighbours; multiples of 8 so
// that 16-bit files hold it exactly.
uint32_t imagePixel(int x, int y) {
    const uint32_t h = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u;
    return (h ^ (h >> 13)) & 0xF8F8F8;
}

void put(std::vector<uint8_t>& b, size_t at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// imagePixel as a BMP file of 16 (5-5-5), 24 or 32 bits per pixel, bottom row first.
std::vector<uint8_t> bmpOf(int w, int h, int bits) {
    const size_t stride = (static_cast<size_t>(w) * (bits / 8) + 3) / 4 * 4;
    std::vector<uint8_t> b(54 + stride * h, 0);
    const std::vector<uint8_t> header = testfiles::bmpHeader(w, h, static_cast<uint16_t>(bits));
    std::copy(header.begin(), header.end(), b.begin());
    for (int row = 0; row < h; ++row) {
        const int y = h - 1 - row;
        for (int x = 0; x < w; ++x) {
            const uint32_t c = imagePixel(x, y);
            const size_t at = 54 + stride * row + static_cast<size_t>(x) * (bits / 8);
            if (bits == 16)
                put(b, at, (c >> 19 & 31) << 10 | (c >> 11 & 31) << 5 | (c >> 3 & 31), 2);
            else
                put(b, at, c | (bits == 32 ? 0xEE000000u : 0u), bits / 8);
        }
    }
    return b;
}

void writeFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream(name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The ColourBuffer after copying: per axis, a smaller image is centred (offset
// (buffer - image) div 2) and a larger one shows from its first row or column.
// A pixel whose bytes lie past `fileSize` (bmpOf's layout) is black.
uint32_t expectedAt(int bx, int by, int bufW, int bufH, int w, int h, int bits = 24, size_t fileSize = SIZE_MAX) {
    const int left = bufW > w ? (bufW - w) / 2 : 0;
    const int top = bufH > h ? (bufH - h) / 2 : 0;
    const int x = bx - left, y = by - top;
    if (x < 0 || y < 0 || x >= w || y >= h) return 0;
    const size_t stride = (static_cast<size_t>(w) * (bits / 8) + 3) / 4 * 4;
    const size_t end = 54 + stride * static_cast<size_t>(h - 1 - y) + static_cast<size_t>(x + 1) * (bits / 8);
    return end <= fileSize ? imagePixel(x, y) : 0;
}

TEST(Backdrop, LoadedFilesArePlacedPixelForPixel) {
    TempDir dir;
    // `cut` bytes are taken off the end of the file: its missing rows are the
    // picture's top ones, and they stay black.
    const struct {
        int bufW, bufH, w, h, bits;
        size_t cut = 0;
    } cases[] = {
        {640, 480, 100, 50, 24},     // top-left corner at (270, 215)
        {640, 480, 1000, 1000, 16},  // the image's top-left 640 x 480
        {640, 480, 101, 481, 32},    // centred across, cut down
        {402, 300, 402, 299, 24},    // exact width, odd height difference
        {400, 600, 3, 1, 16},
        {640, 480, 100, 50, 24, 30 * 300},              // the bottom 20 rows
        {640, 480, 1000, 1000, 16, 300 * 2000 - 1000},  // 700 rows and the first half of one more
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " at " << c.bits << " bits on " << c.bufW << "x"
                                        << c.bufH << " less " << c.cut << " bytes");
        const std::string name = dir.file("b.bmp");
        std::vector<uint8_t> bytes = bmpOf(c.w, c.h, c.bits);
        bytes.resize(bytes.size() - c.cut);
        writeFile(name, bytes);
        Backdrop backdrop;
        ASSERT_EQ(loadBackdrop(backdrop, name), BackdropLoad::Loaded);
        EXPECT_TRUE(backdrop.loaded);
        RenderBuffers buf;
        initRenderBuffers(buf, c.bufW, c.bufH);
        std::fill(buf.depth.begin(), buf.depth.end(), 0.25f);
        buf.clipLeft = buf.clipTop = 5;  // the copy ignores the clip window
        copyBackdrop(buf, backdrop);
        int wrong = 0;
        for (int y = 0; y < c.bufH; ++y)
            for (int x = 0; x < c.bufW; ++x)
                wrong += buf.colour[static_cast<size_t>(y) * c.bufW + x] !=
                         expectedAt(x, y, c.bufW, c.bufH, c.w, c.h, c.bits, bytes.size());
        EXPECT_EQ(wrong, 0);
        EXPECT_TRUE(std::all_of(buf.depth.begin(), buf.depth.end(), [](float d) { return d == 0.25f; }));
    }
    // The spot checks of the 100 x 50 case.
    EXPECT_EQ(expectedAt(270, 215, 640, 480, 100, 50), imagePixel(0, 0));
    EXPECT_EQ(expectedAt(269, 215, 640, 480, 100, 50), 0u);
}

TEST(Backdrop, RefusedOrMissingFilesLeaveItOff) {
    TempDir dir;
    std::vector<uint8_t> palette = bmpOf(4, 4, 24);
    put(palette, 28, 8, 2);
    std::vector<uint8_t> topDown = bmpOf(4, 4, 24);
    put(topDown, 22, static_cast<uint32_t>(-4), 4);
    std::vector<uint8_t> tooWide = bmpOf(4, 4, 24);
    put(tooWide, 18, 8193, 4);
    std::vector<uint8_t> cut = bmpOf(4, 4, 24);
    cut.resize(20);
    std::vector<uint8_t> deep = bmpOf(4, 4, 24);
    put(deep, 28, 48, 2);
    std::vector<uint8_t> coded = bmpOf(4, 4, 24);
    put(coded, 30, 1, 4);
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {{"8-bit", palette}, {"top-down", topDown},       {"8193 wide", tooWide},       {"cut header", cut},
                 {"48-bit", deep},   {"run-length coded", coded}, {"not BMP", {'P', 'K', 3, 4}}};
    for (const auto& c : cases) {
        Backdrop backdrop;
        ASSERT_EQ(loadBackdrop(backdrop, dir.file("ok.bmp")), BackdropLoad::CantOpen) << "no such file yet";
        writeFile(dir.file("ok.bmp"), bmpOf(2, 2, 24));
        ASSERT_EQ(loadBackdrop(backdrop, dir.file("ok.bmp")), BackdropLoad::Loaded);
        writeFile(dir.file("bad.bmp"), c.bytes);
        EXPECT_EQ(loadBackdrop(backdrop, dir.file("bad.bmp")), BackdropLoad::Refused) << c.what;
        EXPECT_FALSE(backdrop.loaded) << c.what;
        std::filesystem::remove(dir.file("ok.bmp"));
    }
    Backdrop backdrop;
    EXPECT_EQ(loadBackdrop(backdrop, dir.path.string()), BackdropLoad::CantOpen) << "a directory";
}

}  // namespace
