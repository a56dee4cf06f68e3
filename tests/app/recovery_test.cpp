// Recovery copies driven through the frame loop: written as the editor ends with
// unsaved changes (the close key, an end signal) and while it is idle, found and
// loaded by the next editor with the File menu, dropped once nothing is unsaved;
// two editors at once; a state folder that cannot be written.
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>

#include "app/loop.h"
#include "app/recovery_keeper.h"
#include "model/kv_file.h"
#include "model/recovery.h"
#include "platform/keys.h"
#include "screen_reading.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using memdisplay::pushKey;
using memdisplay::pushMouse;
using memdisplay::pushText;

constexpr uint32_t kBlack = 0x000000, kStatus = 0x80C080;

// The recovery files (copies, names, locks) in the state folder.
std::vector<std::string> recoveryFiles(const fs::path& state) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(state, ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

size_t countWithExtension(const fs::path& state, const std::string& extension) {
    size_t n = 0;
    for (const std::string& name : recoveryFiles(state)) n += fs::path(name).extension() == extension;
    return n;
}

struct RecoveryTest : testing::Test {
    TempDir dir;
    InDirectory inside{dir.path};
    fs::path state = dir.path / "state" / "korven";

    // An editor with its recovery copies in `state`.
    std::unique_ptr<TestEditor> startEditor() {
        auto t = std::make_unique<TestEditor>();
        startRecovery(t->editor, state.string());
        return t;
    }
    // File menu from the keyboard, then the item with this hotkey.
    static void fileMenu(Display& d, const std::string& hotkey) {
        pressAlt(d);
        pushKey(d, Key::kDown);
        pushKey(d, hotkey);
    }
    // " save As" the name, then " New": the model differs from its file.
    static void saveThenClear(Display& d, const std::string& name) {
        fileMenu(d, "a");
        pushText(d, name + "\r");
        pushKey(d, "n");
    }
    // The editor process ends: its lock goes with it.
    static void endProcess(Editor& e) {
        ::close(e.recovery.lockFd);
        e.recovery.lockFd = -1;
    }
};

TEST_F(RecoveryTest, EndingWithUnsavedChangesLeavesACopyTheNextEditorLoads) {
    auto first = startEditor();
    saveThenClear(first->display, "work.kv");
    runLoop(first->editor);  // the script ends with the close key
    ASSERT_EQ(countWithExtension(state, ".kv"), 1u);
    EXPECT_EQ(countWithExtension(state, ".name"), 1u);
    const std::vector<uint8_t> expected = writeKorv(first->editor.model, false);
    endProcess(first->editor);

    auto second = startEditor();
    Editor& e = second->editor;
    EXPECT_EQ(e.loop.statusMessage, Status::RecoveryFound) << "the start-up picture says so";
    fileMenu(second->display, "c");  // " reCovery copy"
    runLoop(e);
    EXPECT_TRUE(screen::showsText(second->display, 23, 1, "Recovery copy loaded.    ", kStatus, kBlack));
    EXPECT_EQ(writeKorv(e.model, false), expected);
    EXPECT_EQ(e.currentFileName, "work.kv");
    EXPECT_EQ(memdisplay::title(second->display), "KORVEN - work.kv *");
    EXPECT_EQ(countWithExtension(state, ".name"), 1u) << "the loaded copy is gone; this editor keeps its own";

    // Saving leaves nothing to recover; a third editor finds nothing.
    fileMenu(second->display, "s");
    runLoop(e);
    EXPECT_EQ(fileBytes("work.kv"), std::string(expected.begin(), expected.end()));
    EXPECT_EQ(countWithExtension(state, ".kv"), 0u);
    endProcess(e);
    auto third = startEditor();
    EXPECT_TRUE(third->editor.recovery.found.empty());
    fileMenu(third->display, "c");
    runLoop(third->editor);
    EXPECT_TRUE(screen::showsText(third->display, 23, 1, "No recovery copy.        ", kStatus, kBlack));
}

TEST_F(RecoveryTest, NothingUnsavedLeavesNothingBehind) {
    auto t = startEditor();
    pushKey(t->display, Key::kDown);  // a key that changes nothing
    runLoop(t->editor);
    EXPECT_EQ(recoveryFiles(state), std::vector<std::string>{}) << "no copy and no lock";

    // Undoing back to the saved state drops the copy written meanwhile.
    auto u = startEditor();
    saveThenClear(u->display, "a.kv");
    runLoop(u->editor);
    ASSERT_EQ(countWithExtension(state, ".kv"), 1u);
    pushKey(u->display, Key::kUndo);
    runLoop(u->editor);
    EXPECT_EQ(recoveryFiles(state), std::vector<std::string>{});
}

TEST_F(RecoveryTest, IdleWritesAtMostOncePerIntervalAndOnlyWhatChanged) {
    auto t = startEditor();
    Editor& e = t->editor;
    Display& d = t->display;
    memdisplay::setClock(d, 0.0);
    e.recovery.lastWrite = 0.0;
    saveThenClear(d, "a.kv");
    runLoop(e);
    removeRecoveryCopy(e.recovery);  // leave only what idle passes write
    e.recovery.lastWrite = 0.0;

    struct Row {
        double clock;
        bool written;
    } rows[] = {{30.0, false}, {59.9, false}, {60.0, true}};
    for (const Row& r : rows) {
        memdisplay::setClock(d, r.clock);
        recoverWhileIdle(e);
        EXPECT_EQ(countWithExtension(state, ".kv"), r.written ? 1u : 0u) << r.clock;
    }
    // The copy holds the state: nothing to write until the model changes again.
    const auto before = fs::last_write_time(fs::path(e.recovery.ownBase + ".kv"));
    memdisplay::setClock(d, 200.0);
    recoverWhileIdle(e);
    EXPECT_EQ(e.recovery.lastWrite, 60.0);
    EXPECT_EQ(fs::last_write_time(fs::path(e.recovery.ownBase + ".kv")), before);
}

TEST_F(RecoveryTest, TwoEditorsKeepOneCopyEach) {
    auto a = startEditor();
    auto b = startEditor();
    ASSERT_NE(a->editor.recovery.ownBase, b->editor.recovery.ownBase);
    saveThenClear(a->display, "a.kv");
    saveThenClear(b->display, "b.kv");
    runLoop(a->editor);
    runLoop(b->editor);
    EXPECT_EQ(countWithExtension(state, ".kv"), 2u);

    auto c = startEditor();
    EXPECT_TRUE(c->editor.recovery.found.empty()) << "both editors still run";
    endProcess(b->editor);
    auto d = startEditor();
    EXPECT_EQ(d->editor.recovery.found, b->editor.recovery.ownBase);
    fileMenu(d->display, "c");
    runLoop(d->editor);
    EXPECT_EQ(d->editor.currentFileName, "b.kv");
}

TEST_F(RecoveryTest, EndSignalsEndTheEditorWithACopy) {
    for (int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        TempDir stateDir;
        state = stateDir.path / "korven";
        auto t = startEditor();
        saveThenClear(t->display, "a.kv");
        runLoop(t->editor);
        removeRecoveryCopy(t->editor.recovery);
        pushKey(t->display, Key::kDown);
        watchEndSignals();
        std::raise(signal);
        EXPECT_TRUE(endSignalled());
        runLoop(t->editor);
        std::signal(SIGTERM, SIG_DFL);
        std::signal(SIGHUP, SIG_DFL);
        clearEndSignal();
        EXPECT_EQ(memdisplay::pending(t->display), 1u) << "ended at the next key read";
        EXPECT_EQ(countWithExtension(state, ".kv"), 1u);
    }
}

TEST_F(RecoveryTest, StateFolderThatCannotBeWrittenTurnsRecoveryOff) {
    std::ofstream(dir.path / "plain").put('x');
    state = dir.path / "plain" / "korven";  // under a regular file: never a directory
    testing::internal::CaptureStderr();
    auto t = startEditor();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("recovery copies off"), std::string::npos) << err;
    saveThenClear(t->display, "a.kv");
    runLoop(t->editor);
    EXPECT_EQ(t->editor.model.vertexCount, 0) << "the editor worked on";
}

TEST_F(RecoveryTest, DamagedCopyIsRefusedAndTheModelStays) {
    auto first = startEditor();
    saveThenClear(first->display, "a.kv");
    runLoop(first->editor);
    endProcess(first->editor);
    const std::string base = first->editor.recovery.ownBase;
    std::fstream(base + ".kv", std::ios::in | std::ios::out | std::ios::binary).write("XXXX", 4);

    auto second = startEditor();
    const int32_t vertices = second->editor.model.vertexCount;
    fileMenu(second->display, "c");
    runLoop(second->editor);
    EXPECT_EQ(second->editor.model.vertexCount, vertices);
    EXPECT_EQ(second->editor.currentFileName, "default.kv");
    EXPECT_TRUE(fs::exists(base + ".kv")) << "kept for another try";
}

}  // namespace
