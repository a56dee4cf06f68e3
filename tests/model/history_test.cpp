// Undo history over the model store: every kind of table change restored to the
// exact saved bytes in both directions, the redo branch, the memory bound, the
// size of what a step keeps, the saved-state marker and the table stamps.
#include "model/history.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "model/kv_file.h"

namespace {

// Returns the model that initModel builds, by value, so each test starts from its own copy of the
// start-up scene.
Model startModel() {
    Model m;
    initModel(m);
    return m;
}

// The bytes " Save" would write (the KORV layout, model colours off).
std::vector<uint8_t> saved(const Model& m) { return writeKorv(m, false); }

// The document every test reports by default: file name, colour option off and an empty third
// member; tests compare whole DocumentState values to check what undo and redo hand back.
const DocumentState kDocument{"default.kv", false, {}};

// A grid of quads: 2 * cells * cells triangles over (cells + 1)^2 vertices.
void fillGrid(Model& m, int cells) {
    // Setting the counts to zero makes the grid replace the model's rows rather than add to them;
    // the tables themselves are only grown, never shrunk, by the two ensure calls below.
    m.vertexCount = m.triangleCount = m.lineCount = 0;
    const int side = cells + 1;
    // For cells = 40: side = 41, so 41 * 41 = 1681 vertices and 2 * 40 * 40 = 3200 triangles; room
    // is asked for one row more than each count.
    ensureVertexRoom(m, side * side + 1);
    ensureTriangleRoom(m, 2 * cells * cells + 1);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) m.vertices[m.vertexCount++] = Vec3{float(x), float(y), 0.0f};
    for (int y = 0; y < cells; ++y)
        for (int x = 0; x < cells; ++x) {
            // a is the cell's lower-left vertex, b the one to its right, c the one diagonally up
            // and right, d the one above; for cells = 2 (side 3), cell (0, 0) gives a = 0, b = 1,
            // c = 4, d = 3.
            const int32_t a = y * side + x, b = a + 1, c = a + side + 1, d = a + side;
            // The two triangles share the diagonal a-c and together cover the square cell.
            for (TriCorners tri : {TriCorners{{a, b, c}}, TriCorners{{c, d, a}}}) {
                m.corner[m.triangleCount] = tri;
                // Attributes cycle 0, 1, 2 and colours follow the triangle index, so neighbouring
                // rows differ and a change to them shows in the saved bytes.
                m.attr[m.triangleCount] = static_cast<uint8_t>(m.triangleCount % 3);
                m.colour[m.triangleCount] = static_cast<ColourWord>(m.triangleCount);
                m.triangleCount++;
            }
        }
}

// A named change to apply to a started model; the name doubles as the printed parameter and the
// generated test name.
struct ChangeCase {
    const char* name;
    std::function<void(Model&)> change;
};

// googletest finds this overload through argument-dependent lookup and prints the case by name
// instead of dumping the std::function's bytes.
void PrintTo(const ChangeCase& c, std::ostream* out) { *out << c.name; }

class HistoryChange : public testing::TestWithParam<ChangeCase> {};

// Each case runs the same round trip: record one change, then undo, redo and undo it again,
// comparing the saved bytes against the snapshots taken on either side of the change.
TEST_P(HistoryChange, UndoAndRedoGiveTheSavedBytesOfEitherSide) {
    Model m = startModel();
    History h;
    startHistory(h, m, kDocument);
    const std::vector<uint8_t> before = saved(m);
    GetParam().change(m);
    const std::vector<uint8_t> after = saved(m);
    // A case that leaves the bytes unchanged would record nothing, and the rest of the test would
    // check nothing.
    ASSERT_NE(before, after) << "the case must change the model";
    ASSERT_TRUE(recordChange(h, m, kDocument));
    // The shadow now matches the model, so recording again finds no difference and adds no step.
    EXPECT_FALSE(recordChange(h, m, kDocument)) << "no second step without a change";

    DocumentState document = kDocument;
    // Cleared here so that the check after the undo shows it is undo that sets the flag.
    m.modelChanged = false;
    ASSERT_TRUE(undoChange(h, m, document));
    EXPECT_EQ(saved(m), before);
    EXPECT_TRUE(m.modelChanged);
    // Only one step was recorded, so a second undo has nothing to apply.
    EXPECT_FALSE(undoChange(h, m, document));
    ASSERT_TRUE(redoChange(h, m, document));
    EXPECT_EQ(saved(m), after);
    // The single step is already redone, so there is nothing further to redo.
    EXPECT_FALSE(redoChange(h, m, document));
    ASSERT_TRUE(undoChange(h, m, document));
    EXPECT_EQ(saved(m), before);
    // After the undo the history's copy matches the restored model, so recording finds no
    // difference.
    EXPECT_FALSE(recordChange(h, m, kDocument)) << "the shadow follows undo";
    // Every record passed kDocument, so neither undo nor redo has another document to hand back.
    EXPECT_EQ(document, kDocument);
}

