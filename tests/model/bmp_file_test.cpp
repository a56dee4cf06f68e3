// BMP reading and writing: row order, strides with padding, the 16-bit layouts,
// 32-bit pixels, files that end early, one rejection per kind of damaged header,
// and the exact bytes of a written 24-bit file.
#include "model/bmp_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

struct BmpSpec {
    int32_t width;
    int32_t height;
    uint16_t bits;
    uint32_t compression;
    uint32_t offset;
    std::vector<uint32_t> masks;  // written at 54.. when given
};

BmpSpec spec(int32_t width, int32_t height, uint16_t bits = 24, uint32_t compression = 0, uint32_t offset = 54,
             std::vector<uint32_t> masks = {}) {
    return BmpSpec{width, height, bits, compression, offset, std::move(masks)};
}

// A BMP header followed by `data` placed at the pixel data offset.
std::vector<uint8_t> bmpFile(const BmpSpec& s, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> b(s.offset, 0);
    if (b.size() < 54) b.resize(54, 0);
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 10, s.offset);
    put32(b, 14, 40);
    put32(b, 18, static_cast<uint32_t>(s.width));
    put32(b, 22, static_cast<uint32_t>(s.height));
    put16(b, 26, 1);
    put16(b, 28, s.bits);
    put32(b, 30, s.compression);
    for (size_t i = 0; i < s.masks.size(); ++i) put32(b, 54 + 4 * i, s.masks[i]);
    b.resize(s.offset);
    b.insert(b.end(), data.begin(), data.end());
    put32(b, 2, static_cast<uint32_t>(b.size()));
    return b;
}

// The whole picture, row 0 at the top: the rows the image does not hold are black.
std::vector<uint32_t> picture(const BmpImage& image) {
    std::vector<uint32_t> all(static_cast<size_t>(image.firstRow) * image.width, 0);
    all.insert(all.end(), image.pixels.begin(), image.pixels.end());
    return all;
}

BmpImage read(const std::vector<uint8_t>& file) {
    BmpImage image;
    EXPECT_EQ(readBmp(file, image), BmpError::None);
    return image;
}

// 6 x 5, red on blue with a green top-left and a white bottom-right pixel: any
// swap of rows, columns or channels shows.
uint32_t testPixel(int x, int y) {
    if (x == 0 && y == 0) return 0x00FF00;
    if (x == 5 && y == 4) return 0xFFFFFF;
    return (x + y) % 3 == 0 ? 0xFF0000 : 0x0000FF;
}

TEST(BmpRead, TwentyFourBitRowsAreBottomUpAndPadded) {
    // 6 pixels of 3 bytes: 18 bytes padded to 20, the padding filled with junk.
    std::vector<uint8_t> data;
    for (int y = 4; y >= 0; --y) {
        for (int x = 0; x < 6; ++x) {
            const uint32_t c = testPixel(x, y);
            data.insert(data.end(),
                        {static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c >> 16)});
        }
        data.insert(data.end(), {0xAA, 0x55});
    }
    const BmpImage image = read(bmpFile(spec(6, 5), data));
    ASSERT_EQ(image.width, 6);
    ASSERT_EQ(image.height, 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) EXPECT_EQ(image.pixels[y * 6 + x], testPixel(x, y)) << x << "," << y;
}

TEST(BmpRead, StridesOfThreePixelRows) {
    // 16 bits: 6 bytes padded to 8; 24 bits: 9 bytes padded to 12; 32 bits: 12.
    const std::vector<uint8_t> rows16 = {0x1F, 0x00, 0xE0, 0x03, 0x00, 0x7C, 0xEE, 0xEE,   // bottom row
                                         0xFF, 0x7F, 0x00, 0x00, 0x21, 0x84, 0xEE, 0xEE};  // top row
    BmpImage image = read(bmpFile(spec(3, 2, 16), rows16));
    EXPECT_EQ(image.pixels, (std::vector<uint32_t>{0xF8F8F8, 0x000000, 0x080808, 0x0000F8, 0x00F800, 0xF80000}))
        << "5-5-5, channel x 8, bit 15 ignored";

    const std::vector<uint8_t> rows24 = {1,  2,  3,  4,  5,  6,  7,  8,  9,  0xEE, 0xEE, 0xEE,
                                         10, 11, 12, 13, 14, 15, 16, 17, 18, 0xEE, 0xEE, 0xEE};
    image = read(bmpFile(spec(3, 2, 24), rows24));
    EXPECT_EQ(image.pixels, (std::vector<uint32_t>{0x0C0B0A, 0x0F0E0D, 0x121110, 0x030201, 0x060504, 0x090807}));

    const std::vector<uint8_t> rows32 = {1,  2,  3,  0xEE, 4,  5,  6,  0xEE, 7,  8,  9,  0xEE,
                                         10, 11, 12, 0xEE, 13, 14, 15, 0xEE, 16, 17, 18, 0xEE};
    image = read(bmpFile(spec(3, 2, 32), rows32));
    EXPECT_EQ(image.pixels, (std::vector<uint32_t>{0x0C0B0A, 0x0F0E0D, 0x121110, 0x030201, 0x060504, 0x090807}))
        << "blue, green, red, unused";
}

