// OBJ, PLY and 3MF at the file level: the open recognises PLY by its magic and OBJ
// by its name, reads an OBJ's material library from the OBJ's own folder only,
// turns the model-colours option on for a file with colours, and leaves the model
// alone when it refuses; the export picks the format from the name's extension.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "exchange_models.h"
#include "model/colour_channels.h"
#include "model/model_files.h"
#include "model/ply_file.h"
#include "model/status.h"
#include "test_files.h"
#include "zip_builder.h"

namespace {

namespace fs = std::filesystem;
using testfiles::readFile;
using testfiles::textBytes;
using testfiles::writeFile;

// Three vertices and one face under the material red, so the model's only triangle, colour[0],
// shows whether the library was found; each case puts its own mtllib line in front.
const std::string kTriangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl red\nf 1 2 3\n";
// Kd 1 0 0 is full red, which the tests expect back as packColour(31, 0, 0), the top of each
// five-bit channel.
const std::string kRedMtl = "newmtl red\nKd 1 0 0\n";

// The colours flag starts false and is thrown away, so the tests that check the model-colours
// option call openModelFile themselves; `current` is handed through so a caller can see whether
// the open changed it.
Status open(Model& m, const std::string& name, std::string& current) {
    bool colours = false;
    return openModelFile(m, colours, current, name, nullptr);
}

// red.mtl lies in "in" beside the OBJ, and outside.mtl, with the same red, one folder up: a red
// triangle in the "../outside.mtl" case would mean a library was read from above the OBJ's folder.
// The upper-case .OBJ name is still opened as OBJ.
TEST(ExchangeFiles, ObjTakesItsMaterialsFromItsOwnFolderOnly) {
    TempDir dir;
    fs::create_directory(dir.path / "in");
    writeFile(dir.file("in/red.mtl"), textBytes(kRedMtl));
    writeFile(dir.file("outside.mtl"), textBytes(kRedMtl));
    const struct {
        const char* name;
        std::string mtllib;
        bool red;
    } cases[] = {
        {"beside", "mtllib red.mtl\n", true},
        {"folders dropped", "mtllib some/where/red.mtl\n", true},
        {"backslashes dropped", "mtllib ..\\\\red.mtl\n", true},
        {"never above the folder", "mtllib ../outside.mtl\n", false},
        {"missing library", "mtllib gone.mtl\n", false},
        {"dot dot alone", "mtllib ..\n", false},
        {"no library", "", false},
    };
    // Every case rewrites the same m.OBJ and starts from a fresh model, so no colour carries over
    // from the case before.
    for (const auto& c : cases) {
        writeFile(dir.file("in/m.OBJ"), textBytes(c.mtllib + kTriangle));
        Model m = testfiles::freshModel();
        // Set to a name first, so that any change made by the import shows.
        std::string current = "default.kv";
        ASSERT_EQ(open(m, dir.file("in/m.OBJ"), current), Status::FileLoaded) << c.name;
        EXPECT_EQ(current, "default.kv") << "an import keeps the name Save writes to";
        ASSERT_EQ(m.triangleCount, 1);
        // Cases with folders or backslashes in the mtllib name still expect red, so only the last
        // part of the name is looked up in the OBJ's folder; without a library the triangle keeps
        // kPlainColour.
        EXPECT_EQ(m.colour[0], c.red ? packColour(31, 0, 0) : kPlainColour) << c.name;
    }
}

// The same PLY bytes are saved under a PLY, an STL, an OBJ and an extension-less name, and each
// must load as PLY with the triangles in written order (byGroup false).
TEST(ExchangeFiles, ContentDecidesBeforeTheName) {
    TempDir dir;
    // writePly gives a RowTable of bytes, copied here into the vector that writeFile takes.
    const std::vector<uint8_t> ply = [] {
        const RowTable<uint8_t> bytes = writePly(exchange::primitivesModel());
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    }();
    for (const char* name : {"p.ply", "p.stl", "p.obj", "p"}) {
        writeFile(dir.file(name), ply);
        Model m = testfiles::freshModel();
        std::string current;
        ASSERT_EQ(open(m, dir.file(name), current), Status::FileLoaded) << name;
        exchange::expectSameModel(m, exchange::primitivesModel(), false);
    }
}

// The editor loads these formats beside its loop; it asks first by the same rules.
TEST(ExchangeFiles, TheExchangeFormatsAreKnownBeforeOpening) {
    // The "ply" magic counts under any name, even with "\r\n" and under .stl, and so does the zip
    // signature under .bin; an .obj name counts whatever its text, except for the case whose bytes
    // start "KORV". An empty .ply does not count, so the name alone is not enough for PLY.
    TempDir dir;
    const struct {
        const char* name;
        std::string bytes;
        bool exchange;
    } kCases[] = {
        {"a.ply", "ply\nformat ascii 1.0\n", true},
        {"a.stl", "ply\r\nformat", true},
        {"a.bin", "PK\x03\x04....", true},
        {"a.obj", "v 0 0 0\n", true},
        {"a.OBJ", "solid x\n", true},
        {"a.obj", "KORV\x01\x00\x00\x00", false},
        {"a.stl", "solid x\nendsolid\n", false},
        {"a.kv", "KVNE\x01", false},
        {"e.ply", "", false},
    };
    for (const auto& c : kCases) {
        writeFile(dir.file(c.name), textBytes(c.bytes));
        EXPECT_EQ(isExchangeModelFile(dir.file(c.name)), c.exchange) << c.name << " " << c.bytes;
    }
    // A file that cannot be opened is never reported as an exchange file.
    EXPECT_FALSE(isExchangeModelFile(dir.file("missing.obj")));
}

// Each file is broken in a different way: a face that repeats a corner, a NaN coordinate, a PLY
// with fewer values than it declares, and a zip signature followed by zeros.
TEST(ExchangeFiles, RefusedFilesLeaveTheModelAsItWas) {
    TempDir dir;
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"bad.obj", "v 0 0 0\nf 1 1 2\n"},
        {"nan.obj", "v nan 0 0\n"},
        {"bad.ply", "ply\nformat ascii 1.0\nelement vertex 5\nproperty float x\nend_header\n1\n"},
        {"zip.3mf", std::string("PK\x03\x04", 4) + std::string(100, '\0')},
    };
    for (const auto& c : cases) {
        writeFile(dir.file(c.name), textBytes(c.bytes));
        Model m = testfiles::freshModel();
        std::string current;
        EXPECT_EQ(open(m, dir.file(c.name), current), Status::InvalidFile) << c.name;
        // The fresh model must still equal the start-up model, part names included, so nothing of
        // a refused file reaches it.
        exchange::expectSameModel(m, exchange::startupModel(), false);
        EXPECT_EQ(m.partNames, exchange::startupModel().partNames);
    }
}

