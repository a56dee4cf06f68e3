// Part files: the bytes written for a selection, appending parts and whole KV
// files, and refusal of files that are not KV files or are damaged.
#include "model/part_file.h"

#include <gtest/gtest.h>

#include "model/model_files.h"
#include "model/status.h"
#include "model/test_files.h"

namespace {

using testfiles::freshModel;
using testfiles::readFile;
using testfiles::TempDir;
using testfiles::writeFile;

class PartFileTest : public ::testing::Test {
protected:
    TempDir dir;
    // The start-up model plus a quad (two triangles over vertices 9 to 12) and one
    // more triangle; the quad is selected.
    Model quadModel() {
        // freshModel has 6 triangles, as the count of 9 checked below shows, so the quad becomes
        // triangles 6 and 7 and the extra triangle is 8.
        Model m = freshModel();
        // Set before addQuad so both quad triangles take 0x0123; triangle 7 is then repainted
        // 0x7FFF, which gives the file two different colour words to check.
        m.currentColour = 0x0123;
        addQuad(m, {0, 0, 5}, {1, 0, 5}, {1, 1, 5}, {0, 1, 5}, Winding::A);
        addTriangle(m, {7, 7, 7}, {8, 8, 8}, {9, 9, 9});
        m.colour[7] = 0x7FFF;
        // Both quad triangles carry the 0x80 bit, which marks the selected triangles in the next
        // test. The low 4 on triangle 6 must survive savePart (checked at the end of the first
        // test), and the expected file has no attribute bytes for it.
        m.attr[6] = 0x80 | 4;
        m.attr[7] = 0x80;
        return m;
    }
};

// Expected layout: a 4-byte magic, then four int32 values (4 vertices, 2 triangles, 0 lines, and
// flag 1 for the file's own colours). These are followed by 4 × 12 bytes of coordinates, 2 × 12
// bytes of indices and one uint16 colour per triangle: 4 + 16 + 48 + 24 + 4 = 96.
TEST_F(PartFileTest, SelectedQuadMakesThe96ByteFile) {
    Model m = quadModel();
    ASSERT_EQ(savePart(m, dir.file("quad.prt")), Status::FileSaved);
    const std::vector<uint8_t> file = readFile(dir.file("quad.prt"));

    std::vector<uint8_t> expected;
    bytes::Writer w{expected};
    w.raw("KORV", 4);
    for (int32_t n : {4, 2, 0, 1}) w.i32(n);
    for (float f : {0.f, 0.f, 5.f, 1.f, 0.f, 5.f, 1.f, 1.f, 5.f, 0.f, 1.f, 5.f}) w.f32(f);
    // Vertices 9 to 12 are renumbered 0 to 3, so the quad's two triangles come out as 0 1 2 and 2
    // 3 0.
    for (int32_t i : {0, 1, 2, 2, 3, 0}) w.i32(i);
    w.u16(0x0123);
    w.u16(0x7FFF);
    EXPECT_EQ(file.size(), 96u);
    EXPECT_EQ(file, expected);
    // The model and the selection stay; only the scratch marks changed.
    EXPECT_EQ(m.attr[6], 0x84);
    // 9 = 6 start-up triangles + 2 for the quad + 1 more; saving removed none.
    EXPECT_EQ(m.triangleCount, 9);
}

TEST_F(PartFileTest, SharedVerticesAreWrittenOnceAndUnusedOnesLeftOut) {
    Model m = freshModel();
    m.attr[3] = 0x80;  // (1, 2, 4), sharing its corners with unselected triangles
    m.attr[5] = 0x80;  // (3, 0, 4)
    // writePart gives the part file's bytes in memory, without touching the disk.
    const std::vector<uint8_t> file = writePart(m);
    // A 20-byte header, 5 vertices of 12 bytes, and 2 triangles that each cost 12 index bytes plus
    // a 2-byte colour: 20 + 60 + 28 = 108 bytes.
    ASSERT_EQ(file.size(), 20u + 12 * 5 + 14 * 2);
    EXPECT_EQ(bytes::loadI32(file.data() + 4), 5);
    // Vertices 0, 1, 2, 3, 4 keep their order; the frame's vertices 5 to 8 are left out.
    const uint8_t* tris = file.data() + 20 + 60;
    // The indices match the model's own because the used vertices 0 to 4 already run without gaps
    // from 0.
    const int32_t expected[6] = {1, 2, 4, 3, 0, 4};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(bytes::loadI32(tris + 4 * k), expected[k]);
}

TEST_F(PartFileTest, LoadAppendsCopiesInTheEditMenusGroup) {
    Model src = quadModel();
    ASSERT_EQ(savePart(src, dir.file("quad.prt")), Status::FileSaved);

    Model m = freshModel();
    m.currentColour = 0x4444;
    bool colours = false;
    std::string current = "keep.kv";
    // Loading the same file twice: each load appends its own 4 vertices and 2 triangles, and gives
    // both triangles group 7 as their attribute.
    ASSERT_EQ(loadPart(m, dir.file("quad.prt"), 7), Status::FileLoaded);
    ASSERT_EQ(loadPart(m, dir.file("quad.prt"), 7), Status::FileLoaded);
    // 9 + 4 + 4 vertices. The lines stay at the start-up model's 4 because the part file declares
    // 0 lines.
    EXPECT_EQ(m.vertexCount, 9 + 8);
    ASSERT_EQ(m.triangleCount, 6 + 4);
    EXPECT_EQ(m.lineCount, 4);
    // The first copy's vertex 0 lands at 9, the first free vertex slot.
    EXPECT_EQ(m.corner[6].v[0], 9);
    EXPECT_EQ(m.corner[8].v[0], 13);  // the second copy has its own vertices
    // The second copy's second triangle is (2, 3, 0) offset by 13, so v[1] = 3 + 13 = 16.
    EXPECT_EQ(m.corner[9].v[1], 16);
    for (int t = 6; t < 10; ++t) EXPECT_EQ(m.attr[t], 7) << t;
    // The file's own colours are used, not the model's currentColour of 0x4444.
    EXPECT_EQ(m.colour[6], 0x0123);
    EXPECT_EQ(m.colour[9], 0x7FFF);
    // Vertex 16 is the second copy's vertex 3, which is (0, 1, 5).
    EXPECT_EQ(m.vertices[16].y, 1.0f);
    EXPECT_FALSE(colours);
    EXPECT_EQ(current, "keep.kv");
}

TEST_F(PartFileTest, WholeModelFilesLoadAsPartsWithoutLinesOrNames) {
    Model src = quadModel();
    // A KV file saves part names, but a part load must not copy them into the model.
    renamePart(src, 3, "nope");
    // The bool picks the colour flag the file carries, as the loads below show: true gives flag 1
    // and false gives flag 2.
    ASSERT_EQ(saveModel(src, true, dir.file("on.kv")), Status::FileSaved);
    ASSERT_EQ(saveModel(src, false, dir.file("off.kv")), Status::FileSaved);

    Model m = freshModel();
    m.currentColour = 0x0001;
    ASSERT_EQ(loadPart(m, dir.file("on.kv"), 0), Status::FileLoaded);
    // All 9 of src's triangles are appended after the 6 start-up ones.
    EXPECT_EQ(m.triangleCount, 6 + 9);
    EXPECT_EQ(m.vertexCount, 9 + src.vertexCount);
    EXPECT_EQ(m.lineCount, 4);
    EXPECT_EQ(m.colour[6 + 7], 0x7FFF);  // flag 1: the file's colours
    EXPECT_EQ(m.attr[6 + 7], 0);         // never the file's attribute bytes
    EXPECT_EQ(m.partNames[3], PartName{});
    // Corner indices are shifted by the 9 vertices that were already there.
    EXPECT_EQ(m.corner[6].v[0], 9 + src.corner[0].v[0]);

    ASSERT_EQ(loadPart(m, dir.file("off.kv"), 0), Status::FileLoaded);
    // This file's triangles start at 15 (6 + 9). With flag 2 they take m.currentColour and not the
    // colours stored in the file.
    EXPECT_EQ(m.colour[15 + 7], 0x0001);  // flag 2: the current colour

    // A converter file: attribute bytes are skipped before its colours.
    std::vector<uint8_t> kvne;
    bytes::Writer w{kvne};
    // A 5-byte magic instead of 4, then 3 vertices, 1 triangle, 0 lines and flag 1.
    w.raw("KVNEW", 5);
    for (int32_t n : {3, 1, 0, 1}) w.i32(n);
    for (float f : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f}) w.f32(f);
    for (int32_t i : {2, 0, 1}) w.i32(i);
    // One attribute byte per triangle, which the load must step over and must not store.
    w.raw("\x85", 1);
    w.u16(0x2222);
    writeFile(dir.file("conv.kv"), kvne);
    // The counts are taken before the load, so the new triangle's slot and its vertex offset are
    // known.
    const int32_t v0 = m.vertexCount;
    const int32_t t0 = m.triangleCount;
    ASSERT_EQ(loadPart(m, dir.file("conv.kv"), 0), Status::FileLoaded);
    EXPECT_EQ(m.colour[t0], 0x2222);
    EXPECT_EQ(m.attr[t0], 0);
    // The file's index 2 plus the vertex offset v0.
    EXPECT_EQ(m.corner[t0].v[0], v0 + 2);
}