// The last argument names each instance after its case, so the names must stay unique and usable
// as test names.
INSTANTIATE_TEST_SUITE_P(Model, HistoryChange,
                         testing::Values(ChangeCase{"AppendTriangle",
                                                    [](Model& m) {
                                                        addTriangle(m, {1, 2, 3}, {4, 5, 6}, {7, 8, 9}, 3);
                                                    }},
                                         ChangeCase{"AppendLine",
                                                    [](Model& m) {
                                                        addLine(m, {1, 2, 3}, {4, 5, 6});
                                                    }},
                                         ChangeCase{"AppendPastCapacity",
                                                    [](Model& m) {
                                                        // Nine thousand appends in one step, past the
                                                        // tables' capacity as the case name says; undo must
                                                        // still bring back the shorter tables byte for byte.
                                                        for (int i = 0; i < 9000; ++i)
                                                            addTriangle(m, {float(i), 0, 0}, {0, 1, 0}, {0, 0, 1});
                                                    }},
                                         ChangeCase{"Clear", [](Model& m) { clearModel(m); }},
                                         ChangeCase{"SelectOne", [](Model& m) { m.attr[3] |= kSelectedBit; }},
                                         ChangeCase{"MoveVertices",
                                                    [](Model& m) {
                                                        // Moves the first five vertices, which only touches
                                                        // a handful of floats in the vertex table.
                                                        for (int v = 0; v < 5; ++v) m.vertices[v].z += 1.5f;
                                                    }},
                                         ChangeCase{"Recolour", [](Model& m) { m.colour[5] = 0x7FFF; }},
                                         ChangeCase{"ReverseFaces",
                                                    [](Model& m) {
                                                        // Swapping corners 0 and 2 reverses the winding of
                                                        // every triangle, rewriting the whole corner table.
                                                        for (int i = 0; i < m.triangleCount; ++i)
                                                            std::swap(m.corner[i].v[0], m.corner[i].v[2]);
                                                    }},
                                         ChangeCase{"DeleteTriangles",
                                                    [](Model& m) {
                                                        // Deletion happens in two phases, marking then
                                                        // compacting, so rows shift down; undo must restore
                                                        // both the removed rows and the old order.
                                                        markForRemoval(m, 1);
                                                        markForRemoval(m, 4);
                                                        compactTriangles(m);
                                                    }},
                                         ChangeCase{"Reassign",
                                                    [](Model& m) {
                                                        // Triangle 0 is selected first so that
                                                        // reassignSelected has something to move to part 7.
                                                        m.attr[0] |= kSelectedBit;
                                                        reassignSelected(m, 7);
                                                    }},
                                         ChangeCase{"Rename", [](Model& m) { renamePart(m, 42, "wheels"); }},
                                         ChangeCase{"ReplaceEverything",
                                                    [](Model& m) {
                                                        // A 20-cell grid (800 triangles over 441 vertices,
                                                        // no lines) replaces every table, and the rename
                                                        // changes the name block too.
                                                        fillGrid(m, 20);
                                                        renamePart(m, 0, "grid");
                                                    }},
                                         ChangeCase{"DeleteLastVertexAndLine",
                                                    [](Model& m) {
                                                        // Only the counts drop; the rows stay in the arrays,
                                                        // but the saved file loses one vertex and one line.
                                                        m.vertexCount--;
                                                        m.lineCount--;
                                                    }}),
                         [](const testing::TestParamInfo<ChangeCase>& param) { return std::string(param.param.name); });