TEST(ExchangeFiles, ExportChoosesTheFormatByExtension) {
    TempDir dir;
    const Model model = exchange::primitivesModel();
    // The third argument is true only for names without a 'b', the two OBJ files: their triangles
    // come back group by group, while b.PLY keeps the written order.
    for (const char* name : {"a.obj", "b.PLY", "c.Obj"}) {
        ASSERT_EQ(exportByExtension(model, dir.file(name)), Status::FileSaved) << name;
        Model back = testfiles::freshModel();
        std::string current;
        ASSERT_EQ(open(back, dir.file(name), current), Status::FileLoaded) << name;
        exchange::expectSameModel(back, model, std::string(name).find('b') == std::string::npos);
    }
    // Each OBJ export also writes a material library beside it under the same stem.
    EXPECT_TRUE(fs::exists(dir.file("a.mtl")));
    EXPECT_TRUE(fs::exists(dir.file("c.mtl")));
    EXPECT_NE(readFile(dir.file("a.obj")).size(), 0u);

    // 3MF keeps the triangles (grouped by part group), not lines or unused vertices.
    ASSERT_EQ(exportByExtension(model, dir.file("k.3MF")), Status::FileSaved);
    Model back = testfiles::freshModel();
    std::string current;
    ASSERT_EQ(open(back, dir.file("k.3MF"), current), Status::FileLoaded);
    // 3MF is checked by triangle count only, because lines and unused vertices are not kept.
    EXPECT_EQ(back.triangleCount, model.triangleCount);

    ASSERT_EQ(exportByExtension(model, dir.file("d.stl")), Status::FileSaved);
    ASSERT_EQ(exportStl(model, dir.file("e.stl")), Status::FileSaved);
    // Export by a .stl name must give byte for byte what exportStl gives.
    EXPECT_EQ(readFile(dir.file("d.stl")), readFile(dir.file("e.stl")));

    // The folder's entries are counted before the refused names, and the count must not change
    // afterwards, so a refused export leaves no file behind, not even a temporary one.
    const size_t files = std::distance(fs::directory_iterator(dir.path), fs::directory_iterator());
    for (const char* name : {"f.kv", "g.off", "h", "dir.obj/x", "dir.3mf/x"})
        EXPECT_EQ(exportByExtension(model, dir.file(name)), Status::CantOpenFile) << name;
    EXPECT_EQ(static_cast<size_t>(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator())), files)
        << "nothing written for a refused name";
}

