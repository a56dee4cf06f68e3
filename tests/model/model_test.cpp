// Model store: the last-vertex merge rule, growth in exact steps, compaction and
// the part-group helpers.
#include "model/model.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

Model startModel() {
    Model m;
    initModel(m);
    return m;
}

TEST(ModelStore, AddVertexMergesOnlyWithTheLastVertex) {
    Model m = startModel();
    const int32_t a = addVertex(m, {1, 2, 3});
    EXPECT_EQ(a, 9);
    EXPECT_EQ(addVertex(m, {1, 2, 3}), a);  // equal to the last: shared
    EXPECT_EQ(addVertex(m, {4, 5, 6}), 10);
    EXPECT_EQ(addVertex(m, {1, 2, 3}), 11);  // equal to an older one: added again
    EXPECT_EQ(m.vertexCount, 12);

    // A line whose first point equals the last vertex shares it.
    addLine(m, {1, 2, 3}, {7, 7, 7});
    EXPECT_EQ(m.lines[4].v[0], 11);
    EXPECT_EQ(m.lines[4].v[1], 12);

    // Three equal points make one vertex, used three times.
    addTriangle(m, {9, 9, 9}, {9, 9, 9}, {9, 9, 9});
    EXPECT_EQ(m.corner[6].v[0], 13);
    EXPECT_EQ(m.corner[6].v[1], 13);
    EXPECT_EQ(m.corner[6].v[2], 13);

    // -0.0 compares equal to 0.0 as a float: merged by addVertex.
    const int32_t z = addVertex(m, {0, 0, 0});
    EXPECT_EQ(addVertex(m, {-0.0f, 0, 0}), z);
}

TEST(ModelStore, NewStartsAtVertexZeroAndKeepsNamesAndCapacities) {
    Model m = startModel();
    renamePart(m, 5, "wheel");
    clearModel(m);
    EXPECT_EQ(m.vertexCount, 0);
    EXPECT_EQ(m.triangleCount, 0);
    EXPECT_EQ(m.lineCount, 0);
    EXPECT_TRUE(m.modelChanged);
    EXPECT_EQ(std::memcmp(m.partNames[0].data(), "default     ", 12), 0);
    EXPECT_EQ(std::memcmp(m.partNames[5].data(), "wheel\0\0\0\0\0\0\0", 12), 0);
    EXPECT_EQ(m.vertexCapacity, kStartCapacity);
    EXPECT_EQ(addVertex(m, {5, 5, 5}), 0);
}

