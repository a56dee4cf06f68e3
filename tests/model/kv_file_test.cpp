// KV model files: the exact bytes of a save, both layouts on load, the colour flag,
// round trips, and refusal of damaged files with the model left as it was.
#include "model/kv_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "model/file_io.h"
#include "model/model_files.h"
#include "model/status.h"
#include "model/test_files.h"

namespace {

namespace fs = std::filesystem;
using testfiles::freshModel;
using testfiles::readFile;
using testfiles::TempDir;
using testfiles::writeFile;

// Hand-built KV files for the loader tests.
struct KvSpec {
    // buildKv treats only the exact string "KORV" as the KORV layout; any other magic gets the
    // converter order.
    std::string magic = "KORV";  // or "KVNEW"
    std::vector<Vec3> vertices;
    std::vector<LineEnds> lines;
    std::vector<TriCorners> tris;
    int32_t colourFlag = 1;
    std::vector<uint16_t> colours;
    std::vector<uint8_t> attrs;
    // Each name row is 12 bytes, so the default 100 rows add 1200 bytes.
    int names = 100;  // name rows written (name g holds "name<g>")
};

// Writes the magic, then four 32-bit counts (vertices, triangles, lines, colour flag). KORV
// continues with vertices, lines, triangles, colours, attributes and names; any other magic with
// vertices, triangles, attributes, colours, lines and names. The counts come from the vectors,
// while the blocks are written as given, so a spec can hold fewer colours or attributes than
// triangles.
std::vector<uint8_t> buildKv(const KvSpec& s) {
    std::vector<uint8_t> out;
    bytes::Writer w{out};
    w.raw(s.magic.data(), s.magic.size());
    w.i32(static_cast<int32_t>(s.vertices.size()));
    w.i32(static_cast<int32_t>(s.tris.size()));
    w.i32(static_cast<int32_t>(s.lines.size()));
    w.i32(s.colourFlag);
    for (const Vec3& v : s.vertices) {
        w.f32(v.x);
        w.f32(v.y);
        w.f32(v.z);
    }
    auto putLines = [&] {
        for (const LineEnds& l : s.lines) {
            w.i32(l.v[0]);
            w.i32(l.v[1]);
        }
    };
    auto putColours = [&] {
        for (uint16_t c : s.colours) w.u16(c);
    };
    auto putAttrs = [&] { w.raw(s.attrs.data(), s.attrs.size()); };
    if (s.magic == "KORV") putLines();
    for (const TriCorners& t : s.tris)
        for (int32_t i : t.v) w.i32(i);
    if (s.magic == "KORV") {
        putColours();
        putAttrs();
    } else {
        putAttrs();
        putColours();
        putLines();
    }
    for (int g = 0; g < s.names; ++g) {
        // Zero-filled, so a name shorter than 12 bytes ends in zeros; "name99" takes 6 bytes.
        char name[12] = {};
        const std::string text = "name" + std::to_string(g);
        std::memcpy(name, text.data(), text.size());
        w.raw(name, 12);
    }
    return out;
}

// Four vertices, one line and two triangles; as KORV this is 20 + 48 + 8 + 24 + 4 + 2 + 1200 =
// 1306 bytes. 0x801F has bit 15 set, and attribute 0x85 has the 0x80 selected bit set.
KvSpec smallKorv() {
    KvSpec s;
    s.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-0.0f, 2, 3}};
    s.lines = {{{0, 3}}};
    s.tris = {{{0, 1, 2}}, {{2, 1, 3}}};
    s.colours = {0x7C00, 0x801F};
    s.attrs = {0x85, 0x02};
    return s;
}

// Everything a failed load must leave alone.
struct Observed {
    std::vector<uint8_t> tables;
    int32_t capacities[3];
    bool colours;
    std::string fileName;
    bool operator==(const Observed& o) const {
        return tables == o.tables && std::equal(capacities, capacities + 3, o.capacities) && colours == o.colours &&
               fileName == o.fileName;
    }
};
Observed observe(const Model& m, bool colours, const std::string& fileName) {
    // writeKorv covers the rows up to each count, and the capacities show whether the tables grew.
    return {writeKorv(m, true), {m.vertexCapacity, m.triangleCapacity, m.lineCapacity}, colours, fileName};
}

class KvFileTest : public ::testing::Test {
protected:
    // Each test gets its own temporary directory, so the files written never meet.
    TempDir dir;
    Model model = freshModel();
    bool colours = false;
    std::string currentFileName = "default.kv";

