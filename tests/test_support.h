// Helpers shared by the test files: a started editor on the memory display, and
// a temporary directory that is removed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "app/settings.h"
#include "app/startup.h"
#include "platform/display.h"
#include "platform/display_memory.h"
#include "platform/keys.h"
#include "render/camera.h"
#include "temp_dir.h"
#include "ui/editor.h"
#include "ui/menu_tables.h"

// A fresh editor started on a fresh memory display with the given settings.
struct TestEditor {
    Display display;
    Editor editor;

    explicit TestEditor(Settings settings = {}, const std::string& commandLine = {}) {
        std::string error;
        const bool started = startEditorWith(editor, display, settings, commandLine, error);
        EXPECT_TRUE(started) << error;
    }
};

// Makes `dir` the working directory for the object's lifetime.
struct InDirectory {
    std::filesystem::path saved = std::filesystem::current_path();
    explicit InDirectory(const std::filesystem::path& dir) { std::filesystem::current_path(dir); }
    ~InDirectory() { std::filesystem::current_path(saved); }
};

// The whole content of a file, empty when it cannot be read.
inline std::string fileBytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Alt pressed and released: the menu bar takes the keyboard (or gives it back).
inline void pressAlt(Display& display) {
    memdisplay::pushHeld(display, kScanAlt, true);
    memdisplay::pushHeld(display, kScanAlt, false);
}

// Alt, then Enter on the highlighted first bar entry: the File menu with the keyboard.
inline void openFileMenu(Display& display) {
    pressAlt(display);
    memdisplay::pushKey(display, Key::kEnter);
}

// The left button pressed and released at a screen point, the pointer moved there first.
inline void clickAt(Display& display, int x, int y, int button = 1) {
    memdisplay::pushMouse(display, x, y, 0);
    memdisplay::pushMouse(display, x, y, button);
    memdisplay::pushMouse(display, x, y, 0);
}

// Left button pressed at one point, moved, released at another (screen pixels).
inline void dragAcross(Display& display, int x0, int y0, int x1, int y1) {
    memdisplay::pushMouse(display, x0, y0, 0);
    memdisplay::pushMouse(display, x0, y0, 1);
    memdisplay::pushMouse(display, (x0 + x1) / 2, (y0 + y1) / 2, 1);
    memdisplay::pushMouse(display, x1, y1, 1);
    memdisplay::pushMouse(display, x1, y1, 0);
}

// Where vertex v is drawn, in screen pixels (detail level 1), as of the last render.
inline int vertexScreenX(const Editor& e, int32_t v) {
    return roundToInt(e.model.projected[v].x + static_cast<float>(e.camera.centreX));
}
inline int vertexScreenY(const Editor& e, int32_t v) {
    return roundToInt(e.model.projected[v].y + static_cast<float>(e.camera.centreY));
}

// A left click on the cell of `item` in `menu` where the layout places it.
inline void clickMenuItem(Display& display, const Editor& e, int menu, int item) {
    const MenuLayout& layout = menuLayout(menu);
    for (int k = 0; k < layout.count; ++k) {
        if (layout.items[k] != item) continue;
        const int x = (layout.column - 1) * 8 + 4, y = (layout.row + k - 1) * e.settings.rowHeight + 2;
        memdisplay::pushMouse(display, x, y, 1);
        memdisplay::pushMouse(display, x, y, 0);
        return;
    }
    ADD_FAILURE() << "item " << item << " is not in menu " << menu;
}