TEST_F(PartFileTest, RefusedFilesLeaveTheModelAsItWas) {
    Model src = quadModel();
    const std::vector<uint8_t> good = writePart(src);  // Vp 4, Tp 2: 96 bytes
    // Copies the good file with one int32 overwritten. Offsets 4, 8 and 12 hold the vertex,
    // triangle and line counts, and 20 + 48 is the first index.
    auto patched = [&](size_t at, int32_t value) {
        std::vector<uint8_t> b = good;
        bytes::storeI32(b.data() + at, value);
        return b;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        Status status;
    };
    // Offset 20 + 48 + 8 is the third index, set to 4, one past the last vertex. The cuts at 12,
    // 50 and 95 bytes end inside the header, the coordinates and the last colour.
    const std::vector<Case> cases = {
        {"STL file", testfiles::binaryStl(testfiles::cubeTriangles()), Status::NotKvFile},
        {"two bytes", {'K', 'O'}, Status::NotKvFile},
        {"header cut short", std::vector<uint8_t>(good.begin(), good.begin() + 12), Status::InvalidFile},
        {"inside vertices", std::vector<uint8_t>(good.begin(), good.begin() + 50), Status::InvalidFile},
        {"inside colours", std::vector<uint8_t>(good.begin(), good.end() - 1), Status::InvalidFile},
        {"negative vertex count", patched(4, -4), Status::InvalidFile},
        {"negative triangle count", patched(8, -1), Status::InvalidFile},
        {"negative line count", patched(12, -1), Status::InvalidFile},
        {"line count too large", patched(12, 3), Status::InvalidFile},
        {"triangle count too large", patched(8, 3), Status::InvalidFile},
        {"vertex count too large", patched(4, 2000000000), Status::InvalidFile},
        {"index = Vp", patched(20 + 48 + 8, 4), Status::InvalidFile},
        {"negative index", patched(20 + 48, -1), Status::InvalidFile},
    };
    Model m = freshModel();
    // A snapshot of the whole model's bytes. It is compared after every refused load to show that
    // nothing was appended.
    const std::vector<uint8_t> before = writeKorv(m, true);
    for (const Case& c : cases) {
        writeFile(dir.file("bad"), c.bytes);
        EXPECT_EQ(loadPart(m, dir.file("bad"), 0), c.status) << c.what;
        EXPECT_EQ(writeKorv(m, true), before) << c.what;
        // The capacity is unchanged too, so refusal happens before any storage grows.
        EXPECT_EQ(m.vertexCapacity, kStartCapacity) << c.what;
    }
    // A missing file gives CantOpenFile, and so does saving into a directory that does not exist.
    EXPECT_EQ(loadPart(m, dir.file("missing"), 0), Status::CantOpenFile);
    EXPECT_EQ(savePart(src, dir.file("missing/dir")), Status::CantOpenFile);
}

}  // namespace