    // Writes the bytes under name in the temporary directory and opens them through the same call
    // the application makes, updating model, colours and currentFileName only on success.
    Status open(const std::vector<uint8_t>& bytes, const std::string& name = "in.kv") {
        writeFile(dir.file(name), bytes);
        return openModelFile(model, colours, currentFileName, dir.file(name), nullptr);
    }
};

// 20 header bytes + 9 vertices * 12 + 4 lines * 8 + 6 triangles * 12 + 6 colours * 2 + 6
// attributes + 100 names * 12 = 1450.
TEST_F(KvFileTest, StartUpModelSavesAsThe1450ByteFile) {
    ASSERT_EQ(saveModel(model, false, dir.file("out.kv")), Status::FileSaved);
    const std::vector<uint8_t> file = readFile(dir.file("out.kv"));

    std::vector<uint8_t> expected;
    bytes::Writer w{expected};
    w.raw("KORV", 4);
    for (int32_t n : {9, 6, 4, 2}) w.i32(n);
    const float v[9][3] = {{-10, -10, 0},  {10, -10, 0},  {10, 10, 0},  {-10, 10, 0}, {0, 0, 20},
                           {-20, -20, 30}, {20, -20, 30}, {20, 20, 30}, {-20, 20, 30}};
    for (const auto& p : v)
        for (float f : p) w.f32(f);
    for (int32_t i : {5, 6, 6, 7, 7, 8, 8, 5}) w.i32(i);
    for (int32_t i : {0, 3, 2, 2, 1, 0, 0, 1, 4, 1, 2, 4, 2, 3, 4, 3, 0, 4}) w.i32(i);
    for (int i = 0; i < 6; ++i) w.u16(0);
    for (int i = 0; i < 6; ++i) w.raw("\0", 1);
    // Name 0 is "default" padded with spaces to 12 bytes; the other 99 rows come from the zero
    // fill below.
    w.raw("default     ", 12);
    expected.resize(1450, 0);
    EXPECT_EQ(file.size(), 1450u);
    EXPECT_EQ(file, expected);
    // The directory holds only out.kv.
    EXPECT_EQ(dir.entries().size(), 1u);  // no temporary file left beside it
}

TEST_F(KvFileTest, ColourFlagFollowsTheOptionBothWays) {
    ASSERT_EQ(saveModel(model, true, dir.file("on.kv")), Status::FileSaved);
    // Offset 16 is the colour flag: 4 magic bytes and three 4-byte counts come before it.
    EXPECT_EQ(readFile(dir.file("on.kv"))[16], 1);
    colours = false;
    ASSERT_EQ(openModelFile(model, colours, currentFileName, dir.file("on.kv"), nullptr), Status::FileLoaded);
    EXPECT_TRUE(colours);

    ASSERT_EQ(saveModel(model, false, dir.file("off.kv")), Status::FileSaved);
    ASSERT_EQ(openModelFile(model, colours, currentFileName, dir.file("off.kv"), nullptr), Status::FileLoaded);
    EXPECT_FALSE(colours);

    // Any flag other than 0 and 1 carries colours and switches the option off.
    KvSpec s = smallKorv();
    s.colourFlag = 7;
    colours = true;
    ASSERT_EQ(open(buildKv(s)), Status::FileLoaded);
    EXPECT_FALSE(colours);
    // With flag 7 the colour block is still read, and 0x801F keeps its top bit.
    EXPECT_EQ(model.colour[1], 0x801F);  // bit 15 kept as read
}

TEST_F(KvFileTest, FlagZeroHasNoColourBlockAndUsesTheCurrentColour) {
    KvSpec s = smallKorv();
    s.colourFlag = 0;
    // With flag 0 there is no colour block, so the attributes follow the triangles directly.
    s.colours.clear();
    model.currentColour = 0x1234;
    colours = true;
    ASSERT_EQ(open(buildKv(s)), Status::FileLoaded);
    EXPECT_FALSE(colours);
    EXPECT_EQ(model.colour[0], 0x1234);
    EXPECT_EQ(model.colour[1], 0x1234);
    EXPECT_EQ(model.attr[0], 0x85);  // attributes found right after the triangles
    // Name rows still follow, starting right after the attributes.
    EXPECT_EQ(std::string(model.partNames[99].data()), "name99");
}

