// STL import and export: exact bytes of an export, corner merging in first-
// appearance order, the length and count rules, progress and cancelling, and
// ASCII STL recognised by content.
#include "model/stl_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "model/kv_file.h"
#include "model/model_files.h"
#include "model/status.h"
#include "model/test_files.h"

namespace {

using testfiles::binaryStl;
using testfiles::cubeTriangles;
using testfiles::freshModel;
using testfiles::readFile;
using testfiles::StlTri;
using testfiles::TempDir;
using testfiles::textBytes;
using testfiles::writeFile;

// Merging by searching all earlier vertices from row 0 upwards, the way the
// import is defined; the hash must give exactly this.
void linearMerge(const std::vector<StlTri>& tris, std::vector<Vec3>& vertices, std::vector<TriCorners>& corners) {
    for (const StlTri& t : tris) {
        TriCorners c;
        for (int k = 0; k < 3; ++k) {
            size_t i = 0;
            while (i < vertices.size() && std::memcmp(&vertices[i], &t.c[k], 12) != 0) ++i;
            if (i == vertices.size()) vertices.push_back(t.c[k]);
            c.v[k] = static_cast<int32_t>(i);
        }
        corners.push_back(c);
    }
}

void expectModelHolds(const Model& m, const std::vector<StlTri>& tris) {
    std::vector<Vec3> vertices;
    std::vector<TriCorners> corners;
    linearMerge(tris, vertices, corners);
    ASSERT_EQ(m.vertexCount, static_cast<int32_t>(vertices.size()));
    ASSERT_EQ(m.triangleCount, static_cast<int32_t>(tris.size()));
    EXPECT_EQ(std::memcmp(m.vertices.data(), vertices.data(), 12 * vertices.size()), 0);
    EXPECT_EQ(std::memcmp(m.corner.data(), corners.data(), 12 * corners.size()), 0);
    for (size_t t = 0; t < tris.size(); ++t) {
        EXPECT_EQ(m.colour[t], tris[t].colour);
        EXPECT_EQ(m.attr[t], 0);
    }
}

TEST(StlImport, CubeExportIs684BytesAndImportsBack) {
    Model m = freshModel();
    ASSERT_EQ(importStl(m, binaryStl(cubeTriangles()), nullptr), Status::FileLoaded);
    EXPECT_EQ(m.vertexCount, 8);
    expectModelHolds(m, cubeTriangles());

    for (int t = 0; t < 12; ++t) m.normal[t] = Vec3{static_cast<float>(t), -0.0f, 1};
    m.normal[5] = Vec3{0, 0, 0};
    m.attr[3] = 0x80;  // selected triangles are written too
    const std::vector<uint8_t> out = writeStl(m);
    ASSERT_EQ(out.size(), 684u);
    std::vector<uint8_t> expected(80, 0x20);
    bytes::Writer w{expected};
    w.i32(12);
    const std::vector<StlTri> cube = cubeTriangles();
    for (int t = 0; t < 12; ++t) {
        w.f32(m.normal[t].x);
        w.f32(m.normal[t].y);
        w.f32(m.normal[t].z);
        for (const Vec3& c : cube[t].c) {
            w.f32(c.x);
            w.f32(c.y);
            w.f32(c.z);
        }
        w.u16(cube[t].colour);
    }
    EXPECT_EQ(out, expected);

    Model back = freshModel();
    ASSERT_EQ(importStl(back, out, nullptr), Status::FileLoaded);
    expectModelHolds(back, cube);
}

TEST(StlImport, CornersMergeOnlyWhenBitIdentical) {
    std::vector<StlTri> tris = {{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 5}, {{{-0.0f, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 6}};
    Model m = freshModel();
    ASSERT_EQ(importStl(m, binaryStl(tris), nullptr), Status::FileLoaded);
    EXPECT_EQ(m.vertexCount, 4);
    EXPECT_EQ(m.corner[1].v[0], 3);
    EXPECT_EQ(m.corner[1].v[1], 1);
}

TEST(StlImport, HashGivesTheOrderOfTheLinearSearch) {
    std::vector<StlTri> tris = testfiles::gridTriangles(40);
    std::mt19937 rng(7);
    std::shuffle(tris.begin(), tris.end(), rng);
    Model m = freshModel();
    ASSERT_EQ(importStl(m, binaryStl(tris), nullptr), Status::FileLoaded);
    expectModelHolds(m, tris);
}

TEST(StlImport, ManyDistinctCornersGrowTheTablesInTheUsualSteps) {
    // 20000 triangles with 60000 distinct corners: more than the room reserved from
    // the file length (1000084 / 100 + 4096 rows), so the table grows by half again
    // (at least 8192 rows) at a time while the hash table grows underneath.
    std::vector<StlTri> tris;
    for (int i = 0; i < 20000; ++i) {
        const float f = static_cast<float>(i);
        tris.push_back({{{f, 0, 0}, {f, 1, 0}, {f, 0, 1}}, 0});
    }
    Model m = freshModel();
    ASSERT_EQ(importStl(m, binaryStl(tris), nullptr), Status::FileLoaded);
    EXPECT_EQ(m.vertexCount, 60000);
    int32_t grown = 10001 + 4096;
    while (grown <= 60000) grown += std::max(8192, grown / 2);
    EXPECT_EQ(m.vertexCapacity, grown);
    EXPECT_EQ(m.triangleCapacity, 20002 + 4096);
    for (int32_t i = 0; i < 20000; ++i)
        for (int k = 0; k < 3; ++k) {
            ASSERT_EQ(m.corner[i].v[k], 3 * i + k);
            ASSERT_EQ(std::memcmp(&m.vertices[3 * i + k], &tris[i].c[k], 12), 0);
        }
}

TEST(StlImport, ImportKeepsNamesFileNameAndOptionButClearsLinesAndAttributes) {
    TempDir dir;
    writeFile(dir.file("p.stl"), binaryStl(cubeTriangles()));
    Model m = freshModel();
    renamePart(m, 2, "arm");
    m.attr[7] = 0x85;  // a row beyond the imported triangles is cleared as well
    bool colours = true;
    std::string current = "mine.kv";
    EXPECT_EQ(openModelFile(m, colours, current, dir.file("p.stl"), nullptr), Status::FileLoaded);
    EXPECT_EQ(current, "mine.kv");
    EXPECT_TRUE(colours);
    EXPECT_EQ(std::string(m.partNames[2].data()), "arm");
    EXPECT_EQ(m.lineCount, 0);
    EXPECT_EQ(m.triangleCount, 12);
    EXPECT_EQ(m.attr[12], 0);
}

// A binary STL opened as a file streams into the model in blocks; it must give
// what importing the same bytes at once gives, across the block boundaries, for a
// whole file, one cut inside a record of a later block, and one stopped by Esc
// there, with the same progress calls.
TEST(StlImport, OpenedFileStreamsToTheModelTheBytesGive) {
    const std::vector<StlTri> tris = testfiles::gridTriangles(150);  // 45000 triangles, more than one block
    std::vector<uint8_t> cut = binaryStl(tris);
    cut.resize(cut.size() - 30);  // the last record is incomplete
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        int escAtCall;  // 0: never
    } cases[] = {
        {"whole file", binaryStl(tris), 0},
        {"cut inside a record", cut, 0},
        {"Esc after the first block", binaryStl(tris), 320},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(dir.file("s.stl"), c.bytes);
        std::vector<int32_t> streamedCalls, wholeCalls;
        const auto progress = [&](std::vector<int32_t>& calls) {
            return [&calls, &c](int32_t index, int32_t) {
                calls.push_back(index);
                return static_cast<int>(calls.size()) == c.escAtCall;
            };
        };
        Model streamed = freshModel();
        bool colours = false;
        std::string current;
        const Status status = openModelFile(streamed, colours, current, dir.file("s.stl"), progress(streamedCalls));
        Model whole = freshModel();
        ASSERT_EQ(status, importStl(whole, c.bytes, progress(wholeCalls)));
        EXPECT_EQ(streamedCalls, wholeCalls);
        ASSERT_EQ(streamed.vertexCount, whole.vertexCount);
        ASSERT_EQ(streamed.triangleCount, whole.triangleCount);
        EXPECT_EQ(streamed.vertexCapacity, whole.vertexCapacity);
        EXPECT_EQ(streamed.triangleCapacity, whole.triangleCapacity);
        const size_t v = static_cast<size_t>(whole.vertexCount), t = static_cast<size_t>(whole.triangleCount);
        EXPECT_EQ(std::memcmp(streamed.vertices.data(), whole.vertices.data(), 12 * v), 0);
        EXPECT_EQ(std::memcmp(streamed.corner.data(), whole.corner.data(), 12 * t), 0);
        EXPECT_EQ(std::memcmp(streamed.colour.data(), whole.colour.data(), 2 * t), 0);
        EXPECT_TRUE(std::all_of(streamed.attr.begin(), streamed.attr.begin() + static_cast<std::ptrdiff_t>(t),
                                [](uint8_t a) { return a == 0; }));
    }
}

// A read that fails part-way is reported as such (the editor then puts back the
// model it had), never as a file that ended early.
TEST(StlImport, AReadErrorPartWayIsNotALoadedFile) {
    const std::vector<StlTri> tris = testfiles::gridTriangles(150);  // more than one block
    const std::vector<uint8_t> bytes = binaryStl(tris);
    size_t at = kStlHeaderBytes;
    int reads = 0;
    const StlReader failSecond = [&](std::span<uint8_t> into, size_t& got) {
        if (++reads == 2) return false;
        got = std::min(into.size(), bytes.size() - at);
        std::memcpy(into.data(), bytes.data() + at, got);
        at += got;
        return true;
    };
    Model m = freshModel();
    EXPECT_EQ(
        importBinaryStl(m, std::span<const uint8_t>(bytes).first(kStlHeaderBytes), bytes.size(), failSecond, nullptr),
        Status::CantOpenFile);
}

// Import results that leave the model exactly as it was.
TEST(StlImport, TooShortOrEmptyCountLeavesTheModelUntouched) {
    const Model start = [] {
        Model m = freshModel();
        m.attr[1] = 0x82;
        return m;
    }();
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        Status status;
    };
    std::vector<uint8_t> len129(129, 0), len130zero(130, 0);
    const std::vector<Case> cases = {
        {"129 bytes", len129, Status::InvalidFile},
        {"empty file", {}, Status::InvalidFile},
        {"130 bytes, count 0", len130zero, Status::None},
        {"count -5", binaryStl(cubeTriangles(), -5), Status::None},
        {"ascii without facets", textBytes("solid empty\nendsolid empty\n" + std::string(120, ' ')), Status::None},
    };
    for (const Case& c : cases) {
        Model m = start;
        EXPECT_EQ(importStl(m, c.bytes, nullptr), c.status) << c.what;
        EXPECT_EQ(writeKorv(m, true), writeKorv(start, true)) << c.what;
    }
}

TEST(StlImport, FileShorterThanItsCountGivesTheCompleteRecords) {
    std::vector<StlTri> tris = cubeTriangles();
    tris.resize(3);
    std::vector<uint8_t> bytes = binaryStl(tris, 5);
    bytes.resize(bytes.size() + 20, 0);  // and a partial fourth record
    Model m = freshModel();
    EXPECT_EQ(importStl(m, bytes, nullptr), Status::FileLoaded);
    expectModelHolds(m, tris);

    // 130 bytes pass the length test: the count is read, but no record is complete.
    std::vector<uint8_t> len130(130, 0);
    bytes::storeI32(len130.data() + 80, 1);
    EXPECT_EQ(importStl(m, len130, nullptr), Status::FileLoaded);
    EXPECT_EQ(m.triangleCount, 0);
    EXPECT_EQ(m.vertexCount, 0);
}

TEST(StlImport, ProgressRunsEvery128TrianglesAndEscKeepsWhatWasRead) {
    const std::vector<StlTri> tris = testfiles::gridTriangles(22);  // 968 triangles
    std::vector<StlTri> thousand = tris;
    for (int i = 0; i < 32; ++i) thousand.push_back(tris[i]);
    std::vector<std::pair<int32_t, int32_t>> calls;
    Model m = freshModel();
    auto record = [&](int32_t i, int32_t n) {
        calls.push_back({i, n});
        return false;
    };
    ASSERT_EQ(importStl(m, binaryStl(thousand), record), Status::FileLoaded);
    ASSERT_EQ(calls.size(), 8u);
    for (int k = 0; k < 8; ++k) EXPECT_EQ(calls[k], std::make_pair(128 * k, 1000));
    EXPECT_EQ(m.triangleCount, 1000);

    // Esc at the second call: the first 128 triangles stay.
    int seen = 0;
    auto esc = [&](int32_t, int32_t) { return ++seen == 2; };
    ASSERT_EQ(importStl(m, binaryStl(thousand), esc), Status::Canceled);
    std::vector<StlTri> first(thousand.begin(), thousand.begin() + 128);
    expectModelHolds(m, first);

    // A file that ends early stops before later progress calls.
    calls.clear();
    std::vector<uint8_t> shortFile = binaryStl(std::vector<StlTri>(thousand.begin(), thousand.begin() + 200), 1000);
    ASSERT_EQ(importStl(m, shortFile, record), Status::FileLoaded);
    EXPECT_EQ(calls.size(), 2u);
    EXPECT_EQ(m.triangleCount, 200);
}

const char* kAsciiCube =
    "solid part\n"
    "  facet normal 0 0 -1\n"
    "    outer loop\n"
    "      vertex 0 0 0\n"
    "      vertex 1.0e0 +1 0\n"
    "      vertex 1 0 0\n"
    "    endloop\n"
    "  endfacet\n"
    "  FACET NORMAL 0 0 -1\n"
    "    OUTER LOOP\n"
    "      VERTEX 0 0 0\n"
    "      VERTEX 0 1 0\n"
    "      VERTEX 1 1 0\n"
    "    ENDLOOP\n"
    "  ENDFACET\n"
    "endsolid part\n"
    "solid second\r\n"
    "\tfacet normal 1 0 0 outer loop vertex -0 0 0 vertex 0.5 0 0 vertex 0 0 0.25 endloop endfacet\r\n"
    "endsolid\r\n";

std::vector<StlTri> asciiCubeTriangles() {
    return {{{{0, 0, 0}, {1, 1, 0}, {1, 0, 0}}, 0},
            {{{0, 0, 0}, {0, 1, 0}, {1, 1, 0}}, 0},
            {{{-0.0f, 0, 0}, {0.5f, 0, 0}, {0, 0, 0.25f}}, 0}};
}

TEST(StlImport, AsciiStlIsRecognisedByContent) {
    Model m = freshModel();
    ASSERT_EQ(importStl(m, textBytes(kAsciiCube), nullptr), Status::FileLoaded);
    expectModelHolds(m, asciiCubeTriangles());

    // Cut off after a complete facet: the facets before the cut.
    std::string text = kAsciiCube;
    text.resize(text.find("endsolid part"));
    ASSERT_EQ(importStl(m, textBytes(text), nullptr), Status::FileLoaded);
    std::vector<StlTri> firstTwo = asciiCubeTriangles();
    firstTwo.pop_back();
    expectModelHolds(m, firstTwo);
}

TEST(StlImport, BinaryFileWhoseHeaderSaysSolidStaysBinary) {
    const std::vector<StlTri> cube = cubeTriangles();
    Model m = freshModel();
    ASSERT_EQ(importStl(m, binaryStl(cube, testfiles::kTriangleCount, "solid cube exported by a CAD program"), nullptr),
              Status::FileLoaded);
    expectModelHolds(m, cube);

    // Not parsable as text, with bytes after the records its count announces: still
    // read as binary.
    std::vector<StlTri> three(cube.begin(), cube.begin() + 3);
    std::vector<uint8_t> trailing = binaryStl(three, 3, "solid\nfacet broken");
    trailing.resize(trailing.size() + 30, 'x');
    ASSERT_EQ(importStl(m, trailing, nullptr), Status::FileLoaded);
    expectModelHolds(m, three);
}

// A text that starts with "solid" but does not parse is not read as binary records
// unless its count fits its length: the model, the names, the file name and the
// colour option stay as they were.
TEST(StlImport, DamagedAsciiIsNeitherFormAndChangesNothing) {
    std::vector<testfiles::NamedBytes> cases = testfiles::damagedAsciiStls();
    std::vector<StlTri> three = cubeTriangles();
    three.resize(3);
    cases.push_back({"solid header, count beyond the records", binaryStl(three, 7, "solid\nfacet broken")});
    cases.push_back({"solid header, too short for a count", textBytes("solid x\nfacet normal 0 0 1\n")});

    TempDir dir;
    Model m = freshModel();
    renamePart(m, 3, "wing");
    m.attr[1] = 0x83;
    const std::vector<uint8_t> before = writeKorv(m, true);  // tables and part names
    const int32_t capacities[2] = {m.vertexCapacity, m.triangleCapacity};
    for (const testfiles::NamedBytes& c : cases) {
        writeFile(dir.file("bad.stl"), c.bytes);
        bool colours = true;
        std::string current = "mine.kv";
        EXPECT_EQ(openModelFile(m, colours, current, dir.file("bad.stl"), nullptr), Status::InvalidFile) << c.what;
        EXPECT_EQ(writeKorv(m, true), before) << c.what;
        EXPECT_EQ(m.vertexCapacity, capacities[0]) << c.what;
        EXPECT_EQ(m.triangleCapacity, capacities[1]) << c.what;
        EXPECT_EQ(current, "mine.kv") << c.what;
        EXPECT_TRUE(colours) << c.what;
    }
}

TEST(StlImport, AsciiFileShorterThanTheBinaryMinimumLoads) {
    const std::vector<uint8_t> text = testfiles::oneFacetAsciiStl();
    ASSERT_EQ(text.size(), 101u);
    Model m = freshModel();
    ASSERT_EQ(importStl(m, text, nullptr), Status::FileLoaded);
    expectModelHolds(m, {{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 0}});
}

TEST(StlImport, AsciiParserRefusesWhatIsNotAsciiStl) {
    for (const char* text : {
             "solid x\nfacet normal 0 0 1 outer loop vertex 0 0 0 vertex 1 0 0 endloop endfacet\nendsolid\n",
             "solid x\nfacet normal 0 0 1 outer loop vertex 0 0 zero vertex 1 0 0 vertex 0 1 0 endloop endfacet\n",
             "solid x\nfacet normal 0 0 1 outer loop vertex 0 0 0 vertex 1 0 0 vertex 0 1 0 endloop\n",
             "solid x\n",
             "solid x\nendsolid x\ngarbage\n",
             "solidus",
         }) {
        EXPECT_FALSE(asciiStlToBinary(textBytes(text)).has_value()) << text;
    }
    const auto ok = asciiStlToBinary(textBytes(kAsciiCube));
    ASSERT_TRUE(ok.has_value());
    EXPECT_EQ(ok->size(), 84u + 150u);
    EXPECT_EQ(bytes::loadI32(ok->data() + 80), 3);
}

}  // namespace
