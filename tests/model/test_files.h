// Helpers for the file-format tests: a temporary directory removed afterwards,
// whole-file reads and writes, and builders for binary STL bytes, BMP headers and
// meshes.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "model/bytes.h"
#include "model/model.h"
#include "temp_dir.h"

namespace testfiles {

using ::TempDir;

inline std::vector<uint8_t> readFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream out(name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<uint8_t> textBytes(const std::string& text) { return {text.begin(), text.end()}; }

// The 54 header bytes of a BMP file: a 40-byte information header, the pixel data
// right after it, rows bottom-up (a positive height).
inline std::vector<uint8_t> bmpHeader(int32_t width, int32_t height, uint16_t bits, uint32_t compression = 0) {
    std::vector<uint8_t> b(54, 0);
    b[0] = 'B';
    b[1] = 'M';
    bytes::storeU32(b.data() + 10, 54);
    bytes::storeU32(b.data() + 14, 40);
    bytes::storeI32(b.data() + 18, width);
    bytes::storeI32(b.data() + 22, height);
    bytes::storeU16(b.data() + 26, 1);
    bytes::storeU16(b.data() + 28, bits);
    bytes::storeU32(b.data() + 30, compression);
    return b;
}

struct StlTri {
    Vec3 c[3];
    uint16_t colour = 0;
};

constexpr int64_t kTriangleCount = INT64_MIN;

// Binary STL of `tris`; the count field says `count` (by default the number of
// triangles) and the header starts with `header`.
inline std::vector<uint8_t> binaryStl(const std::vector<StlTri>& tris, int64_t count = kTriangleCount,
                                      const std::string& header = "") {
    std::vector<uint8_t> out(84 + 50 * tris.size(), 0);
    std::memcpy(out.data(), header.data(), std::min<size_t>(header.size(), 80));
    bytes::storeI32(out.data() + 80,
                    static_cast<int32_t>(count == kTriangleCount ? static_cast<int64_t>(tris.size()) : count));
    uint8_t* p = out.data() + 84;
    for (const StlTri& t : tris) {
        bytes::storeF32(p, 0.5f);  // a normal that the readers must ignore
        for (int c = 0; c < 3; ++c) {
            bytes::storeF32(p + 12 + 12 * c, t.c[c].x);
            bytes::storeF32(p + 16 + 12 * c, t.c[c].y);
            bytes::storeF32(p + 20 + 12 * c, t.c[c].z);
        }
        bytes::storeU16(p + 48, t.colour);
        p += 50;
    }
    return out;
}

// A unit cube as 12 triangles over 8 corners, each triangle with its own colour.
inline std::vector<StlTri> cubeTriangles() {
    const Vec3 v[8] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    const int f[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                          {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
    std::vector<StlTri> tris;
    for (int i = 0; i < 12; ++i)
        tris.push_back({{v[f[i][0]], v[f[i][1]], v[f[i][2]]}, static_cast<uint16_t>(0x1000 + i)});
    return tris;
}

// A grid surface of (n + 1)^2 points and 2·n^2 triangles; inner points are shared
// by six triangles.
inline std::vector<StlTri> gridTriangles(int n) {
    std::vector<StlTri> tris;
    tris.reserve(2 * static_cast<size_t>(n) * n);
    auto p = [](int x, int y) { return Vec3{x * 0.25f, y * 0.5f, static_cast<float>((x * 7 + y * 3) % 5)}; };
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            tris.push_back({{p(x, y), p(x + 1, y), p(x + 1, y + 1)}, static_cast<uint16_t>(x & 0x7FFF)});
            tris.push_back({{p(x, y), p(x + 1, y + 1), p(x, y + 1)}, static_cast<uint16_t>(y & 0x7FFF)});
        }
    return tris;
}

// ASCII STL of one facet in 101 bytes, shorter than the smallest binary STL.
inline std::vector<uint8_t> oneFacetAsciiStl() {
    return textBytes(
        "solid\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop\n"
        "endfacet\nendsolid\n");
}

struct NamedBytes {
    std::string what;
    std::vector<uint8_t> bytes;
};

// Texts that start like ASCII STL but are damaged in one place. They are not
// binary STL either: their bytes 80 to 83, read as a count, announce far more
// records than the file holds.
inline std::vector<NamedBytes> damagedAsciiStls() {
    auto facet = [](const std::string& corner) {
        return "facet normal 0 0 1\n outer loop\n  vertex " + corner +
               "\n  vertex 1 0 0\n  vertex 0 1 0\n endloop\nendfacet\n";
    };
    auto solid = [&](const std::string& body) {
        return textBytes("solid damaged\n" + facet("0 0 0") + body + "endsolid damaged\n");
    };
    return {
        {"number out of range", solid(facet("1e39 0 0"))},
        {"not a number", solid(facet("1.#QNAN0 0 0"))},
        {"1 MB digit run", solid(facet(std::string(1 << 20, '9') + " 0 0"))},
        {"stray line", solid("color 0.5 0.5 0.5\n" + facet("0 0 1"))},
        {"cut off inside a facet", textBytes("solid damaged\n" + facet("0 0 0") + "facet normal 0 0 1\n outer loop\n")},
    };
}

inline Model freshModel() {
    Model m;
    initModel(m);
    return m;
}

}  // namespace testfiles