TEST_F(KvFileTest, SaveThenLoadGivesBitIdenticalTablesAndNames) {
    Model src = freshModel();
    // NaN, negative zero and the subnormal 1e-40f check that floats pass through bit for bit.
    addTriangle(src, {std::numeric_limits<float>::quiet_NaN(), -0.0f, 1e-40f}, {1, 2, 3}, {4, 5, 6});
    addLine(src, {7, 8, 9}, {1, 1, 1});
    src.attr[0] = 0x80 | 42;  // selected, group 42
    src.attr[6] = 99;
    src.colour[6] = 0xFFFF;
    renamePart(src, 42, "gear");
    // Twelve bytes with no terminating zero and non-text bytes, to show names are kept as raw
    // bytes.
    std::memcpy(src.partNames[43].data(), "\x01\xff twelve b", 12);
    ASSERT_EQ(saveModel(src, true, dir.file("r.kv")), Status::FileSaved);

    ASSERT_EQ(openModelFile(model, colours, currentFileName, dir.file("r.kv"), nullptr), Status::FileLoaded);
    EXPECT_EQ(currentFileName, dir.file("r.kv"));
    ASSERT_EQ(model.vertexCount, src.vertexCount);
    ASSERT_EQ(model.triangleCount, src.triangleCount);
    ASSERT_EQ(model.lineCount, src.lineCount);
    // memcmp instead of == because NaN never compares equal to itself and -0.0 equals 0.0.
    EXPECT_EQ(std::memcmp(model.vertices.data(), src.vertices.data(), 12 * src.vertexCount), 0);
    EXPECT_EQ(std::memcmp(model.corner.data(), src.corner.data(), 12 * src.triangleCount), 0);
    EXPECT_EQ(std::memcmp(model.lines.data(), src.lines.data(), 8 * src.lineCount), 0);
    EXPECT_EQ(std::memcmp(model.colour.data(), src.colour.data(), 2 * src.triangleCount), 0);
    EXPECT_EQ(std::memcmp(model.attr.data(), src.attr.data(), src.triangleCount), 0);
    EXPECT_EQ(model.partNames, src.partNames);
    // The same model saves to the same bytes again.
    EXPECT_EQ(writeKorv(model, true), readFile(dir.file("r.kv")));
}

TEST_F(KvFileTest, NewKeepsNamesForTheNextSave) {
    renamePart(model, 1, "lid");
    // clearModel empties the tables but leaves the part names.
    clearModel(model);
    ASSERT_EQ(saveModel(model, false, dir.file("empty.kv")), Status::FileSaved);
    const std::vector<uint8_t> file = readFile(dir.file("empty.kv"));
    // 20 header bytes + 100 * 12 name bytes; the tables add nothing.
    ASSERT_EQ(file.size(), 1220u);
    // The names start at offset 20; "lid" is name 1, right after the padded "default".
    EXPECT_EQ(std::memcmp(file.data() + 20, "default     lid", 15), 0);
}

TEST_F(KvFileTest, ConverterLayoutLoadsWithEmptyNamesAndColoursOn) {
    KvSpec s;
    // The five-byte magic makes the header 21 bytes; with names = 0 the file ends after the lines.
    s.magic = "KVNEW";
    s.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    s.tris = {{{2, 1, 0}}};
    s.attrs = {0};
    s.colours = {0x0421};
    s.names = 0;
    renamePart(model, 4, "old");
    ASSERT_EQ(open(buildKv(s), "conv.kv"), Status::FileLoaded);
    EXPECT_EQ(currentFileName, dir.file("conv.kv"));
    EXPECT_TRUE(colours);
    EXPECT_EQ(model.vertexCount, 3);
    EXPECT_EQ(model.triangleCount, 1);
    EXPECT_EQ(model.lineCount, 0);
    EXPECT_EQ(model.corner[0].v[0], 2);
    EXPECT_EQ(model.colour[0], 0x0421);
    // Names absent from the file come back empty, replacing "old".
    for (const PartName& name : model.partNames) EXPECT_EQ(name, PartName{});
}

TEST_F(KvFileTest, FullConverterLayoutReadsLinesAndNamesInItsOrder) {
    KvSpec s = smallKorv();
    // A different fifth byte is still read as the converter layout.
    s.magic = "KVNEX";  // the fifth byte is skipped whatever it holds
    // Flag 2 still carries a colour block but turns the option off, as with flag 7 above.
    s.colourFlag = 2;
    ASSERT_EQ(open(buildKv(s)), Status::FileLoaded);
    EXPECT_FALSE(colours);
    EXPECT_EQ(model.lineCount, 1);
    EXPECT_EQ(model.lines[0].v[1], 3);
    EXPECT_EQ(model.attr[0], 0x85);
    EXPECT_EQ(model.colour[0], 0x7C00);
    EXPECT_EQ(std::string(model.partNames[7].data()), "name7");
}

