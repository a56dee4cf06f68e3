// 3MF packages: KORVEN -> 3MF -> KORVEN keeps every triangle's corners (bit for
// bit), colour and part group; the XML forms other writers use read as they mean;
// damaged or hostile packages are refused and leave the model as it was.
#include "model/threemf_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <random>

#include "model/kv_file.h"
#include "model/test_files.h"
#include "model/zip_builder.h"

namespace {

using testfiles::freshModel;
using testfiles::readFile;
using testfiles::TempDir;

constexpr const char* kCore = "http://schemas.microsoft.com/3dmanufacturing/core/2015/02";
constexpr const char* kMaterial = "http://schemas.microsoft.com/3dmanufacturing/material/2015/02";
const std::string kRels =
    "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"r0\" Target=\"/3D/3dmodel.model\" "
    "Type=\"http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel\"/></Relationships>";

// One triangle as the model holds it, corners by value.
struct Tri {
    // Corners are copied out by value instead of being kept as vertex rows, so two meshes compare
    // equal however their vertex tables are ordered or shared.
    Vec3 c[3];
    ColourWord colour;
    uint8_t group;
    bool operator==(const Tri& o) const {
        // Corners compare by their bytes, so a corner at -0 and one at 0 count as different, where
        // float == would call them equal; colour and group compare as values.
        return std::memcmp(c, o.c, sizeof c) == 0 && colour == o.colour && group == o.group;
    }
};

// Lets gtest print the differing triangles when EXPECT_EQ on two vectors of Tri fails; the group
// is printed as int so the uint8_t does not come out as a character.
std::ostream& operator<<(std::ostream& os, const Tri& t) {
    os << "{";
    for (const Vec3& p : t.c) os << "(" << p.x << " " << p.y << " " << p.z << ")";
    return os << " colour " << t.colour << " group " << int(t.group) << "}";
}

// Gives one Tri for each corner row of the mesh, looking each of its three indices up in the
// vertex table without a range check, so it is meant for meshes a reader has accepted.
std::vector<Tri> trianglesOf(const ImportedMesh& m) {
    std::vector<Tri> out;
    for (size_t t = 0; t < m.corners.size(); ++t)
        out.push_back({{m.vertices[m.corners[t].v[0]], m.vertices[m.corners[t].v[1]], m.vertices[m.corners[t].v[2]]},
                       m.colours[t],
                       m.groups[t]});
    return out;
}

// The model's triangles as a package gives them back: by part group, in model
// order within each group, selection bits dropped.
std::vector<Tri> expectedAfterRoundTrip(const Model& m) {
    // Groups are visited from 0 upwards and triangles in model order within each group, which is
    // the order a read-back package must give; kSelectedBit is masked off before the group is
    // compared, so a selected triangle lands in its own group.
    std::vector<Tri> out;
    for (int g = 0; g < 128; ++g)
        for (int32_t t = 0; t < m.triangleCount; ++t)
            if ((m.attr[t] & ~kSelectedBit) == g)
                out.push_back(
                    {{m.vertices[m.corner[t].v[0]], m.vertices[m.corner[t].v[1]], m.vertices[m.corner[t].v[2]]},
                     m.colour[t],
                     static_cast<uint8_t>(g)});
    return out;
}

// The package goes into a byte vector through VectorSink; a failed write is recorded as a test
// failure, but whatever bytes were written are still returned.
std::vector<uint8_t> written(const Model& m) {
    std::vector<uint8_t> file;
    VectorSink sink(file);
    EXPECT_TRUE(write3mf(m, sink));
    return file;
}

// Write, read back, check the mesh's consistency, then compare its triangles with
// expectedAfterRoundTrip; names are compared only for groups that hold at least one triangle,
// since the loop runs over triangles.
void expectRoundTrip(const Model& m, const char* what) {
    const std::vector<uint8_t> file = written(m);
    ImportedMesh mesh;
    ASSERT_EQ(read3mf(file, mesh), Status::FileLoaded) << what;
    ASSERT_TRUE(checkImportedMesh(mesh)) << what;
    EXPECT_EQ(trianglesOf(mesh), expectedAfterRoundTrip(m)) << what;
    for (int32_t t = 0; t < m.triangleCount; ++t) {
        const int g = m.attr[t] & ~kSelectedBit;
        EXPECT_EQ(mesh.partNames[g], m.partNames[g]) << what << ", group " << g;
    }
}

// Builds a point from three raw bit patterns, so a test can set exact floats without going through
// decimal text.
Vec3 bits(uint32_t x, uint32_t y, uint32_t z) {
    return {std::bit_cast<float>(x), std::bit_cast<float>(y), std::bit_cast<float>(z)};
}

TEST(ThreeMfFile, ColourWordsSurviveTheirTextExactly) {
    // Every 16-bit colour word is written as text and parsed back, and must give the same word,
    // bit 15 included.
    for (uint32_t w = 0; w < 65536; ++w) {
        char text[8];
        colourText(static_cast<ColourWord>(w), text);
        ColourWord back = 0;
        ASSERT_TRUE(parseColourText(text, back));
        ASSERT_EQ(back, w) << text;
    }
    // Foreign colours take the nearest channels, and never bit 15 by chance of a
    // lowest bit alone.
    struct Case {
        const char* text;
        ColourWord word;
    };
    // "#FF0000" gives red 31; for "#808080", 128 · 31 / 255 is about 15.56, so the nearest is 16;
    // for "#010101", 1 · 31 / 255 is about 0.12, which gives 0; the alpha byte of "#00ff00cc" is
    // dropped.
    for (const Case& c : {Case{"#FF0000", packColour(31, 0, 0)}, Case{"#808080", packColour(16, 16, 16)},
                          Case{"#00ff00cc", packColour(0, 31, 0)}, Case{"#010101", packColour(0, 0, 0)}}) {
        ColourWord w = 0;
        EXPECT_TRUE(parseColourText(c.text, w));
        EXPECT_EQ(w, c.word) << c.text;
    }
    ColourWord w = 0;
    // Refused: an empty text, five hex digits, no leading hash, a character that is not a hex
    // digit, and seven digits; the accepted texts above have six or eight digits after the hash.
    for (const char* bad : {"", "#12345", "123456", "#12345G", "#1234567"})
        EXPECT_FALSE(parseColourText(bad, w)) << bad;
}

// The model as initModel leaves it must survive a write and read unchanged.
TEST(ThreeMfFile, StartUpModelRoundTrips) {
    Model m = freshModel();
    expectRoundTrip(m, "start-up model");
}

TEST(ThreeMfFile, PrimitivesWithColoursGroupsAndNamesRoundTrip) {
    Model m = freshModel();
    struct Part {
        int group;
        ColourWord colour;
        const char* name;
    };
    // Names with markup characters, a whole UTF-8 character and all 12 bytes used.
    const Part parts[] = {{3, packColour(31, 0, 0), "<red & \"x\">"},
                          {7, static_cast<ColourWord>(packColour(1, 2, 3) | 0x8000), "gr\xC3\xBCn"},
                          {99, packColour(0, 31, 31), "twelve bytes"},
                          {0, packColour(5, 6, 7), nullptr}};
    // Each part is drawn one unit higher than the one before, so no two parts have a corner in
    // common.
    float z = 30.0f;
    for (const Part& p : parts) {
        m.currentColour = p.colour;
        addQuad(m, {0, 0, z}, {10, 0, z}, {10, 10, z}, {0, 10, z}, Winding::A, p.group);
        addTriangle(m, {0, 0, z}, {5, 5, z + 5}, {10, 0, z}, p.group);
        if (p.name != nullptr) renamePart(m, p.group, p.name);
        z += 1.0f;
    }
    // The selection bit on triangle 2 must not change what is read back; expectedAfterRoundTrip
    // masks it off in the same way.
    m.attr[2] |= kSelectedBit;
    expectRoundTrip(m, "primitives");
}

TEST(ThreeMfFile, EveryFloatEdgeCaseRoundTripsBitForBit) {
    Model m = freshModel();
    // Emptied first, so the mesh holds only the rows appended below.
    clearModel(m);
    const uint32_t edge[] = {0x00000000, 0x80000000, 0x00000001, 0x80000001, 0x007FFFFF, 0x00800000,
                             0x7F7FFFFF, 0xFF7FFFFF, 0x3EAAAAAB, 0x3F800001, 0x4B800001, 0x33D6BF95};
    const int n = static_cast<int>(std::size(edge));
    // The offsets 1, 2, 3, 5, 7, 11 and 4, taken modulo 12, spread each pattern over different
    // axes and corners; for k = 0 the corners take the patterns (0, 1, 2), (3, 5, 7) and (11, 0,
    // 4).
    for (int k = 0; k < n; ++k) {
        const int32_t a = appendVertexRow(m, bits(edge[k], edge[(k + 1) % n], edge[(k + 2) % n]));
        const int32_t b = appendVertexRow(m, bits(edge[(k + 3) % n], edge[(k + 5) % n], edge[(k + 7) % n]));
        const int32_t c = appendVertexRow(m, bits(edge[(k + 11) % n], edge[k], edge[(k + 4) % n]));
        // Groups cycle through 0, 1 and 2; k · 4099 is at most 11 · 4099 = 45089, so each colour
        // fits in 16 bits.
        appendTriangleRow(m, a, b, c, static_cast<uint8_t>(k % 3), static_cast<ColourWord>(k * 4099));
    }
    expectRoundTrip(m, "float edge cases");
}

TEST(ThreeMfFile, RandomModelsRoundTrip) {
    // A fixed seed makes the 25 models the same on every run.
    std::mt19937 random(42);
    for (int round = 0; round < 25; ++round) {
        Model m = freshModel();
        clearModel(m);
        const int vertices = 1 + static_cast<int>(random() % 60);
        for (int v = 0; v < vertices; ++v) {
            // Any finite float, from its bits.
            auto finite = [&] {
                uint32_t b;
                do b = static_cast<uint32_t>(random());
                while ((b & 0x7F800000) == 0x7F800000);
                return b;
            };
            appendVertexRow(m, bits(finite(), finite(), finite()));
        }
        // From 0 to 199 triangles, so a model with vertices but no triangles is covered too.
        const int triangles = static_cast<int>(random() % 200);
        // Corner indices are drawn independently and may repeat, which gives degenerate triangles
        // as well; groups run from 0 to 99, with bit 7 set on about half of them.
        for (int t = 0; t < triangles; ++t)
            appendTriangleRow(m, static_cast<int32_t>(random() % vertices), static_cast<int32_t>(random() % vertices),
                              static_cast<int32_t>(random() % vertices),
                              static_cast<uint8_t>(random() % 100 | (random() % 2) << 7),
                              static_cast<ColourWord>(random()));
        // Every group gets a name, so each group that holds a triangle has its name checked in the
        // round trip.
        for (int g = 0; g < kPartGroups; ++g) renamePart(m, g, "part" + std::to_string(random() % 1000));
        expectRoundTrip(m, ("random model " + std::to_string(round)).c_str());
    }
}

TEST(ThreeMfFile, ExportWritesThePackageAndImportReplacesTheModel) {
    TempDir dir;
    Model m = freshModel();
    m.currentColour = packColour(1, 2, 3);
    addTriangle(m, {1, 2, 3}, {4, 5, 6}, {7, 8, 10}, 5);
    const std::string name = dir.file("out.3mf");
    ASSERT_EQ(export3mf(m, name), Status::FileSaved);
    const std::vector<uint8_t> file = readFile(name);
    // The exported file must hold exactly the bytes write3mf gives for the same model.
    EXPECT_EQ(file, written(m));
    EXPECT_TRUE(hasZipMagic(file));
    Model other = freshModel();
    clearModel(other);
    // The target model is cleared first, so a loaded triangle count equal to the mesh's shows that
    // the import replaced its contents.
    ASSERT_EQ(import3mf(other, file), Status::FileLoaded);
    EXPECT_TRUE(other.modelChanged);
    ImportedMesh mesh;
    ASSERT_EQ(read3mf(file, mesh), Status::FileLoaded);
    EXPECT_EQ(other.triangleCount, static_cast<int32_t>(mesh.corners.size()));
    // A path inside a directory that does not exist cannot be opened, and export reports
    // CantOpenFile.
    EXPECT_EQ(export3mf(m, dir.file("missing/out.3mf")), Status::CantOpenFile);
}

// ---- reading forms ----------------------------------------------------------

std::string modelXml(const std::string& inside, const std::string& rootAttributes = "") {
    // rootAttributes go right after the default namespace on the root element and must begin with
    // a space, for example " unit=\"inch\"" or an extra namespace binding.
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<model xmlns=\"") + kCore + "\"" + rootAttributes +
           ">" + inside + "</model>";
}

