// STL2KV: the exact KVNEW bytes against a literal bucket-search reference, the
// limits and errors of the conversion, and the program run as a process.
#include "converter/stl2kv.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <random>

#include "model/command_line.h"
#include "model/model_files.h"
#include "model/status.h"
#include "model/stl_file.h"
#include "model/test_files.h"

namespace {

using testfiles::binaryStl;
using testfiles::cubeTriangles;
using testfiles::readFile;
using testfiles::StlTri;
using testfiles::TempDir;
using testfiles::textBytes;
using testfiles::writeFile;

// The conversion as first defined: 32 buckets searched linearly, codes of
// position * 32 + bucket, file indices from the bucket totals.
std::vector<uint8_t> referenceKvnew(const std::vector<StlTri>& tris) {
    // Each bucket keeps its distinct corners in first-seen order, and the row a corner lands in
    // becomes half of its code.
    std::vector<Vec3> bucket[32];
    std::vector<int32_t> codes;
    for (const StlTri& t : tris)
        for (const Vec3& c : t.c) {
            // Corners are summed and compared as their 12 raw bytes, not as floats, so 0.0 and
            // -0.0 differ, and NaNs with different bits differ.
            const auto* b = reinterpret_cast<const uint8_t*>(&c);
            int sum = 0;
            // The sum is at most 12 * 255 = 3060, and only its value mod 32 is used as the bucket.
            for (int k = 0; k < 12; ++k) sum += b[k];
            std::vector<Vec3>& rows = bucket[sum % 32];
            size_t i = 0;
            while (i < rows.size() && std::memcmp(&rows[i], &c, 12) != 0) ++i;
            if (i == rows.size()) rows.push_back(c);
            // The code keeps row and bucket together until the bucket sizes are final; for
            // example, row 2 of bucket 5 gives 69, which decodes as 69 / 32 = 2 and 69 % 32 = 5.
            codes.push_back(static_cast<int32_t>(i) * 32 + sum % 32);
        }
    // below[b] counts the vertices in all buckets before b, so a corner's file index is its row
    // plus below of its bucket.
    int32_t below[32];
    int32_t v = 0;
    for (int b = 0; b < 32; ++b) {
        below[b] = v;
        v += static_cast<int32_t>(bucket[b].size());
    }
    std::vector<uint8_t> out;
    bytes::Writer w{out};
    w.raw("KVNEW", 5);
    // After the 5-byte magic come four i32 values (vertex count, triangle count, 0, 1), which
    // makes a 21-byte header.
    for (int32_t n : {v, static_cast<int32_t>(tris.size()), 0, 1}) w.i32(n);
    // Vertices are written bucket by bucket, so file order follows the byte sums, not the order
    // the corners first appeared in.
    for (const auto& rows : bucket)
        for (const Vec3& p : rows) {
            w.f32(p.x);
            w.f32(p.y);
            w.f32(p.z);
        }
    for (int32_t code : codes) w.i32(code / 32 + below[code % 32]);
    // Each triangle then gets one zero byte, and after those each triangle gets its u16 colour, so
    // every triangle costs 12 + 1 + 2 = 15 bytes.
    for (size_t i = 0; i < tris.size(); ++i) w.raw("\0", 1);
    for (const StlTri& t : tris) w.u16(t.colour);
    return out;
}

// The output is returned even when the result differs from the expected one; callers that expect a
// failure only check the result and ignore the bytes.
std::vector<uint8_t> converted(const std::vector<uint8_t>& stl, ConvertResult expect = ConvertResult::Done) {
    std::vector<uint8_t> out;
    EXPECT_EQ(convertStl(stl, out, nullptr), expect);
    return out;
}

// The cube has 8 distinct corners and 12 triangles, so the size is 21 + 8 * 12 + 12 * 15 = 297.
TEST(Stl2kv, CubeGivesThe297ByteFileInBucketOrder) {
    const std::vector<uint8_t> out = converted(binaryStl(cubeTriangles()));
    ASSERT_EQ(out.size(), 297u);
    EXPECT_EQ(std::memcmp(out.data(), "KVNEW", 5), 0);
    EXPECT_EQ(bytes::loadI32(out.data() + 5), 8);
    EXPECT_EQ(bytes::loadI32(out.data() + 9), 12);
    EXPECT_EQ(bytes::loadI32(out.data() + 13), 0);
    EXPECT_EQ(bytes::loadI32(out.data() + 17), 1);
    EXPECT_EQ(out, referenceKvnew(cubeTriangles()));
}

// Buckets 0, 12 and 31 put the file order at B, A, C, whatever the order of the corners in the
// triangle.
TEST(Stl2kv, ByteSumPicksTheBucket) {
    // Corner A: bytes FF 2D 00 00 ... sum 300, bucket 12. B: all zero, bucket 0.
    // C: 1.0f = 00 00 80 3F, sum 191, bucket 31.
    const Vec3 a{std::bit_cast<float>(0x00002DFFu), 0, 0};
    const std::vector<StlTri> tris = {{{a, {0, 0, 0}, {1, 0, 0}}, 9}};
    const std::vector<uint8_t> out = converted(binaryStl(tris));
    // The size is the header, then three 12-byte vertices, then one 15-byte triangle.
    ASSERT_EQ(out.size(), 21u + 36 + 15);
    // Vertices start at offset 21 and take 12 bytes each, so they sit at 21, 33 and 45, and the
    // three indices start at 21 + 36 = 57.
    EXPECT_EQ(bytes::loadU32(out.data() + 21), 0u);           // B first
    EXPECT_EQ(bytes::loadU32(out.data() + 33), 0x00002DFFu);  // then A
    EXPECT_EQ(bytes::loadF32(out.data() + 45), 1.0f);         // C last
    // The triangle's corners are A, B, C, which land at file indices 1, 0 and 2.
    EXPECT_EQ(bytes::loadI32(out.data() + 57), 1);
    EXPECT_EQ(bytes::loadI32(out.data() + 61), 0);
    EXPECT_EQ(bytes::loadI32(out.data() + 65), 2);
}

TEST(Stl2kv, ShuffledGridMatchesTheReferenceAndTheEditorsVertices) {
    std::vector<StlTri> tris = testfiles::gridTriangles(60);
    std::mt19937 rng(3);
    std::shuffle(tris.begin(), tris.end(), rng);
    // -0.0 differs from 0.0 only in its sign byte, 0x80, so the corner's byte sum is 128, which is
    // bucket 0, the same bucket as the all-zero corner; the search must tell the two apart by
    // their bytes.
    tris.push_back({{{-0.0f, 0, 0}, {0, 0, 0}, {0, 0, 0}}, 1});
    const std::vector<uint8_t> stl = binaryStl(tris);
    const std::vector<uint8_t> out = converted(stl);
    EXPECT_EQ(out, referenceKvnew(tris));

    // Opened in the editor, every triangle has the corners of the editor's own import.
    TempDir dir;
    writeFile(dir.file("g.kv"), out);
    // One model is read back from the converted file and the other is imported straight from the
    // STL, so the two paths can be compared triangle by triangle.
    Model viaKv = testfiles::freshModel(), viaStl = testfiles::freshModel();
    bool colours = false;
    std::string current;
    ASSERT_EQ(openModelFile(viaKv, colours, current, dir.file("g.kv"), nullptr), Status::FileLoaded);
    ASSERT_EQ(importStl(viaStl, stl, nullptr), Status::FileLoaded);
    ASSERT_EQ(viaKv.vertexCount, viaStl.vertexCount);
    ASSERT_EQ(viaKv.triangleCount, viaStl.triangleCount);
    // Corners are compared as bits through each model's own index table, so any difference in
    // indexing, or a merged -0.0, would show up.
    for (int32_t t = 0; t < viaKv.triangleCount; ++t)
        for (int k = 0; k < 3; ++k)
            ASSERT_EQ(std::memcmp(&viaKv.vertices[viaKv.corner[t].v[k]], &viaStl.vertices[viaStl.corner[t].v[k]], 12),
                      0);
}

TEST(Stl2kv, AsciiSourcesConvertTheSameWay) {
    const char* text =
        "solid t\n facet normal 0 0 1\n  outer loop\n   vertex 0 0 0\n   vertex 1 0 0\n   vertex 0 1 0\n"
        "  endloop\n endfacet\n facet normal 0 0 1\n  outer loop\n   vertex 1 0 0\n   vertex 1 1 0\n"
        "   vertex 0 1 0\n  endloop\n endfacet\nendsolid t\n";
    // Text sources carry no colour, so the expected triangles have colour 0.
    const std::vector<StlTri> tris = {{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 0}, {{{1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, 0}};
    EXPECT_EQ(converted(textBytes(text)), referenceKvnew(tris));
    // One facet in 101 bytes, shorter than any binary STL.
    EXPECT_EQ(converted(testfiles::oneFacetAsciiStl()), referenceKvnew({tris[0]}));
    // A binary source whose header starts with "solid" stays binary.
    EXPECT_EQ(converted(binaryStl(cubeTriangles(), testfiles::kTriangleCount, "solid cube")),
              referenceKvnew(cubeTriangles()));
}

// The cases are a zero count, a negative count, a count larger than the data, 83 bytes (one short
// of an 84-byte binary header and count), and a count over the limit.
TEST(Stl2kv, CountsAndShortSourcesAreRefused) {
    std::vector<StlTri> three = cubeTriangles();
    three.resize(3);
    converted(binaryStl(three, 0), ConvertResult::SourceError);
    converted(binaryStl(three, -3), ConvertResult::SourceError);
    converted(binaryStl(three, 5), ConvertResult::SourceError);  // shorter than its count
    converted(std::vector<uint8_t>(83, 0), ConvertResult::SourceError);
    // This source holds only its 84-byte header, yet the answer is TooManyTriangles rather than a
    // source error, so the count limit is checked before the length.
    converted(binaryStl({}, 6000001), ConvertResult::TooManyTriangles);
    // Damaged text is a source error, not a binary file with a huge count.
    for (const testfiles::NamedBytes& damaged : testfiles::damagedAsciiStls()) {
        SCOPED_TRACE(damaged.what);
        converted(damaged.bytes, ConvertResult::SourceError);
    }
}

TEST(Stl2kv, SixMillionTrianglesAreAccepted) {
    std::vector<uint8_t> stl = binaryStl({}, 6000000);
    const std::vector<uint8_t> one = binaryStl({{{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, 3}});
    stl.reserve(84 + 50ull * 6000000);
    // Each triangle is the 50-byte record copied from after the 84-byte header of a one-triangle
    // file.
    for (int i = 0; i < 6000000; ++i) stl.insert(stl.end(), one.begin() + 84, one.end());
    std::vector<uint8_t> out;
    ASSERT_EQ(convertStl(stl, out, nullptr), ConvertResult::Done);
    // All the records share the same 3 corners, so the output is the header, 36 bytes of vertices
    // and 15 bytes per triangle.
    EXPECT_EQ(out.size(), 21u + 36 + 15ull * 6000000);
    EXPECT_EQ(bytes::loadI32(out.data() + 9), 6000000);
}

TEST(Stl2kv, FullBucketIsRefusedInsteadOfOverwritten) {
    // All of these corners have a byte sum of 0 mod 32 and are distinct.
    std::vector<StlTri> tris;
    for (uint32_t i = 0; i < 3; ++i) {
        // The corners' bit patterns are 32 * (n % 8) and 32 * (n / 8), each a single byte that is
        // a multiple of 32; n runs from 1 to 9, giving nine distinct corners, all in bucket 0.
        auto corner = [](uint32_t n) {
            return Vec3{std::bit_cast<float>(32 * (n % 8)), std::bit_cast<float>(32 * (n / 8)), 0};
        };
        tris.push_back({{corner(3 * i + 1), corner(3 * i + 2), corner(3 * i + 3)}, 0});
    }
    std::vector<uint8_t> out;
    // With nine distinct corners in one bucket, a bucket limit of 8 is refused and a limit of 9 is
    // just enough.
    EXPECT_EQ(convertStl(binaryStl(tris), out, nullptr, 8), ConvertResult::TooManyVertices);
    EXPECT_EQ(convertStl(binaryStl(tris), out, nullptr, 9), ConvertResult::Done);
}

// Triangles whose corners are drawn from a small pool, so most corners repeat;
// the pool holds 0.0 beside -0.0 and NaNs of different bits, which stay distinct.
std::vector<StlTri> repeatingTriangles(int count, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<Vec3> pool;
    // The three NaNs differ in their low bit or their sign bit, so each stays its own vertex.
    const float nan1 = std::bit_cast<float>(0x7FC00000u), nan2 = std::bit_cast<float>(0x7FC00001u);
    const float nan3 = std::bit_cast<float>(0xFFC00000u);
    // The specials and the others give 5 * 3 * 2 = 30 fixed corners, which mix signed zeros and
    // NaNs in every position.
    for (float special : {0.0f, -0.0f, nan1, nan2, nan3})
        for (float other : {0.0f, -0.0f, 1.0f}) {
            pool.push_back({special, other, 1});
            pool.push_back({other, 2, special});
        }
    std::uniform_real_distribution<float> coordinate(-100, 100);
    // Random corners are added until the pool holds half the triangle count, so a count of 150000
    // gives a pool of 75000.
    while (pool.size() < static_cast<size_t>(count) / 2)
        pool.push_back({coordinate(rng), coordinate(rng), coordinate(rng)});
    std::uniform_int_distribution<size_t> pick(0, pool.size() - 1);
    std::vector<StlTri> tris(static_cast<size_t>(count));
    for (StlTri& t : tris) {
        for (Vec3& c : t.c) c = pool[pick(rng)];
        // The colour is the low 16 bits of the next random value.
        t.colour = static_cast<uint16_t>(rng());
    }
    return tris;
}

TEST(Stl2kv, OneAndTwoThreadsGiveTheSameBytes) {
    std::vector<uint8_t> out;
    const std::vector<StlTri> small = repeatingTriangles(3000, 5);
    ASSERT_EQ(convertStl(binaryStl(small), out, nullptr), ConvertResult::Done);
    EXPECT_EQ(out, referenceKvnew(small));

    // Several read blocks streamed from a file, read ahead and written by a second
    // thread or not, against the conversion in memory.
    const std::vector<uint8_t> stl = binaryStl(repeatingTriangles(150000, 7));
    ASSERT_EQ(convertStl(stl, out, nullptr), ConvertResult::Done);
    TempDir dir;
    writeFile(dir.file("r.stl"), stl);
    for (int threads : {1, 2}) {
        // Each pass reads the source into a fresh Conversion, then writes it to the same output
        // path, replacing the previous pass's file.
        Conversion conv;
        conv.threads = threads;
        ASSERT_EQ(readStlSource(dir.file("r.stl"), conv, nullptr), ConvertResult::Done);
        ASSERT_EQ(writeConversion(conv, dir.file("r.kv")), ConvertResult::Done);
        EXPECT_EQ(readFile(dir.file("r.kv")), out) << threads << " threads";
        // A full bucket is refused the same way.
        Conversion full;
        full.threads = threads;
        // About 75000 pool corners spread over 32 buckets average more than 2000 per bucket, so
        // some bucket overflows with either thread count.
        full.bucketRows = 2000;
        EXPECT_EQ(readStlSource(dir.file("r.stl"), full, nullptr), ConvertResult::TooManyVertices) << threads;
    }
}

TEST(Stl2kv, ProgressBeforeEvery128thTriangle) {
    std::vector<std::pair<int32_t, int32_t>> calls;
    // The callback records the triangle index and the total of each call.
    auto record = [&](int32_t i, int32_t n) { calls.push_back({i, n}); };
    std::vector<uint8_t> out;
    ASSERT_EQ(convertStl(binaryStl(cubeTriangles()), out, record), ConvertResult::Done);
    // The cube's 12 triangles get only the call before triangle 0.
    EXPECT_EQ(calls, (std::vector<std::pair<int32_t, int32_t>>{{0, 12}}));
    calls.clear();
    std::vector<StlTri> thousand = testfiles::gridTriangles(22);
    // This pads or cuts the grid to exactly 1000 triangles, filling with copies of the first.
    thousand.resize(1000, thousand[0]);
    ASSERT_EQ(convertStl(binaryStl(thousand), out, record), ConvertResult::Done);
    // The calls come before triangles 0, 128, and so on up to 7 * 128 = 896, which makes 8 calls.
    ASSERT_EQ(calls.size(), 8u);
    EXPECT_EQ(calls.back(), std::make_pair(896, 1000));
}

TEST(Stl2kv, ArgumentsJoinWithSingleBlanks) {
    const char* argv[] = {"stl2kv", "my", "part"};
    // argv[0] is skipped; with no further arguments the result is empty.
    EXPECT_EQ(joinArguments(3, argv), "my part");
    EXPECT_EQ(joinArguments(1, argv), "");
}

// ---- the program ---------------------------------------------------------

struct ProgramRun {
    // This is -1 when the program did not end by a normal exit.
    int exitStatus;
    std::string output;
};

ProgramRun runStl2kv(const TempDir& dir, const std::string& args) {
    // The log goes beside the directory, not inside it, so the directory's listing shows only the
    // program's own files.
    const std::string log = (dir.path.parent_path() / (dir.path.filename().string() + ".log")).string();
    // The arguments are left unquoted, so the shell splits them into words the way a user's
    // command line would.
    const std::string command =
        "cd '" + dir.path.string() + "' && '" + STL2KV_BINARY + "' " + args + " > '" + log + "' 2>&1";
    const int status = std::system(command.c_str());
    const std::vector<uint8_t> text = readFile(log);
    std::filesystem::remove(log);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, std::string(text.begin(), text.end())};
}

std::vector<std::string> sortedEntries(const TempDir& dir) {
    std::vector<std::string> names = dir.entries();
    std::sort(names.begin(), names.end());
    return names;
}

// The run must print the usage, fail, and create nothing.
TEST(Stl2kvProgram, NoArgumentsPrintsTheUsage) {
    TempDir dir;
    const ProgramRun run = runStl2kv(dir, "");
    EXPECT_EQ(run.output,
              "STL2KV version 0.93b\nUSAGE:\n\nSTL2KV filename\n     (reads filename.STL and writes filename.KV)\n\n");
    EXPECT_NE(run.exitStatus, 0);
    EXPECT_TRUE(dir.entries().empty());
}

// "my part" arrives as two arguments, which the program joins to name both the source and the
// output.
TEST(Stl2kvProgram, ConvertsJoinedNameAndTheEditorOpensIt) {
    TempDir dir;
    const std::vector<uint8_t> stl = binaryStl(cubeTriangles());
    writeFile(dir.file("my part.stl"), stl);
    const ProgramRun run = runStl2kv(dir, "my part");
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.output, "saving my part.kv ...\n");  // no progress codes when not on a terminal
    EXPECT_EQ(sortedEntries(dir), (std::vector<std::string>{"my part.kv", "my part.stl"}));
    const std::vector<uint8_t> out = readFile(dir.file("my part.kv"));
    EXPECT_EQ(out, converted(stl));

    Model m = testfiles::freshModel();
    // The part is renamed beforehand, so the check on the part names shows that opening the file
    // resets them.
    renamePart(m, 0, "x");
    bool colours = false;
    std::string current = "default.kv";
    ASSERT_EQ(openModelFile(m, colours, current, dir.file("my part.kv"), nullptr), Status::FileLoaded);
    // Opening the converted file turns colours on and makes the opened file the current name.
    EXPECT_TRUE(colours);
    EXPECT_EQ(current, dir.file("my part.kv"));
    EXPECT_EQ(m.triangleCount, 12);
    EXPECT_EQ(m.vertexCount, 8);
    EXPECT_EQ(m.lineCount, 0);
    for (int t = 0; t < 12; ++t) EXPECT_EQ(m.attr[t], 0);
    for (const PartName& name : m.partNames) EXPECT_EQ(name, PartName{});
}

// Each failure must exit non-zero, print its message, leave the listing unchanged and leave the
// existing short.kv untouched.
TEST(Stl2kvProgram, FailuresExitNonZeroAndLeaveNothingBehind) {
    TempDir dir;
    std::vector<StlTri> three = cubeTriangles();
    three.resize(3);
    writeFile(dir.file("zero.stl"), binaryStl(three, 0));
    writeFile(dir.file("short.stl"), binaryStl(three, 5));
    writeFile(dir.file("huge.stl"), binaryStl(three, 6000001));
    writeFile(dir.file("tiny.stl"), {1, 2, 3});
    const std::vector<testfiles::NamedBytes> damaged = testfiles::damagedAsciiStls();
    for (size_t i = 0; i < damaged.size(); ++i)
        writeFile(dir.file("damaged" + std::to_string(i) + ".stl"), damaged[i].bytes);
    const std::vector<uint8_t> old = {'o', 'l', 'd'};
    writeFile(dir.file("short.kv"), old);
    writeFile(dir.file("blocked.stl"), binaryStl(three));
    // A directory in place of the output makes the save fail after the "saving" line is printed.
    std::filesystem::create_directory(dir.path / "blocked.kv");
    // This snapshot holds every file made above, so any leftover temporary or partial output would
    // change the listing.
    const std::vector<std::string> before = sortedEntries(dir);

    const struct {
        const char* args;
        const char* output;
    } cases[] = {
        {"missing", "source file error\n"}, {"zero", "source file error\n"},
        {"short", "source file error\n"},   {"tiny", "source file error\n"},
        {"huge", "too many triangles\n"},   {"blocked", "saving blocked.kv ...\noutput file error\n"},
    };
    for (const auto& c : cases) {
        const ProgramRun run = runStl2kv(dir, c.args);
        EXPECT_NE(run.exitStatus, 0) << c.args;
        EXPECT_EQ(run.output, c.output) << c.args;
    }
    for (size_t i = 0; i < damaged.size(); ++i) {
        const ProgramRun run = runStl2kv(dir, "damaged" + std::to_string(i));
        EXPECT_NE(run.exitStatus, 0) << damaged[i].what;
        EXPECT_EQ(run.output, "source file error\n") << damaged[i].what;
    }
    EXPECT_EQ(sortedEntries(dir), before);
    EXPECT_EQ(readFile(dir.file("short.kv")), old);
}

// The long name, the symlink and the permission bits must all survive the save, and no extra files
// may appear.
TEST(Stl2kvProgram, LongNamesSymbolicLinksAndPermissionsAreKept) {
    TempDir dir;
    const std::vector<uint8_t> stl = binaryStl(cubeTriangles());
    // 247 + ".kv" is a 250-byte output name.
    const std::string longName(247, 'n');
    writeFile(dir.file(longName + ".stl"), stl);
    const ProgramRun run = runStl2kv(dir, longName);
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_EQ(readFile(dir.file(longName + ".kv")), converted(stl));

    // The output name is a link to a private file: the file gets the conversion and
    // keeps its permission bits, the link stays a link.
    writeFile(dir.file("linked.stl"), stl);
    writeFile(dir.file("private.kv"), {'o', 'l', 'd'});
    // The 0600 mode must survive the save, which the check on the stat result confirms.
    ASSERT_EQ(::chmod(dir.file("private.kv").c_str(), 0600), 0);
    std::filesystem::create_symlink("private.kv", dir.path / "linked.kv");
    EXPECT_EQ(runStl2kv(dir, "linked").exitStatus, 0);
    EXPECT_EQ(std::filesystem::read_symlink(dir.path / "linked.kv"), "private.kv");
    EXPECT_EQ(readFile(dir.file("private.kv")), converted(stl));
    struct stat info {};
    ASSERT_EQ(::stat(dir.file("private.kv").c_str(), &info), 0);
    // The mask 07777 also keeps the setuid, setgid and sticky bits, so any of them turning on
    // would fail the check.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(sortedEntries(dir),
              (std::vector<std::string>{"linked.kv", "linked.stl", longName + ".kv", longName + ".stl", "private.kv"}));
}

// Runs stl2kv on `base` in `dir`, traced, with any file it writes limited to
// `limit` bytes. When the limit stops the output write part way (the kernel's
// SIGXFSZ, seen by the tracer before the program sees it), the run is sent
// `signal` and that signal ends it. Returns the wait status, or -1 when this
// system does not allow tracing a child.
int stl2kvInterruptedWhileSaving(const TempDir& dir, const std::string& base, int signal, rlim_t limit) {
    const std::string directory = dir.path.string();
    // The log path is the directory path plus ".log", so it sits outside the directory being
    // listed.
    const std::string log = directory + ".log";
    const char* argv[] = {STL2KV_BINARY, base.c_str(), nullptr};
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec.
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // The soft and hard limits are both set, so a write past the limit raises SIGXFSZ in the
        // program.
        const rlimit size{limit, limit};
        // Any setup failure exits with 125, which stays distinct from the 126 that means tracing
        // was refused.
        if (out < 0 || ::dup2(out, 1) < 0 || ::dup2(out, 2) < 0 || ::chdir(directory.c_str()) != 0 ||
            ::setrlimit(RLIMIT_FSIZE, &size) != 0)
            ::_exit(125);
        if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(126);
        ::execv(STL2KV_BINARY, const_cast<char* const*>(argv));
        ::_exit(127);
    }
    int status = 0;
    // Each iteration handles one stop of the traced child and ends when the child exits or dies
    // from a signal.
    for (;;) {
        if (::waitpid(pid, &status, 0) != pid) return -1;
        if (!WIFSTOPPED(status)) break;
        // A signal that is neither the exec trap nor SIGXFSZ, such as the one sent by kill, is
        // passed on unchanged, so the program handles it as it would untraced.
        int pass = WSTOPSIG(status);
        if (pass == SIGTRAP) {
            pass = 0;  // the stop after exec
        } else if (pass == SIGXFSZ) {
            ::kill(pid, signal);  // the output has appeared, in part: interrupt it now
            // Suppressing SIGXFSZ stops its default action from ending the run before the chosen
            // signal arrives.
            pass = 0;
        }
        ::ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void*>(static_cast<intptr_t>(pass)));
    }
    std::filesystem::remove(log);
    // Only exit code 126 counts as tracing not being allowed; every other status is returned as it
    // is.
    return WIFEXITED(status) && WEXITSTATUS(status) == 126 ? -1 : status;
}

TEST(Stl2kvProgram, InterruptedConversionLeavesNothingBehind) {
    // The output is about 17 kB, so the 4096-byte limit stops the write part way through.
    const std::vector<uint8_t> stl = binaryStl(testfiles::gridTriangles(20));  // a 17 kB output
    const std::vector<uint8_t> old = {'o', 'l', 'd'};
    for (const int signal : {SIGINT, SIGTERM}) {
        TempDir dir;
        writeFile(dir.file("big.stl"), stl);
        writeFile(dir.file("big.kv"), old);
        const int status = stl2kvInterruptedWhileSaving(dir, "big", signal, 4096);
        if (status == -1) GTEST_SKIP() << "tracing a child process is not allowed here";
        // The program must die from the signal it was sent, and afterwards only the source and the
        // old output may remain, with the old output's bytes unchanged.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "signal " << signal << ", status " << status;
        EXPECT_EQ(sortedEntries(dir), (std::vector<std::string>{"big.kv", "big.stl"})) << "signal " << signal;
        EXPECT_EQ(readFile(dir.file("big.kv")), old) << "signal " << signal;
    }
}

}  // namespace