TEST(History, ANewChangeAfterUndoDropsTheRedoBranch) {
    Model m = startModel();
    History h;
    startHistory(h, m, kDocument);
    const std::vector<uint8_t> start = saved(m);
    DocumentState document = kDocument;
    // Two separate line steps; the undo below leaves the second one on the redo branch.
    addLine(m, {1, 1, 1}, {2, 2, 2});
    recordChange(h, m, kDocument);
    addLine(m, {3, 3, 3}, {4, 4, 4});
    recordChange(h, m, kDocument);
    ASSERT_TRUE(undoChange(h, m, document));
    EXPECT_TRUE(canRedo(h));

    // A new change made while a redo is available.
    m.attr[0] |= kSelectedBit;
    // Recording this change discards the undone second line, so the history becomes [first line,
    // selection].
    ASSERT_TRUE(recordChange(h, m, kDocument));
    const std::vector<uint8_t> branch = saved(m);
    EXPECT_FALSE(canRedo(h));
    EXPECT_FALSE(redoChange(h, m, document));
    EXPECT_EQ(saved(m), branch);
    ASSERT_TRUE(undoChange(h, m, document));
    ASSERT_TRUE(undoChange(h, m, document));
    EXPECT_EQ(saved(m), start);
    // Two steps remain: the first line and the selection; the dropped line step is gone.
    EXPECT_EQ(h.steps.size(), 2u);
}

TEST(History, TheBoundDropsTheOldestSteps) {
    Model m = startModel();
    // 40 cells give 41 * 41 = 1681 vertices.
    fillGrid(m, 40);  // 3200 triangles, 1681 vertices
    History h;
    startHistory(h, m, kDocument);
    // Each step moves every vertex: about 20 KB of flipped bytes.
    std::vector<std::vector<uint8_t>> states{saved(m)};
    for (int i = 0; i < 6; ++i) {
        // Changing every x rewrites all 1681 vertex rows in each step.
        for (int v = 0; v < m.vertexCount; ++v) m.vertices[v].x += 1.0f;
        ASSERT_TRUE(recordChange(h, m, kDocument));
        states.push_back(saved(m));
    }
    const size_t perStep = h.steps.back().memory;
    // At 12 bytes a vertex the moved rows are 12 * 1681 = 20172 bytes; the upper limit leaves
    // about a byte per vertex plus 1 KB for whatever else the step holds.
    EXPECT_GT(perStep, 12u * 1681);
    EXPECT_LT(perStep, 13u * 1681 + 1024);

    // Three and a half steps: with the seventh step added, the oldest are dropped until the total
    // fits, leaving three.
    h.memoryBound = 3 * perStep + perStep / 2;
    for (int v = 0; v < m.vertexCount; ++v) m.vertices[v].x += 1.0f;
    ASSERT_TRUE(recordChange(h, m, kDocument));
    states.push_back(saved(m));
    EXPECT_EQ(h.steps.size(), 3u);
    EXPECT_LE(h.memory, h.memoryBound);

    DocumentState document = kDocument;
    int undone = 0;
    while (undoChange(h, m, document)) ++undone;
    EXPECT_EQ(undone, 3);
    // states now holds 8 entries (start plus seven); undoing the 3 kept steps lands on states[4],
    // which is states[size - 4].
    EXPECT_EQ(saved(m), states[states.size() - 4]);
    // The start state was dropped with the oldest steps, so no reachable state is the one opened.
    EXPECT_TRUE(hasUnsavedChanges(h)) << "the opened state fell out of the history";

    // A step larger than the whole bound is kept, alone: the bound is passed by it.
    const std::vector<uint8_t> beforeClear = saved(m);
    // 100 bytes is smaller than any step here, so the next record exceeds the bound by itself.
    h.memoryBound = 100;
    clearModel(m);
    EXPECT_TRUE(recordChange(h, m, kDocument));
    // Every earlier step is dropped to make room, but the new one is kept even though it alone
    // passes the bound.
    EXPECT_EQ(h.steps.size(), 1u);
    ASSERT_TRUE(undoChange(h, m, document));
    EXPECT_EQ(saved(m), beforeClear);
    // The clear step was the only one kept, so nothing older can be undone.
    EXPECT_FALSE(undoChange(h, m, document));
}