// One object, id 1, with three vertices and one triangle; substr(11, size - 23) strips the 11-byte
// opening and the 12-byte closing resources tag so the object can be spliced elsewhere, and
// substr(0, size - 12) strips only the closing tag.
const std::string kTriangleObject =
    "<resources><object id=\"1\" type=\"model\"><mesh><vertices>"
    "<vertex x=\"1\" y=\"2\" z=\"3\"/><vertex x=\"4\" y=\"5\" z=\"6\"/><vertex x=\"7\" y=\"8\" z=\"9.5\"/>"
    "</vertices><triangles><triangle v1=\"0\" v2=\"1\" v3=\"2\"/></triangles></mesh></object></resources>";

// Builds a ZIP with the content types entry, the relationships part unless rels is false, and the
// model under partName, stored with the given ZIP method: 8 deflates, 0 stores, and 12 names
// bzip2.
std::vector<uint8_t> package(const std::string& model, uint16_t method = 8, bool zip64 = false,
                             const std::string& partName = "3D/3dmodel.model", bool rels = true) {
    std::vector<testzip::Entry> entries = {{"[Content_Types].xml", "<Types/>"}};
    if (rels) entries.push_back({"_rels/.rels", kRels});
    entries.push_back({partName, model, method, 0, zip64});
    return testzip::build(entries, zip64);
}