// A 3MF package of one triangle; `resources` goes before the object and `attributes`
// on its triangle.
std::vector<uint8_t> triangle3mf(const std::string& resources, const std::string& attributes) {
    // The three vertices are numbered from 0. `resources` comes before the object, so the
    // basematerials group can be named by the triangle's pid and p1 attributes.
    const std::string model =
        "<?xml version=\"1.0\"?><model xmlns=\"http://schemas.microsoft.com/3dmanufacturing/core/2015/02\">"
        "<resources>" +
        resources +
        "<object id=\"1\"><mesh><vertices><vertex x=\"0\" y=\"0\" z=\"0\"/><vertex x=\"1\" y=\"0\" z=\"0\"/>"
        "<vertex x=\"0\" y=\"1\" z=\"0\"/></vertices><triangles><triangle v1=\"0\" v2=\"1\" v3=\"2\"" +
        attributes + "/></triangles></mesh></object></resources><build><item objectid=\"1\"/></build></model>";
    // The package relationship points at /3D/3dmodel.model, the part that build() stores under
    // "3D/3dmodel.model".
    const std::string rels =
        "<?xml version=\"1.0\"?><Relationships "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"r0\" "
        "Target=\"/3D/3dmodel.model\" Type=\"http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel\"/>"
        "</Relationships>";
    return testzip::build({{"[Content_Types].xml", "<Types/>"}, {"_rels/.rels", rels}, {"3D/3dmodel.model", model}});
}

// Every file is opened once with the option off and once with it on. The result must be on when it
// was on before or when the file has colours, so an open never turns the option off.
TEST(ExchangeFiles, ColoursInTheFileTurnTheModelColoursOptionOn) {
    const std::string plyHead =
        "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
        "property float z\n";
    const std::string plyFace = "element face 1\nproperty list uchar int vertex_indices\n";
    const std::string plyRgb = "property uchar red\nproperty uchar green\nproperty uchar blue\n";
    // One red base material in group 5: the "unused material" case declares it without using it,
    // and that must not count as colour.
    const std::string base = "<basematerials id=\"5\"><base name=\"r\" displaycolor=\"#FF0000\"/></basematerials>";
    const struct {
        const char* name;  // its extension picks the format
        std::vector<uint8_t> bytes;
        bool coloured;
    } cases[] = {
        {"material.obj", textBytes("mtllib red.mtl\n" + kTriangle), true},
        {"vertex colours.obj", textBytes("v 0 0 0 1 0 0\nv 1 0 0 0 1 0\nv 0 1 0 0 0 1\nf 1 2 3\n"), true},
        {"material not in the library.obj",
         textBytes("mtllib red.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl blue\nf 1 2 3\n"), false},
        {"plain.obj", textBytes("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"), false},
        {"face colours.ply",
         textBytes(plyHead + plyFace + plyRgb + "end_header\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2 255 0 0\n"), true},
        {"vertex colours.ply",
         textBytes(plyHead + plyRgb + plyFace + "end_header\n0 0 0 255 0 0\n1 0 0 0 255 0\n0 1 0 0 0 255\n3 0 1 2\n"),
         true},
        {"plain.ply", textBytes(plyHead + plyFace + "end_header\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n"), false},
        {"base material.3mf", triangle3mf(base, " pid=\"5\" p1=\"0\""), true},
        {"plain.3mf", triangle3mf("", ""), false},
        {"unused material.3mf", triangle3mf(base, ""), false},
    };
    TempDir dir;
    // The OBJ cases read this library. "material not in the library" uses blue, which red.mtl does
    // not define, so reading a library is not enough to turn the option on.
    writeFile(dir.file("red.mtl"), textBytes(kRedMtl));
    for (const auto& c : cases) {
        writeFile(dir.file(c.name), c.bytes);
        for (const bool before : {false, true}) {
            Model m = testfiles::freshModel();
            bool colours = before;
            std::string current;
            // The last argument is null here, as in open() above.
            ASSERT_EQ(openModelFile(m, colours, current, dir.file(c.name), nullptr), Status::FileLoaded) << c.name;
            ASSERT_EQ(m.triangleCount, 1) << c.name;
            EXPECT_EQ(colours, before || c.coloured) << c.name << (before ? ", option on" : ", option off");
        }
    }
}

}  // namespace