// What a step keeps is what the change touched, not the model.
TEST(History, StepsKeepOnlyWhatTheChangeTouched) {
    Model m = startModel();
    // 100 cells give 20000 triangles over 101 * 101 = 10201 vertices.
    fillGrid(m, 100);  // 20000 triangles
    History h;
    startHistory(h, m, kDocument);
    // dataSize of the newest step is what it stores for the change, read after each record below.
    const auto stepData = [&]() { return h.steps.back().dataSize; };

    m.attr[12345] |= kSelectedBit;
    ASSERT_TRUE(recordChange(h, m, kDocument));
    EXPECT_EQ(stepData(), 1u) << "one selection byte";

    m.vertices[10].x = 99.0f;
    m.vertices[5000].y = 99.0f;
    ASSERT_TRUE(recordChange(h, m, kDocument));
    // Two floats of 4 bytes each at most; the two vertices lie far apart in the table.
    EXPECT_LE(stepData(), 8u) << "two moved coordinates";

    const int32_t triangles = m.triangleCount;
    addTriangle(m, {1000, 0, 0}, {0, 1000, 0}, {0, 0, 1000});
    ASSERT_TRUE(recordChange(h, m, kDocument));
    // addTriangle adds three vertices (3 * 12 bytes), one corner row (12), one attribute (1) and
    // one colour (2): 51 bytes in all.
    EXPECT_EQ(stepData(), 3u * 12 + 12 + 1 + 2) << "the appended rows only";
    // The step remembers the corner table's old length, 12 bytes per triangle before the append
    // (240000 here), so undo can cut the appended row off again.
    EXPECT_EQ(h.steps.back().oldLength[static_cast<int>(HistoryTable::Corners)], 12u * triangles);

    for (int32_t t = 0; t < m.triangleCount; ++t) m.attr[t] ^= kSelectedBit;
    ASSERT_TRUE(recordChange(h, m, kDocument));
    // Every attribute byte flipped; the step stores each once, one byte per triangle.
    EXPECT_EQ(stepData(), static_cast<size_t>(m.triangleCount)) << "the selection bytes, once";
}

// A file opened over a small model replaces its tables: the step keeps the small
// old tables instead of a copy of the new rows, and trades them with the shadow on
// undo and redo, counting what it holds at each turn.
TEST(History, AReplacedModelIsKeptAsItsOldTables) {
    Model m = startModel();
    History h;
    startHistory(h, m, kDocument);
    const std::vector<uint8_t> before = saved(m);
    // 100 cells give 20000 triangles over 10201 vertices, replacing the start scene's tables.
    fillGrid(m, 100);  // 20000 triangles, 10201 vertices
    const std::vector<uint8_t> after = saved(m);
    ASSERT_TRUE(recordChange(h, m, kDocument));
    // The step holds the small tables that were replaced, not the 20000 new triangles.
    EXPECT_LT(h.steps.back().memory, size_t{4096}) << "the start scene's rows";
    EXPECT_EQ(h.memory, h.steps.back().memory);

    DocumentState document = kDocument;
    ASSERT_TRUE(undoChange(h, m, document));
    EXPECT_EQ(saved(m), before);
    // Undo swaps the tables with the shadow, so the step now holds the grid: at least 12 corner +
    // 2 colour + 1 attribute bytes for each of 20000 triangles.
    EXPECT_GT(h.steps.back().memory, 15u * 20000) << "the step now holds the opened model";
    // The history's total is recounted at each swap and stays equal to the only step's size.
    EXPECT_EQ(h.memory, h.steps.back().memory);
    ASSERT_TRUE(redoChange(h, m, document));
    EXPECT_EQ(saved(m), after);
    // After the redo the shadow holds the grid again, so recording finds nothing new.
    EXPECT_FALSE(recordChange(h, m, kDocument)) << "the shadow is the opened model";
    m.vertices[77].x = -1.0f;
    ASSERT_TRUE(recordChange(h, m, kDocument));
    // One moved float, 4 bytes at most.
    EXPECT_LE(h.steps.back().dataSize, 4u) << "an edit after the open keeps only what it touched";
    ASSERT_TRUE(undoChange(h, m, document));
    ASSERT_TRUE(undoChange(h, m, document));
    // Two undos take back the vertex edit and then the open.
    EXPECT_EQ(saved(m), before);
}

