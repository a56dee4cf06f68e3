// PLY: round trips through the writer and reader, the header and data forms the
// reader keeps (ASCII and both binary byte orders, every numeric type, list types,
// colours of faces or vertices, elements it skips), and one table of damaged files.
#include "model/ply_file.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstring>
#include <string>
#include <vector>

#include "exchange_models.h"
#include "model/colour_channels.h"

namespace {

// A property declaration and its values' types.
struct Decl {
    std::string text;  // "float x" or "list uchar int vertex_indices"
    // Filled by declOf: the value type, and for a list also the type of its count.
    std::string type, countType;
    bool list = false;
};

// Splits the declaration on single spaces and reads the types from the front. "list uchar int
// vertex_indices" gives countType uchar and type int, and "float x" gives type float. The property
// name is not kept.
Decl declOf(const std::string& text) {
    Decl d{text, "", "", false};
    std::vector<std::string> w;
    for (size_t i = 0; i < text.size();) {
        const size_t j = text.find(' ', i);
        w.push_back(text.substr(i, j == std::string::npos ? std::string::npos : j - i));
        i = j == std::string::npos ? text.size() : j + 1;
    }
    if (w[0] == "list") {
        d.list = true;
        d.countType = w[1];
        d.type = w[2];
    } else {
        d.type = w[0];
    }
    return d;
}

// One element of a hand-made PLY: its name, its property declarations in order, and one row of
// values per item. The header's element count is rows.size().
struct Elem {
    std::string name;
    std::vector<std::string> properties;
    std::vector<std::vector<double>> rows;  // a list is its count and then its items
};

// Appends one value in the file's format. ASCII writes text followed by a space: floating types in
// std::to_chars' shortest round-trip form, and every other type truncated to int64. Binary writes
// the value's in-memory bytes at the type's width and reverses them for binary_big_endian.
void putValue(std::vector<uint8_t>& out, const std::string& format, const std::string& type, double v) {
    if (format == "ascii") {
        char text[40];
        const bool isFloat = type == "float" || type == "double" || type == "float32" || type == "float64";
        const auto end = isFloat ? std::to_chars(text, text + 40, v).ptr
                                 : std::to_chars(text, text + 40, static_cast<int64_t>(v)).ptr;
        out.insert(out.end(), text, end);
        out.push_back(' ');
        return;
    }
    uint8_t b[8];
    size_t n = 0;
    // Signed narrow types pass through the signed type first, so -1 as char is written as the byte
    // 0xFF.
    if (type == "char" || type == "int8") b[0] = static_cast<uint8_t>(static_cast<int8_t>(v)), n = 1;
    if (type == "uchar" || type == "uint8") b[0] = static_cast<uint8_t>(v), n = 1;
    if (type == "short" || type == "int16") {
        const auto x = static_cast<uint16_t>(static_cast<int16_t>(v));
        std::memcpy(b, &x, n = 2);
    }
    if (type == "ushort" || type == "uint16") {
        const auto x = static_cast<uint16_t>(v);
        std::memcpy(b, &x, n = 2);
    }
    if (type == "int" || type == "int32") {
        const auto x = static_cast<int32_t>(v);
        std::memcpy(b, &x, n = 4);
    }
    if (type == "uint" || type == "uint32") {
        const auto x = static_cast<uint32_t>(v);
        std::memcpy(b, &x, n = 4);
    }
    if (type == "float" || type == "float32") {
        const auto x = static_cast<float>(v);
        std::memcpy(b, &x, n = 4);
    }
    if (type == "double" || type == "float64") std::memcpy(b, &v, n = 8);
    // A type name not listed here leaves n at 0, and nothing is appended.
    if (format == "binary_big_endian") std::reverse(b, b + n);
    out.insert(out.end(), b, b + n);
}

// Builds a whole PLY file. Header lines are joined with lineEnd, end_header included, and each
// element's rows follow in order. A list takes its count from the row and then that many items, so
// the row {4, 0, 1, 2, 3} is a four-corner face.
std::vector<uint8_t> ply(const std::string& format, const std::vector<Elem>& elems, const std::string& lineEnd = "\n") {
    // The comment line checks that the reader skips comments in the header.
    std::string header = "ply" + lineEnd + "format " + format + " 1.0" + lineEnd + "comment made by hand" + lineEnd;
    for (const Elem& e : elems) {
        header += "element " + e.name + " " + std::to_string(e.rows.size()) + lineEnd;
        for (const std::string& p : e.properties) header += "property " + p + lineEnd;
    }
    header += "end_header" + lineEnd;
    std::vector<uint8_t> out(header.begin(), header.end());
    for (const Elem& e : elems) {
        for (const std::vector<double>& row : e.rows) {
            size_t at = 0;
            for (const std::string& p : e.properties) {
                const Decl d = declOf(p);
                if (d.list) {
                    // The count is read before row[at++] moves past it.
                    const auto count = static_cast<size_t>(row[at]);
                    putValue(out, format, d.countType, row[at++]);
                    for (size_t k = 0; k < count; ++k) putValue(out, format, d.type, row[at++]);
                } else {
                    putValue(out, format, d.type, row[at++]);
                }
            }
            // ASCII rows end in '\n' whatever lineEnd is: the row's trailing space is replaced.
            if (format == "ascii") out.back() = '\n';
        }
    }
    return out;
}

// Each case in ReadsEveryForm is written and read in all three formats.
const char* const kFormats[] = {"ascii", "binary_little_endian", "binary_big_endian"};

// Five vertices. The fifth, (2, 5, 100), is used only by quadFace's triangle, and every coordinate
// fits even a char.
Elem squareVertices(const std::string& type = "float") {
    return {
        "vertex", {type + " x", type + " y", type + " z"}, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 5, 100}}};
}
// A quad (0, 1, 2, 3) and then a triangle (4, 0, 1). The expected corners show the quad split into
// the fan (0, 1, 2) and (0, 2, 3).
Elem quadFace(const std::string& list = "list uchar int vertex_indices") {
    return {"face", {list}, {{4, 0, 1, 2, 3}, {3, 4, 0, 1}}};
}

