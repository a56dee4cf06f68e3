// KORVEN: reads its settings, opens the window, loads the model named on the
// command line and runs the frame loop until the user quits.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/loop.h"
#include "app/recovery_keeper.h"
#include "app/startup.h"
#include "model/command_line.h"
#include "model/recovery.h"
#include "platform/display.h"
#include "platform/keys.h"
#include "ui/editor.h"

namespace {

// The program ends at once, leaving the window to the window system. Tearing SDL
// down could only race with its own last wake-up message to the window, sent on a
// second X connection: when the window is destroyed first, that message fails and
// Xlib ends the process with status 1. Start-up failures end the same way.
[[noreturn]] void endProgram(int status) {
    std::fflush(nullptr);
    std::_Exit(status);
}

}  // namespace

int main(int argc, char** argv) {
    auto display = std::make_unique<Display>();
    auto editor = std::make_unique<Editor>();
    try {
        std::string error;
        if (!startEditor(*editor, *display, settingsPathFor(argv[0]), joinArguments(argc, argv), error)) {
            std::fprintf(stderr, "korven: %s\n", error.c_str());
            endProgram(1);
        }
        startRecovery(*editor, recoveryDirectory(std::getenv("XDG_STATE_HOME"), std::getenv("HOME")));
        watchEndSignals();
        runLoop(*editor);
    } catch (const QuitRequest&) {}
    endProgram(0);
}