// The defaults, no colour and group 0, are what a triangle of a plain placed object reads as.
Tri tri(Vec3 a, Vec3 b, Vec3 c, ColourWord colour = kUncolouredWord, uint8_t group = 0) {
    return {{a, b, c}, colour, group};
}

// Every case must read the same through expat alone and through read3mf, and the mesh read3mf
// gives must also pass checkImportedMesh.
TEST(ThreeMfFile, ReadingFormsGiveTheirMeaning) {
    const Tri plain = tri({1, 2, 3}, {4, 5, 6}, {7, 8, 9.5f});
    const ColourWord red = packColour(31, 0, 0), blue = packColour(0, 0, 31);
    const std::string materials = std::string(" xmlns:m=\"") + kMaterial + "\"";
    // Shifts x by dx and then scales all three axes; for example placed(plain, 10, 2) turns the
    // corner (1, 2, 3) into (22, 4, 6), as a component shifted by 10 under a build item scaled by
    // 2 gives.
    auto placed = [](const Tri& t, float dx, float scale) {
        Tri r = t;
        for (Vec3& p : r.c) p = {(p.x + dx) * scale, p.y * scale, p.z * scale};
        return r;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        std::vector<Tri> triangles;
        const char* name0 = nullptr;  // part name 0, when the case names it
    };
    // Object 1's pindex of 1 gives blue to its triangles that have no p1, while p1 of 0 gives red;
    // an inch is 25.4 units and a micron 0.001; in the placement-order case, triangles follow the
    // order the objects were read, while groups follow the order of the build items, so object 2
    // becomes group 0 and gets part name 0.
    const std::vector<Case> cases = {
        {"plain", package(modelXml(kTriangleObject + "<build><item objectid=\"1\"/></build>")), {plain}},
        {"another prefix for the core namespace",
         package(std::string("<c:model xmlns:c=\"") + kCore +
                 "\"><c:resources><c:object id=\"1\"><c:mesh><c:vertices><c:vertex x=\"1\" y=\"2\" z=\"3\"/>"
                 "<c:vertex x=\"4\" y=\"5\" z=\"6\"/><c:vertex x=\"7\" y=\"8\" z=\"9.5\"/></c:vertices><c:triangles>"
                 "<c:triangle v1=\"0\" v2=\"1\" v3=\"2\"/></c:triangles></c:mesh></c:object></c:resources>"
                 "<c:build><c:item objectid=\"1\"/></c:build></c:model>"),
         {plain}},
        {"attributes in another order, spaces around them",
         package(modelXml(
             "<resources><object type=\"model\" id=\"1\"><mesh><vertices>"
             "<vertex z=\"3\" x=\"1\" y=\"2\"/><vertex y = '5' z='6' x='4' /><vertex z=\"9.5\" y=\"8\" x=\"7\"/>"
             "</vertices><triangles><triangle v3=\"2\" v1=\"0\" v2=\"1\"/></triangles></mesh></object>"
             "</resources><build><item objectid=\"1\"/></build>")),
         {plain}},
        {"comments, processing instructions, CDATA and metadata",
         package(modelXml("<!-- made by hand --><metadata name=\"Title\">x<![CDATA[<vertex x=\"0\"/>]]></metadata>" +
                          kTriangleObject + "<?tool step?><build><!-- one --><item objectid=\"1\"/></build>")),
         {plain}},
        {"entities and character references",
         package("<?xml version=\"1.0\"?><!DOCTYPE model [<!ENTITY two \"2\">]>" +
                 modelXml("<resources><object id=\"1\"><mesh><vertices><vertex x=\"&#49;\" y=\"&two;\" z=\"3\"/>"
                          "<vertex x=\"4\" y=\"5\" z=\"6\"/><vertex x=\"7\" y=\"8\" z=\"9&#x2E;5\"/></vertices>"
                          "<triangles><triangle v1=\"0\" v2=\"1\" v3=\"2\"/></triangles></mesh></object></resources>"
                          "<build><item objectid=\"1\"/></build>")
                     .substr(std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n").size())),
         {plain}},
        {"elements of other namespaces are skipped with what they hold",
         package(modelXml("<resources><object id=\"1\"><mesh><vertices><vertex x=\"1\" y=\"2\" z=\"3\"/>"
                          "<x:vertex x=\"0\" y=\"0\" z=\"0\"/><vertex x=\"4\" y=\"5\" z=\"6\" x:extra=\"1\"/>"
                          "<vertex x=\"7\" y=\"8\" z=\"9.5\"/></vertices><triangles>"
                          "<triangle v1=\"0\" v2=\"1\" v3=\"2\"/></triangles><x:more><vertex x=\"0\" y=\"0\" z=\"0\"/>"
                          "</x:more></mesh></object></resources><build><item objectid=\"1\"/></build>",
                          " xmlns:x=\"urn:other\"")),
         {plain}},
        {"components with transforms under a build transform",
         package(modelXml("<resources>" + kTriangleObject.substr(11, kTriangleObject.size() - 23) +
                          "<object id=\"2\" name=\"assembly\"><components><component objectid=\"1\" "
                          "transform=\"1 0 0 0 1 0 0 0 1 10 0 0\"/><component objectid=\"1\"/></components></object>"
                          "</resources><build><item objectid=\"2\" transform=\"2 0 0 0 2 0 0 0 2 0 0 0\"/></build>")),
         // The first placement stays where the object was read, further ones follow.
         {placed(plain, 10, 2), placed(plain, 0, 2)}},
        {"one object placed twice",
         package(modelXml(kTriangleObject + "<build><item objectid=\"1\" transform=\"1 0 0 0 1 0 0 0 1 -1 0 0\"/>"
                                            "<item objectid=\"1\"/></build>")),
         {placed(plain, -1, 1), plain}},
        {"indices with a plus sign and leading zeros",
         package(modelXml(kTriangleObject.substr(0, kTriangleObject.find("<triangle ")) +
                          "<triangle v1=\"+0\" v2=\"0001\" v3=\"000000000000000002\"/></triangles></mesh></object>"
                          "</resources><build><item objectid=\"1\"/></build>")),
         {plain}},
        {"inches",
         package(modelXml(kTriangleObject + "<build><item objectid=\"1\"/></build>", " unit=\"inch\"")),
         {placed(plain, 0, 25.4f)}},
        {"microns",
         package(modelXml(kTriangleObject + "<build><item objectid=\"1\"/></build>", " unit=\"micron\"")),
         {placed(plain, 0, 0.001f)}},
        {"base materials on the object and a triangle",
         package(modelXml("<resources><basematerials id=\"5\"><base name=\"r\" displaycolor=\"#FF0000\"/>"
                          "<base name=\"b\" displaycolor=\"#0000FFFF\"/></basematerials>"
                          "<object id=\"1\" pid=\"5\" pindex=\"1\" name=\"coloured\"><mesh><vertices>"
                          "<vertex x=\"1\" y=\"2\" z=\"3\"/><vertex x=\"4\" y=\"5\" z=\"6\"/>"
                          "<vertex x=\"7\" y=\"8\" z=\"9.5\"/></vertices><triangles>"
                          "<triangle v1=\"0\" v2=\"1\" v3=\"2\"/><triangle v1=\"0\" v2=\"1\" v3=\"2\" p1=\"0\"/>"
                          "</triangles></mesh></object></resources><build><item objectid=\"1\"/></build>")),
         {tri({1, 2, 3}, {4, 5, 6}, {7, 8, 9.5f}, blue), tri({1, 2, 3}, {4, 5, 6}, {7, 8, 9.5f}, red)},
         "coloured"},
        {"a colour group of the materials namespace",
         package(modelXml("<resources><m:colorgroup id=\"9\"><m:color color=\"#0000FF\"/><m:color color=\"#FF0000\"/>"
                          "</m:colorgroup><object id=\"1\"><mesh><vertices>"
                          "<vertex x=\"1\" y=\"2\" z=\"3\"/><vertex x=\"4\" y=\"5\" z=\"6\"/>"
                          "<vertex x=\"7\" y=\"8\" z=\"9.5\"/></vertices><triangles>"
                          "<triangle v1=\"0\" v2=\"1\" v3=\"2\" pid=\"9\" p1=\"1\" p2=\"0\" p3=\"0\"/>"
                          "</triangles></mesh></object></resources><build><item objectid=\"1\"/></build>",
                          materials)),
         {tri({1, 2, 3}, {4, 5, 6}, {7, 8, 9.5f}, red)}},
        {"objects become groups in order of placement",
         package(modelXml("<resources>" + kTriangleObject.substr(11, kTriangleObject.size() - 23) +
                          "<object id=\"2\" name=\"second\"><mesh><vertices><vertex x=\"0\" y=\"0\" z=\"0\"/>"
                          "<vertex x=\"1\" y=\"0\" z=\"0\"/><vertex x=\"0\" y=\"1\" z=\"0\"/></vertices><triangles>"
                          "<triangle v1=\"0\" v2=\"1\" v3=\"2\"/></triangles></mesh></object></resources>"
                          "<build><item objectid=\"2\"/><item objectid=\"1\"/></build>")),
         {tri({1, 2, 3}, {4, 5, 6}, {7, 8, 9.5f}, kUncolouredWord, 1), tri({0, 0, 0}, {1, 0, 0}, {0, 1, 0})},
         "second"},
        {"objects not in the build are left out", package(modelXml(kTriangleObject + "<build/>")), {}},
        {"stored model entry",
         package(modelXml(kTriangleObject + "<build><item objectid=\"1\"/></build>"), 0),
         {plain}},
        {"zip64 fields",
         package(modelXml(kTriangleObject + "<build><item objectid=\"1\"/></build>"), 8, true),
         {plain}},
        {"no relationships: the usual part name",
         package(modelXml(kTriangleObject + "<build><item objectid=\"1\"/></build>"), 8, false, "3D/3dmodel.model",
                 false),
         {plain}},
    };
    for (const Case& c : cases) {
        ImportedMesh mesh;
        // The false argument reads through expat alone, as the failure messages say; the same case
        // is then read through read3mf.
        ASSERT_EQ(read3mfWith(c.file, mesh, false), Status::FileLoaded) << c.what << ", through expat alone";
        EXPECT_EQ(trianglesOf(mesh), c.triangles) << c.what << ", through expat alone";
        ASSERT_EQ(read3mf(c.file, mesh), Status::FileLoaded) << c.what;
        EXPECT_TRUE(checkImportedMesh(mesh)) << c.what;
        EXPECT_EQ(trianglesOf(mesh), c.triangles) << c.what;
        if (c.name0 != nullptr) {
            // Part names are compared up to 12 bytes, since a name may fill all 12 with no
            // terminating null.
            EXPECT_EQ(std::string(mesh.partNames[0].data(), strnlen(mesh.partNames[0].data(), 12)), c.name0) << c.what;
        }
    }
}

// The relationship of the 3D model type picks /3D/Other.model; the thumbnail relationship is
// passed over, and the entry at the usual name holds text that is not XML, so reading it would
// fail.
TEST(ThreeMfFile, StartRelationshipNamesThePart) {
    const std::string rels =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"t\" Target=\"/Metadata/thumbnail.png\" Type=\"http://example.org/thumbnail\"/>"
        "<Relationship Id=\"m\" Target=\"/3D/Other.model\" "
        "Type=\"http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel\"/></Relationships>";
    const std::vector<uint8_t> file =
        testzip::build({{"_rels/.rels", rels},
                        {"3D/3dmodel.model", "not this one"},
                        {"3D/Other.model", modelXml(kTriangleObject + "<build><item objectid=\"1\"/></build>")}});
    ImportedMesh mesh;
    ASSERT_EQ(read3mf(file, mesh), Status::FileLoaded);
    // One triangle shows the model came from Other.model.
    EXPECT_EQ(mesh.corners.size(), 1u);
}

// Rows in every spelling the text allows, many pieces long: the fast path must
// read exactly what expat alone reads, wherever the pieces are cut.
TEST(ThreeMfFile, FastRowsReadAsExpatDoes) {
    std::mt19937 random(7);
    auto space = [&] {
        // The empty string is one of the choices, so some attributes follow their neighbour with
        // no extra space beyond the one row adds.
        static const char* const kSpaces[] = {" ", "  ", "\n", "\t", "\r\n ", ""};
        return std::string(kSpaces[random() % 6]);
    };
    auto number = [&] {
        char text[32];
        // Clearing bit 30 keeps the exponent from being all ones, so every value is finite;
        // to_chars writes the shortest text that reads back to the same float.
        const float f = std::bit_cast<float>(static_cast<uint32_t>(random()) & 0xBFFFFFFF);  // finite
        return std::string(text, std::to_chars(text, text + sizeof text, f).ptr);
    };
    for (int round = 0; round < 3; ++round) {
        std::string xml = std::string("<?xml version=\"1.0\"?><c:model xmlns:c=\"") + kCore +
                          "\" xmlns:e=\"urn:e\"><c:resources><c:basematerials id=\"2\"><c:base name=\"a\" "
                          "displaycolor=\"#123456\"/><c:base name=\"b\" displaycolor=\"#654321\"/></c:basematerials>"
                          "<c:object id=\"1\" pid=\"2\" pindex=\"1\"><c:mesh><c:vertices>";
        const int vertices = 12000;
        // Each row shuffles its attributes, picks single or double quotes, and now and then puts
        // spaces around the equals sign.
        auto row = [&](const std::string& tag, std::vector<std::pair<std::string, std::string>> fields) {
            std::shuffle(fields.begin(), fields.end(), random);
            std::string r = "<" + tag;
            for (const auto& [name, value] : fields) {
                const char quote = random() % 4 == 0 ? '\'' : '"';
                r += " " + space() + name + (random() % 8 == 0 ? " = " : "=") + quote + value + quote;
            }
            r += space() + "/>" + space();
            // Now and then a form only expat reads: a comment, a reference, another
            // namespace's attribute, another prefix for the core namespace.
            switch (random() % 40) {
                case 0: r += "<!-- x -->"; break;
                case 1: r += "<e:note/>"; break;
                default: break;
            }
            return r;
        };
        for (int v = 0; v < vertices; ++v) {
            std::string z = number();
            // One z in 50 has its first character replaced by a decimal character reference; for
            // example "-1.5" becomes "&#45;1.5".
            if (random() % 50 == 0) z = "&#" + std::to_string(static_cast<int>(z[0])) + ";" + z.substr(1);
            std::vector<std::pair<std::string, std::string>> fields = {{"x", number()}, {"y", number()}, {"z", z}};
            if (random() % 50 == 0) fields.push_back({"e:w", "1"});
            // One vertex in 60 binds the core namespace to the prefix d on its own element.
            xml += row(random() % 60 == 0 ? "d:vertex xmlns:d=\"" + std::string(kCore) + "\"" : "c:vertex", fields);
        }
        xml += "</c:vertices><c:triangles>";
        for (int t = 0; t < 2 * vertices; ++t) {
            std::vector<std::pair<std::string, std::string>> fields;
            for (const char* corner : {"v1", "v2", "v3"})
                fields.push_back({corner, std::to_string(random() % vertices)});
            // p1 is 0 or 1, both within the two base materials of the group; p2 is always 0.
            if (random() % 3 == 0) fields.push_back({"p1", std::to_string(random() % 2)});
            if (random() % 7 == 0) fields.push_back({"p2", "0"});
            xml += row("c:triangle", fields);
        }
        xml += "</c:triangles></c:mesh></c:object></c:resources><c:build><c:item objectid=\"1\"/></c:build></c:model>";
        // Round 0 stores the model entry and the later rounds deflate it, so the fast path is run
        // over both.
        const std::vector<uint8_t> file = package(xml, round == 0 ? 0 : 8);
        ImportedMesh fast, slow;
        ASSERT_EQ(read3mfWith(file, slow, false), Status::FileLoaded) << round;
        ASSERT_EQ(read3mf(file, fast), Status::FileLoaded) << round;
        // 12000 vertices give 24000 triangles.
        ASSERT_EQ(slow.corners.size(), static_cast<size_t>(2 * vertices));
        // Compared with EXPECT_TRUE, since EXPECT_EQ would print both 24000-triangle vectors on a
        // failure.
        EXPECT_TRUE(trianglesOf(fast) == trianglesOf(slow)) << round;
        // And the same text cut off anywhere is refused by both.
        const std::vector<uint8_t> cut = package(xml.substr(0, xml.size() / 3 + round * 1001));
        EXPECT_EQ(read3mf(cut, fast), Status::InvalidFile);
        EXPECT_EQ(read3mfWith(cut, slow, false), Status::InvalidFile);
    }
}

// ---- refusals ---------------------------------------------------------------

std::string withTriangle(const std::string& triangle, const std::string& vertex = "<vertex x=\"7\" y=\"8\" z=\"9\"/>") {
    // Three vertices and the given triangle text; the third vertex can be replaced, and an empty
    // triangle text leaves a mesh without triangles for the vertex cases.
    return modelXml(
        "<resources><object id=\"1\"><mesh><vertices><vertex x=\"1\" y=\"2\" z=\"3\"/>"
        "<vertex x=\"4\" y=\"5\" z=\"6\"/>" +
        vertex + "</vertices><triangles>" + triangle +
        "</triangles></mesh></object></resources><build><item objectid=\"1\"/></build>");
}

// Objects that each place the previous one ten times: 10^depth triangles.
std::string fanOut(int depth) {
    // Keeps object 1 without the closing resources tag; object d places object d - 1 ten times,
    // and the build places object depth + 1, so depth 3 gives 1000 triangles and depth 7 gives
    // 10^7.
    std::string r = kTriangleObject.substr(0, kTriangleObject.size() - 12);
    for (int d = 2; d <= depth + 1; ++d) {
        r += "<object id=\"" + std::to_string(d) + "\"><components>";
        for (int k = 0; k < 10; ++k) r += "<component objectid=\"" + std::to_string(d - 1) + "\"/>";
        r += "</components></object>";
    }
    return modelXml(r + "</resources><build><item objectid=\"" + std::to_string(depth + 1) + "\"/></build>");
}

// Each damaged package must be refused on both reading paths, and import3mf must leave a fresh
// model with the same writeKorv bytes it had before.
TEST(ThreeMfFile, DamagedPackagesAreRefusedAndTheModelStaysAsItWas) {
    const std::string good = withTriangle("<triangle v1=\"0\" v2=\"1\" v3=\"2\"/>");
    const std::vector<uint8_t> goodFile = package(good);
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
    };
    // 4294967297 is 2^32 + 1 and 2147483648 is 2^31, one past the largest int32_t; the zip bomb
    // pads the model with 4 MiB of spaces, which compress to little; the component case makes
    // object 1 place itself; the truncated package loses its last 30 bytes.
    const std::vector<Case> cases = {
        {"XML error", package(good.substr(0, good.size() - 3))},
        {"mismatched tags", package(modelXml("<resources></build>"))},
        {"index out of range", package(withTriangle("<triangle v1=\"0\" v2=\"1\" v3=\"3\"/>"))},
        {"index past 32 bits", package(withTriangle("<triangle v1=\"0\" v2=\"4294967297\" v3=\"2\"/>"))},
        {"index past the largest row", package(withTriangle("<triangle v1=\"0\" v2=\"2147483648\" v3=\"2\"/>"))},
        {"negative index", package(withTriangle("<triangle v1=\"0\" v2=\"-1\" v3=\"2\"/>"))},
        {"attributes without space between", package(withTriangle("<triangle v1=\"0\"v2=\"1\" v3=\"2\"/>"))},
        {"attribute given twice", package(withTriangle("<triangle v1=\"0\" v2=\"1\" v3=\"2\" v1=\"0\"/>"))},
        {"space inside the end of an empty element", package(withTriangle("<triangle v1=\"0\" v2=\"1\" v3=\"2\"/ >"))},
        {"unbound prefix", package(withTriangle("<q:triangle v1=\"0\" v2=\"1\" v3=\"2\"/>"))},
        {"corner missing", package(withTriangle("<triangle v1=\"0\" v2=\"1\"/>"))},
        {"NaN coordinate", package(withTriangle("", "<vertex x=\"nan\" y=\"8\" z=\"9\"/>"))},
        {"infinite coordinate", package(withTriangle("", "<vertex x=\"1e39\" y=\"8\" z=\"9\"/>"))},
        {"not a number", package(withTriangle("", "<vertex x=\"1,5\" y=\"8\" z=\"9\"/>"))},
        {"coordinate missing", package(withTriangle("", "<vertex x=\"1\" y=\"8\"/>"))},
        {"colour index out of range",
         package(
             modelXml("<resources><basematerials id=\"2\"><base name=\"a\" displaycolor=\"#102030\"/></basematerials>"
                      "<object id=\"1\"><mesh><vertices><vertex x=\"1\" y=\"2\" z=\"3\"/></vertices><triangles>"
                      "<triangle v1=\"0\" v2=\"0\" v3=\"0\" pid=\"2\" p1=\"1\"/></triangles></mesh></object>"
                      "</resources><build><item objectid=\"1\"/></build>"))},
        {"bad colour", package(modelXml("<resources><basematerials id=\"2\"><base name=\"a\" displaycolor=\"red\"/>"
                                        "</basematerials></resources><build/>"))},
        {"unknown unit", package(modelXml("<resources/><build/>", " unit=\"furlong\""))},
        {"build item of no object", package(modelXml("<resources/><build><item objectid=\"4\"/></build>"))},
        {"component of a later object",
         package(modelXml("<resources><object id=\"1\"><components><component objectid=\"1\"/></components></object>"
                          "</resources><build><item objectid=\"1\"/></build>"))},
        {"component in another model part",
         package(modelXml(kTriangleObject.substr(0, kTriangleObject.size() - 12) +
                              "<object id=\"2\"><components><component objectid=\"1\" p:path=\"/3D/other.model\"/>"
                              "</components></object></resources><build><item objectid=\"2\"/></build>",
                          " xmlns:p=\"http://schemas.microsoft.com/3dmanufacturing/production/2015/06\""))},
        {"id used twice", package(modelXml(kTriangleObject.substr(0, kTriangleObject.size() - 12) +
                                           kTriangleObject.substr(11) + "<build/>"))},
        {"bad transform",
         package(modelXml(kTriangleObject + "<build><item objectid=\"1\" transform=\"1 0 0\"/></build>"))},
        {"root is not a 3MF model", package("<model><resources/></model>")},
        {"not XML at all", package("\x01\x02 binary")},
        {"bzip2 model entry", package(good, 12)},
        {"truncated package",
         std::vector<uint8_t>(goodFile.begin(), goodFile.begin() + static_cast<ptrdiff_t>(goodFile.size() - 30))},
        {"zip bomb", package(good.substr(0, good.size() - 8) + std::string(4 << 20, ' ') + "</model>")},
        {"components that expand past the limit", package(fanOut(7))},
        {"no model part", testzip::build({{"_rels/.rels", kRels}, {"3D/other.model", good}})},
        {"start relationship to a missing part", package(good, 8, false, "3D/elsewhere.model")},
        {"not a ZIP", std::vector<uint8_t>(good.begin(), good.end())},
    };
    {
        // The good file and a fan-out of depth 3, 1000 triangles, both load, so each refusal below
        // comes from its damage and not from the builders.
        ImportedMesh mesh;
        ASSERT_EQ(read3mf(goodFile, mesh), Status::FileLoaded);
        ASSERT_EQ(read3mf(package(fanOut(3)), mesh), Status::FileLoaded);
        EXPECT_EQ(mesh.corners.size(), 1000u);
    }
    for (const Case& c : cases) {
        ImportedMesh mesh;
        EXPECT_EQ(read3mf(c.file, mesh), Status::InvalidFile) << c.what;
        EXPECT_EQ(read3mfWith(c.file, mesh, false), Status::InvalidFile) << c.what << ", through expat alone";
        Model m = freshModel();
        // The model's bytes are taken before the import, so any change a refused import makes
        // would show in the comparison.
        const std::vector<uint8_t> before = writeKorv(m, true);
        EXPECT_EQ(import3mf(m, c.file), Status::InvalidFile) << c.what;
        EXPECT_EQ(writeKorv(m, true), before) << c.what;
    }
}

}  // namespace
