// Transforms of the selection driven through the Actions menu (F4) and its
// submenus: flips, reverse, selection centre, move (offset and absolute),
// duplicate with walls, rotate, scale, delete, colour and rainbow; and the walls
// of a duplicate checked against a direct scan of every pair of triangles.
#include <random>
#include <vector>

#include "edit_scenario.h"
#include "model/status.h"
#include "reference_check.h"
#include "tools/selection.h"
#include "tools/transforms.h"
#include "ui/screen_reading.h"

namespace {

// Fixture for the transform tests: it swaps the start-up model for a small hand-built one, so each
// expected coordinate can be worked out from the listed vertices.
struct Transforms : EditScenario {
    // Replaces the start-up model; `selected` lists the triangles to select.
    void useModel(const std::vector<Vec3>& vertices, const std::vector<TriCorners>& triangles,
                  const std::vector<int32_t>& selected, const std::vector<LineEnds>& lines = {}) {
        // The tables are filled in list order, so triangle indices in `selected` and vertex
        // indices in corners and lines refer to positions in these lists.
        Model& m = e.model;
        clearModel(m);
        for (const Vec3& v : vertices) m.vertices[m.vertexCount++] = v;
        for (const TriCorners& c : triangles) {
            m.corner[m.triangleCount] = c;
            // Every triangle starts unselected in part group 0 with colour 0, so only the
            // selection bits set below mark anything.
            m.attr[m.triangleCount] = 0;
            m.colour[m.triangleCount++] = 0;
        }
        // The selected bit is ORed in after all triangles exist, so an index may name any listed
        // triangle.
        for (int32_t t : selected) m.attr[t] |= kSelectedBit;
        for (const LineEnds& l : lines) m.lines[m.lineCount++] = l;
    }
    void confirm() { key("."); }
};

// The first four vertices lie in the plane z = 0 and the last three sit apart near (9, 9, 9); the
// duplicate test subtracts 7, the size of this list, to count added vertices.
const std::vector<Vec3> kStrip = {{2, 0, 0}, {6, 0, 0}, {3, 1, 0}, {6, 2, 0}, {9, 9, 9}, {9, 8, 9}, {8, 9, 9}};

// The flip point is the centre of the selected corners' bounding box, not their mean. X runs 2..6,
// so the centre is 4 and each x becomes 8 − x: vertex 0 goes 2 → 6 and vertex 2 goes 3 → 5.
TEST_F(Transforms, FlipMirrorsThroughTheSelectionCentreAndReverseTurnsFacesBack) {
    // Triangle 1 shares vertex 1 and 2 with the selected triangle 0; triangle 2 is apart.
    useModel(kStrip, {{{0, 1, 2}}, {{1, 3, 2}}, {{4, 5, 6}}}, {0});
    focusMenu(Key::kF4);
    key("x");  // "flip X"
    run();
    EXPECT_EQ(vertex(0).x, 6.0f);
    EXPECT_EQ(vertex(1).x, 2.0f);
    EXPECT_EQ(vertex(2).x, 5.0f);
    EXPECT_EQ(vertex(3), kStrip[3]) << "only corners of selected triangles move";
    EXPECT_EQ(vertex(4), kStrip[4]);
    // Triangle 0 starts as (2,0,0) (6,0,0) (3,1,0), with normal +z. Mirrored, its corners run the
    // other way round, so the normal is −z.
    EXPECT_NEAR(e.model.normal[0].z, -1.0f, 1e-6) << "mirrored: faces the other way";

    // Reversing swaps the second and third corners of selected triangles only, which brings the
    // normal back to +z and leaves triangle 1 as it was.
    key("a");  // "reverse fAces"
    run();
    EXPECT_EQ(corners(0), (TriCorners{{0, 2, 1}}));
    EXPECT_EQ(corners(1), (TriCorners{{1, 3, 2}}));
    EXPECT_NEAR(e.model.normal[0].z, 1.0f, 1e-6);
}

// Box centre: x spans 1..5, y 0..6 and z 1..7, giving (3, 3, 4). Vertex 3 belongs only to the
// unselected triangle 1, so it does not widen the box.
TEST_F(Transforms, EachFlipMirrorsItsOwnAxisOnly) {
    // A selected triangle spread along every axis: its selection centre is (3, 3, 4).
    const std::vector<Vec3> corners = {{1, 2, 3}, {5, 0, 7}, {2, 6, 1}, {9, 8, 9}};
    const struct {
        const char* key;
        Axis axis;
    } rows[] = {{"x", Axis::X}, {"y", Axis::Y}, {"z", Axis::Z}};
    focusMenu(Key::kF4);
    // The model is rebuilt on each row because the previous flip moved the corners; the menu
    // opened once stays focused across rows.
    for (const auto& row : rows) {
        useModel(corners, {{{0, 1, 2}}, {{1, 2, 3}}}, {0});
        key(row.key);
        run();
        const Vec3 centre{3, 3, 4};
        for (int32_t v = 0; v < 3; ++v) {
            Vec3 expected = corners[v];
            // Only the row's axis is mirrored, as 2·centre − value; for flip z, vertex 0 goes from
            // z 3 to 8 − 3 = 5.
            coordinateOf(expected, row.axis) = 2 * along(centre, row.axis) - along(corners[v], row.axis);
            EXPECT_EQ(vertex(v), expected) << "flip " << row.key << ", vertex " << v;
        }
        EXPECT_EQ(vertex(3), corners[3]) << "flip " << row.key << ": not a corner of a selected triangle";
    }
}

TEST_F(Transforms, FlipWithNothingSelectedSaysSo) {
    useModel(kStrip, {{{0, 1, 2}}}, {});
    focusMenu(Key::kF4);
    key("y");
    run();
    EXPECT_TRUE(screen::showsText(d, 23, 1, "Nothing selected!", 0x80C080, 0x000000));
    EXPECT_EQ(vertex(0), kStrip[0]);
}

// X1..Z1 are first set to a non-zero point, so resetting them to 0 with nothing selected can be
// seen. F8 clears the start-up selection beforehand.
TEST_F(Transforms, SelectionCentreFillsX1ToZ1) {
    storePoint(e.values, Slot::X1, {5, 5, 5});
    focusMenu(Key::kF4);
    key(Key::kF8);
    key("r");           // "Rotate selection"
    clickItem(13, 93);  // "selection center"
    run();
    EXPECT_EQ(readPoint(e.values, Slot::X1), (Vec3{0, 0, 0})) << "nothing selected";
    useModel(kStrip, {{{0, 1, 2}}}, {0});
    clickItem(13, 93);
    run();
    // The box of triangle 0 spans x 2..6, y 0..1 and z 0, so its centre is (4, 0.5, 0).
    EXPECT_EQ(readPoint(e.values, Slot::X1), (Vec3{4, 0.5f, 0}));
}

TEST_F(Transforms, AbsoluteMoveCentresTheSelectionUnlessItStandsOnZeroZ) {
    struct Case {
        float lowZ;
        Vec3 expectedFirst;
    };
    // Triangle (0,0,z) (2,0,z) (0,2,z+2): centre (1, 1, z+1). Target (10, 20, 5).
    const Case cases[] = {{0.0f, {9, 19, 5}}, {1.0f, {9, 19, 4}}};
    for (const Case& c : cases) {
        useModel({{0, 0, c.lowZ}, {2, 0, c.lowZ}, {0, 2, c.lowZ + 2}}, {{{0, 1, 2}}}, {0});
        e.model.modelChanged = true;
        focusMenu(Key::kF4);
        key("m");           // "Move selection"
        clickItem(11, 94);  // "[_] absolute co."
        type("5", "10\t20\t5");
        confirm();
        run();
        EXPECT_EQ(vertex(0), c.expectedFirst) << "lowest z " << c.lowZ;
        // Clicking the checkbox toggles it, so the option is turned off again for the next case's
        // click to turn it back on.
        setOption(e.values, Flag::AbsoluteCo, false);
    }
    // A plain move adds the offset.
    focusMenu(Key::kF4);
    key("m");
    confirm();
    run();
    EXPECT_EQ(vertex(0), (Vec3{19, 39, 9}));
}

TEST_F(Transforms, MoveWithNothingSelectedChangesNothing) {
    useModel(kStrip, {{{0, 1, 2}}}, {});
    focusMenu(Key::kF4);
    key("m");
    type("5", "1\t1\t1");
    confirm();
    run();
    EXPECT_TRUE(screen::showsText(d, 23, 1, "Nothing selected!", 0x80C080, 0x000000));
    EXPECT_EQ(vertex(0), kStrip[0]);
}

// Walls are two triangles per edge that no other selected triangle shares. One triangle has 3
// edges, giving 6 walls. Two triangles sharing edge 1–2 have 4 open edges, giving 8.
TEST_F(Transforms, DuplicateWithWallsCountsSharedEdgesAndCoincidentTriangles) {
    struct Case {
        std::vector<TriCorners> triangles;
        bool unselectDupe;
        int addedVertices, addedTriangles;
        std::vector<bool> sourcesSelected;
    };
    const Case cases[] = {
        {{{{0, 1, 2}}}, false, 3, 1 + 6, {true}},
        {{{{0, 1, 2}}, {{1, 3, 2}}}, false, 4, 2 + 8, {true, true}},
        {{{{0, 1, 2}}, {{1, 3, 2}}}, true, 4, 2 + 8, {true, true}},
        // The same three vertices twice: the second ends unselected, walls once.
        {{{{0, 1, 2}}, {{2, 0, 1}}}, false, 3, 2 + 6, {true, false}},
    };
    for (const Case& c : cases) {
        std::vector<int32_t> all;
        for (int32_t t = 0; t < static_cast<int32_t>(c.triangles.size()); ++t) all.push_back(t);
        useModel(kStrip, c.triangles, all);
        // Both options are reset to off, so the key presses below always leave connect on and set
        // unselect only when the case asks for it.
        setOption(e.values, Flag::UnselectDupe, false);
        setOption(e.values, Flag::ConnectEdges, false);
        focusMenu(Key::kF4);
        key("u");  // "dUplicate"
        key("c");  // "[_]Connect edges"
        if (c.unselectDupe) key("u");
        type("5", "0\t0\t10");
        confirm();
        run();
        const int32_t sources = static_cast<int32_t>(c.triangles.size());
        EXPECT_EQ(e.model.vertexCount - 7, c.addedVertices);
        ASSERT_EQ(e.model.triangleCount - sources, c.addedTriangles);
        for (int32_t t = 0; t < sources; ++t) EXPECT_EQ(isSelected(e.model, t), c.sourcesSelected[t]) << t;
        for (int32_t t = sources; t < e.model.triangleCount; ++t)
            EXPECT_EQ(isSelected(e.model, t), !c.unselectDupe) << "copies and walls " << t;
        // New vertices are added after the seven of kStrip in vertex order, so row 7 is the copy
        // of vertex 0: (2, 0, 0) + (0, 0, 10).
        EXPECT_EQ(vertex(7), (Vec3{2, 0, 10})) << "the copy of vertex 0";
    }
}

TEST_F(Transforms, RotateTurnsInTheFixedOrder) {
    useModel({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{{0, 1, 2}}}, {0});
    focusMenu(Key::kF4);
    key("r");
    type("1", "0\t0\t0\t90d");  // centre, then "XY angle"
    confirm();
    run();
    // The XY angle turns x toward y: (1, 0, 0) by 90° lands on (0, 1, 0), and z is untouched.
    EXPECT_NEAR(vertex(0).x, 0.0f, 1e-6);
    EXPECT_NEAR(vertex(0).y, 1.0f, 1e-6);
    EXPECT_EQ(vertex(0).z, 0.0f);

    useModel({{0, 1, 0}, {1, 0, 0}, {0, 0, 1}}, {{{0, 1, 2}}}, {0});
    type("2", "0\t0\t90d");  // only "YZ angle"
    confirm();
    run();
    EXPECT_EQ(vertex(0).x, 0.0f);
    EXPECT_NEAR(vertex(0).y, 0.0f, 1e-6);
    // The YZ turn computes z' = cos·z − sin·y, so (0, 1, 0) by 90° ends at z = −1.
    EXPECT_NEAR(vertex(0).z, -1.0f, 1e-6);

    // Every step rounded to float as it is stored, cos and sin too.
    useModel({{3.7f, -1.3f, 2.9f}, {1, 0, 0}, {0, 0, 1}}, {{{0, 1, 2}}}, {0});
    type("1", "0.3\t0.2\t0.1\t0.5\t0.7\t1.1");
    confirm();
    run();
    // The reference goes XY (angle a), then XZ (b), then YZ (g), about the centre (0.3, 0.2, 0.1).
    // It rounds each sine, cosine and intermediate coordinate to float, so the exact EXPECT_EQ
    // holds.
    const float a = 0.5f, b = 0.7f, g = 1.1f;
    const double ca = std::cos(double{a}), sa = std::sin(double{a});
    const double cb = static_cast<float>(std::cos(double{b})), sb = static_cast<float>(std::sin(double{b}));
    const double cg = static_cast<float>(std::cos(double{g})), sg = static_cast<float>(std::sin(double{g}));
    const double fa = static_cast<float>(ca), fsa = static_cast<float>(sa);
    // Each difference is taken in float and only then widened, matching a point stored as floats.
    const double px = 3.7f - 0.3f, py = -1.3f - 0.2f, pz = 2.9f - 0.1f;
    const double x1 = static_cast<float>(fa * px - fsa * py), y1 = static_cast<float>(fsa * px + fa * py);
    const double x2 = static_cast<float>(cb * x1 - sb * pz), z2 = static_cast<float>(sb * x1 + cb * pz);
    const double z3 = static_cast<float>(cg * z2 - sg * y1), y3 = static_cast<float>(sg * z2 + cg * y1);
    EXPECT_EQ(vertex(0),
              (Vec3{static_cast<float>(0.3f + x2), static_cast<float>(0.2f + y3), static_cast<float>(0.1f + z3)}));
}

TEST_F(Transforms, ScaleAboutTheSelectionCentreDoublesTheSize) {
    // Doubling about (4, 0.5, 0) maps (2, 0, 0) to 4 + 2·(2 − 4) = 0 and 0.5 + 2·(0 − 0.5) = −0.5.
    useModel(kStrip, {{{0, 1, 2}}}, {0});  // box 2..6 x 0..1, centre (4, 0.5, 0)
    focusMenu(Key::kF4);
    key("l");           // "scaLe selection"
    clickItem(14, 93);  // "selection center"
    type("2", "2\t2\t2");
    confirm();
    run();
    EXPECT_EQ(vertex(0), (Vec3{0, -0.5f, 0}));
    EXPECT_EQ(vertex(1), (Vec3{8, -0.5f, 0}));
    EXPECT_EQ(vertex(2), (Vec3{2, 1.5f, 0}));
}

TEST_F(Transforms, DeleteWithRemoveVertsKeepsSharedAndUnusedVerticesAndDropsLines) {
    // Vertex 2 is shared, 5 used by no triangle; triangle 1 is group 127, unselected.
    const std::vector<Vec3> v = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {2, 1, 0}, {2, 2, 0}, {5, 5, 5}};
    // Triangle 0 is removed, and with it vertices 0 and 1, which only it uses. The survivors 2, 3,
    // 4, 5 become 0..3. Line (1,5) goes with vertex 1, (3,4) becomes (1,2) and (5,2) becomes
    // (3,0).
    useModel(v, {{{0, 1, 2}}, {{2, 3, 4}}}, {0}, {{{1, 5}}, {{3, 4}}, {{5, 2}}});
    e.model.attr[1] = 127;
    focusMenu(Key::kF4);
    key("d");           // "Delete selection"
    clickItem(21, 95);  // "[_] remove verts"
    confirm();
    run();
    EXPECT_TRUE(screen::showsText(d, 23, 1, "Deleted!", 0x80C080, 0x000000));
    ASSERT_EQ(e.model.vertexCount, 4);
    EXPECT_EQ(vertex(0), v[2]);
    EXPECT_EQ(vertex(3), v[5]);
    ASSERT_EQ(e.model.triangleCount, 1);
    EXPECT_EQ(corners(0), (TriCorners{{0, 1, 2}}));
    EXPECT_EQ(e.model.attr[0], 127) << "an unselected triangle of group 127 stays";
    ASSERT_EQ(e.model.lineCount, 2);
    EXPECT_EQ(e.model.lines[0].v[0], 1);
    EXPECT_EQ(e.model.lines[0].v[1], 2);
    EXPECT_EQ(e.model.lines[1].v[0], 3);
    EXPECT_EQ(e.model.lines[1].v[1], 0);

