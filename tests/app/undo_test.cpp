// Undo and redo driven as a user drives them: every kind of model change made with
// scripted keys through the frame loop, then Ctrl+Z and Ctrl+Y, with " Save"
// writing the bytes of either side; the keys inside menus, prompts and number
// entry; the window title's unsaved-changes marker.
#include <gtest/gtest.h>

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
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                             static_cast<std::streamsize>(bytes.size()));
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
    ASSERT_NE(after, before) << "the row must change the model";

    pushKey(s.d, Key::kUndo);
    s.run();
    EXPECT_TRUE(s.showsStatus("Undone.                  "));
    EXPECT_EQ(s.save(), before);
    EXPECT_EQ(memdisplay::title(s.d).back(), '*') << "differs from what was just saved";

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

TEST(Undo, PicksOfVerticesThatAreGoneAreDropped) {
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
    EXPECT_EQ(L.pick[1], 3);
    EXPECT_EQ(L.pick[2], -1);
    EXPECT_EQ(L.pickCount, 0) << "a triangle tool chooses its corners again";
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

}  // namespace
