// Fuzz target for the BMP reader: it must refuse exactly the files with a short
// header, another signature, a side outside 1 .. 8192, a depth other than 16, 24
// or 32 bits or a compression other than bit fields at 16 or 32 bits, fill nothing
// when it refuses, and otherwise hold exactly the rows the file reaches and give
// every pixel a plain per-pixel decoder gives; a taken image must survive the
// 24-bit writer and reader unchanged.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz_support.h"
#include "model/bmp_file.h"

namespace {

uint32_t le(std::span<const uint8_t> f, size_t at, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v |= static_cast<uint32_t>(f[at + i]) << (8 * i);
    return v;
}

// Pixel x, y (row 0 at the top) decoded on its own: the row's place from the
// bottom, the pixel's bytes, black when any of them lies beyond the end.
uint32_t slowPixel(std::span<const uint8_t> f, int64_t w, int64_t h, int x, int y) {
    const int bits = static_cast<int>(le(f, 28, 2));
    const int64_t bytes = bits == 16 ? 2 : bits == 32 ? 4 : 3;
    const int64_t stride = (bytes * w + 3) / 4 * 4;
    const int64_t at = static_cast<int64_t>(le(f, 10, 4)) + (h - 1 - y) * stride + x * bytes;
    if (at + bytes > static_cast<int64_t>(f.size())) return 0;
    const size_t p = static_cast<size_t>(at);
    if (bytes != 2) return le(f, p, 3);
    const uint32_t v = le(f, p, 2);
    const bool rgb565 = f.size() >= 66 && le(f, 30, 4) == 3 && le(f, 54, 4) == 0xF800 && le(f, 58, 4) == 0x07E0 &&
                        le(f, 62, 4) == 0x001F;
    if (rgb565) return ((v >> 11) & 31) * 8 << 16 | ((v >> 5) & 63) * 4 << 8 | (v & 31) * 8;
    return ((v >> 10) & 31) * 8 << 16 | ((v >> 5) & 31) * 8 << 8 | (v & 31) * 8;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> file(data, size);
    BmpImage image;
    image.width = -5;
    image.pixels.assign(64, 0xABCDEF);  // an earlier image's buffer must never show through
    const BmpError error = readBmp(file, image);

    const bool header = size >= 34;
    const auto w = header ? static_cast<int32_t>(le(file, 18, 4)) : 0;
    const auto h = header ? static_cast<int32_t>(le(file, 22, 4)) : 0;
    const uint32_t bits = header ? le(file, 28, 2) : 0;
    const uint32_t compression = header ? le(file, 30, 4) : 0;
    const bool depth = bits == 16 || bits == 24 || bits == 32;
    const bool packing = compression == 0 || (compression == 3 && bits != 24);
    const bool takes =
        header && le(file, 0, 2) == 0x4D42 && w >= 1 && w <= 8192 && h >= 1 && h <= 8192 && depth && packing;
    FUZZ_CHECK(takes == (error == BmpError::None));
    if (!takes) {
        FUZZ_CHECK(image.width == -5 && image.pixels == std::vector<uint32_t>(64, 0xABCDEF));
        return 0;
    }
    FUZZ_CHECK(image.width == w && image.height == h);
    // The rows held are the bottom ones the file reaches, whole or in part.
    const int64_t stride = (static_cast<int64_t>(bits / 8) * w + 3) / 4 * 4;
    const int64_t offset = le(file, 10, 4);
    const int64_t reached = offset >= static_cast<int64_t>(size)
                                ? 0
                                : std::min<int64_t>(h, (static_cast<int64_t>(size) - offset + stride - 1) / stride);
    FUZZ_CHECK(image.firstRow == h - reached);
    FUZZ_CHECK(image.pixels.size() == static_cast<size_t>(w) * static_cast<size_t>(reached));
    const auto pixel = [&](int x, int y) {
        return y < image.firstRow ? 0u : image.pixels[static_cast<size_t>(y - image.firstRow) * w + x];
    };
    // Whole images when small; otherwise the corners and the middle.
    const bool small = static_cast<int64_t>(w) * h <= 4096;
    for (int y = 0; y < h; y = small || y == h - 1 ? y + 1 : (y == 0 ? h / 2 : h - 1))
        for (int x = 0; x < w; x = small || x == w - 1 ? x + 1 : (x == 0 ? w / 2 : w - 1))
            FUZZ_CHECK(pixel(x, y) == slowPixel(file, w, h, x, y));
    if (small) {
        std::vector<uint32_t> picture;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) picture.push_back(pixel(x, y));
        std::vector<uint8_t> written;
        writeBmp24(picture, w, h, written);
        FUZZ_CHECK(written.size() == bmp24FileSize(w, h));
        BmpImage back;
        FUZZ_CHECK(readBmp(written, back) == BmpError::None);
        FUZZ_CHECK(back.firstRow == 0 && back.pixels == picture);
    }
    return 0;
}