TEST(ModelStore, SingleAppendsGrowAtTheLastRow) {
    Model m = startModel();
    clearModel(m);
    for (int i = 0; i < 8190; ++i) addVertex(m, {static_cast<float>(i), 0, 0});
    EXPECT_EQ(m.vertexCapacity, 8191);
    addVertex(m, {-1, 0, 0});  // vertex index 8190
    EXPECT_EQ(m.vertexCount, 8191);
    EXPECT_EQ(m.vertexCapacity, 16383);
    EXPECT_EQ(m.vertices[100].x, 100.0f);

    Model t = startModel();
    while (t.triangleCount < 8190) addTriangle(t, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    EXPECT_EQ(t.triangleCapacity, 8191);
    addTriangle(t, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    EXPECT_EQ(t.triangleCapacity, 16383);

    Model l = startModel();
    while (l.lineCount < 8190) addLine(l, {0, 0, 0}, {1, 0, 0});
    EXPECT_EQ(l.lineCapacity, 8191);
    addLine(l, {0, 0, 0}, {1, 0, 0});
    EXPECT_EQ(l.lineCapacity, 16383);
}

TEST(ModelStore, EnsureRoomReservesSpareRowsOnce) {
    Model m = startModel();
    ensureTriangleRoom(m, 100000);
    EXPECT_EQ(m.triangleCapacity, 104096);
    ensureLineRoom(m, 9000);
    EXPECT_EQ(m.lineCapacity, 10024);
    ensureVertexRoom(m, 8191);  // not more than exists: nothing
    EXPECT_EQ(m.vertexCapacity, 8191);
    ensureTriangleRoom(m, 50);
    EXPECT_EQ(m.triangleCapacity, 104096);
    EXPECT_GE(m.corner.size(), 104097u);
    EXPECT_GE(m.lines.size(), 10025u);
}

// A table filled one row at a time grows by half again (at least 8192 rows), so
// it is copied a few dozen times for millions of rows, not once every 8192 rows.
TEST(ModelStore, TablesGrowByHalfAgain) {
    Model m = startModel();
    int growths = 0;
    int32_t capacity = m.vertexCapacity;
    for (int32_t i = 0; i < 1000000; ++i) {
        appendVertexRow(m, {static_cast<float>(i), 0, 0});
        if (m.vertexCapacity != capacity) {
            EXPECT_EQ(m.vertexCapacity, capacity + std::max(8192, capacity / 2));
            capacity = m.vertexCapacity;
            ++growths;
        }
    }
    EXPECT_LE(growths, 12);
    EXPECT_EQ(m.vertices[999999 + 9].x, 999999.0f) << "every row kept through the copies";
    EXPECT_EQ(grownCapacity(kMaxCapacity - 5), kMaxCapacity) << "capped at the largest 32-bit table";
}

TEST(ModelStore, TriangleGrowthKeepsCornersAttributesAndColours) {
    Model m = startModel();
    m.attr[3] = 0x85;
    m.colour[3] = 0x7ABC;
    m.modelChanged = false;
    growTriangles(m);
    EXPECT_EQ(m.triangleCapacity, 16383);
    EXPECT_TRUE(m.modelChanged);
    EXPECT_EQ(m.corner[3].v[0], 1);
    EXPECT_EQ(m.corner[3].v[1], 2);
    EXPECT_EQ(m.corner[3].v[2], 4);
    EXPECT_EQ(m.attr[3], 0x85);
    EXPECT_EQ(m.colour[3], 0x7ABC);
    growVertices(m);
    EXPECT_EQ(m.vertices[4].z, 20.0f);
}

TEST(ModelStore, CompactRemovesOnlyMarkedTriangles) {
    Model m = startModel();
    clearModel(m);
    const uint8_t attrs[5] = {3, 0, 255, 5, 127};
    for (int i = 0; i < 5; ++i) {
        const float f = static_cast<float>(i);
        addTriangle(m, {f, 0, 0}, {f, 1, 0}, {f, 0, 1});
        m.attr[i] = attrs[i];
        m.colour[i] = static_cast<ColourWord>(100 + i);
    }
    markForRemoval(m, 0);
    markForRemoval(m, 3);
    compactTriangles(m);
    ASSERT_EQ(m.triangleCount, 3);
    EXPECT_EQ(m.attr[0], 0);
    EXPECT_EQ(m.colour[0], 101);
    EXPECT_EQ(m.attr[1], 255);
    EXPECT_EQ(m.colour[1], 102);
    EXPECT_EQ(m.attr[2], 127) << "a group-127 triangle from a file is not a removal mark";
    for (int i = 0; i < 5; ++i) EXPECT_EQ(m.removalMark[i], 0) << "marks are cleared";
    EXPECT_EQ(m.corner[1].v[0], 6);
    EXPECT_EQ(m.vertexCount, 15);  // vertices stay
}

TEST(ModelStore, NewTrianglesTakeTheGivenGroup) {
    Model m = startModel();
    addTriangle(m, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 42);
    addQuad(m, {0, 0, 5}, {1, 0, 5}, {1, 1, 5}, {0, 1, 5}, Winding::A, 99);
    EXPECT_EQ(m.attr[6], 42);
    EXPECT_EQ(m.attr[7], 99);
    EXPECT_EQ(m.attr[8], 99);
}

TEST(ModelStore, ReassignAndSelectGroup) {
    Model m = startModel();
    reassignSelected(m, 12);  // nothing selected: nothing changes
    for (int t = 0; t < 6; ++t) EXPECT_EQ(m.attr[t], 0);

    m.attr[1] = 0x80 | 3;
    m.attr[4] = 0x80;
    reassignSelected(m, 12);
    EXPECT_EQ(m.attr[1], 0x80 | 12);  // moved and still selected
    EXPECT_EQ(m.attr[4], 0x80 | 12);
    EXPECT_EQ(m.attr[0], 0);

    selectGroup(m, 12, true);
    EXPECT_EQ(m.attr[1], 12);
    selectGroup(m, 0, false);
    EXPECT_EQ(m.attr[0], 0x80);
    EXPECT_EQ(m.attr[1], 12);
}

TEST(ModelStore, MarkSelectedVerticesCountsTriangles) {
    Model m = startModel();
    m.attr[2] = 0x80;  // (0, 1, 4)
    EXPECT_EQ(markSelectedVertices(m), 1);
    const int32_t expected[9] = {1, 1, 0, 0, 1, 0, 0, 0, 0};
    for (int v = 0; v < 9; ++v) EXPECT_EQ(m.vertexMark[v], expected[v]) << v;
}

TEST(ModelStore, RenameKeepsTwelveCharactersNulPadded) {
    Model m = startModel();
    renamePart(m, 3, "abcdefghijklmnopqrst");
    EXPECT_EQ(std::string(m.partNames[3].data(), 12), "abcdefghijkl");
    renamePart(m, 3, "ab");
    EXPECT_EQ(std::string(m.partNames[3].data(), 12), std::string("ab\0\0\0\0\0\0\0\0\0\0", 12));
    renamePart(m, 3, "");
    EXPECT_EQ(std::string(m.partNames[3].data(), 12), std::string(12, '\0'));
}

TEST(ModelStore, StartUpSceneAndCurrentColour) {
    Model m = startModel();
    EXPECT_EQ(m.currentColour, 0x294A);
    updateCurrentColour(m, 31 + 32, 0, 1);
    EXPECT_EQ(m.currentColour, (31 << 10) | 1);
    EXPECT_EQ(m.corner[0].v[1], 3);
    EXPECT_EQ(m.lines[3].v[0], 8);
    EXPECT_TRUE(m.modelChanged);
}

// The table rows are not filled when allocated; the rows growth adds must still
// start at zero (a triangle whose removal mark were set would vanish at the next
// compaction). Memory that held other values is freed first so that the grown
// tables are likely to reuse it.
TEST(ModelStore, GrownRowsStartAtZero) {
    Model m = startModel();
    {
        std::vector<uint8_t> used(size_t{40000} * 12, 0xAB);
        EXPECT_EQ(used[1], 0xAB);
    }
    ensureTriangleRoom(m, 30000);
    ensureVertexRoom(m, 30000);
    ensureLineRoom(m, 30000);
    for (int32_t i : {8192, 20000, 34096}) {
        EXPECT_EQ(m.removalMark[i], 0) << i;
        EXPECT_EQ(m.attr[i], 0) << i;
        EXPECT_EQ(m.colour[i], 0) << i;
        EXPECT_EQ(m.corner[i].v[1], 0) << i;
        EXPECT_EQ(m.normal[i].z, 0.0f) << i;
        EXPECT_EQ(m.vertices[i].x, 0.0f) << i;
        EXPECT_EQ(m.vertexMark[i], 0) << i;
        EXPECT_EQ(m.projected[i].y, 0.0f) << i;
    }
    EXPECT_EQ(m.lines[31024].v[0], 0);
    EXPECT_EQ(m.corner[5].v[0], 3);  // the rows that were there stay
}

}  // namespace