// Each shared round-trip model, written by writePly and read back by readPly, must come out as the
// same model.
TEST(PlyFile, RoundTripKeepsCornersColoursGroupsAndLines) {
    for (const exchange::NamedModel& c : exchange::roundTripModels()) {
        SCOPED_TRACE(c.name);
        const RowTable<uint8_t> bytes = writePly(c.model);
        ImportedMesh mesh;
        ASSERT_EQ(readPly(bytes, mesh), Status::FileLoaded);
        exchange::expectSameModel(exchange::modelOf(mesh), c.model, false);
    }
}

TEST(PlyFile, ReadsEveryForm) {
    struct Case {
        std::string name;
        std::vector<Elem> elems;
        std::vector<TriCorners> corners;
        std::vector<ColourWord> colours;  // empty: all plain
        std::vector<LineEnds> lines;
        std::string lineEnd = "\n";
        std::vector<uint8_t> groups = {};  // empty: not looked at
    };
    // Expected corners for squareVertices with quadFace: the quad's two fan triangles, then the
    // triangle.
    const std::vector<TriCorners> quad = {{{0, 1, 2}}, {{0, 2, 3}}, {{4, 0, 1}}};
    std::vector<Case> cases;
    // Every numeric type name, in both its classic and its sized spelling, as the type of all
    // three coordinates.
    for (const char* type : {"char", "uchar", "short", "ushort", "int", "uint", "float", "double", "int8", "uint8",
                             "int16", "uint16", "int32", "uint32", "float32", "float64"})
        cases.push_back({std::string("coordinates as ") + type, {squareVertices(type), quadFace()}, quad, {}, {}});
    // char x would not hold -2 as unsigned: the square alone for the unsigned types.
    for (const char* list :
         {"list uchar int vertex_indices", "list ushort uint vertex_index", "list int short vertex_indices",
          "list char uchar vertex_indices", "list uint8 int32 vertex_indices"})
        cases.push_back({std::string("faces as ") + list, {squareVertices(), quadFace(list)}, quad, {}, {}});
    // The expectations scale 0-255 channels to 0-31 by rounding value × 31 / 255 to the nearest
    // whole number. So 8 gives 0.97 → 1, and 128 gives 15.56 → 16.
    cases.push_back({"face colours 0-255",
                     {squareVertices(),
                      {"face",
                       {"list uchar int vertex_indices", "uchar red", "uchar green", "uchar blue"},
                       {{3, 0, 1, 2, 255, 0, 8}, {3, 0, 2, 3, 0, 128, 255}}}},
                     {{{0, 1, 2}}, {{0, 2, 3}}},
                     {packColour(31, 0, 1), packColour(0, 16, 31)},
                     {}});
    // Red comes before the vertex list, so properties must be matched by name in any order. A
    // float channel of 0.5 gives 15.5 → 16, and the part value 3 becomes group 3, which is checked
    // at the end of the loop.
    cases.push_back({"face colours 0-1 and a part",
                     {squareVertices(),
                      {"face",
                       {"float red", "list uchar int vertex_indices", "float green", "float blue", "uchar part"},
                       {{1, 3, 0, 1, 2, 0, 0.5, 3}}}},
                     {{{0, 1, 2}}},
                     {packColour(31, 0, 16)},
                     {}});
    // The face takes the mean of its corners' colours. Red is (255 + 255 + 0) / 3 = 170 → 21, and
    // blue is 255 / 3 = 85 → 10.
    cases.push_back({"vertex colours 0-255, averaged",
                     {{"vertex",
                       {"float x", "float y", "float z", "uchar red", "uchar green", "uchar blue"},
                       {{0, 0, 0, 255, 0, 0}, {1, 0, 0, 255, 0, 0}, {0, 1, 0, 0, 0, 255}}},
                      {"face", {"list uchar int vertex_indices"}, {{3, 0, 1, 2}}}},
                     {{{0, 1, 2}}},
                     {packColour(21, 0, 10)},
                     {}});
    // Double channels of 1 are full intensity, 31.
    cases.push_back({"vertex colours 0-1",
                     {{"vertex",
                       {"float x", "float y", "float z", "double red", "double green", "double blue"},
                       {{0, 0, 0, 1, 1, 0}, {1, 0, 0, 1, 1, 0}, {0, 1, 0, 1, 1, 0}}},
                      {"face", {"list uchar int vertex_indices"}, {{3, 0, 1, 2}}}},
                     {{{0, 1, 2}}},
                     {packColour(31, 31, 0)},
                     {}});
    // An element before vertex, one between vertex and face, lists inside the rows, and properties
    // around x, y and z must all be passed over. In each vertex row, 9 is nx, and the list count
    // of 1, 0 or 2 is followed by that many doubles.
    cases.push_back({"unknown elements and properties skipped",
                     {{"material", {"list uchar float stuff", "int id"}, {{2, 1.5, 2.5, 7}}},
                      {"vertex",
                       {"float nx", "float x", "list int double extra", "float y", "float z", "short flags"},
                       {{9, 0, 1, 4, 0, 0, 1}, {9, 1, 0, 0, 0, 2}, {9, 0, 2, 1, 2, 1, 0, 3}}},
                      {"marker", {"uchar a", "uchar b"}, {{1, 2}, {3, 4}}},
                      {"face",
                       {"int id", "list uchar int vertex_indices", "list uchar float texcoord"},
                       {{5, 3, 0, 1, 2, 6, 0, 0, 1, 0, 0, 1}}}},
                     {{{0, 1, 2}}},
                     {},
                     {}});
    // An edge element with vertex1 and vertex2 becomes lines, and its red is ignored. With no face
    // element there are no triangles.
    cases.push_back({"edges as lines",
                     {squareVertices(), {"edge", {"int vertex1", "int vertex2", "uchar red"}, {{0, 1, 5}, {3, 2, 5}}}},
                     {},
                     {},
                     {{{0, 1}}, {{3, 2}}}});
    // Faces with 0 and 2 corners are dropped, which leaves only (1, 2, 3).
    cases.push_back({"faces of fewer than three corners dropped",
                     {squareVertices(), {"face", {"list uchar int vertex_indices"}, {{0}, {2, 0, 1}, {3, 1, 2, 3}}}},
                     {{{1, 2, 3}}},
                     {},
                     {}});
    // Binary triangles are taken in a loop of their own until a face of another
    // shape; the faces after it must come out the same.
    cases.push_back({"triangles around a quad, the part before the colours, no green",
                     {squareVertices(),
                      {"face",
                       {"list uchar int vertex_indices", "uchar part", "uchar red", "uchar blue"},
                       {{3, 0, 1, 2, 7, 255, 0}, {4, 0, 1, 2, 3, 8, 0, 255}, {3, 4, 0, 1, 120, 255, 255}}}},
                     {{{0, 1, 2}}, {{0, 1, 2}}, {{0, 2, 3}}, {{4, 0, 1}}},
                     {packColour(31, 0, 0), packColour(0, 0, 31), packColour(0, 0, 31), packColour(31, 0, 31)},
                     {},
                     "\n",
                     {7, 8, 8, 0}});
    // The header lines end in CR LF, while the ASCII data rows still end in '\n' alone.
    cases.push_back({"CRLF header", {squareVertices(), quadFace()}, quad, {}, {}, "\r\n"});
    for (const Case& c : cases) {
        for (const char* format : kFormats) {
            SCOPED_TRACE(c.name + ", " + format);
            const std::vector<uint8_t> bytes = ply(format, c.elems, c.lineEnd);
            ImportedMesh mesh;
            ASSERT_EQ(readPly(bytes, mesh), Status::FileLoaded);
            ASSERT_EQ(mesh.corners.size(), c.corners.size());
            for (size_t t = 0; t < c.corners.size(); ++t) {
                for (int k = 0; k < 3; ++k) EXPECT_EQ(mesh.corners[t].v[k], c.corners[t].v[k]) << t;
                // A case without colours expects kPlainColour on every triangle.
                EXPECT_EQ(mesh.colours[t], c.colours.empty() ? kPlainColour : c.colours[t]) << t;
                if (!c.groups.empty()) { EXPECT_EQ(mesh.groups[t], c.groups[t]) << t; }
            }
            ASSERT_EQ(mesh.lines.size(), c.lines.size());
            for (size_t l = 0; l < c.lines.size(); ++l)
                EXPECT_TRUE(mesh.lines[l].v[0] == c.lines[l].v[0] && mesh.lines[l].v[1] == c.lines[l].v[1]);
            // The vertex element comes first in every case except the one that puts an element
            // before it.
            const Elem& vertices = c.elems[0].name == "vertex" ? c.elems[0] : c.elems[1];
            ASSERT_EQ(mesh.vertices.size(), vertices.rows.size());
            // Every case's vertex 1 has x = 1, which catches a misread coordinate type or byte
            // order.
            EXPECT_EQ(mesh.vertices[1].x, 1.0f);
            if (c.name == "face colours 0-1 and a part") { EXPECT_EQ(mesh.groups[0], 3); }
        }
    }
}

