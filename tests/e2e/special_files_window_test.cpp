// The real editor in a real window given named pipes by name: " save As" onto one
// is refused and leaves it a pipe, " Open" of another returns at once instead of
// waiting for a writer, and Alt+F4 then ends the editor at once.
#include <sys/stat.h>

#include "window_fixture.h"

namespace {

using namespace e2e;

TEST_F(KorvenWindow, SavingOntoAndOpeningNamedPipesLeavesThemAndTheEditorResponsive) {
    ASSERT_EQ(mkfifo((dir / "out.kv").c_str(), 0666), 0);
    ASSERT_EQ(mkfifo((dir / "in.kv").c_str(), 0666), 0);
    startEditorWindow();
    ASSERT_TRUE(!display.empty() && !window.empty()) << "no X server or no KORVEN window";
    runWithDisplay(display, "xdotool windowfocus --sync " + window);

    // Alt focuses the bar, Enter opens File, "a" is " save As".
    keys("alt Return a");
    type("out.kv");
    keys("Return");
    // The File menu keeps the keyboard: "o" the file browser, "e" the name prompt.
    keys("o e");
    type("in.kv");
    keys("Return");

    runWithDisplay(display, "xdotool key alt+F4");
    const int status = editor.waitExit(5.0);
    EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "Alt+F4 ends korven at once: the open did not wait for a writer";
    EXPECT_EQ(fs::symlink_status(dir / "out.kv").type(), fs::file_type::fifo) << "the save left the pipe";
    EXPECT_EQ(fs::symlink_status(dir / "in.kv").type(), fs::file_type::fifo);
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_NE(entry.path().filename().string().rfind(".korven-", 0), 0u) << "a temporary file was left";
}

}  // namespace