TEST_F(KvFileTest, PartFileOpenedAsModelGetsAttributeZeroAndNoNames) {
    KvSpec s = smallKorv();
    // The file ends after the colours: no attribute block and no names.
    s.attrs.clear();
    s.names = 0;
    model.attr[0] = 0xC3;
    model.attr[1] = 0x11;
    ASSERT_EQ(open(buildKv(s)), Status::FileLoaded);
    // Both old attributes are replaced with 0, not kept.
    EXPECT_EQ(model.attr[0], 0);
    EXPECT_EQ(model.attr[1], 0);
    EXPECT_EQ(model.colour[1], 0x801F);
    for (const PartName& name : model.partNames) EXPECT_EQ(name, PartName{});
}

TEST_F(KvFileTest, NamesTheFileDoesNotHoldBecomeEmpty) {
    KvSpec s = smallKorv();
    s.names = 3;
    std::vector<uint8_t> bytes = buildKv(s);
    // Four bytes of a name row that would need 12.
    bytes.insert(bytes.end(), {'h', 'a', 'l', 'f'});  // part of name 3
    ASSERT_EQ(open(bytes), Status::FileLoaded);
    EXPECT_EQ(std::string(model.partNames[2].data()), "name2");
    // The partial row is dropped and name 3 comes back empty.
    EXPECT_EQ(model.partNames[3], PartName{});
    EXPECT_EQ(model.partNames[0][0], 'n');

    // Bytes after the last name are ignored.
    std::vector<uint8_t> longer = buildKv(smallKorv());
    longer.push_back(0xEE);
    ASSERT_EQ(open(longer), Status::FileLoaded);
    EXPECT_EQ(std::string(model.partNames[99].data()), "name99");
}

TEST_F(KvFileTest, LoadKeepsCapacitiesAndOnlyGrows) {
    Model big = freshModel();
    // 20000 vertices added to the 9 of the start-up model give 20009.
    for (int i = 0; i < 20000; ++i) addVertex(big, {static_cast<float>(i), 0, 0});
    ASSERT_EQ(saveModel(big, false, dir.file("big.kv")), Status::FileSaved);
    ASSERT_EQ(openModelFile(model, colours, currentFileName, dir.file("big.kv"), nullptr), Status::FileLoaded);
    EXPECT_EQ(model.vertexCount, 20009);
    // After this load the capacity is the count plus 4096.
    EXPECT_EQ(model.vertexCapacity, 20009 + 4096);
    ASSERT_EQ(open(buildKv(smallKorv())), Status::FileLoaded);
    // A smaller file keeps the larger capacity.
    EXPECT_EQ(model.vertexCapacity, 20009 + 4096);
    // Vertex 19999 holds the 19991st added x, 19990, and is still there above the new count of 4.
    EXPECT_EQ(model.vertices[19999].x, 19990.0f);  // rows above the count keep their contents
}

// One damaged file per row: each must be refused with the model, the option and
// the current file name exactly as they were.
struct Damage {
    const char* what;
    std::vector<uint8_t> bytes;
};

