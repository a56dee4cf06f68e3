// PNG writer: checked by a plain reader written here (chunk walk with a bitwise
// CRC, zlib header, stored blocks, Adler-32), over pictures that need one block,
// several blocks, and a single pixel.
#include "model/png_file.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Reads a big-endian uint32. at() throws on a read past the end instead of reading outside the
// vector.
uint32_t bigEndian(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t{b.at(at)} << 24 | uint32_t{b.at(at + 1)} << 16 | uint32_t{b.at(at + 2)} << 8 | b.at(at + 3);
}

// CRC-32 as PNG uses it, taken one bit at a time with the reflected polynomial 0xEDB88320. 0u - (c
// & 1) is all ones only when the low bit is set, so the polynomial is XORed in only then.
uint32_t bitwiseCrc(const uint8_t* p, size_t n) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return ~c;
}

struct Decoded {
    int32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;  // 0xAARRGGBB
    std::string error;
};

// Accepts only one form: exactly IHDR, one IDAT and IEND, each with a correct CRC, and an 8-bit
// RGBA header. The zlib stream must hold only stored deflate blocks and end with a matching
// Adler-32, and every row must use filter 0. Anything else returns a named error.
Decoded readStoredPng(const std::vector<uint8_t>& png) {
    Decoded d;
    const std::vector<uint8_t> signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (std::vector<uint8_t>(png.begin(), png.begin() + 8) != signature) return {0, 0, {}, "signature"};
    std::vector<uint8_t> idat;
    std::vector<std::string> types;
    size_t at = 8;
    while (at < png.size()) {
        const uint32_t length = bigEndian(png, at);
        const std::string type(png.begin() + static_cast<ptrdiff_t>(at + 4),
                               png.begin() + static_cast<ptrdiff_t>(at + 8));
        // The CRC follows the data and covers the 4 type bytes plus the length data bytes.
        if (bigEndian(png, at + 8 + length) != bitwiseCrc(png.data() + at + 4, length + 4))
            return {0, 0, {}, "crc of " + type};
        const uint8_t* data = png.data() + at + 8;
        if (type == "IHDR") {
            d.width = static_cast<int32_t>(bigEndian(png, at + 8));
            d.height = static_cast<int32_t>(bigEndian(png, at + 12));
            // Bit depth 8, colour type 6 (RGBA), and compression, filter and interlace all 0.
            if (length != 13 || data[8] != 8 || data[9] != 6 || data[10] || data[11] || data[12])
                return {0, 0, {}, "IHDR"};
        }
        if (type == "IDAT") idat.insert(idat.end(), data, data + length);
        types.push_back(type);
        at += 12 + length;
    }
    if (types != std::vector<std::string>{"IHDR", "IDAT", "IEND"}) return {0, 0, {}, "chunk order"};
    // zlib header: CMF × 256 + FLG must be a multiple of 31, and the method nibble must be 8
    // (deflate).
    if ((idat[0] * 256 + idat[1]) % 31 != 0 || (idat[0] & 15) != 8) return {0, 0, {}, "zlib header"};
    std::vector<uint8_t> raw;
    size_t z = 2;
    for (bool last = false; !last;) {
        // Each block header is read as one whole byte. Bit 0 ends the stream, and every other bit
        // must be 0, which makes the block a stored one.
        last = idat.at(z) & 1;
        if ((idat[z] >> 1) != 0) return {0, 0, {}, "not a stored block"};
        // LEN and its complement NLEN, both little-endian. n XOR NLEN is 0xFFFF only when the two
        // match.
        const size_t n = idat.at(z + 1) | idat.at(z + 2) << 8;
        if ((n ^ (idat.at(z + 3) | idat.at(z + 4) << 8)) != 0xFFFF) return {0, 0, {}, "block length check"};
        raw.insert(raw.end(), idat.begin() + static_cast<ptrdiff_t>(z + 5),
                   idat.begin() + static_cast<ptrdiff_t>(z + 5 + n));
        z += 5 + n;
    }
    uint32_t a = 1, b = 0;
    for (const uint8_t v : raw) {
        a = (a + v) % 65521;
        b = (b + a) % 65521;
    }
    // The big-endian Adler-32 of the raw data must follow the last block and end the stream
    // exactly.
    if (bigEndian(idat, z) != (b << 16 | a) || z + 4 != idat.size()) return {0, 0, {}, "adler"};
    // Each row is a filter byte and then 4 bytes per pixel, so a 6 × 5 picture has 5 × 25 = 125
    // raw bytes.
    const size_t stride = 1 + static_cast<size_t>(d.width) * 4;
    if (raw.size() != stride * static_cast<size_t>(d.height)) return {0, 0, {}, "raw size"};
    for (int32_t y = 0; y < d.height; ++y) {
        const uint8_t* row = raw.data() + static_cast<size_t>(y) * stride;
        if (row[0] != 0) return {0, 0, {}, "filter"};
        for (int32_t x = 0; x < d.width; ++x) {
            const uint8_t* p = row + 1 + x * 4;
            // The bytes are stored as R, G, B, A and rebuilt here as 0xAARRGGBB.
            d.pixels.push_back(uint32_t{p[3]} << 24 | uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2]);
        }
    }
    return d;
}

TEST(PngFile, ChecksumsOfKnownTexts) {
    const std::string digits = "123456789", word = "Wikipedia";
    // The known check values of the standard CRC-32 and Adler-32.
    EXPECT_EQ(pngCrc32({reinterpret_cast<const uint8_t*>(digits.data()), digits.size()}), 0xCBF43926u);
    EXPECT_EQ(adler32({reinterpret_cast<const uint8_t*>(word.data()), word.size()}), 0x11E60398u);
    const std::vector<uint8_t> ones(100000, 0xFF);  // long enough for the modulo to be taken in runs
    uint32_t a = 1, b = 0;
    for (const uint8_t v : ones) {
        a = (a + v) % 65521;
        b = (b + a) % 65521;
    }
    EXPECT_EQ(adler32(ones), b << 16 | a);
}

TEST(PngFile, PicturesReadBackPixelForPixel) {
    struct Case {
        int32_t width, height;
    };
    // 6 × 5 fits one stored block at 125 bytes. 200 × 100 needs 100 × 801 = 80100 bytes, more than
    // a block's 65535, and 16384 × 1 is a single row of 65537 bytes. For 1 × 1, pixels[0] and
    // back() are the same pixel, so only the green one is left.
    for (const Case c : {Case{6, 5}, Case{1, 1}, Case{200, 100}, Case{16384, 1}}) {
        std::vector<uint32_t> pixels(static_cast<size_t>(c.width) * c.height, 0xFF0000FFu);  // opaque blue
        // A red top-left corner, a half-transparent green pixel and a clear one
        // catch swapped channels, rows upside down and lost alpha.
        pixels[0] = 0xFFFF0000u;
        pixels.back() = 0x8000FF00u;
        if (pixels.size() > 2) pixels[1] = 0x00000000u;
        const Decoded d = readStoredPng(writePng(c.width, c.height, pixels));
        ASSERT_EQ(d.error, "") << c.width << "x" << c.height;
        EXPECT_EQ(d.width, c.width);
        EXPECT_EQ(d.height, c.height);
        EXPECT_EQ(d.pixels, pixels) << c.width << "x" << c.height;
    }
}

}  // namespace
