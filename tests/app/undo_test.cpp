// Undo and redo driven as a user drives them: every kind of model change made with
// scripted keys and clicks through the frame loop (files, part groups, the
// selection, primitives, transforms, the triangle tools, vertex editing and
// cutting), then Ctrl+Z and Ctrl+Y, with " Save"
// writing the bytes of either side; the keys inside menus, prompts and number
// entry; the window title's unsaved-changes marker.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <fstream>

#include "app/loop.h"
#include "model/kv_file.h"
#include "model/stl_file.h"
#include "platform/keys.h"
#include "test_support.h"
#include "ui/commands.h"
#include "ui/menu_tables.h"
#include "ui/screen_reading.h"

namespace {

using memdisplay::pushKey;
using memdisplay::pushText;

constexpr uint32_t kBlack = 0x000000, kStatus = 0x80C080;

void writeBytes(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A closed box of 12 triangles in its own part group and colours.
Model boxModel() {
    Model m;
    initModel(m);
    clearModel(m);
    m.currentColour = 0x7C00;
    const Vec3 p[8] = {{0, 0, 0}, {8, 0, 0}, {8, 8, 0}, {0, 8, 0}, {0, 0, 8}, {8, 0, 8}, {8, 8, 8}, {0, 8, 8}};
    addQuad(m, p[0], p[3], p[2], p[1], Winding::A, 2);
    addQuad(m, p[4], p[5], p[6], p[7], Winding::A, 2);
    addQuad(m, p[0], p[1], p[5], p[4], Winding::A, 2);
    addQuad(m, p[1], p[2], p[6], p[5], Winding::A, 2);
    addQuad(m, p[2], p[3], p[7], p[6], Winding::A, 2);
    addQuad(m, p[3], p[0], p[4], p[7], Winding::A, 2);
    renamePart(m, 2, "box");
    return m;
}

// The files the rows open and load: a KV file saved with model colours on, and
// the same box as STL.
void writeFixtureFiles() {
    const Model box = boxModel();
    writeBytes("box.kv", writeKorv(box, true));
    writeBytes("box.stl", writeStl(box));
}

struct UndoSession {
    TempDir dir;
    InDirectory inside{dir.path};
    TestEditor t;
    Editor& e = t.editor;
    Display& d = t.display;

    UndoSession() { writeFixtureFiles(); }

    // From the File menu: " Open", "filename Entry", the name typed.
    void openByName(const std::string& name) {
        pushKey(d, "o");
        pushKey(d, "e");
        pushText(d, name + "\r");
    }
    // The Edit menu with the keyboard, then its item with this hotkey.
    void editMenuItem(const char* hotkey) {
        pressAlt(d);
        pushKey(d, Key::kRight);  // "  Edit"
        pushKey(d, Key::kDown);
        pushKey(d, hotkey);
    }
    // "part Names" and Enter on its first line: the prompt for the name of group 0.
    void renameFirstPart() {
        editMenuItem("n");
        pushKey(d, Key::kDown);
        pushKey(d, Key::kDown);
        pushKey(d, Key::kEnter);
    }
    void key(const std::string& k) { pushKey(d, k); }
    // Alt gives the keyboard to the bar, so the menu the F key opens takes it.
    void focusMenu(const std::string& fKey) {
        pressAlt(d);
        pushKey(d, fKey);
    }
    // Activates the field with this hotkey and types each value, TAB between them.
    void type(const std::string& hotkey, const std::string& values) {
        pushKey(d, hotkey);
        pushText(d, values + "\r");
    }
    // "create Primitive", the kind's hotkey, the fields from the one with
    // `fieldHotkey` on (none when empty), then ".... create ....".
    void createPrimitive(const char* kind, const std::string& fieldHotkey, const std::string& values) {
        focusMenu(Key::kF2);
        pushKey(d, kind);
        if (!fieldHotkey.empty()) type(fieldHotkey, values);
        pushKey(d, ".");
    }
    // "Actions" (F4), then its entry with this hotkey.
    void action(const char* hotkey) {
        focusMenu(Key::kF4);
        pushKey(d, hotkey);
    }
    // "Misc tools" (F5), then its entry with this hotkey.
    void miscTool(const char* hotkey) {
        focusMenu(Key::kF5);
        pushKey(d, hotkey);
    }
    void clickVertex(int32_t v) { clickAt(d, vertexScreenX(e, v), vertexScreenY(e, v)); }
    // "vert edIt" with "[_] vert Selectr" on, and a click on vertex v: pick 2 and X1..Z1.
    void pointAt(int32_t v) {
        miscTool("i");
        pushKey(d, "s");
        clickVertex(v);
    }
    // "Guillotine" through (5, 5, 10), then the plane with this hotkey.
    void guillotine(const char* planeHotkey) {
        miscTool("g");
        type("1", "5\t5\t10");
        pushKey(d, planeHotkey);
    }
    void run() { runLoop(e); }
    // " Save", the real command: writes the current file; returns its name and bytes.
    std::string save() {
        runCommand(e, Command::Save);
        return e.currentFileName + ":" + fileBytes(e.currentFileName);
    }
    bool showsStatus(std::string_view text) { return screen::showsText(d, 23, 1, text, kStatus, kBlack); }
};

// One kind of change: what is set up before the history starts, then the keys
// that make the change. Rows for further commands go here too: a script of the
// keys a user presses (menu hotkeys, fields typed, clicks), nothing more.
struct ChangeRow {
    const char* name;
    void (*prepare)(Editor&);
    void (*script)(UndoSession&);
};

void PrintTo(const ChangeRow& row, std::ostream* out) { *out << row.name; }

void selectFirstTwo(Editor& e) {
    e.model.attr[0] |= kSelectedBit;
    e.model.attr[1] |= kSelectedBit;
}

// The first side of the pyramid (0, 1, 4), which leans and has depth on every axis.
void selectASide(Editor& e) { e.model.attr[2] |= kSelectedBit; }

void selectAll(Editor& e) {
    for (int32_t t = 0; t < e.model.triangleCount; ++t) e.model.attr[t] |= kSelectedBit;
}

// Vertex 7 repeats vertex 3, so the clean-up has one to join.
void repeatAVertex(Editor& e) { e.model.vertices[7] = e.model.vertices[3]; }

const ChangeRow kChangeRows[] = {
    {"InvertSelectionF6", nullptr, [](UndoSession& s) { pushKey(s.d, Key::kF6); }},
    {"ClearSelectionF8", selectFirstTwo, [](UndoSession& s) { pushKey(s.d, Key::kF8); }},
    {"SelectByPartGroup", nullptr,
     [](UndoSession& s) {
         pressAlt(s.d);
         pushKey(s.d, Key::kF3);
         pushKey(s.d, "b");  // "By part group"
         pushKey(s.d, Key::kDown);
         pushKey(s.d, Key::kDown);  // the first part-group line, group 0
         pushKey(s.d, Key::kEnter);
     }},
    {"ReassignTo",
     [](Editor& e) {
         selectFirstTwo(e);
         e.menus.groupSelector[kMenuActions] = 7;
     },
     [](UndoSession& s) {
         pressAlt(s.d);
         pushKey(s.d, Key::kF4);
         pushKey(s.d, "n");  // "reassigN to"
     }},
    {"RenamePart", nullptr,
     [](UndoSession& s) {
         s.renameFirstPart();
         pushText(s.d, "wheels\r");
     }},
    {"New", nullptr,
     [](UndoSession& s) {
         openFileMenu(s.d);
         pushKey(s.d, "n");
     }},
    {"OpenKvFile", nullptr,
     [](UndoSession& s) {
         openFileMenu(s.d);
         s.openByName("box.kv");
     }},
    {"ImportStl", nullptr,
     [](UndoSession& s) {
         openFileMenu(s.d);
         s.openByName("box.stl");
         memdisplay::pushMouse(s.d, 700, 500, 0);  // the one key poll of the import's progress row
     }},
    {"StlImportStoppedWithEsc", nullptr,
     [](UndoSession& s) {
         openFileMenu(s.d);
         s.openByName("box.stl");
         pushKey(s.d, Key::kEsc);  // read by the progress row
     }},
    {"LoadPart", nullptr,
     [](UndoSession& s) {
         s.editMenuItem("l");  // "Load part from"
         pushText(s.d, "box.kv\r");
     }},
    // "create Primitive": every kind, with typed fields or the start values.
    {"NewVertex", nullptr, [](UndoSession& s) { s.createPrimitive("x", "1", "3\t4\t5"); }},
    {"NewLine", nullptr, [](UndoSession& s) { s.createPrimitive("l", "1", "0\t0\t0\t5\t0\t0"); }},
    {"NewTriangle", nullptr, [](UndoSession& s) { s.createPrimitive("t", "1", "0\t0\t0\t5\t0\t0\t0\t5\t0"); }},
    {"NewQuad", nullptr, [](UndoSession& s) { s.createPrimitive("a", "1", "0\t0\t0\t5\t0\t0\t5\t5\t0\t0\t5\t0"); }},
    {"NewCube", nullptr, [](UndoSession& s) { s.createPrimitive("u", "1", "40\t0\t0\t20"); }},
    {"NewDisc", nullptr, [](UndoSession& s) { s.createPrimitive("d", "", ""); }},
    {"NewCylinder", nullptr, [](UndoSession& s) { s.createPrimitive("y", "", ""); }},
    {"NewCone", nullptr, [](UndoSession& s) { s.createPrimitive("o", "", ""); }},
    {"NewRing", nullptr, [](UndoSession& s) { s.createPrimitive("r", "a", "4\t6"); }},  // rAdius2, sIdes
    {"NewVertexByMousePlot", nullptr,
     [](UndoSession& s) {
         s.focusMenu(Key::kF2);
         s.key("x");
         s.key("m");              // "[_] Mouse plot"
         s.key("1");              // X1 starts the plot tool
         clickAt(s.d, 400, 370);  // on the pyramid's side
     }},
    // The selection.
    {"SelectEntireModel", nullptr,
     [](UndoSession& s) {
         s.focusMenu(Key::kF3);
         s.key("n");  // "sl. eNtire model"
     }},
    {"ClearSelectionFromTheMenu", selectFirstTwo,
     [](UndoSession& s) {
         s.focusMenu(Key::kF3);
         s.key("l");  // "cLear selection"
     }},
    {"SelectConnected", selectFirstTwo,
     [](UndoSession& s) {
         s.focusMenu(Key::kF3);
         s.key("c");  // "select Connected"
     }},
    {"SplitShells", selectFirstTwo,  // the base is one shell: it gets group 1 and a name
     [](UndoSession& s) {
         s.focusMenu(Key::kF3);
         s.key("h");  // "split sHells"
     }},
    {"RubberBand", nullptr,
     [](UndoSession& s) {
         s.focusMenu(Key::kF3);
         s.key("t");  // "[_] select Tool"
         dragAcross(s.d, 430, 395, 402, 372);
     }},
    // The Actions on the selection.
    {"MoveSelection", selectFirstTwo,
     [](UndoSession& s) {
         s.action("m");
         s.type("5", "1\t2\t3");  // X5, Y5, Z5
         s.key(".");
     }},
    {"MoveSelectionToAbsolute", selectASide,
     [](UndoSession& s) {
         s.action("m");
         clickMenuItem(s.d, s.e, 11, 94);  // "[_] absolute co."
         s.type("5", "10\t20\t5");
         s.key(".");
     }},
    {"DuplicateWithWalls", selectFirstTwo,
     [](UndoSession& s) {
         s.action("u");
         s.key("c");  // "[_]Connect edges"
         s.type("5", "0\t0\t10");
         s.key(".");
     }},
    {"RotateSelection", selectASide,
     [](UndoSession& s) {
         s.action("r");
         s.type("2", "1\t0.5\t0.25");  // the three angles
         s.key(".");
     }},
    {"ScaleSelection", selectASide,
     [](UndoSession& s) {
         s.action("l");
         clickMenuItem(s.d, s.e, 14, 93);  // "selection center"
         s.type("2", "2\t3\t4");
         s.key(".");
     }},
    {"FlipX", selectASide, [](UndoSession& s) { s.action("x"); }},
    {"FlipY", selectASide, [](UndoSession& s) { s.action("y"); }},
    {"FlipZ", selectASide, [](UndoSession& s) { s.action("z"); }},
    {"ReverseFaces", selectFirstTwo, [](UndoSession& s) { s.action("a"); }},
    {"DeleteSelection", selectFirstTwo,
     [](UndoSession& s) {
         s.action("d");
         s.key(".");
     }},
    {"DeleteSelectionRemovingVerts", selectAll,
     [](UndoSession& s) {
         s.action("d");
         clickMenuItem(s.d, s.e, 21, 95);  // "[_] remove verts"
         s.key(".");
     }},
    {"ChangeColour", selectFirstTwo,
     [](UndoSession& s) {
         s.action("c");
         s.type("r", "31\t8\t3");
         s.key(".");
     }},
    {"Rainbow", selectAll,
     [](UndoSession& s) {
         s.action("c");
         s.key("o");  // "rainbOw"
     }},
    // The triangle tools, clicked on the picture.
    {"ManualTriangleClicks", nullptr,
     [](UndoSession& s) {
         s.miscTool("m");
         for (int32_t v : {0, 1, 2}) s.clickVertex(v);
     }},
    {"ManualFanClicks", nullptr,
     [](UndoSession& s) {
         s.miscTool("f");
         for (int32_t v : {2, 1, 0}) s.clickVertex(v);
     }},
    {"AutoTriangleClick", nullptr,
     [](UndoSession& s) {
         s.miscTool("a");
         s.clickVertex(0);
     }},
    {"DeleteLastVert", nullptr, [](UndoSession& s) { s.miscTool("d"); }},
    {"DeleteLastTriangle", nullptr, [](UndoSession& s) { s.miscTool("t"); }},
    {"DeleteLastLine", nullptr, [](UndoSession& s) { s.miscTool("l"); }},
    // The vertex editor on the pyramid's apex.
    {"VertexMoveToAbsolute", nullptr,
     [](UndoSession& s) {
         s.pointAt(4);
         s.type("1", "5\t-6\t7.5");
         clickMenuItem(s.d, s.e, 25, 115);  // "Move to absolute": its hotkey is Mouse plot's
     }},
    {"VertexMoveToOffset", nullptr,
     [](UndoSession& s) {
         s.pointAt(4);
         s.type("5", "0\t0\t1");
         s.key("o");  // "mOve to offset"
     }},
    {"DeleteVert", nullptr,
     [](UndoSession& s) {
         s.pointAt(4);
         s.key("d");
     }},
    {"CreateAtOffset", nullptr,
     [](UndoSession& s) {
         s.pointAt(4);
         s.type("5", "1\t2\t3");
         s.key("c");
     }},
    {"VertCleanup", repeatAVertex, [](UndoSession& s) { s.miscTool("c"); }},
    // The cutting tools.
    {"SliceXyPlane", nullptr, [](UndoSession& s) { s.guillotine("s"); }},
    {"SliceYzPlane", nullptr, [](UndoSession& s) { s.guillotine("l"); }},
    {"SliceXzPlane", nullptr, [](UndoSession& s) { s.guillotine("i"); }},
    {"DrillPress", nullptr,
     [](UndoSession& s) {
         s.miscTool("r");
         s.type("1", "5\t-5\t3\t0.2");  // X1, Y1, Radius1, slice siZe
         s.key(".");
     }},
};

class UndoEveryChange : public testing::TestWithParam<ChangeRow> {};

TEST_P(UndoEveryChange, UndoAndRedoSaveTheBytesOfEitherSide) {
    const ChangeRow& row = GetParam();
    UndoSession s;
    if (row.prepare != nullptr) row.prepare(s.e);
    s.run();  // the first pass starts the history
    const std::string before = s.save();

    row.script(s);
    s.run();
    const std::string after = s.save();
    const std::string afterName = s.e.currentFileName;
    ASSERT_NE(after, before) << "the row must change the model";

    pushKey(s.d, Key::kUndo);
    s.run();
    EXPECT_TRUE(s.showsStatus("Undone.                  "));
    // The title names the file just saved, which differs from the model; or, where
    // the undo brought the earlier name back, that file, which holds the model.
    const bool sameFile = s.e.currentFileName == afterName;
    EXPECT_EQ(memdisplay::title(s.d).back() == '*', sameFile);
    EXPECT_EQ(s.save(), before);

    pushKey(s.d, Key::kRedo);
    s.run();
    EXPECT_TRUE(s.showsStatus("Redone.                  "));
    EXPECT_EQ(s.save(), after);

    // Back and forth again, from whatever menu has the keyboard now.
    pushKey(s.d, Key::kUndo);
    pushKey(s.d, Key::kRedo);
    pushKey(s.d, Key::kUndo);
    s.run();
    EXPECT_EQ(s.save(), before);
}

INSTANTIATE_TEST_SUITE_P(Loop, UndoEveryChange, testing::ValuesIn(kChangeRows),
                         [](const testing::TestParamInfo<ChangeRow>& param) { return std::string(param.param.name); });

TEST(Undo, ANewChangeDropsWhatCouldHaveBeenRedone) {
    UndoSession s;
    pushKey(s.d, Key::kF6);
    pushKey(s.d, Key::kUndo);
    pushKey(s.d, Key::kF6);
    pushKey(s.d, Key::kF6);  // two changes after the undo: the old F6 is gone
    pushKey(s.d, Key::kUndo);
    s.run();
    const std::string selected = s.save();
    pushKey(s.d, Key::kRedo);
    pushKey(s.d, Key::kUndo);
    s.run();
    EXPECT_EQ(s.save(), selected);
    pushKey(s.d, Key::kUndo);
    pushKey(s.d, Key::kUndo);  // nothing left
    s.run();
    EXPECT_TRUE(s.showsStatus("Nothing to undo.         "));
    EXPECT_EQ(s.e.model.attr[0], 0) << "the start-up model, unselected";
}

TEST(Undo, CameraKeysBetweenChangesAreNoSteps) {
    UndoSession s;
    pushKey(s.d, Key::kF6);
    s.run();
    const std::string selected = s.save();
    const float turnBefore = s.e.camera.cxy;
    pushKey(s.d, Key::kRight);
    pushKey(s.d, Key::kRight);
    pushKey(s.d, Key::kUp);
    pushKey(s.d, Key::kUndo);  // the selection, not a turn of the view
    s.run();
    EXPECT_NE(s.e.camera.cxy, turnBefore) << "the view stays turned";
    EXPECT_EQ(s.e.model.attr[0], 0);
    pushKey(s.d, Key::kRedo);
    s.run();
    EXPECT_EQ(s.save(), selected);
    pushKey(s.d, Key::kUndo);
    pushKey(s.d, Key::kUndo);
    s.run();
    EXPECT_TRUE(s.showsStatus("Nothing to undo.         "));
}

// Moving about the menus changes nothing the history keeps, so the loop does not
// compare the model with it (a pass over the whole model); a change made right
// after is still found and is one step of its own.
TEST(Undo, MovingAboutTheMenusComparesNothing) {
    UndoSession s;
    s.run();
    const std::vector<uint8_t> start = writeKorv(s.e.model, true);
    const uint64_t compared = s.e.history.comparisons;
    pressAlt(s.d);
    for (const std::string& k : {Key::kRight, Key::kRight, Key::kLeft, Key::kDown, Key::kDown, Key::kUp, Key::kTab,
                                 Key::kCtrlF4, Key::kF2, Key::kF3, Key::kDown, Key::kF4, Key::kF5, Key::kCtrlF4})
        pushKey(s.d, k);
    s.run();
    EXPECT_EQ(s.e.history.comparisons, compared);
    EXPECT_EQ(writeKorv(s.e.model, true), start);
    EXPECT_GT(s.e.menus.entryCount, 0);

    pushKey(s.d, Key::kF6);  // invert the selection: a change
    s.run();
    EXPECT_GT(s.e.history.comparisons, compared);
    EXPECT_NE(writeKorv(s.e.model, true), start);
    pushKey(s.d, Key::kUndo);
    s.run();
    EXPECT_EQ(writeKorv(s.e.model, true), start);
}

TEST(Undo, CtrlZNeverReachesTheSizeHotkey) {
    UndoSession s;
    Editor& e = s.e;
    pressAlt(s.d);
    pushKey(s.d, Key::kF2);  // "create Primitive" with the keyboard
    pushKey(s.d, "u");       // "new cUbe": its menu has "siZe" with the hotkey "z"
    pushKey(s.d, Key::kUndo);
    pushKey(s.d, "5");
    s.run();
    EXPECT_EQ(e.menus.keyFocus, 9);
    EXPECT_TRUE(s.showsStatus("Nothing to undo.         "));
    const float size = floatSlot(e.values, Slot::Size);
    EXPECT_NE(size, 5.0f) << "no number entry was started";

    pushKey(s.d, Key::kRedo);
    pushKey(s.d, "5");
    pushKey(s.d, "z");  // the plain letter is the hotkey
    pushText(s.d, "7\r");
    s.run();
    EXPECT_EQ(floatSlot(e.values, Slot::Size), 7.0f);
    EXPECT_FALSE(canUndo(e.history));
}

TEST(Undo, KeysDoNothingInsideThePromptOrANumberBeingTyped) {
    UndoSession s;
    Editor& e = s.e;
    pushKey(s.d, Key::kF6);
    s.renameFirstPart();
    pushText(s.d, "ab");
    pushKey(s.d, Key::kUndo);
    pushKey(s.d, Key::kRedo);
    pushText(s.d, "c\r");
    s.run();
    EXPECT_EQ(std::string(e.model.partNames[0].data(), 4), std::string("abc\0", 4));
    EXPECT_NE(e.model.attr[0] & kSelectedBit, 0) << "F6 was not undone";

    pushKey(s.d, Key::kF2);
    pushKey(s.d, "u");
    pushKey(s.d, "1");  // "X1"
    pushText(s.d, "1");
    pushKey(s.d, Key::kUndo);
    pushText(s.d, "2\r");
    s.run();
    EXPECT_EQ(floatSlot(e.values, Slot::X1), 12.0f);
    EXPECT_NE(e.model.attr[0] & kSelectedBit, 0);

    pushKey(s.d, Key::kUndo);  // the rename, then F6
    pushKey(s.d, Key::kUndo);
    s.run();
    EXPECT_EQ(e.model.partNames[0][0], 'd') << "\"default\" again";
    EXPECT_EQ(e.model.attr[0] & kSelectedBit, 0);
}

TEST(Undo, PicksAreDroppedWhenTheVertexTableChanges) {
    UndoSession s;
    LoopState& L = s.e.loop;
    s.editMenuItem("l");
    pushText(s.d, "box.kv\r");
    s.run();
    ASSERT_EQ(s.e.model.vertexCount, 9 + 8 * 3) << "the box appended, its quads' corners unshared";
    L.pick[0] = 12;
    L.pick[1] = 3;
    L.pick[2] = 20;
    L.pickCount = 2;
    pushKey(s.d, Key::kUndo);
    s.run();
    EXPECT_EQ(L.pick[0], -1);
    EXPECT_EQ(L.pick[1], -1) << "still a vertex, but perhaps another point now";
    EXPECT_EQ(L.pick[2], -1);
    EXPECT_EQ(L.pickCount, 0) << "a triangle tool chooses its corners again";

    // An undo that leaves the vertices alone keeps the picks.
    L.pick[2] = 3;
    pushKey(s.d, Key::kF6);
    pushKey(s.d, Key::kUndo);
    s.run();
    EXPECT_EQ(L.pick[2], 3);
}

// The vertex editor after an undo that brought a deleted vertex back: the apex was
// pointed at while it was vertex 3; after the undo it is vertex 4 again, and vertex
// 3 is a base corner. The commands that act on the pointed vertex must not act on
// the base corner: the undo ended the pick, so they do nothing.
struct VertexCommandRow {
    const char* name;
    void (*script)(UndoSession&);
};
void PrintTo(const VertexCommandRow& row, std::ostream* out) { *out << row.name; }

const VertexCommandRow kVertexCommandRows[] = {
    {"DeleteVert", [](UndoSession& s) { s.key("d"); }},
    {"MoveToAbsolute", [](UndoSession& s) { clickMenuItem(s.d, s.e, 25, 115); }},
    {"MoveToOffset",
     [](UndoSession& s) {
         s.type("5", "1\t1\t1");
         s.key("o");
     }},
};

class VertexCommandAfterUndo : public testing::TestWithParam<VertexCommandRow> {};

TEST_P(VertexCommandAfterUndo, ActsOnNoOtherVertex) {
    UndoSession s;
    s.run();
    s.pointAt(0);
    s.key("d");  // a base corner goes, with its three triangles
    s.run();
    ASSERT_EQ(s.e.model.vertexCount, 8);
    s.pointAt(3);  // the apex, now vertex 3
    s.run();
    const Vec3 x1 = readPoint(s.e.values, Slot::X1);
    ASSERT_TRUE(x1.x == 0 && x1.y == 0 && x1.z == 20) << "X1..Z1 show the apex";
    pushKey(s.d, Key::kUndo);
    s.run();
    const std::string restored = s.save();
    GetParam().script(s);
    s.run();
    EXPECT_EQ(s.save(), restored) << "the model is as the undo left it";
}

INSTANTIATE_TEST_SUITE_P(Loop, VertexCommandAfterUndo, testing::ValuesIn(kVertexCommandRows),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(Undo, AChangeLargerThanTheBoundCanStillBeUndone) {
    UndoSession s;
    s.run();
    const std::string before = s.save();
    s.e.history.memoryBound = 100;  // smaller than any step
    pushKey(s.d, Key::kF6);
    pushKey(s.d, Key::kF6);
    s.run();
    pushKey(s.d, Key::kUndo);
    s.run();
    EXPECT_TRUE(s.showsStatus("Undone.                  "));
    pushKey(s.d, Key::kUndo);
    s.run();
    EXPECT_TRUE(s.showsStatus("Nothing to undo.         ")) << "only the newest step is kept";
    EXPECT_NE(s.save(), before);
}

TEST(Undo, TitleMarksChangesSinceTheLastOpenOrSave) {
    UndoSession s;
    const auto title = [&] { return memdisplay::title(s.d); };
    s.run();
    EXPECT_EQ(title(), "KORVEN - default.kv");
    pushKey(s.d, Key::kF6);
    s.run();
    EXPECT_EQ(title(), "KORVEN - default.kv *");
    pushKey(s.d, Key::kUndo);
    s.run();
    EXPECT_EQ(title(), "KORVEN - default.kv") << "back at the saved state";
    pushKey(s.d, Key::kRedo);
    s.run();
    EXPECT_EQ(title(), "KORVEN - default.kv *");

    openFileMenu(s.d);
    pushKey(s.d, "a");  // " save As"
    pushText(s.d, "mine.kv\r");
    s.run();
    EXPECT_EQ(title(), "KORVEN - mine.kv");
    pushKey(s.d, Key::kF6);
    pushKey(s.d, "s");  // " Save" in the File menu, which still has the keyboard
    s.run();
    EXPECT_EQ(title(), "KORVEN - mine.kv");
    pushKey(s.d, Key::kUndo);
    s.run();
    EXPECT_EQ(title(), "KORVEN - mine.kv *");

    // An opened file is the saved state; undoing the open brings the old name back.
    s.openByName("box.kv");
    s.run();
    EXPECT_EQ(title(), "KORVEN - box.kv");
    EXPECT_TRUE(optionSet(s.e.values, Flag::ModelColors)) << "the file's colour flag";
    pushKey(s.d, Key::kUndo);
    s.run();
    EXPECT_EQ(title(), "KORVEN - mine.kv *");
    EXPECT_FALSE(optionSet(s.e.values, Flag::ModelColors));
}

// The mark says whether the model differs from the file the title names, as it is
// on disk: each file keeps its own saved state through undo, a save as that failed
// names a file that holds nothing of the model, and an export over the file makes
// it something else.
TEST(Undo, TitleMarkFollowsTheFileTheTitleNames) {
    UndoSession s;
    const auto title = [&] { return memdisplay::title(s.d); };
    writeBytes("other.kv", writeKorv(boxModel(), false));
    openFileMenu(s.d);
    s.openByName("box.kv");
    pushKey(s.d, Key::kF6);
    s.run();
    EXPECT_EQ(title(), "KORVEN - box.kv *");
    openFileMenu(s.d);
    s.openByName("other.kv");
    s.run();
    EXPECT_EQ(title(), "KORVEN - other.kv");
    pushKey(s.d, Key::kUndo);
    s.run();
    EXPECT_EQ(title(), "KORVEN - box.kv *");
    pushKey(s.d, Key::kUndo);
    s.run();
    EXPECT_EQ(title(), "KORVEN - box.kv") << "the model is box.kv as on disk";

    openFileMenu(s.d);
    pushKey(s.d, "a");  // " save As" into a directory that does not exist
    pushText(s.d, "no/such/dir.kv\r");
    s.run();
    EXPECT_TRUE(s.showsStatus("Error: can't open file   "));
    EXPECT_EQ(title(), "KORVEN - no/such/dir.kv *");

    openFileMenu(s.d);
    pushKey(s.d, "a");
    pushText(s.d, "box.kv\r");
    s.run();
    EXPECT_EQ(title(), "KORVEN - box.kv");
    pushKey(s.d, "p");  // " exPort stl" over the file just saved
    pushText(s.d, "box.kv\r");
    s.run();
    EXPECT_TRUE(s.showsStatus("File saved.              "));
    EXPECT_EQ(title(), "KORVEN - box.kv *");
}

}  // namespace

namespace {

// The address space this process has now, in bytes.
size_t addressSpaceInUse() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmSize:", 0) == 0) return static_cast<size_t>(std::stoull(line.substr(7))) * 1024;
    return 0;
}

// Duplicating the whole model with walls doubles it each time; under a memory
// limit one duplicate fails half-way. The editor says so, the model is as the
// last complete duplicate left it, and undo goes on working.
[[maybe_unused]] void duplicateUntilMemoryRunsOut() {
    UndoSession s;
    s.run();
    rlimit limit{};
    getrlimit(RLIMIT_AS, &limit);
    limit.rlim_cur = addressSpaceInUse() + (size_t{120} << 20);
    if (setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(3);
    s.focusMenu(Key::kF3);
    s.key("n");  // "sl. eNtire model"
    s.action("u");
    s.key("c");  // "[_]Connect edges"
    s.type("5", "0\t0\t10");
    for (int i = 0; i < 40; ++i) s.key(".");
    s.run();
    if (!s.showsStatus("Error: out of memory     ")) std::_Exit(4);
    const int32_t triangles = s.e.model.triangleCount;
    // Each complete duplicate left 6 * 2^k triangles plus walls: a whole number of
    // steps, the same as the history's last record.
    if (s.e.history.shadow[static_cast<int>(HistoryTable::Corners)].size() != size_t(triangles) * 12) std::_Exit(5);
    pushKey(s.d, Key::kUndo);
    s.run();
    if (!s.showsStatus("Undone.                  ")) std::_Exit(6);
    if (s.e.model.triangleCount >= triangles) std::_Exit(7);
    std::_Exit(0);
}

TEST(Undo, RunningOutOfMemoryPutsTheModelBack) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reserves more address space than the limit allows";
#else
    EXPECT_EXIT(duplicateUntilMemoryRunsOut(), testing::ExitedWithCode(0), "");
#endif
}

}  // namespace

namespace {

// A disc of 9,999,999 sides (the field's largest) under an address-space limit
// far below what it needs: refused before anything changes.
[[maybe_unused]] void refuseDiscBeyondTheLimit() {
    UndoSession s;
    s.run();
    const std::string before = s.save();
    rlimit limit{};
    getrlimit(RLIMIT_AS, &limit);
    limit.rlim_cur = addressSpaceInUse() + (size_t{200} << 20);
    if (setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(3);
    s.createPrimitive("d", "i", "9999999");
    s.run();
    if (!s.showsStatus("Error: out of memory     ")) std::_Exit(4);
    if (s.save() != before) std::_Exit(5);
    std::_Exit(0);
}

TEST(Undo, ADiscTooLargeForMemoryIsRefusedAndTheLargestThatFitsIsMade) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reserves more address space than the limit allows";
#else
    EXPECT_EXIT(refuseDiscBeyondTheLimit(), testing::ExitedWithCode(0), "");
    UndoSession s;
    s.createPrimitive("d", "i", "9999999");
    s.run();
    EXPECT_EQ(s.e.model.triangleCount, 6 + 9999999);
    EXPECT_EQ(s.e.model.vertexCount, 9 + 1 + 9999999);
#endif
}

}  // namespace
