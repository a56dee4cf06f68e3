// BMP reading and writing over bytes. The reader checks the header fields it
// needs, keeps only the rows the file reaches and never reads past the end of the
// file: a pixel the file does not hold is black. The writer fills one pre-sized
// buffer row by row.
#include "model/bmp_file.h"

#include <algorithm>
#include <cassert>

#include "model/bytes.h"

namespace {

constexpr uint16_t kSignature = 0x4D42;  // "BM"
constexpr uint32_t kUncompressed = 0;
constexpr uint32_t kBitFields = 3;  // compression value: pixel layout given by masks

// The 5-6-5 masks sit right after the 40-byte information header (also where the
// larger header versions keep them).
bool declares565(std::span<const uint8_t> head) {
    if (head.size() < kBmpHeadBytes) return false;
    const uint8_t* p = head.data();
    return bytes::loadU32(p + 30) == kBitFields && bytes::loadU32(p + 54) == 0xF800 &&
           bytes::loadU32(p + 58) == 0x07E0 && bytes::loadU32(p + 62) == 0x001F;
}

uint32_t bytesPerPixel(BmpLayout layout) {
    switch (layout) {
        case BmpLayout::Rgb555:
        case BmpLayout::Rgb565: return 2;
        case BmpLayout::Bgr24: return 3;
        case BmpLayout::Bgrx32: return 4;
    }
    return 3;
}

// Decodes `count` pixels from `src` into `dst`. A 5-bit channel becomes its
// value times 8, a 6-bit one its value times 4.
void decodeRow(BmpLayout layout, const uint8_t* src, uint32_t* dst, int32_t count) {
    switch (layout) {
        case BmpLayout::Rgb555:
            for (int32_t x = 0; x < count; ++x, src += 2) {
                const uint32_t w = bytes::loadU16(src);
                dst[x] = ((w >> 10) & 31) << 19 | ((w >> 5) & 31) << 11 | (w & 31) << 3;
            }
            break;
        case BmpLayout::Rgb565:
            for (int32_t x = 0; x < count; ++x, src += 2) {
                const uint32_t w = bytes::loadU16(src);
                dst[x] = ((w >> 11) & 31) << 19 | ((w >> 5) & 63) << 10 | (w & 31) << 3;
            }
            break;
        case BmpLayout::Bgr24: {
            // Four-byte loads, the fourth byte masked off; the last pixel byte by
            // byte, since its fourth byte may lie past the end of the data.
            int32_t x = 0;
            for (; x + 1 < count; ++x, src += 3) dst[x] = bytes::loadU32(src) & 0xFFFFFF;
            if (x < count) dst[x] = uint32_t{src[2]} << 16 | uint32_t{src[1]} << 8 | src[0];
            break;
        }
        case BmpLayout::Bgrx32:
            for (int32_t x = 0; x < count; ++x, src += 4) dst[x] = bytes::loadU32(src) & 0xFFFFFF;
            break;
    }
}

// The rows a file of `fileLength` bytes reaches, whole or in part, counted from
// the bottom row.
int32_t rowsInFile(const BmpHeader& header, uint64_t fileLength) {
    if (header.dataOffset >= fileLength) return 0;
    const uint64_t rows = (fileLength - header.dataOffset + header.stride - 1) / header.stride;
    return static_cast<int32_t>(std::min<uint64_t>(rows, static_cast<uint64_t>(header.height)));
}

}  // namespace

BmpError readBmpHeader(std::span<const uint8_t> head, BmpHeader& header) {
    if (head.size() < kBmpReadHeaderBytes) return BmpError::CutShort;
    const uint8_t* p = head.data();
    if (bytes::loadU16(p) != kSignature) return BmpError::NotBmp;
    const int32_t width = bytes::loadI32(p + 18);
    const int32_t height = bytes::loadI32(p + 22);
    if (width < 1 || width > kMaxBmpSide || height < 1 || height > kMaxBmpSide) return BmpError::BadSize;
    const uint16_t bits = bytes::loadU16(p + 28);
    if (bits < 16) return BmpError::TooFewColours;
    if (bits != 16 && bits != 24 && bits != 32) return BmpError::Unsupported;
    // Bit fields describe 16- and 32-bit pixels only; every other compression
    // packs the pixels in a way this reader does not undo.
    const uint32_t compression = bytes::loadU32(p + 30);
    if (compression != kUncompressed && !(compression == kBitFields && bits != 24)) return BmpError::Unsupported;

    header.width = width;
    header.height = height;
    header.dataOffset = bytes::loadU32(p + 10);
    header.layout = bits == 24          ? BmpLayout::Bgr24
                    : bits == 32        ? BmpLayout::Bgrx32
                    : declares565(head) ? BmpLayout::Rgb565
                                        : BmpLayout::Rgb555;
    // Rows are padded to whole 4-byte words (32-bit rows always are).
    header.stride = (bytesPerPixel(header.layout) * static_cast<uint32_t>(width) + 3) & ~uint32_t{3};
    return BmpError::None;
}