TEST(History, AHundredStepsOfAHundredThousandTrianglesFitTheDefaultBound) {
    Model m = startModel();
    // 224 cells give 2 * 224 * 224 = 100352 triangles and 225 * 225 = 50625 vertices.
    fillGrid(m, 224);  // 100352 triangles, 50625 vertices
    History h;
    EXPECT_EQ(h.memoryBound, defaultHistoryBound());
    // 2 << 30 is 2 GiB; the default bound stays at or below it.
    EXPECT_LE(h.memoryBound, size_t{2} << 30);
    startHistory(h, m, kDocument);
    // Alternate steps that rewrite the whole model (" New") and restore it (open).
    Model full = m;
    for (int i = 0; i < 100; ++i) {
        // Even turns clear the model and odd turns put the grid back, so each step rewrites the
        // whole model.
        if (i % 2 == 0)
            clearModel(m);
        else
            m = full;
        ASSERT_TRUE(recordChange(h, m, kDocument));
    }
    // The default bound is large enough that none of the 100 steps is dropped.
    EXPECT_EQ(h.steps.size(), 100u);
    DocumentState document = kDocument;
    int undone = 0;
    while (undoChange(h, m, document)) ++undone;
    EXPECT_EQ(undone, 100);
    // 100 undos of alternating clear and restore end at the grid the history started with.
    EXPECT_EQ(saved(m), saved(full));
}

TEST(History, FileNameAndColourFlagComeBackOnlyWithAModelChange) {
    Model m = startModel();
    History h;
    startHistory(h, m, kDocument);
    // Save as and toggling the option alone make no step.
    const DocumentState renamed{"other.kv", true, {}};
    // A document change with no model change makes no step, but the history still records renamed
    // as the current document: the undo below hands it back.
    EXPECT_FALSE(recordChange(h, m, renamed));
    EXPECT_FALSE(canUndo(h));

    // An open: new tables, name and flag in one event.
    fillGrid(m, 3);
    const DocumentState opened{"grid.kv", false, {}};
    // The model and the document change together, so this step carries both the old and the new
    // document.
    ASSERT_TRUE(recordChange(h, m, opened));
    DocumentState document = opened;
    ASSERT_TRUE(undoChange(h, m, document));
    EXPECT_EQ(document, renamed);
    ASSERT_TRUE(redoChange(h, m, document));
    EXPECT_EQ(document, opened);

    // A step that changed neither keeps what the user set since.
    m.attr[0] |= kSelectedBit;
    ASSERT_TRUE(recordChange(h, m, opened));
    // The colour option is switched after the step was recorded; that step recorded opened on both
    // sides.
    document = DocumentState{"grid.kv", true, {}};
    ASSERT_TRUE(undoChange(h, m, document));
    // A step whose document did not change leaves the caller's document as it is.
    EXPECT_EQ(document, (DocumentState{"grid.kv", true, {}}));
}

TEST(History, UnsavedChangesFollowTheSavedState) {
    Model m = startModel();
    History h;
    // The first record on an unstarted history only starts it, so nothing is recorded as a change.
    EXPECT_FALSE(recordChange(h, m, kDocument)) << "the first record starts the history";
    EXPECT_TRUE(h.started);
    // The started state counts as saved.
    EXPECT_FALSE(hasUnsavedChanges(h));
    DocumentState document = kDocument;

    m.attr[0] |= kSelectedBit;
    recordChange(h, m, kDocument);
    EXPECT_TRUE(hasUnsavedChanges(h));
    undoChange(h, m, document);
    EXPECT_FALSE(hasUnsavedChanges(h)) << "back at the opened state";
    redoChange(h, m, document);
    EXPECT_TRUE(hasUnsavedChanges(h));

    markSaved(h);  // " Save": taken at the next record
    // No model change here: this record only takes the pending markSaved and marks the current
    // state as saved.
    recordChange(h, m, kDocument);
    EXPECT_FALSE(hasUnsavedChanges(h));
    undoChange(h, m, document);
    EXPECT_TRUE(hasUnsavedChanges(h));
    redoChange(h, m, document);
    EXPECT_FALSE(hasUnsavedChanges(h));

    // A saved state on a dropped redo branch never comes back.
    undoChange(h, m, document);
    m.colour[0] = 1;
    // A new step after the undo discards the redo branch, and the saved state with it.
    recordChange(h, m, kDocument);
    EXPECT_TRUE(hasUnsavedChanges(h));
    undoChange(h, m, document);
    // Neither state left in the history is the saved one.
    EXPECT_TRUE(hasUnsavedChanges(h));
}

