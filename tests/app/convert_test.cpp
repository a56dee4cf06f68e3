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

namespace {

using testfiles::binaryStl;
using testfiles::readFile;
using testfiles::StlTri;
using testfiles::textBytes;
using testfiles::writeFile;

// The corners of every triangle in order, as the model holds them.
std::vector<Vec3> cornersOf(const std::string& name) {
    Model model = testfiles::freshModel();
    bool modelColours = false;
    std::string loaded;
    EXPECT_EQ(openModelFile(model, modelColours, loaded, name, nullptr), Status::FileLoaded) << name;
    std::vector<Vec3> corners;
    for (int32_t t = 0; t < model.triangleCount; ++t)
        for (const int32_t v : model.corner[t].v) corners.push_back(model.vertices[v]);
    return corners;
}

bool sameCorners(const std::vector<Vec3>& a, const std::vector<Vec3>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].x != b[i].x || a[i].y != b[i].y || a[i].z != b[i].z) return false;
    return true;
}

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
    EXPECT_EQ(first.size(), tris.size() * 3);
    EXPECT_TRUE(sameCorners(first, cornersOf(dir.file("second.kv"))));
    EXPECT_TRUE(sameCorners(first, cornersOf(dir.file("source.stl"))));
    EXPECT_EQ(readFile(dir.file("middle.stl")).size(), 84 + 50 * tris.size());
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
    std::filesystem::create_directory(dir.file("folder.stl"));
    const std::vector<uint8_t> old = textBytes("old contents");
    writeFile(dir.file("old.kv"), old);
    const Case cases[] = {
        {"missing input", dir.file("missing.stl"), dir.file("old.kv"), kConvertFileError,
         dir.file("missing.stl") + ": cannot open the file"},
        {"damaged KV", dir.file("junk.kv"), dir.file("old.kv"), kConvertFileError,
         dir.file("junk.kv") + ": not a valid KV or STL file"},
        {"damaged STL", dir.file("damaged.stl"), dir.file("old.kv"), kConvertFileError,
         dir.file("damaged.stl") + ": not a valid KV or STL file"},
        {"input is a folder", dir.file("folder.stl"), dir.file("old.kv"), kConvertFileError,
         dir.file("folder.stl") + ": cannot open the file"},
        {"unknown output type", dir.file("good.stl"), dir.file("old.off"), kConvertUsage,
         dir.file("old.off") + ": unknown output type (give a name ending in .kv, .stl, .obj or .ply)"},
        {"no extension", dir.file("good.stl"), dir.file("old"), kConvertUsage,
         dir.file("old") + ": unknown output type (give a name ending in .kv, .stl, .obj or .ply)"},
        {"output folder missing", dir.file("good.stl"), dir.file("none/out.kv"), kConvertFileError,
         dir.file("none/out.kv") + ": cannot write the file"},
        {"output is a folder", dir.file("good.stl"), dir.file("folder.stl"), kConvertFileError,
         dir.file("folder.stl") + ": cannot write the file"},
    };
    for (const Case& c : cases) {
        std::string message;
        EXPECT_EQ(convertModel(c.in, c.out, message), c.status) << c.name;
        EXPECT_EQ(message, c.message) << c.name;
        EXPECT_EQ(readFile(dir.file("old.kv")), old) << c.name;
    }
    EXPECT_EQ(dir.entries().size(), 5u) << "nothing left behind";
}

TEST(Convert, ProgramConvertsWithoutADisplayAndReportsOnOneLine) {
    TempDir dir;
    writeFile(dir.file("cube.stl"), binaryStl(testfiles::cubeTriangles()));
    const std::string korven = std::string("env -u DISPLAY -u WAYLAND_DISPLAY ") + KORVEN_BINARY + " --convert ";
    std::string output;
    EXPECT_EQ(runShell(korven + dir.file("cube.stl") + " " + dir.file("cube.kv"), output), 0) << output;
    EXPECT_EQ(output, "");
    EXPECT_EQ(cornersOf(dir.file("cube.kv")).size(), 36u);
    EXPECT_EQ(runShell(korven + dir.file("missing.kv") + " " + dir.file("out.stl"), output), kConvertFileError);
    EXPECT_EQ(output, "korven: " + dir.file("missing.kv") + ": cannot open the file\n");
    EXPECT_EQ(runShell(korven + dir.file("cube.kv") + " " + dir.file("out.off"), output), kConvertUsage);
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