std::vector<Damage> damagedFiles() {
    std::vector<Damage> d;
    const std::vector<uint8_t> good = buildKv(smallKorv());
    // The first n bytes of the good 1306-byte file.
    auto cut = [&](size_t n) { return std::vector<uint8_t>(good.begin(), good.begin() + n); };
    auto with = [](KvSpec s, auto change) {
        change(s);
        return buildKv(s);
    };
    // The good file with one 32-bit value stored at offset at.
    auto patched = [&](size_t at, int32_t value) {
        std::vector<uint8_t> b = good;
        bytes::storeI32(b.data() + at, value);
        return b;
    };
    d.push_back({"magic only", cut(4)});
    d.push_back({"header cut short", cut(17)});
    // Offsets follow the KORV order of smallKorv: 20 header, 48 vertices, 8 lines, 24 triangles, 4
    // colours, 2 attributes; this cut stops one byte short of the vertices.
    d.push_back({"inside vertices", cut(20 + 12 * 4 - 1)});
    d.push_back({"inside lines", cut(20 + 48 + 4)});
    d.push_back({"inside triangles", cut(20 + 48 + 8 + 23)});
    d.push_back({"inside colours", cut(20 + 48 + 8 + 24 + 3)});
    d.push_back({"inside attributes", cut(20 + 48 + 8 + 24 + 4 + 1)});
    // Offsets 4, 8 and 12 hold the vertex, triangle and line counts.
    d.push_back({"negative vertex count", patched(4, -1)});
    d.push_back({"negative triangle count", patched(8, -2)});
    d.push_back({"negative line count", patched(12, -1)});
    d.push_back({"vertex count too large", patched(4, 1000000000)});
    d.push_back({"triangle count too large", patched(8, INT32_MAX)});
    // 500 lines would need 4000 bytes, more than the 1306-byte file holds.
    d.push_back({"line count too large", patched(12, 500)});
    // Index 4 equals the vertex count of 4, one past the last vertex.
    d.push_back({"triangle index = V", with(smallKorv(), [](KvSpec& s) { s.tris[1].v[2] = 4; })});
    d.push_back({"negative triangle index", with(smallKorv(), [](KvSpec& s) { s.tris[0].v[0] = -1; })});
    d.push_back({"line index out of range", with(smallKorv(), [](KvSpec& s) { s.lines[0].v[1] = 99; })});
    // Without attributes the converter file ends right after its triangles.
    d.push_back({"converter layout without attributes", with(smallKorv(), [](KvSpec& s) {
                     s.magic = "KVNEW";
                     s.attrs.clear();
                     s.colours.clear();
                     s.lines.clear();
                     s.names = 0;
                 })});
    d.push_back({"converter layout inside lines", with(smallKorv(), [](KvSpec& s) {
                     s.magic = "KVNEW";
                     s.names = 0;
                     s.lines.push_back({{1, 2}});
                 })});
    // One byte is cut from the end of the converter file, which ends with its last line.
    std::vector<uint8_t> kvneShort = d.back().bytes;
    kvneShort.resize(kvneShort.size() - 1);
    d.back().bytes = kvneShort;
    // Seven bytes: the five-byte magic and two bytes of the first count.
    d.push_back({"converter header cut short", std::vector<uint8_t>{'K', 'V', 'N', 'E', 'W', 1, 0}});
    return d;
}

TEST_F(KvFileTest, DamagedFilesAreRefusedWithoutAnyChange) {
    renamePart(model, 9, "keep me");
    model.attr[2] = 0x83;
    colours = true;
    currentFileName = "before.kv";
    const Observed before = observe(model, colours, currentFileName);
    for (const Damage& d : damagedFiles()) {
        EXPECT_EQ(open(d.bytes), Status::InvalidFile) << d.what;
        // The table bytes, capacities, colour option and file name must all stay as they were.
        EXPECT_TRUE(observe(model, colours, currentFileName) == before) << d.what;
    }
}

TEST_F(KvFileTest, UnreadableFilesReportCantOpen) {
    const Observed before = observe(model, colours, currentFileName);
    EXPECT_EQ(openModelFile(model, colours, currentFileName, dir.file("missing.kv"), nullptr), Status::CantOpenFile);
    // The temporary directory itself: a directory can't be opened as a model file.
    EXPECT_EQ(openModelFile(model, colours, currentFileName, dir.path.string(), nullptr), Status::CantOpenFile);
    EXPECT_TRUE(observe(model, colours, currentFileName) == before);
    // The failed opens leave no file behind.
    EXPECT_TRUE(dir.entries().empty());
}

TEST_F(KvFileTest, TwoByteFileGoesToTheStlImportWhichRefusesIt) {
    const Observed before = observe(model, colours, currentFileName);
    // Two bytes, shorter than either magic; the result is InvalidFile and nothing changes.
    EXPECT_EQ(open({'K', 'O'}), Status::InvalidFile);
    EXPECT_TRUE(observe(model, colours, currentFileName) == before);
}

TEST_F(KvFileTest, FailedSaveKeepsTheOldFileAndLeavesNothingBehind) {
    const std::vector<uint8_t> old = {'o', 'l', 'd'};
    writeFile(dir.file("keep.kv"), old);
    std::filesystem::create_directory(dir.path / "adir");
    // A directory, a file in a missing directory, and an STL export to the directory all fail with
    // CantOpenFile.
    EXPECT_EQ(saveModel(model, false, dir.file("adir")), Status::CantOpenFile);
    EXPECT_EQ(saveModel(model, false, dir.file("nodir/x.kv")), Status::CantOpenFile);
    EXPECT_EQ(exportStl(model, dir.file("adir")), Status::CantOpenFile);
    EXPECT_EQ(readFile(dir.file("keep.kv")), old);
    std::vector<std::string> names = dir.entries();
    std::sort(names.begin(), names.end());
    // Only the directory and the untouched keep.kv remain.
    EXPECT_EQ(names, (std::vector<std::string>{"adir", "keep.kv"}));

    // A successful save replaces the old file completely.
    ASSERT_EQ(saveModel(model, false, dir.file("keep.kv")), Status::FileSaved);
    EXPECT_EQ(readFile(dir.file("keep.kv")).size(), 1450u);
}