// Each file keeps its own saved state: going back by undo to a state that another
// file holds on disk shows no unsaved changes, and a name nothing was saved to does.
TEST(History, EachFileKeepsItsSavedState) {
    Model m = startModel();
    History h;
    // The third member is the path each file is saved under; the saved states below are kept per
    // path.
    const DocumentState a{"a.kv", false, "/d/a.kv"}, b{"b.kv", false, "/d/b.kv"};
    startHistory(h, m, kDocument);
    fillGrid(m, 2);
    // markSaved followed by a record under a marks the opened grid as what a.kv holds.
    markSaved(h);  // open a.kv
    recordChange(h, m, a);
    m.attr[0] |= kSelectedBit;
    recordChange(h, m, a);
    EXPECT_TRUE(hasUnsavedChanges(h));
    fillGrid(m, 3);
    markSaved(h);  // open b.kv
    // Opening b.kv marks a new saved state for b's path without forgetting a's.
    recordChange(h, m, b);
    EXPECT_FALSE(hasUnsavedChanges(h));

    DocumentState document = b;
    ASSERT_TRUE(undoChange(h, m, document));
    EXPECT_EQ(document, a);
    // The undo leaves the model as it was after the selection, while a.kv holds the state before
    // it.
    EXPECT_TRUE(hasUnsavedChanges(h)) << "a.kv holds the state before the selection";
    ASSERT_TRUE(undoChange(h, m, document));
    EXPECT_FALSE(hasUnsavedChanges(h)) << "back at a.kv as opened";

    // A save as that failed: the model under a name it was never saved to.
    recordChange(h, m, DocumentState{"c.kv", false, "/d/c.kv"});
    EXPECT_TRUE(hasUnsavedChanges(h));
    recordChange(h, m, a);
    // Back under a's path, the same model matches what a.kv holds.
    EXPECT_FALSE(hasUnsavedChanges(h));
    forgetSavedState(h);  // something else written over a.kv
    EXPECT_TRUE(hasUnsavedChanges(h));
}

// A table's stamp moves when a record finds it changed and when an undo or redo
// replays it, and only then: readers keep what they derive from it meanwhile.
TEST(History, StampsMoveForTheTablesThatChange) {
    Model m = startModel();
    History h;
    startHistory(h, m, kDocument);
    // Returns a copy of the stamps so later changes can be compared against it.
    const auto stamps = [&] { return h.stamps; };
    // Compares one table's entry between two copies of the stamps.
    const auto moved = [](const auto& before, const auto& after, HistoryTable table) {
        return before[static_cast<int>(table)] != after[static_cast<int>(table)];
    };
    auto before = stamps();
    EXPECT_FALSE(recordChange(h, m, kDocument));
    EXPECT_EQ(stamps(), before) << "no change, no move";

    m.attr[1] |= kSelectedBit;
    recordChange(h, m, kDocument);
    auto after = stamps();
    EXPECT_TRUE(moved(before, after, HistoryTable::Attributes));
    EXPECT_FALSE(moved(before, after, HistoryTable::Vertices));
    EXPECT_FALSE(moved(before, after, HistoryTable::Corners));

    before = after;
    m.vertices[4].z = 25.0f;
    recordChange(h, m, kDocument);
    after = stamps();
    EXPECT_TRUE(moved(before, after, HistoryTable::Vertices));
    EXPECT_FALSE(moved(before, after, HistoryTable::Attributes));

    // Undo and then redo of the vertex step: each replays only the vertex table.
    for (const bool redo : {false, true}) {
        before = after;
        DocumentState document = kDocument;
        ASSERT_TRUE(redo ? redoChange(h, m, document) : undoChange(h, m, document));
        after = stamps();
        EXPECT_TRUE(moved(before, after, HistoryTable::Vertices));
        EXPECT_FALSE(moved(before, after, HistoryTable::Attributes));
    }
    before = after;
    startHistory(h, m, kDocument);
    // Restarting moves each table's stamp, so anything derived from the old tables is out of date.
    for (int t = 0; t < kHistoryTables; ++t) EXPECT_NE(stamps()[t], before[t]) << "a new start moves every stamp";
}

}  // namespace
