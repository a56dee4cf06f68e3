// Commands on models with infinite points or values that would overflow, and
// commands that refuse: each refusal changes nothing and says why on the status
// row. Driven through the menus as a user would.
#include <cmath>
#include <limits>
#include <vector>

#include "edit_scenario.h"
#include "model/history.h"
#include "tools/transforms.h"
#include "ui/screen_reading.h"

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

struct Refusals : EditScenario {
    // Replaces the start-up model with these triangles, all selected.
    void useModel(const std::vector<Vec3>& vertices, const std::vector<TriCorners>& triangles) {
        Model& m = e.model;
        clearModel(m);
        for (const Vec3& v : vertices) m.vertices[m.vertexCount++] = v;
        for (const TriCorners& c : triangles) {
            m.corner[m.triangleCount] = c;
            m.attr[m.triangleCount] = kSelectedBit;
            m.colour[m.triangleCount++] = 0;
        }
        m.modelChanged = true;
    }
    std::vector<Vec3> vertices() const {
        return {e.model.vertices.data(), e.model.vertices.data() + e.model.vertexCount};
    }
    bool showsStatus(std::string_view text) { return screen::showsText(d, 23, 1, text, 0x80C080, 0x000000); }
};

// Two infinite points among finite ones: the selection centre is taken over the
// finite points, (2, 2.5, 4), so the finite points come out finite and where the
// command puts them.
struct InfiniteRow {
    const char* name;
    void (*script)(Refusals&);
    Vec3 firstFinite;  // where vertex 2 ends up
};
void PrintTo(const InfiniteRow& row, std::ostream* out) { *out << row.name; }

const InfiniteRow kInfiniteRows[] = {
    {"FlipX", [](Refusals& s) { s.key("x"); }, {3, 2, 3}},
    {"RotateAboutTheCentre",
     [](Refusals& s) {
         s.key("r");
         s.clickItem(13, 93);  // "selection center"
         s.type("2", "180d\t0\t0");
         s.key(".");
     },
     {3, 3, 3}},
    {"MoveToAbsolute",
     [](Refusals& s) {
         s.key("m");
         s.clickItem(11, 94);  // "[_] absolute co."
         s.type("5", "10\t20\t5");
         s.key(".");
     },
     {9, 19.5f, 4}},
};

struct InfinitePoints : Refusals, testing::WithParamInterface<InfiniteRow> {};

TEST_P(InfinitePoints, LeaveTheFinitePointsFinite) {
    useModel({{kInf, 0, 0}, {-kInf, 1, 0}, {1, 2, 3}, {2, 3, 4}, {3, 3, 5}}, {{{0, 2, 3}}, {{1, 3, 4}}});
    focusMenu(Key::kF4);
    run();
    EXPECT_EQ(e.selection.centre, (Vec3{2, 2.5f, 4}));
    GetParam().script(*this);
    run();
    for (int32_t v = 2; v < e.model.vertexCount; ++v) EXPECT_TRUE(isFinitePoint(vertex(v))) << "vertex " << v;
    const Vec3 want = GetParam().firstFinite;
    EXPECT_NEAR(vertex(2).x, want.x, 1e-5);
    EXPECT_NEAR(vertex(2).y, want.y, 1e-5);
    EXPECT_NEAR(vertex(2).z, want.z, 1e-5);
}

INSTANTIATE_TEST_SUITE_P(Commands, InfinitePoints, testing::ValuesIn(kInfiniteRows),
                         [](const auto& row) { return std::string(row.param.name); });

// A command whose result would overflow or come from an infinite point refuses as
// a whole: no vertex moves, no triangle is added, and the status row says so.
struct OverflowRow {
    const char* name;
    std::vector<Vec3> vertices;
    void (*script)(Refusals&);
};
void PrintTo(const OverflowRow& row, std::ostream* out) { *out << row.name; }