TEST_F(KvFileTest, SaveDoesNotOverwriteAFileNamedLikeItsTemporary) {
    const std::vector<uint8_t> other = {'x'};
    // A file with the name a save of m.kv might use for its temporary.
    writeFile(dir.file("m.kv.korven-tmp"), other);
    ASSERT_EQ(saveModel(model, false, dir.file("m.kv")), Status::FileSaved);
    // The save left that file alone and still wrote m.kv.
    EXPECT_EQ(readFile(dir.file("m.kv.korven-tmp")), other);
    EXPECT_EQ(readFile(dir.file("m.kv")).size(), 1450u);
}

TEST_F(KvFileTest, NamesUpToTheLongestLegalOneCanBeSaved) {
    // 255 bytes is the usual longest file name, so the name of any temporary file has to fit as
    // well.
    for (size_t length : {250u, 255u}) {
        const std::string name = std::string(length - 3, 'n') + ".kv";
        EXPECT_EQ(saveModel(model, false, dir.file(name)), Status::FileSaved) << length;
        EXPECT_EQ(readFile(dir.file(name)).size(), 1450u) << length;
        EXPECT_EQ(exportStl(model, dir.file(name)), Status::FileSaved) << length;
        // An 80-byte header and a 4-byte count, then 50 bytes for each of the 6 triangles.
        EXPECT_EQ(readFile(dir.file(name)).size(), 84u + 50 * 6) << length;
    }
    // Each export replaced the file of the same name, leaving two files.
    EXPECT_EQ(dir.entries().size(), 2u);
}

