// The real editor ended in each way a session ends with unsaved work (Alt+F4,
// SIGTERM, SIGHUP, and SIGKILL after an idle minute): the next start finds the
// recovery copy, " reCovery copy" in the File menu brings the work back under its
// file's name, and saving it leaves no copy behind.
#include <csignal>
#include <thread>

#include "window_fixture.h"

namespace {

using namespace e2e;

size_t copiesIn(const fs::path& state) {
    size_t n = 0;
    std::error_code ec;
    for (fs::directory_iterator it(state, ec), end; !ec && it != end; it.increment(ec))
        n += it->path().extension() == ".kv";
    return n;
}

struct RecoveryWindow : KorvenWindow {
    fs::path state() const { return dir / "state" / "korven"; }

    // Starts the editor, saves the start-up model as work.kv and clears it with
    // " New": the model differs from its file.
    bool startWithUnsavedWork() {
        startEditorWindow();
        if (display.empty() || window.empty()) return false;
        runWithDisplay(display, "xdotool windowfocus --sync " + window);
        keys("alt Return a");
        type("work.kv");
        keys("Return n");
        return titleBecomes("^KORVEN - work.kv \\*$");
    }

    // The next start finds the copy; loading it gives the cleared model back as
    // unsaved work of work.kv, and " Save" writes it there and drops the copy.
    void recoverAndSave() {
        startEditorWindow();
        ASSERT_FALSE(window.empty());
        runWithDisplay(display, "xdotool windowfocus --sync " + window);
        keys("alt Return c");
        EXPECT_TRUE(titleBecomes("^KORVEN - work.kv \\*$"));
        keys("s");
        EXPECT_TRUE(titleBecomes("^KORVEN - work.kv$"));
        EXPECT_LT(fs::file_size(dir / "work.kv"), 1450u) << "the cleared model, smaller than the start-up scene";
        EXPECT_EQ(copiesIn(state()), 0u);
        runWithDisplay(display, "xdotool key alt+F4");
        EXPECT_EQ(editor.waitExit(5.0), 0);
        EXPECT_EQ(copiesIn(state()), 0u) << "nothing unsaved at the end";
    }
};

TEST_F(RecoveryWindow, EachWayOfEndingLeavesACopyTheNextStartLoads) {
    for (const char* ending : {"alt+F4", "SIGTERM", "SIGHUP"}) {
        SCOPED_TRACE(ending);
        ASSERT_TRUE(startWithUnsavedWork()) << "no X server or no KORVEN window";
        const std::string how = ending;
        if (how == "alt+F4")
            runWithDisplay(display, "xdotool key alt+F4");
        else
            kill(editor.pid, how == "SIGTERM" ? SIGTERM : SIGHUP);
        const int status = editor.waitExit(10.0);
        EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_EQ(copiesIn(state()), 1u);
        recoverAndSave();
    }
}

TEST_F(RecoveryWindow, AKilledEditorLeavesTheCopyItWroteWhileIdle) {
    ASSERT_TRUE(startWithUnsavedWork()) << "no X server or no KORVEN window";
    std::this_thread::sleep_for(std::chrono::seconds(62));
    EXPECT_EQ(copiesIn(state()), 1u) << "written during the idle minute";
    editor.stop();  // SIGKILL
    recoverAndSave();
}

}  // namespace