    // Without the option the vertices stay.
    useModel(v, {{{0, 1, 2}}, {{2, 3, 4}}}, {1});
    // This click turns "remove verts" back off; the deleted triangle is now 1, and all six
    // vertices stay.
    clickItem(21, 95);
    confirm();
    run();
    EXPECT_EQ(e.model.vertexCount, 6);
    ASSERT_EQ(e.model.triangleCount, 1);
    EXPECT_EQ(corners(0), (TriCorners{{0, 1, 2}}));
}

// Packs three 5-bit channels, red highest; it is only called with values 0..31, which fit their
// fields.
ColourWord rgb(int r, int g, int b) { return static_cast<ColourWord>((r << 10) + (g << 5) + b); }

TEST_F(Transforms, ColourAndRainbow) {
    std::vector<TriCorners> triangles(14, TriCorners{{0, 1, 2}});
    std::vector<int32_t> selected;
    for (int32_t t = 1; t <= 12; ++t) selected.push_back(t);
    useModel(kStrip, triangles, selected);
    focusMenu(Key::kF4);
    key("c");  // "Change color"
    type("r", "31\t40\t3");
    confirm();
    run();
    // Green is given as 40 and stored as 31; blue 3 is kept.
    EXPECT_EQ(e.model.colour[1], rgb(31, 31, 3)) << "the fields are kept within 0..31";
    EXPECT_EQ(e.model.colour[0], 0) << "unselected";

    key("o");  // "rainbOw": 12 selected, segments of 2
    run();
    // The wheel runs red, yellow, green, cyan, blue, magenta and back toward red, with each
    // channel taking one of 2, 16 and 30.
    const ColourWord wheel[12] = {rgb(30, 2, 2), rgb(30, 16, 2), rgb(30, 30, 2), rgb(16, 30, 2),
                                  rgb(2, 30, 2), rgb(2, 30, 16), rgb(2, 30, 30), rgb(2, 16, 30),
                                  rgb(2, 2, 30), rgb(16, 2, 30), rgb(30, 2, 30), rgb(30, 2, 16)};
    for (int k = 0; k < 12; ++k) EXPECT_EQ(e.model.colour[1 + k], wheel[k]) << k;
    EXPECT_EQ(e.model.colour[13], 0);

    // Three selected: one triangle per segment.
    useModel(kStrip, triangles, {0, 5, 9});
    key("o");
    run();
    // With three selected triangles they take wheel entries 0, 2 and 4, in triangle order.
    EXPECT_EQ(e.model.colour[0], rgb(30, 2, 2));
    EXPECT_EQ(e.model.colour[5], rgb(30, 30, 2));
    EXPECT_EQ(e.model.colour[9], rgb(2, 30, 2));
}