TEST(BmpRead, SixteenBitFieldsOfFiveSixFiveAreHonoured) {
    // 0xF800 red, 0x07E0 green, 0x001F blue, and a mixed value.
    const std::vector<uint8_t> row = {0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0x45, 0x8A};
    const std::vector<uint32_t> masks = {0xF800, 0x07E0, 0x001F};
    BmpImage image = read(bmpFile(spec(4, 1, 16, 3, 66, masks), row));
    // 0x8A45: red 10001 = 17, green 010010 = 18, blue 00101 = 5.
    EXPECT_EQ(image.pixels,
              (std::vector<uint32_t>{0xF80000, 0x00FC00, 0x0000F8, (17u * 8) << 16 | (18u * 4) << 8 | 5u * 8}));

    // Other masks, or the masks without compression 3: 5-5-5.
    const std::vector<uint32_t> others = {0x7C00, 0x03E0, 0x001F};
    for (const auto& [compression, m] : {std::pair{3u, others}, std::pair{0u, masks}}) {
        image = read(bmpFile(spec(4, 1, 16, compression, 66, m), row));
        // 0xF800 as 5-5-5: red (0xF800 >> 10) & 31 = 30, green (0xF800 >> 5) & 31 = 0.
        EXPECT_EQ(image.pixels[0], (30u * 8) << 16);
    }
}

TEST(BmpRead, PixelsTheFileDoesNotReachAreBlack) {
    // 2 x 2 at 24 bits (rows of 8 bytes): the bottom row whole, then one pixel and
    // two bytes of the next.
    const std::vector<uint8_t> data = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11};
    const BmpImage image = read(bmpFile(spec(2, 2), data));
    EXPECT_EQ(image.pixels, (std::vector<uint32_t>{0x090807, 0, 0x030201, 0x060504}));

    // Read into the buffer of an earlier image: nothing of it shows through. Only
    // the rows the file reaches are held: the bottom ones.
    for (const size_t cut : {size_t{0}, size_t{5}, data.size()}) {
        BmpImage reused;
        reused.pixels.assign(6, 0xABCDEF);
        const std::vector<uint8_t> part(data.begin(), data.begin() + static_cast<ptrdiff_t>(cut));
        ASSERT_EQ(readBmp(bmpFile(spec(2, 2), part), reused), BmpError::None);
        const std::vector<uint32_t> expected = cut == 0   ? std::vector<uint32_t>{0, 0, 0, 0}
                                               : cut == 5 ? std::vector<uint32_t>{0, 0, 0x030201, 0}
                                                          : image.pixels;
        EXPECT_EQ(picture(reused), expected) << cut;
        EXPECT_EQ(reused.firstRow, cut == 0 ? 2 : cut == 5 ? 1 : 0) << cut;
        EXPECT_EQ(reused.pixels.size(), 2u * (2 - reused.firstRow)) << cut;
    }

    // Pixel data offset beyond the end: a black picture of the declared size.
    const BmpImage none = read(bmpFile(spec(3, 2), {}));
    EXPECT_EQ(picture(none), std::vector<uint32_t>(6, 0));
    std::vector<uint8_t> far = bmpFile(spec(3, 2), {1, 2, 3});
    put32(far, 10, 0xFFFFFFF0u);
    EXPECT_EQ(picture(read(far)), std::vector<uint32_t>(6, 0));

    // The largest header over one row of pixels takes room for that row only.
    const BmpImage tall = read(bmpFile(spec(8192, 8192, 32), {1, 2, 3, 4}));
    EXPECT_EQ(tall.firstRow, 8191);
    EXPECT_EQ(tall.pixels.size(), 8192u);
    EXPECT_EQ(tall.pixels[0], 0x030201u);
}

