// `korven --convert`: KV and STL into each other with the same triangles, each
// kind of failure with its exit status and one-line message (the output left as
// it was), and the program doing it without a display.
#include "app/convert.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../model/test_files.h"
#include "model/model_files.h"
#include "shell_command.h"
#include "tools/mesh_check.h"

namespace {

using testfiles::binaryStl;
using testfiles::readFile;
using testfiles::StlTri;
using testfiles::textBytes;
using testfiles::writeFile;

// The corners of every triangle in order, as the model holds them.
std::vector<Vec3> cornersOf(const std::string& name) {
    // The file is loaded the way the editor opens it. A failed load only records a test failure,
    // so the function still returns whatever the fresh model holds. Each triangle t adds the three
    // vertices that corner[t].v indexes, so a shared vertex is repeated once per use. For example,
    // a 12-triangle cube gives 36 corners.
    Model model = testfiles::freshModel();
    bool modelColours = false;
    std::string loaded;
    EXPECT_EQ(openModelFile(model, modelColours, loaded, name, nullptr), Status::FileLoaded) << name;
    std::vector<Vec3> corners;
    for (int32_t t = 0; t < model.triangleCount; ++t)
        for (const int32_t v : model.corner[t].v) corners.push_back(model.vertices[v]);
    return corners;
}

// Triangle order and corner order both count, so the same triangles in a different order compare
// unequal. Components compare as exact floats, so -0.0 and 0.0 count as equal.
bool sameCorners(const std::vector<Vec3>& a, const std::vector<Vec3>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].x != b[i].x || a[i].y != b[i].y || a[i].z != b[i].z) return false;
    return true;
}

// A 9 grid plus a cube goes from STL to KV, to STL and back to KV. The extensions change case
// between the steps.
TEST(Convert, KvToStlToKvKeepsEveryTriangle) {
    TempDir dir;
    std::vector<StlTri> tris = testfiles::gridTriangles(9);
    for (const StlTri& t : testfiles::cubeTriangles()) tris.push_back(t);
    writeFile(dir.file("source.stl"), binaryStl(tris));
    std::string message;
    // Extensions in either case; the input's format is found from its contents.
    ASSERT_EQ(convertModel(dir.file("source.stl"), dir.file("first.KV"), message), kConvertDone) << message;
    ASSERT_EQ(convertModel(dir.file("first.KV"), dir.file("middle.stl"), message), kConvertDone) << message;
    ASSERT_EQ(convertModel(dir.file("middle.stl"), dir.file("second.kv"), message), kConvertDone) << message;
    const std::vector<Vec3> first = cornersOf(dir.file("first.KV"));
    // Three corners for every source triangle means no triangle was dropped or merged on the way.
    EXPECT_EQ(first.size(), tris.size() * 3);
    EXPECT_TRUE(sameCorners(first, cornersOf(dir.file("second.kv"))));
    // The first KV is also compared with the STL it came from, read directly.
    EXPECT_TRUE(sameCorners(first, cornersOf(dir.file("source.stl"))));
    // A binary STL is an 84-byte header and count followed by 50 bytes per triangle. For example,
    // 12 triangles would take 84 + 600 = 684 bytes.
    EXPECT_EQ(readFile(dir.file("middle.stl")).size(), 84 + 50 * tris.size());
}

// Every fixture model file, KV or STL, through STL and back into KV.
TEST(Convert, FixtureFilesThroughStlAndBackKeepTheirTriangles) {
    // The fixture names carry no extension of their own.
    const std::string corpus = std::string(KORVEN_SOURCE_DIR) + "/tests/fuzz/corpus/";
    const char* const fixtures[] = {"stl/binary_cube",         "stl/ascii_pyramid", "stl/ascii_two_solids",
                                    "stl/binary_solid_header", "stl/negative_zero", "kv/korv_pyramid",
                                    "kv/korv_flag0",           "kv/kvne_quad",      "kv/kvne_flag2"};
    TempDir dir;
    // middle.stl and back.kv are overwritten on every pass, so each fixture is checked against its
    // own round trip.
    for (const char* fixture : fixtures) {
        std::string message;
        ASSERT_EQ(convertModel(corpus + fixture, dir.file("middle.stl"), message), kConvertDone) << message;
        ASSERT_EQ(convertModel(dir.file("middle.stl"), dir.file("back.kv"), message), kConvertDone) << message;
        const std::vector<Vec3> original = cornersOf(corpus + fixture);
        // An empty original would make sameCorners pass for any empty result, so a model with no
        // triangles is caught here.
        EXPECT_FALSE(original.empty()) << fixture;
        EXPECT_TRUE(sameCorners(original, cornersOf(dir.file("back.kv")))) << fixture;
    }
}