// ---- the walls against a direct scan -------------------------------------------

// Duplicate as a scan of every selected triangle against every other one.
void scanDuplicate(Model& m, Vec3 d, bool connect, bool unselectDupe) {
    // Vertices of selected triangles are marked 1 and copied in index order; copy maps each marked
    // vertex to its new row.
    markSelectedVertices(m);
    const int32_t V = m.vertexCount, T = m.triangleCount;
    std::vector<int32_t> copy(V, -1), dup(T, -1);
    for (int32_t i = 0; i < V; ++i)
        if (m.vertexMark[i] == 1) {
            ensureVertexRoom(m, m.vertexCount + 1);
            const Vec3 p = m.vertices[i];
            copy[i] = m.vertexCount;
            m.vertices[m.vertexCount++] = Vec3{d.x + p.x, d.y + p.y, d.z + p.z};
        }
    // Masking with 127 drops bit 7, the selected bit (attr 128 is selected, group 0), from copies
    // and walls; 255 keeps it.
    const uint8_t mask = unselectDupe ? 127 : 255;
    auto append = [&](int32_t a, int32_t b, int32_t c, uint8_t attr, ColourWord colour) {
        ensureTriangleRoom(m, m.triangleCount + 1);
        m.corner[m.triangleCount] = TriCorners{{a, b, c}};
        m.attr[m.triangleCount] = attr;
        m.colour[m.triangleCount++] = colour;
    };
    // Copies are appended in triangle order, and dup records each source's copy row for the wall
    // pass.
    for (int32_t t = 0; t < T; ++t)
        if (isSelected(m, t)) {
            dup[t] = m.triangleCount;
            append(copy[m.corner[t].v[0]], copy[m.corner[t].v[1]], copy[m.corner[t].v[2]],
                   static_cast<uint8_t>(m.attr[t] & mask), m.colour[t]);
        }
    if (!connect) return;
    // Only the original T rows are scanned. Each selected triangle i builds bit mask s of which of
    // its corners a, b and c appear in k: 3 means k shares edge a–b, 5 edge c–a, and 6 edge b–c.
    for (int32_t i = 0; i < T; ++i) {
        if (!isSelected(m, i)) continue;
        const int32_t a = m.corner[i].v[0], b = m.corner[i].v[1], c = m.corner[i].v[2];
        int e = 0;
        for (int32_t k = 0; k < T && e != 7; ++k) {
            if (k == i || !isSelected(m, k)) continue;
            int s = 0;
            for (int32_t x : m.corner[k].v) s |= x == a ? 1 : x == b ? 2 : x == c ? 4 : 0;
            // A selected triangle on the same three vertices is unselected, so it is skipped as a
            // neighbour and never gets walls of its own.
            if (s == 7) m.attr[k] &= 127;
            if (s == 3) e |= 1;
            if (s == 5) e |= 2;
            if (s == 6) e |= 4;
        }
        const TriCorners dc = m.corner[dup[i]];
        const int32_t a2 = dc.v[0], b2 = dc.v[1], c2 = dc.v[2];
        const uint8_t attr = static_cast<uint8_t>(m.attr[i] & mask);
        // An open edge a–b with copy a2–b2 becomes the two triangles (a, b, a2) and (b2, a2, b).
        // They take the source's masked attr and colour.
        if (!(e & 1)) append(a, b, a2, attr, m.colour[i]), append(b2, a2, b, attr, m.colour[i]);
        if (!(e & 2)) append(c, a, c2, attr, m.colour[i]), append(a2, c2, a, attr, m.colour[i]);
        if (!(e & 4)) append(b, c, b2, attr, m.colour[i]), append(c2, b2, c, attr, m.colour[i]);
    }
}

