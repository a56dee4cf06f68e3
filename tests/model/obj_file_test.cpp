// OBJ: round trips of models through the writer and reader, the statement forms
// the reader keeps, one table of damaged texts it refuses, and polygon faces of any
// shape split into triangles that cover them exactly.
#include "model/obj_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "exchange_models.h"
#include "model/colour_channels.h"

namespace {

// The span borrows the string's buffer without copying, so it stays valid only while the string
// lives; every caller here passes a named string that outlives the readObj call.
std::span<const uint8_t> bytesOf(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// Cuts at the first NUL, or keeps all twelve characters when find gives npos, then drops trailing
// spaces, so "default     " and "ab" followed by ten NULs read as "default" and "ab".
std::string trimmedName(const PartName& name) {
    std::string s(name.data(), name.size());
    s = s.substr(0, s.find('\0'));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Each shared model goes out through writeObj and back through readObj, and must match in corners,
// colours and groups.
TEST(ObjFile, RoundTripKeepsCornersColoursGroupsAndNames) {
    for (const exchange::NamedModel& c : exchange::roundTripModels()) {
        SCOPED_TRACE(c.name);
        const ObjText text = writeObj(c.model, "x.mtl");
        EXPECT_EQ(objMaterialLibrary(text.obj), "x.mtl");
        ImportedMesh mesh;
        ASSERT_EQ(readObj(text.obj, text.mtl, mesh), Status::FileLoaded);
        const Model back = exchange::modelOf(mesh);
        exchange::expectSameModel(back, c.model, true);
        for (int32_t t = 0; t < c.model.triangleCount; ++t) {
            // The top bit 0x80 is the selection flag used by the model helpers, so masking with
            // 0x7F leaves the group index 0 to 127.
            const int g = c.model.attr[t] & 0x7F;
            const std::string name = trimmedName(c.model.partNames[g]);
            // A group whose name trims to nothing is not compared, so only names that carry text
            // must survive the round trip.
            if (!name.empty()) { EXPECT_EQ(trimmedName(back.partNames[g]), name) << g; }
        }
    }
}

// Neither a duplicated name nor a name holding a line break can survive as text, yet every
// triangle must still return to its group; such groups come back named "part" plus their number.
TEST(ObjFile, NamesThatTheTextCannotCarryStillKeepTheirGroups) {
    Model m = exchange::primitivesModel();
    // After reading, group 3 keeps this name and group 7, which already carried it, falls back to
    // "part7".
    renamePart(m, 3, "pointed hats");  // the same name as group 7
    // The explicit length of 3 keeps the newline inside the name instead of ending it.
    renamePart(m, 0, std::string_view("a\nb", 3));
    const ObjText text = writeObj(m, "x.mtl");
    ImportedMesh mesh;
    ASSERT_EQ(readObj(text.obj, text.mtl, mesh), Status::FileLoaded);
    const Model back = exchange::modelOf(mesh);
    exchange::expectSameModel(back, m, true);
    EXPECT_EQ(trimmedName(back.partNames[0]), "part0");
    EXPECT_EQ(trimmedName(back.partNames[3]), "pointed hats");
    EXPECT_EQ(trimmedName(back.partNames[7]), "part7");
}

// Only the vertex count must be given; each empty vector stands for the common case noted beside
// it.
struct Expected {
    int vertices;
    std::vector<TriCorners> corners = {};
    std::vector<ColourWord> colours = {};  // empty: all plain
    std::vector<uint8_t> groups = {};      // empty: all 0
    std::vector<LineEnds> lines = {};
    std::vector<std::string> names = {};  // of groups 0, 1, ...
};

TEST(ObjFile, ReadsEveryStatementForm) {
    const std::string square = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n";
    // The material "none" has no Kd, so faces using it stay plain, as do faces naming the unknown
    // "gone".
    const std::string mtl = "newmtl red\nKd 1 0 0\nnewmtl grey\nKd 0.5\nnewmtl none\n";
    // A single Kd value serves all three channels, and 0.5 of 31 becomes 16.
    const ColourWord red = packColour(31, 0, 0), grey = packColour(16, 16, 16);
    struct Case {
        const char* name;
        std::string obj;
        Expected want;
    };
    // Worked cases: with four vertices, -4 -3 -2 name 0 1 2, and after a fifth vertex, -1 -2 -3
    // name 4 3 2; face colours average the corner colours, so (1,0,0), (1,0,0) and (0,0,1) give
    // (2/3, 0, 1/3), that is 21 and 10 of 31.
    const Case cases[] = {
        {"plain v and f", square + "f 1 2 3\n", {4, {{{0, 1, 2}}}}},
        {"v/vt", square + "vt 0 0\nvt 1 0\nvt 1 1\nf 1/1 2/2 3/3\n", {4, {{{0, 1, 2}}}}},
        {"v//vn", square + "vn 0 0 1\nf 1//1 2//1 3//1\n", {4, {{{0, 1, 2}}}}},
        {"v/vt/vn", square + "vt 0 0\nvn 0 0 1\nf 1/1/1 2/1/1 3/1/1\n", {4, {{{0, 1, 2}}}}},
        {"negative indices", square + "f -4 -3 -2\nv 5 5 5\nf -1 -2 -3\n", {5, {{{0, 1, 2}}, {{4, 3, 2}}}}},
        {"convex quad fanned in order", square + "f 1 2 3 4\n", {4, {{{0, 1, 2}}, {{0, 2, 3}}}}},
        {"non-convex face clipped",
         "v 0 0 0\nv 2 0 0\nv 2 2 0\nv 1 0.5 0\nv 0 2 0\nf 1 2 3 4 5\n",
         {5, {{{1, 2, 3}}, {{3, 4, 0}}, {{0, 1, 3}}}}},
        {"o and g names as groups",
         square + "f 1 2 3\no wing\nf 1 3 4\ng tail\nf 2 3 4\ng wing\nf 1 2 4\n",
         {4, {{{0, 1, 2}}, {{0, 2, 3}}, {{1, 2, 3}}, {{0, 1, 3}}}, {}, {0, 1, 2, 1}, {}, {"default", "wing", "tail"}}},
        {"first name takes group 0",
         "o a name longer than twelve\n" + square + "f 1 2 3\n",
         {4, {{{0, 1, 2}}}, {}, {}, {}, {"a name longe"}}},
        {"usemtl and Kd",
         square + "usemtl red\nf 1 2 3\nusemtl grey\nf 1 3 4\nusemtl none\nf 2 3 4\nusemtl gone\nf 1 2 4\n",
         {4, {{{0, 1, 2}}, {{0, 2, 3}}, {{1, 2, 3}}, {{0, 1, 3}}}, {red, grey, kPlainColour, kPlainColour}}},
        {"l lines", square + "vt 0 0\nl 1 2 3\nl 4/1 1/1\n", {4, {}, {}, {}, {{{0, 1}}, {{1, 2}}, {{3, 0}}}}},
        {"vertex colours",
         "v 0 0 0 1 0 0\nv 1 0 0 1 0 0\nv 0 1 0 0 0 1\nf 1 2 3\n",
         {3, {{{0, 1, 2}}}, {packColour(21, 0, 10)}}},
        {"vertex colours 0-255",
         "v 0 0 0 255 0 0\nv 1 0 0 255 0 0\nv 0 1 0 255 0 0\nf 1 2 3\n",
         {3, {{{0, 1, 2}}}, {packColour(31, 0, 0)}}},
        {"w ignored, colours only when all have them",
         "v 0 0 0 1\nv 1 0 0 1 0 0\nv 0 1 0 1 0 0\nf 1 2 3\n",
         {3, {{{0, 1, 2}}}}},
        {"other statements, comments, CRLF, tabs",
         "# c\r\nmtllib x.mtl\r\ns 1\r\nvp 1\r\n\tv 0 0 0 # here\r\nv +1 0 0\r\nv 0 1e0 0\r\ncstype bezier\r\nf 1 2 "
         "3\r\n",
         {3, {{{0, 1, 2}}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImportedMesh mesh;
        ASSERT_EQ(readObj(bytesOf(c.obj), bytesOf(mtl), mesh), Status::FileLoaded);
        EXPECT_EQ(static_cast<int>(mesh.vertices.size()), c.want.vertices);
        ASSERT_EQ(mesh.corners.size(), c.want.corners.size());
        for (size_t t = 0; t < mesh.corners.size(); ++t) {
            for (int k = 0; k < 3; ++k) EXPECT_EQ(mesh.corners[t].v[k], c.want.corners[t].v[k]) << t;
            // Each face carries a colour and a group even when the case leaves those vectors
            // empty.
            EXPECT_EQ(mesh.colours[t], c.want.colours.empty() ? kPlainColour : c.want.colours[t]) << t;
            EXPECT_EQ(mesh.groups[t], c.want.groups.empty() ? 0 : c.want.groups[t]) << t;
        }
        ASSERT_EQ(mesh.lines.size(), c.want.lines.size());
        for (size_t l = 0; l < mesh.lines.size(); ++l)
            EXPECT_TRUE(mesh.lines[l].v[0] == c.want.lines[l].v[0] && mesh.lines[l].v[1] == c.want.lines[l].v[1]);
        // Only the groups listed in the case are checked; later names are left unchecked.
        for (size_t g = 0; g < c.want.names.size(); ++g) EXPECT_EQ(trimmedName(mesh.partNames[g]), c.want.names[g]);
    }
}

// The first name takes group 0, so n0 through n99 fill groups 0 to 99, and the faces under n100
// and n101 find no free group and fall into group 0.
TEST(ObjFile, PastAHundredNamesFacesGoToGroupZero) {
    std::string obj = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
    for (int g = 0; g < 102; ++g) obj += "g n" + std::to_string(g) + "\nf 1 2 3\n";
    ImportedMesh mesh;
    // An empty material text is accepted; no usemtl appears here.
    ASSERT_EQ(readObj(bytesOf(obj), {}, mesh), Status::FileLoaded);
    ASSERT_EQ(mesh.groups.size(), 102u);
    EXPECT_EQ(mesh.groups[99], 99);
    EXPECT_EQ(mesh.groups[100], 0);
    EXPECT_EQ(mesh.groups[101], 0);
    EXPECT_EQ(trimmedName(mesh.partNames[99]), "n99");
}

// Each text holds a single flaw; the reader must refuse it rather than keep the part it
// understood. With three vertices, index -4 points before the first vertex.
TEST(ObjFile, RefusesDamagedText) {
    const std::string tri = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
    const struct {
        const char* name;
        std::string obj;
    } cases[] = {
        {"letters in a coordinate", "v 0 x 0\n"},
        {"too few coordinates", "v 0 0\n"},
        {"junk after the numbers", "v 0 0 0 1 2 3 4 5\n"},
        {"NaN", "v 0 nan 0\n"},
        {"infinity", "v inf 0 0\n"},
        {"beyond the float range", "v 1e39 0 0\n"},
        {"index zero", tri + "f 0 1 2\n"},
        {"index past the vertices", tri + "f 1 2 4\n"},
        {"relative index before the start", tri + "f -1 -2 -4\n"},
        {"texture index out of range", tri + "vt 0 0\nf 1/2 2/1 3/1\n"},
        {"normal index out of range", tri + "f 1//1 2//1 3//1\n"},
        {"face of two corners", tri + "f 1 2\n"},
        {"bad corner", tri + "f 1 2 3x\n"},
        {"line of one end", tri + "l 1\n"},
        {"cut short in a face", tri + "f 1 2 "},
    };
    for (const auto& c : cases) {
        ImportedMesh mesh;
        EXPECT_EQ(readObj(bytesOf(c.obj), {}, mesh), Status::InvalidFile) << c.name;
    }
}

// Twice the vector area of triangle a, b, c, in double.
void addArea(const Vec3& a, const Vec3& b, const Vec3& c, double sum[3]) {
    // Both edges start from a and are taken in double, so summing many triangles adds no float
    // rounding.
    const double u[3] = {double{b.x} - a.x, double{b.y} - a.y, double{b.z} - a.z};
    const double v[3] = {double{c.x} - a.x, double{c.y} - a.y, double{c.z} - a.z};
    // The cross product u × v has twice the triangle's area as its length and points along the
    // normal given by the corner order.
    sum[0] += u[1] * v[2] - u[2] * v[1];
    sum[1] += u[2] * v[0] - u[0] * v[2];
    sum[2] += u[0] * v[1] - u[1] * v[0];
}

// Random star-shaped polygons (simple, mostly non-convex) in random planes: the
// triangles number n - 2 and their vector areas add up to the polygon's, so they
// cover it once, wound as it is.
TEST(ObjFile, PolygonFacesSplitIntoTrianglesThatCoverThem) {
    // The fixed seed makes the 200 polygons the same on every run.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    for (int trial = 0; trial < 200; ++trial) {
        // n cycles through 4 to 12 corners.
        const int n = 4 + trial % 9;
        // An orthonormal frame of a random plane.
        double e1[3] = {unit(rng), unit(rng), unit(rng)}, e2[3], w[3] = {unit(rng), unit(rng), unit(rng)};
        double len = std::sqrt(e1[0] * e1[0] + e1[1] * e1[1] + e1[2] * e1[2]);
        for (double& x : e1) x /= len;
        const double d = w[0] * e1[0] + w[1] * e1[1] + w[2] * e1[2];
        // Subtracting w's component along e1 leaves e2 perpendicular to e1, so e1 and e2 span a
        // random plane.
        for (int k = 0; k < 3; ++k) e2[k] = w[k] - d * e1[k];
        len = std::sqrt(e2[0] * e2[0] + e2[1] * e2[1] + e2[2] * e2[2]);
        for (double& x : e2) x /= len;
        std::string obj;
        std::vector<Vec3> points;
        // Odd trials walk the angles backwards, so half the faces are wound the other way.
        const bool reversed = trial % 2 == 1;
        for (int i = 0; i < n; ++i) {
            const double angle = 2 * M_PI * (reversed ? n - i : i) / n;
            // Each corner gets a radius between 1 and 7 at a strictly stepping angle, so the
            // polygon stays simple and star-shaped about the origin while the uneven radii make
            // notches.
            const double r = 1.0 + 3.0 * (unit(rng) + 1.0);
            Vec3 p;
            p.x = static_cast<float>(r * (std::cos(angle) * e1[0] + std::sin(angle) * e2[0]));
            p.y = static_cast<float>(r * (std::cos(angle) * e1[1] + std::sin(angle) * e2[1]));
            p.z = static_cast<float>(r * (std::cos(angle) * e1[2] + std::sin(angle) * e2[2]));
            points.push_back(p);
            char line[96];
            // Nine significant digits read back as the same float, so the reader's vertices equal
            // the points kept here.
            std::snprintf(line, sizeof line, "v %.9g %.9g %.9g\n", p.x, p.y, p.z);
            obj += line;
        }
        obj += "f";
        // One face lists all n vertices in order, with 1-based indices.
        for (int i = 1; i <= n; ++i) obj += " " + std::to_string(i);
        obj += "\n";
        ImportedMesh mesh;
        ASSERT_EQ(readObj(bytesOf(obj), {}, mesh), Status::FileLoaded);
        ASSERT_EQ(static_cast<int>(mesh.corners.size()), n - 2) << trial;
        double want[3] = {0, 0, 0}, got[3] = {0, 0, 0};
        // The fan from point 0 gives the vector area of any simple planar polygon, even a
        // non-convex one, and serves as the expected total.
        for (int i = 1; i + 1 < n; ++i) addArea(points[0], points[i], points[i + 1], want);
        for (const TriCorners& t : mesh.corners) {
            addArea(points[t.v[0]], points[t.v[1]], points[t.v[2]], got);
            double one[3] = {0, 0, 0};
            // Each triangle's own area vector must point the same way as the face's, so no
            // triangle is flipped.
            addArea(points[t.v[0]], points[t.v[1]], points[t.v[2]], one);
            EXPECT_GT(one[0] * want[0] + one[1] * want[1] + one[2] * want[2], 0.0) << "wound as the face, " << trial;
        }
        // Equal totals with no flipped triangle mean the triangles cover the face once.
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[k], 1e-4) << trial;
    }
}

}  // namespace