// Every path under `root` with, for a symbolic link, " -> " and where it points.
std::vector<std::string> listTree(const fs::path& root) {
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        std::string name = e.path().lexically_relative(root).string();
        if (e.is_symlink()) name += " -> " + fs::read_symlink(e.path()).string();
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A save through a symbolic link replaces the file the link leads to, as a text
// editor does, and leaves the link itself alone.
TEST_F(KvFileTest, SaveWritesThroughSymbolicLinks) {
    struct Case {
        const char* what;
        // A target starting with "/" is made absolute under the test root.
        std::vector<std::pair<std::string, std::string>> links;  // link, where it points ("/" = from the root)
        std::string saved;                                       // the name given to the save
        std::string written;                                     // the file that gets the model
    };
    const std::vector<Case> cases = {
        {"relative link", {{"link.kv", "real.kv"}}, "link.kv", "real.kv"},
        {"absolute link", {{"link.kv", "/sub/real.kv"}}, "link.kv", "sub/real.kv"},
        {"link relative to its own directory", {{"sub/link.kv", "../real.kv"}}, "sub/link.kv", "real.kv"},
        {"chain of links", {{"a.kv", "sub/b.kv"}, {"sub/b.kv", "real.kv"}}, "a.kv", "sub/real.kv"},
        {"link to a file not there yet", {{"link.kv", "new.kv"}}, "link.kv", "new.kv"},
    };
    const std::vector<uint8_t> old = {'o', 'l', 'd'};
    for (const Case& c : cases) {
        TempDir root;
        fs::create_directory(root.path / "sub");
        writeFile(root.file("real.kv"), old);
        writeFile(root.file("sub/real.kv"), old);
        for (const auto& [link, to] : c.links)
            fs::create_symlink(to[0] == '/' ? root.path.string() + to : to, root.path / link);
        std::vector<std::string> expected = listTree(root.path);
        // A link to a missing file gets it created, so the expected listing gains new.kv.
        if (c.written == "new.kv") {
            expected.push_back("new.kv");
            std::sort(expected.begin(), expected.end());
        }

        ASSERT_EQ(saveModel(model, false, root.file(c.saved)), Status::FileSaved) << c.what;
        // The listing is the same apart from new.kv, so each link still points where it did.
        EXPECT_EQ(listTree(root.path), expected) << c.what;  // links kept, no temporary file
        for (const char* file : {"real.kv", "sub/real.kv", "new.kv"}) {
            if (!fs::exists(root.path / file)) continue;
            // The written file has the 1450 bytes of the model, and every other file keeps its 3
            // old bytes.
            EXPECT_EQ(readFile(root.file(file)).size(), file == c.written ? 1450u : 3u) << c.what << ": " << file;
        }
    }

    // Links that lead round in a circle name no file: the save fails and changes nothing.
    fs::create_symlink("b.kv", dir.path / "a.kv");
    fs::create_symlink("a.kv", dir.path / "b.kv");
    const std::vector<std::string> before = listTree(dir.path);
    EXPECT_EQ(saveModel(model, false, dir.file("a.kv")), Status::CantOpenFile);
    EXPECT_EQ(listTree(dir.path), before);
}

mode_t permissionBits(const std::string& name) {
    struct stat info {};
    EXPECT_EQ(::stat(name.c_str(), &info), 0) << name;
    // Mask 07777 keeps the permission bits plus setuid, setgid and sticky, dropping the file type.
    return info.st_mode & 07777;
}

TEST_F(KvFileTest, SaveKeepsThePermissionBitsOfTheFileItReplaces) {
    // Includes the read-only 0444, which must still be replaced and keep its bits.
    for (const mode_t mode : {0600, 0640, 0604, 0755, 0444}) {
        const std::string name = dir.file("m" + std::to_string(mode) + ".kv");
        writeFile(name, {'o', 'l', 'd'});
        ASSERT_EQ(::chmod(name.c_str(), mode), 0);
        ASSERT_EQ(saveModel(model, false, name), Status::FileSaved) << std::oct << mode;
        EXPECT_EQ(permissionBits(name), mode) << std::oct << mode;
        EXPECT_EQ(readFile(name).size(), 1450u) << std::oct << mode;
    }
    // Through a link the bits of the file it leads to are kept.
    writeFile(dir.file("private.kv"), {'o', 'l', 'd'});
    ASSERT_EQ(::chmod(dir.file("private.kv").c_str(), 0600), 0);
    fs::create_symlink("private.kv", dir.path / "link.kv");
    // STL export through the link keeps the target's 0600 as well.
    ASSERT_EQ(exportStl(model, dir.file("link.kv")), Status::FileSaved);
    EXPECT_EQ(permissionBits(dir.file("private.kv")), 0600u);

    // A new file gets the usual mode under the umask.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ASSERT_EQ(saveModel(model, false, dir.file("new.kv")), Status::FileSaved);
    // A new file gets 0666 with the umask bits cleared, for example 0644 under a mask of 022.
    EXPECT_EQ(permissionBits(dir.file("new.kv")), 0666u & ~mask);
}

// A file of n vertices, n triangles and n / 2 lines whose rows all differ from
// those of a file built with another `mark`.
KvSpec rowsOf(int32_t n, float mark) {
    KvSpec s;
    for (int32_t i = 0; i < n; ++i) {
        s.vertices.push_back({static_cast<float>(i), mark, 0});
        s.tris.push_back({{i, (i + 1) % n, (i + 2) % n}});
        s.colours.push_back(static_cast<uint16_t>((i + static_cast<int32_t>(mark)) & 0x7FFF));
        s.attrs.push_back(static_cast<uint8_t>((i + static_cast<int32_t>(mark)) % 100));
        if (i % 2 == 0) s.lines.push_back({{i, n - 1 - i}});
    }
    return s;
}

// A file that fills most of the tables is read into whole new tables that replace
// the old ones; the rows above its counts must still be those of the old tables,
// and a refused file of that size must change nothing either.
TEST_F(KvFileTest, LoadFillingMostOfTheTablesKeepsTheRowsAboveItsCounts) {
    const KvSpec first = rowsOf(20000, 1);
    ASSERT_EQ(open(buildKv(first)), Status::FileLoaded);
    // 20000 rows plus 4096 spare.
    ASSERT_EQ(model.vertexCapacity, 24096);
    ASSERT_EQ(model.triangleCapacity, 24096);
    // 10000 lines (one per even i) plus 1024 spare.
    ASSERT_EQ(model.lineCapacity, 10000 + 1024);

    KvSpec second = rowsOf(15000, 2);
    KvSpec damaged = second;
    // Vertex index 15000 equals the vertex count, so the file is refused.
    damaged.tris.back().v[1] = 15000;
    const Observed before = observe(model, colours, currentFileName);
    EXPECT_EQ(open(buildKv(damaged)), Status::InvalidFile);
    EXPECT_TRUE(observe(model, colours, currentFileName) == before);

    ASSERT_EQ(open(buildKv(second)), Status::FileLoaded);
    EXPECT_EQ(model.vertexCount, 15000);
    EXPECT_EQ(model.vertexCapacity, 24096);
    EXPECT_EQ(model.lineCount, 7500);
    // Rows below 15000 come from the second file.
    for (int32_t i : {0, 14999}) {
        EXPECT_EQ(model.vertices[i].y, 2.0f);
        EXPECT_EQ(model.corner[i].v[2], second.tris[i].v[2]);
        EXPECT_EQ(model.colour[i], second.colours[i]);
        EXPECT_EQ(model.attr[i], second.attrs[i]);
    }
    // Rows 15000 to 19999 are above the new counts and still hold the first file's rows.
    for (int32_t i : {15000, 19999}) {
        EXPECT_EQ(model.vertices[i].y, 1.0f);
        EXPECT_EQ(model.corner[i].v[2], first.tris[i].v[2]);
        EXPECT_EQ(model.colour[i], first.colours[i]);
        EXPECT_EQ(model.attr[i], first.attrs[i]);
    }
    EXPECT_EQ(model.lines[7499].v[1], second.lines[7499].v[1]);
    EXPECT_EQ(model.lines[7500].v[1], first.lines[7500].v[1]);
    // Each table has capacity + 1 entries: 24096 + 1 = 24097.
    EXPECT_EQ(model.vertices.size(), 24097u);
    EXPECT_EQ(model.normal.size(), 24097u);
}

// The loader reads a file in parts after learning its length; a file cut short
// meanwhile (by another program) is judged by the bytes it still has, as if it
// had been that short from the start.
TEST_F(KvFileTest, FileCutShortWhileLoadingIsJudgedByWhatItStillHas) {
    struct Cut {
        const char* what;
        size_t length;
        Status expect;
    };
    // 20 header + 48 vertices + 8 lines + 24 triangles + 4 colours = 104, the end of the colour
    // block.
    const size_t colourEnd = 20 + 48 + 8 + 24 + 4;
    // 135 = 104 + 2 attributes + 2 whole names + 5 bytes of the third.
    const Cut cuts[] = {
        {"inside the vertices", 20 + 20, Status::InvalidFile},
        {"inside the triangles", 20 + 48 + 8 + 10, Status::InvalidFile},
        {"inside the attributes", colourEnd + 1, Status::InvalidFile},
        {"after the colours", colourEnd, Status::FileLoaded},
        {"inside the third name", colourEnd + 2 + 12 * 2 + 5, Status::FileLoaded},
    };
    for (const Cut& cut : cuts) {
        Model target = freshModel();
        renamePart(target, 5, "old name");
        bool targetColours = false;
        const Observed before = observe(target, targetColours, "");
        writeFile(dir.file("cut.kv"), buildKv(smallKorv()));
        // The header is read before the file is cut, so the loader's view of the length and the
        // bytes left disagree.
        InputFile file;
        ASSERT_TRUE(file.open(dir.file("cut.kv")));
        std::array<uint8_t, kKorvHeaderBytes> head{};
        std::span<uint8_t> into(head);
        size_t got = 0;
        ASSERT_TRUE(file.read(std::span<const std::span<uint8_t>>(&into, 1), got));
        // truncate shortens the open file to the cut's length.
        ASSERT_EQ(::truncate(dir.file("cut.kv").c_str(), static_cast<off_t>(cut.length)), 0);

        EXPECT_EQ(loadKvFile(file, head, target, targetColours), cut.expect) << cut.what;
        if (cut.expect != Status::FileLoaded) {
            EXPECT_TRUE(observe(target, targetColours, "") == before) << cut.what;
            continue;
        }
        EXPECT_EQ(target.triangleCount, 2) << cut.what;
        EXPECT_EQ(target.colour[1], 0x801F) << cut.what;
        EXPECT_TRUE(targetColours) << cut.what;
        // Of the files that load, only the 135-byte one still has its attribute block.
        const bool attributes = cut.length > colourEnd;
        EXPECT_EQ(target.attr[0], attributes ? 0x85 : 0) << cut.what;
        // Name 1 is read only if its whole row survives the cut.
        EXPECT_EQ(std::string(target.partNames[1].data(), 5),
                  attributes ? std::string("name1", 5) : std::string(5, '\0'))
            << cut.what;
        // The third name was cut inside its row and comes back empty.
        EXPECT_EQ(target.partNames[2], PartName{}) << cut.what;
        // The load replaces every name, so "old name" is gone even though the file holds no name
        // 5.
        EXPECT_EQ(target.partNames[5], PartName{}) << cut.what;
    }
}

}  // namespace