void startBmpImage(const BmpHeader& header, uint64_t fileLength, BmpImage& out) {
    const int32_t stored = rowsInFile(header, fileLength);
    out.width = header.width;
    out.height = header.height;
    out.firstRow = header.height - stored;
    const size_t pixelCount = static_cast<size_t>(header.width) * static_cast<size_t>(stored);
    // A buffer of about the right size is reused (a reloaded image costs no fresh
    // pages). A new one is advised before anything touches it, so that a large
    // image is backed by large pages; the old one goes first.
    if (out.pixels.capacity() < pixelCount || out.pixels.capacity() / 2 > pixelCount) {
        std::vector<uint32_t>().swap(out.pixels);
        out.pixels.reserve(pixelCount);
        bytes::adviseLargePages(out.pixels.data(), pixelCount * sizeof(uint32_t));
    }
    out.pixels.resize(pixelCount);  // every stored row is written by decodeBmpRows: decoded or black
}

void decodeBmpRows(const BmpHeader& header, std::span<const uint8_t> data, int32_t fileRow, int32_t rows,
                   BmpImage& out) {
    assert(fileRow >= 0 && rows >= 0 && fileRow + rows <= out.height - out.firstRow &&
           "decodeBmpRows: rows outside the stored part of the image");
    const int32_t width = out.width;
    const uint64_t pixelBytes = bytesPerPixel(header.layout);
    uint64_t at = 0;
    for (int32_t r = fileRow; r < fileRow + rows; ++r, at += header.stride) {
        // The first row in the file is the bottom row of the picture.
        const int32_t y = out.height - 1 - r;
        uint32_t* row = out.pixels.data() + static_cast<size_t>(y - out.firstRow) * static_cast<size_t>(width);
        int32_t count = 0;
        if (at < data.size()) {
            const uint64_t available = std::min<uint64_t>(data.size() - at, pixelBytes * static_cast<uint64_t>(width));
            count = static_cast<int32_t>(available / pixelBytes);
            decodeRow(header.layout, data.data() + at, row, count);
        }
        std::fill(row + count, row + width, 0u);
    }
}

BmpError readBmp(std::span<const uint8_t> file, BmpImage& out) {
    BmpHeader header;
    const BmpError error = readBmpHeader(file.first(std::min(file.size(), kBmpHeadBytes)), header);
    if (error != BmpError::None) return error;
    startBmpImage(header, file.size(), out);
    const size_t at = std::min<size_t>(header.dataOffset, file.size());
    decodeBmpRows(header, file.subspan(at), 0, out.height - out.firstRow, out);
    return BmpError::None;
}

size_t bmp24FileSize(int32_t width, int32_t height) {
    const size_t rowSize = (3 * static_cast<size_t>(width) + 3) & ~size_t{3};
    return kBmpHeaderBytes + rowSize * static_cast<size_t>(height);
}

void writeBmp24(std::span<const uint32_t> pixels, int32_t width, int32_t height, std::vector<uint8_t>& out) {
    const size_t w = static_cast<size_t>(std::max(width, 0)), h = static_cast<size_t>(std::max(height, 0));
    const size_t rowSize = (3 * w + 3) & ~size_t{3};
    const size_t dataSize = rowSize * h;
    out.assign(kBmpHeaderBytes + dataSize, 0);  // padding bytes stay zero
    uint8_t* p = out.data();
    bytes::storeU16(p, kSignature);
    bytes::storeU32(p + 2, static_cast<uint32_t>(kBmpHeaderBytes + dataSize));
    bytes::storeU32(p + 6, 0);
    bytes::storeU32(p + 10, static_cast<uint32_t>(kBmpHeaderBytes));
    bytes::storeU32(p + 14, 40);  // information header size
    bytes::storeI32(p + 18, width);
    bytes::storeI32(p + 22, height);  // positive: bottom-up rows
    bytes::storeU16(p + 26, 1);       // planes
    bytes::storeU16(p + 28, 24);      // bits per pixel
    bytes::storeU32(p + 30, 0);       // no compression
    bytes::storeU32(p + 34, static_cast<uint32_t>(dataSize));
    bytes::storeU32(p + 38, 3780);  // 96 dots per inch, in pixels per metre
    bytes::storeU32(p + 42, 3780);
    bytes::storeU32(p + 46, 0);  // colours used
    bytes::storeU32(p + 50, 0);  // important colours
    assert(width >= 0 && height >= 0 && pixels.size() >= w * h && "writeBmp24: pixels do not fill the image");
    if (pixels.size() < w * h) return;  // header and black rows rather than reading past the pixels
    uint8_t* row = p + kBmpHeaderBytes;
    for (size_t y = h; y-- > 0; row += rowSize) {
        const uint32_t* src = pixels.data() + y * w;
        uint8_t* dst = row;
        for (size_t x = 0; x < w; ++x, dst += 3) {
            const uint32_t c = src[x];
            dst[0] = static_cast<uint8_t>(c);
            dst[1] = static_cast<uint8_t>(c >> 8);
            dst[2] = static_cast<uint8_t>(c >> 16);
        }
    }
}