const std::vector<Vec3> kHuge = {{3e38f, 3e38f, 0}, {0, 1, 0}, {1, 0, 0}};
const OverflowRow kOverflowRows[] = {
    {"ScaleOverflows", kHuge,
     [](Refusals& s) {
         s.focusMenu(Key::kF4);
         s.key("l");  // "scaLe selection" about X1 = (0, 0, 0)
         s.type("2", "1000\t1\t1");
         s.key(".");
     }},
    {"RotateOverflows", kHuge,
     [](Refusals& s) {
         s.focusMenu(Key::kF4);
         s.key("r");
         s.type("2", "45d\t0\t0");
         s.key(".");
     }},
    {"GuillotineThroughAnInfiniteCorner",
     {{0, 0, 0}, {kInf, 0, 20}, {0, 5, 20}},
     [](Refusals& s) {
         s.focusMenu(Key::kF5);
         s.key("g");
         s.type("1", "0\t0\t10");
         s.key("s");  // "Slice xy plane" at z = 10
     }},
};

struct Overflow : Refusals, testing::WithParamInterface<OverflowRow> {};

TEST_P(Overflow, IsRefusedAsAWhole) {
    const OverflowRow& row = GetParam();
    useModel(row.vertices, {{{0, 1, 2}}});
    storePoint(e.values, Slot::X1, {0, 0, 0});
    run();
    row.script(*this);
    run();
    EXPECT_TRUE(showsStatus("Error: result not finite "));
    EXPECT_EQ(vertices(), row.vertices);
    EXPECT_EQ(e.model.triangleCount, 1);
    EXPECT_FALSE(canUndo(e.history)) << "nothing changed, so nothing to undo";
}

INSTANTIATE_TEST_SUITE_P(Commands, Overflow, testing::ValuesIn(kOverflowRows),
                         [](const auto& row) { return std::string(row.param.name); });

// Commands that do nothing say so instead of leaving the status row as it was.
struct RefusalRow {
    const char* name;
    bool emptyModel;
    void (*script)(Refusals&);
    const char* message;
};
void PrintTo(const RefusalRow& row, std::ostream* out) { *out << row.name; }

// A confirm in the Actions submenu with this hotkey.
template <char kHotkey>
void confirmAction(Refusals& s) {
    s.focusMenu(Key::kF4);
    s.key(std::string(1, kHotkey));
    s.key(".");
}

const RefusalRow kRefusalRows[] = {
    {"DrillWithRadiusZero", false,
     [](Refusals& s) {
         s.focusMenu(Key::kF5);
         s.key("r");
         s.type("1", "5\t-5\t0\t0.2");
         s.key(".");
     },
     "Error: radius/slice size "},
    {"DrillWithSliceSizeZero", false,
     [](Refusals& s) {
         s.focusMenu(Key::kF5);
         s.key("r");
         s.type("1", "5\t-5\t3\t0");
         s.key(".");
     },
     "Error: radius/slice size "},
    {"MoveOnAnEmptyModel", true, confirmAction<'m'>, "Nothing selected!        "},
    {"DuplicateOnAnEmptyModel", true, confirmAction<'u'>, "Nothing selected!        "},
    {"RotateOnAnEmptyModel", true, confirmAction<'r'>, "Nothing selected!        "},
    {"ScaleOnAnEmptyModel", true, confirmAction<'l'>, "Nothing selected!        "},
    {"DeleteOnAnEmptyModel", true, confirmAction<'d'>, "Nothing selected!        "},
    {"RedoWithNothingToRedo", false, [](Refusals& s) { s.key(Key::kRedo); }, "Nothing to redo.         "},
};

struct EveryRefusal : Refusals, testing::WithParamInterface<RefusalRow> {};

TEST_P(EveryRefusal, ShowsAMessageAndChangesNothing) {
    const RefusalRow& row = GetParam();
    if (row.emptyModel) {
        clearModel(e.model);
        e.model.modelChanged = true;
    }
    key(Key::kF6);  // a change to undo, and on the start-up model a selection
    run();
    const std::vector<Vec3> before = vertices();
    const int32_t triangles = e.model.triangleCount;
    row.script(*this);
    run();
    EXPECT_TRUE(showsStatus(row.message));
    EXPECT_EQ(vertices(), before);
    EXPECT_EQ(e.model.triangleCount, triangles);
}

INSTANTIATE_TEST_SUITE_P(Commands, EveryRefusal, testing::ValuesIn(kRefusalRows),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