// The check's figures of a model file as the editor opens it.
CheckFigures figuresOf(const std::string& name) {
    // The file is opened exactly as cornersOf opens it, then checkMesh runs over the loaded model
    // and its figures are returned.
    Model model = testfiles::freshModel();
    bool modelColours = false;
    std::string loaded;
    EXPECT_EQ(openModelFile(model, modelColours, loaded, name, nullptr), Status::FileLoaded) << name;
    MeshCheck check;
    return checkMesh(check, model);
}

// A cube with a missing face and one corner copied a hair away from where it
// belongs: the repair welds the copy and fills the hole, the plain conversion
// keeps both faults.
TEST(Convert, RepairClosesAHoledModel) {
    std::vector<StlTri> tris = testfiles::cubeTriangles();
    // Dropping the first two triangles leaves 10 of the cube's 12 and the hole described above.
    tris.erase(tris.begin(), tris.begin() + 2);
    // A shift of 1e-6 in one corner means it no longer matches the vertex it shares with its
    // neighbours.
    tris[0].c[0].x += 1e-6f;
    TempDir dir;
    writeFile(dir.file("holed.stl"), binaryStl(tris));
    std::string message;
    ASSERT_EQ(convertModel(dir.file("holed.stl"), dir.file("plain.kv"), message), kConvertDone) << message;
    // The trailing true asks for the repair; the call above it converts the same file without one.
    ASSERT_EQ(convertModel(dir.file("holed.stl"), dir.file("fixed.kv"), message, true), kConvertDone) << message;
    ASSERT_EQ(convertModel(dir.file("holed.stl"), dir.file("fixed.stl"), message, true), kConvertDone) << message;
    const CheckFigures plain = figuresOf(dir.file("plain.kv"));
    EXPECT_EQ(plain.triangles, 10);
    // The missing face alone would leave 4 open edges, and the moved corner leaves more, so this
    // fails if the plain conversion quietly repaired anything.
    EXPECT_GT(plain.openEdges, 4);
    for (const char* name : {"fixed.kv", "fixed.stl"}) {
        const CheckFigures fixed = figuresOf(dir.file(name));
        EXPECT_TRUE(fixed.closed()) << name << ": " << fixed.openEdges << " open edges";
        EXPECT_EQ(fixed.triangles, 12) << name;
        EXPECT_EQ(fixed.shells, 1) << name;
        // The repaired cube should enclose the whole unit volume again, to within rounding.
        EXPECT_NEAR(fixed.volume, 1.0, 1e-5) << name;
    }
    // The program: repaired on the way, then checked closed.
    const std::string korven = std::string("env -u DISPLAY -u WAYLAND_DISPLAY ") + KORVEN_BINARY;
    std::string output;
    EXPECT_EQ(runShell(korven + " --convert --repair " + dir.file("holed.stl") + " " + dir.file("p.kv"), output), 0)
        << output;
    EXPECT_EQ(runShell(korven + " --check " + dir.file("p.kv"), output), 0) << output;
    // --check exits with 1 on the holed source, against 0 on the repaired copy.
    EXPECT_EQ(runShell(korven + " --check " + dir.file("holed.stl"), output), 1) << output;
}