// 300 seeded rounds with 3..8 distinct vertices and up to 30 triangles whose corners are drawn at
// random. Repeated corners, shared edges and coincident triangles all occur, and about two of
// three triangles are selected.
TEST(DuplicateWalls, SameAsTheDirectScanOnTangledMeshes) {
    std::mt19937 random(7);
    for (int round = 0; round < 300; ++round) {
        Model m;
        initModel(m);
        clearModel(m);
        const int pool = 3 + round % 6;
        for (int v = 0; v < pool; ++v) addVertex(m, Vec3{static_cast<float>(v), static_cast<float>(v * v), 0});
        const int triangles = 1 + static_cast<int>(random() % 30);
        for (int t = 0; t < triangles; ++t) {
            TriCorners c;
            for (int32_t& x : c.v) x = static_cast<int32_t>(random() % pool);
            m.corner[t] = c;
            m.attr[t] = static_cast<uint8_t>((random() % 3 != 0 ? kSelectedBit : 0) | (t % 4));
            // The colour equals the row number, so a row placed out of order fails the comparison
            // below.
            m.colour[t] = static_cast<ColourWord>(t);
        }
        m.triangleCount = triangles;
        Model expected = m;
        // Rounds alternate the unselect option. The rows are compared one by one, so
        // duplicateSelection must append vertices, copies and walls in the same order as the scan.
        const bool unselectDupe = round % 2 == 1;
        scanDuplicate(expected, {0, 0, 1}, true, unselectDupe);
        duplicateSelection(m, {0, 0, 1}, true, unselectDupe);
        ASSERT_EQ(m.vertexCount, expected.vertexCount) << round;
        ASSERT_EQ(m.triangleCount, expected.triangleCount) << round;
        for (int32_t v = 0; v < m.vertexCount; ++v) ASSERT_EQ(m.vertices[v], expected.vertices[v]) << round;
        for (int32_t t = 0; t < m.triangleCount; ++t) {
            ASSERT_EQ(m.corner[t], expected.corner[t]) << round << " " << t;
            ASSERT_EQ(m.attr[t], expected.attr[t]) << round << " " << t;
            ASSERT_EQ(m.colour[t], expected.colour[t]) << round << " " << t;
        }
    }
}

