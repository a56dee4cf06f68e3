// KORVEN: reads its settings, opens the window, loads the model named on the
// command line and runs the frame loop until the user quits.
#include <cstdio>
#include <memory>

#include "app/display.h"
#include "app/editor.h"
#include "app/keys.h"
#include "app/loop.h"
#include "app/startup.h"

int main(int argc, char** argv) {
    auto display = std::make_unique<Display>();
    auto editor = std::make_unique<Editor>();
    try {
        std::string error;
        if (!startEditor(*editor, *display, settingsPathFor(argv[0]), joinArguments(argc, argv), error)) {
            std::fprintf(stderr, "korven: %s\n", error.c_str());
            return 1;
        }
        runLoop(*editor);
    } catch (const QuitRequest&) {
    }
    return 0;
}