TEST(BmpRead, DamagedHeadersAreRefused) {
    const std::vector<uint8_t> good = bmpFile(spec(2, 2), std::vector<uint8_t>(16, 0x40));
    const auto with = [&](size_t at, uint32_t value, int bytes) {
        std::vector<uint8_t> b = good;
        if (bytes == 4)
            put32(b, at, value);
        else
            put16(b, at, static_cast<uint16_t>(value));
        return b;
    };
    const auto coded = [&](uint16_t bits, uint32_t compression) {
        std::vector<uint8_t> b = with(28, bits, 2);
        put32(b, 30, compression);
        return b;
    };
    const struct {
        const char* what;
        std::vector<uint8_t> file;
        BmpError error;
    } cases[] = {
        {"empty", {}, BmpError::CutShort},
        {"header cut before bits per pixel", {good.begin(), good.begin() + 29}, BmpError::CutShort},
        {"signature", with(0, 0x4D43, 2), BmpError::NotBmp},
        {"width 0", with(18, 0, 4), BmpError::BadSize},
        {"width 8193", with(18, 8193, 4), BmpError::BadSize},
        {"height 8193", with(22, 8193, 4), BmpError::BadSize},
        {"top-down (negative height)", with(22, static_cast<uint32_t>(-2), 4), BmpError::BadSize},
        {"8-bit palette", with(28, 8, 2), BmpError::TooFewColours},
        {"1-bit", with(28, 1, 2), BmpError::TooFewColours},
        {"15-bit", with(28, 15, 2), BmpError::TooFewColours},
        {"header cut inside the compression", {good.begin(), good.begin() + 33}, BmpError::CutShort},
        {"17-bit", with(28, 17, 2), BmpError::Unsupported},
        {"48-bit", with(28, 48, 2), BmpError::Unsupported},
        {"64-bit", with(28, 64, 2), BmpError::Unsupported},
        {"run-length coded", coded(24, 1), BmpError::Unsupported},
        {"bit fields at 24 bits", coded(24, 3), BmpError::Unsupported},
        {"16-bit run-length coded", coded(16, 2), BmpError::Unsupported},
        {"32-bit alpha bit fields", coded(32, 6), BmpError::Unsupported},
    };
    for (const auto& c : cases) {
        BmpImage image;
        image.width = 7;
        EXPECT_EQ(readBmp(c.file, image), c.error) << c.what;
        EXPECT_EQ(image.width, 7) << c.what << ": nothing is filled in";
    }
    // The largest sides pass, and bit fields at 16 and 32 bits; only the 34 header
    // bytes the reader uses are needed.
    BmpImage image;
    EXPECT_EQ(readBmp(with(18, 8192, 4), image), BmpError::None);
    EXPECT_EQ(image.width, 8192);
    EXPECT_EQ(readBmp(coded(16, 3), image), BmpError::None);
    EXPECT_EQ(readBmp(coded(32, 3), image), BmpError::None);
    EXPECT_EQ(readBmp({good.begin(), good.begin() + 34}, image), BmpError::None);
}

// The header of a 24-bit file, field by field.
std::vector<uint8_t> expectedHeader(int32_t w, int32_t h) {
    const uint32_t rowSize = (3 * static_cast<uint32_t>(w) + 3) / 4 * 4;
    std::vector<uint8_t> b(54, 0);
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 2, 54 + rowSize * static_cast<uint32_t>(h));
    put32(b, 10, 54);
    put32(b, 14, 40);
    put32(b, 18, static_cast<uint32_t>(w));
    put32(b, 22, static_cast<uint32_t>(h));
    put16(b, 26, 1);
    put16(b, 28, 24);
    put32(b, 34, rowSize * static_cast<uint32_t>(h));
    put32(b, 38, 3780);
    put32(b, 42, 3780);
    return b;
}

TEST(BmpWrite, BytesOfASmallPaddedPicture) {
    // 2 x 2: rows of 6 bytes padded to 8; the top-left pixel starts the last row.
    const std::vector<uint32_t> pixels = {0x010203, 0x040506, 0x070809, 0x0A0B0C};
    std::vector<uint8_t> out = {9, 9, 9};
    writeBmp24(pixels, 2, 2, out);
    std::vector<uint8_t> expected = expectedHeader(2, 2);
    expected.insert(expected.end(),
                    {0x09, 0x08, 0x07, 0x0C, 0x0B, 0x0A, 0, 0, 0x03, 0x02, 0x01, 0x06, 0x05, 0x04, 0, 0});
    EXPECT_EQ(out, expected);
}

TEST(BmpWrite, SizesAndPaddingOfScreenWidths) {
    const struct {
        int32_t w, h;
        size_t size;
    } cases[] = {{800, 600, 1440054}, {400, 600, 720054}, {402, 3, 54 + 1208 * 3}, {1, 1, 58}};
    for (const auto& c : cases) {
        std::vector<uint32_t> pixels(static_cast<size_t>(c.w) * c.h);
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint32_t>(i * 2654435761u) & 0xFFFFFF;
        std::vector<uint8_t> out;
        writeBmp24(pixels, c.w, c.h, out);
        ASSERT_EQ(out.size(), c.size) << c.w;
        EXPECT_EQ(bmp24FileSize(c.w, c.h), c.size);
        const std::vector<uint8_t> header = expectedHeader(c.w, c.h);
        EXPECT_TRUE(std::equal(header.begin(), header.end(), out.begin())) << c.w;
        // Pixel (0, 0) is the first pixel of the last row; padding bytes are zero.
        const size_t rowSize = (c.size - 54) / c.h;
        const size_t last = 54 + rowSize * (c.h - 1);
        EXPECT_EQ(out[last] | out[last + 1] << 8 | out[last + 2] << 16, static_cast<int>(pixels[0]));
        for (size_t pad = 3 * c.w; pad < rowSize; ++pad) EXPECT_EQ(out[54 + pad], 0) << c.w;
        // And the reader gives the same picture back.
        BmpImage back;
        ASSERT_EQ(readBmp(out, back), BmpError::None);
        EXPECT_EQ(back.pixels, pixels) << c.w;
    }
}

}  // namespace