TEST(PlyFile, BinaryDataMayStartWithALineEnd) {
    // The first coordinate's first byte is '\n': it belongs to the data.
    const float x = std::bit_cast<float>(0x3F80000Au);
    // In little-endian order the float's lowest byte is written first, straight after end_header's
    // '\n'.
    const std::vector<uint8_t> bytes =
        ply("binary_little_endian", {{"vertex", {"float x", "float y", "float z"}, {{x, 0, 0}}}});
    ImportedMesh mesh;
    ASSERT_EQ(readPly(bytes, mesh), Status::FileLoaded);
    ASSERT_EQ(mesh.vertices.size(), 1u);
    EXPECT_EQ(mesh.vertices[0].x, x);
}

TEST(PlyFile, RefusesDamagedFiles) {
    const std::vector<Elem> good = {squareVertices(), quadFace()};
    const std::vector<uint8_t> binary = ply("binary_little_endian", good);
    auto text = [](const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); };
    // A hand-written header followed by bodyBytes zero bytes, for files whose sizes disagree with
    // their counts.
    auto withHeader = [&](const std::string& header, size_t bodyBytes) {
        std::vector<uint8_t> out = text(header);
        out.resize(out.size() + bodyBytes, 0);
        return out;
    };
    // One byte short of the last index.
    std::vector<uint8_t> cut = binary;
    cut.resize(cut.size() - 1);
    std::vector<uint8_t> cutAscii = ply("ascii", good);
    // The last ASCII row "3 4 0 1\n" loses "0 1\n", which leaves "3 4 ": a count of 3 with one
    // index.
    cutAscii.resize(cutAscii.size() - 4);
    // Every case must give InvalidFile. The size cases: 2147483648 faces is past any int32; 3
    // vertices need 36 bytes and get 35; and a list of 3 ints needs 12 bytes after its count and
    // gets 8. Index 5 is past the five vertices 0 to 4, and 1e300 is beyond a float's range.
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"no magic", text("plx\nformat ascii 1.0\nend_header\n")},
        {"no end of header", text("ply\nformat ascii 1.0\nelement vertex 0\n")},
        {"no format", text("ply\nelement vertex 0\nend_header\n")},
        {"unknown format", text("ply\nformat binary_middle_endian 1.0\nend_header\n")},
        {"unknown type", text("ply\nformat ascii 1.0\nelement vertex 1\nproperty real x\nend_header\n1\n")},
        {"property before any element", text("ply\nformat ascii 1.0\nproperty float x\nend_header\n")},
        {"float list count", text("ply\nformat ascii 1.0\nelement face 1\nproperty list float int vertex_indices\n"
                                  "end_header\n3 0 1 2\n")},
        {"unknown keyword", text("ply\nformat ascii 1.0\nelemental vertex 1\nend_header\n")},
        {"bad count", text("ply\nformat ascii 1.0\nelement vertex -1\nproperty float x\nend_header\n")},
        {"huge count in a tiny file", withHeader("ply\nformat binary_little_endian 1.0\nelement face 2147483648\n"
                                                 "property list uchar int vertex_indices\nend_header\n",
                                                 16)},
        {"count past the end", withHeader("ply\nformat binary_little_endian 1.0\nelement vertex 3\nproperty float x\n"
                                          "property float y\nproperty float z\nend_header\n",
                                          35)},
        {"list past the end", withHeader("ply\nformat binary_little_endian 1.0\nelement face 1\n"
                                         "property list uchar int vertex_indices\nend_header\n\x03",
                                         8)},
        {"cut short", cut},
        {"ASCII cut short", cutAscii},
        {"letters in ASCII", text("ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\nproperty float y\n"
                                  "property float z\nend_header\n0 zero 0\n")},
        {"fraction as an ASCII index", text("ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\n"
                                            "property float y\nproperty float z\nelement face 1\n"
                                            "property list uchar int vertex_indices\nend_header\n"
                                            "0 0 0\n1 0 0\n0 1 0\n3 0 1 1.5\n")},
        {"index out of range",
         ply("binary_big_endian", {squareVertices(), {"face", {"list uchar int vertex_indices"}, {{3, 0, 1, 5}}}})},
        {"negative index",
         ply("ascii", {squareVertices(), {"face", {"list uchar int vertex_indices"}, {{3, 0, -1, 2}}}})},
        {"negative binary index",
         ply("binary_little_endian", {squareVertices(), {"face", {"list uchar int vertex_indices"}, {{3, 0, -1, 2}}}})},
        {"vertex without z", ply("binary_little_endian", {{"vertex", {"uchar x", "uchar y"}, {{1, 2}}}})},
        {"NaN", ply("binary_little_endian", {{"vertex", {"float x", "float y", "float z"}, {{0, NAN, 0}}}})},
        {"infinity", ply("ascii", {{"vertex", {"double x", "double y", "double z"}, {{0, 0, 1e300}}}})},
    };
    // A fresh mesh for each case, so nothing from an earlier read is carried over.
    for (const auto& c : cases) {
        ImportedMesh mesh;
        EXPECT_EQ(readPly(c.bytes, mesh), Status::InvalidFile) << c.name;
    }
}

}  // namespace