// Extrusions come out closed and consistently oriented: a quad and a disc
// duplicated along their normal with walls, once their source is reversed; and a
// patch of a closed sphere duplicated outwards with walls and its source deleted.
TEST(DuplicateWalls, ExtrusionsAreClosedAndConsistentlyOriented) {
    // A closed mesh has no open, non-manifold or misoriented edge; a positive signed volume means
    // its faces point outward.
    const auto check = [](const Model& m, const char* name) {
        const meshcheck::Edges e = meshcheck::edges(m);
        EXPECT_TRUE(e.closed()) << name << ": open " << e.open << ", non-manifold " << e.nonManifold << ", misoriented "
                                << e.misoriented;
        EXPECT_GT(meshcheck::volume(m, [](int32_t) { return true; }), 0) << name << " faces outwards";
    };
    const auto extrudeFlat = [&check](Model& m, const char* name) {
        const int32_t sources = m.triangleCount;
        selectAll(m);
        ASSERT_GT(duplicateSelection(m, {0, 0, 5}, true, false), 0);
        // Only the source rows are reselected and reversed, so the bottom faces away from the copy
        // raised by 5.
        for (int32_t t = 0; t < m.triangleCount; ++t) m.attr[t] = t < sources ? kSelectedBit : 0;
        reverseFaces(m);
        check(m, name);
    };
    Model quad;
    initModel(quad);
    clearModel(quad);
    addQuad(quad, {0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, Winding::A);
    extrudeFlat(quad, "quad");
    Model disc;
    initModel(disc);
    clearModel(disc);
    const int32_t centre = appendVertexRow(disc, {0, 0, 0});
    for (int k = 0; k < 12; ++k) {
        const double angle = 2 * 3.14159265358979 * k / 12;
        // The rim runs counter-clockwise seen from +z, so each fan triangle (centre, k, k+1) faces
        // up before the extrusion.
        appendVertexRow(disc, {static_cast<float>(5 * std::cos(angle)), static_cast<float>(5 * std::sin(angle)), 0});
    }
    for (int k = 0; k < 12; ++k) appendTriangleRow(disc, centre, 1 + k, 1 + (k + 1) % 12, 0, 0);
    extrudeFlat(disc, "disc");

    // A sphere wound outwards; its polar cap (the triangles above z = 6) extruded
    // up by 2, then the source cap deleted.
    Model sphere;
    initModel(sphere);
    clearModel(sphere);
    const int stacks = 8, slices = 12;
    appendVertexRow(sphere, {0, 0, 8});
    for (int i = 1; i < stacks; ++i)
        for (int j = 0; j < slices; ++j) {
            const double t = 3.14159265358979 * i / stacks, p = 2 * 3.14159265358979 * j / slices;
            appendVertexRow(sphere,
                            {static_cast<float>(8 * std::sin(t) * std::cos(p)),
                             static_cast<float>(8 * std::sin(t) * std::sin(p)), static_cast<float>(8 * std::cos(t))});
        }
    const int32_t south = appendVertexRow(sphere, {0, 0, -8});
    // Rings are numbered from 1 below the north pole at vertex 0; j wraps, so ring(1, 12) is
    // ring(1, 0), vertex 1.
    const auto ring = [&](int i, int j) { return 1 + (i - 1) * slices + j % slices; };
    for (int j = 0; j < slices; ++j) appendTriangleRow(sphere, 0, ring(1, j), ring(1, j + 1), 0, 0);
    for (int i = 1; i + 1 < stacks; ++i)
        for (int j = 0; j < slices; ++j) {
            appendTriangleRow(sphere, ring(i, j), ring(i + 1, j), ring(i + 1, j + 1), 0, 0);
            appendTriangleRow(sphere, ring(i, j), ring(i + 1, j + 1), ring(i, j + 1), 0, 0);
        }
    for (int j = 0; j < slices; ++j)
        appendTriangleRow(sphere, ring(stacks - 1, j), south, ring(stacks - 1, j + 1), 0, 0);
    const int32_t sources = sphere.triangleCount;
    for (int32_t t = 0; t < sources; ++t) {
        bool top = true;
        // Ring 1 lies at z = 8·cos(π/8) ≈ 7.39 and ring 2 at 8·cos(π/4) ≈ 5.66, so only the 12
        // triangles around the north pole count as top.
        for (const int32_t v : sphere.corner[t].v) top = top && sphere.vertices[v].z > 6;
        sphere.attr[t] = top ? kSelectedBit : 0;
    }
    ASSERT_GT(duplicateSelection(sphere, {0, 0, 2}, true, true), 0);
    // With unselect on, copies and walls end unselected, so the triangles still selected among the
    // sources are exactly the cap being deleted.
    for (int32_t t = 0; t < sources; ++t)
        if (isSelected(sphere, t)) markForRemoval(sphere, t);
    compactTriangles(sphere);
    check(sphere, "sphere patch");
}

}  // namespace