TEST(Convert, FailuresNameTheFileAndLeaveTheOutputAsItWas) {
    struct Case {
        const char* name;
        std::string in, out;
        int status;
        std::string message;
    };
    TempDir dir;
    writeFile(dir.file("good.stl"), binaryStl(testfiles::cubeTriangles()));
    writeFile(dir.file("junk.kv"), textBytes("KORV and then nothing that makes a model"));
    writeFile(dir.file("damaged.stl"), testfiles::damagedAsciiStls()[0].bytes);
    // A folder named folder.stl serves as an input that cannot be opened and as an output that
    // cannot be written.
    std::filesystem::create_directory(dir.file("folder.stl"));
    const std::vector<uint8_t> old = textBytes("old contents");
    writeFile(dir.file("old.kv"), old);
    const Case cases[] = {
        {"missing input", dir.file("missing.stl"), dir.file("old.kv"), kConvertFileError,
         dir.file("missing.stl") + ": cannot open the file"},
        {"damaged KV", dir.file("junk.kv"), dir.file("old.kv"), kConvertFileError,
         dir.file("junk.kv") + ": not a valid model file"},
        {"damaged STL", dir.file("damaged.stl"), dir.file("old.kv"), kConvertFileError,
         dir.file("damaged.stl") + ": not a valid model file"},
        {"input is a folder", dir.file("folder.stl"), dir.file("old.kv"), kConvertFileError,
         dir.file("folder.stl") + ": cannot open the file"},
        {"unknown output type", dir.file("good.stl"), dir.file("old.off"), kConvertUsage,
         dir.file("old.off") + ": unknown output type (give a name ending in .kv, .stl, .obj, .ply or .3mf)"},
        {"no extension", dir.file("good.stl"), dir.file("old"), kConvertUsage,
         dir.file("old") + ": unknown output type (give a name ending in .kv, .stl, .obj, .ply or .3mf)"},
        {"output folder missing", dir.file("good.stl"), dir.file("none/out.kv"), kConvertFileError,
         dir.file("none/out.kv") + ": cannot write the file"},
        {"output is a folder", dir.file("good.stl"), dir.file("folder.stl"), kConvertFileError,
         dir.file("folder.stl") + ": cannot write the file"},
    };
    // The same old.kv is checked after every case, including the cases where it is the output, so
    // a failure must never truncate or replace it.
    for (const Case& c : cases) {
        std::string message;
        EXPECT_EQ(convertModel(c.in, c.out, message), c.status) << c.name;
        EXPECT_EQ(message, c.message) << c.name;
        EXPECT_EQ(readFile(dir.file("old.kv")), old) << c.name;
    }
    // The five entries are good.stl, junk.kv, damaged.stl, folder.stl and old.kv. Any partial
    // output or temporary file would raise the count.
    EXPECT_EQ(dir.entries().size(), 5u) << "nothing left behind";
}

TEST(Convert, ProgramConvertsWithoutADisplayAndReportsOnOneLine) {
    TempDir dir;
    writeFile(dir.file("cube.stl"), binaryStl(testfiles::cubeTriangles()));
    const std::string korven = std::string("env -u DISPLAY -u WAYLAND_DISPLAY ") + KORVEN_BINARY + " --convert ";
    std::string output;
    // A successful conversion prints nothing at all.
    EXPECT_EQ(runShell(korven + dir.file("cube.stl") + " " + dir.file("cube.kv"), output), 0) << output;
    EXPECT_EQ(output, "");
    // The cube's 12 triangles come through as 36 corners.
    EXPECT_EQ(cornersOf(dir.file("cube.kv")).size(), 36u);
    EXPECT_EQ(runShell(korven + dir.file("missing.kv") + " " + dir.file("out.stl"), output), kConvertFileError);
    // On the command line the message gains a "korven: " prefix and a newline.
    EXPECT_EQ(output, "korven: " + dir.file("missing.kv") + ": cannot open the file\n");
    EXPECT_EQ(runShell(korven + dir.file("cube.kv") + " " + dir.file("out.off"), output), kConvertUsage);
    // The first newline is the last character, so the usage error is reported on a single line.
    EXPECT_EQ(output.find('\n'), output.size() - 1) << output;
    // Each exchange format by its extension, and back again.
    for (const char* ext : {".obj", ".ply"}) {
        EXPECT_EQ(runShell(korven + dir.file("cube.kv") + " " + dir.file(std::string("cube") + ext), output), 0)
            << output;
        EXPECT_EQ(runShell(korven + dir.file(std::string("cube") + ext) + " " + dir.file("back.kv"), output), 0)
            << output;
        EXPECT_TRUE(sameCorners(cornersOf(dir.file("back.kv")), cornersOf(dir.file("cube.kv")))) << ext;
    }
}

}  // namespace
