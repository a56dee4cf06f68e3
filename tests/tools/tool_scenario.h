// A started editor driven as a user drives it: keys and mouse states pushed into
// the memory display's script and run through the frame loop.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/loop.h"
#include "platform/keys.h"
#include "render/camera.h"
#include "test_support.h"

struct ToolScenario : testing::Test {
    TestEditor t;
    Editor& e = t.editor;
    Display& d = t.display;
    Model& m = e.model;

    void keys(const std::vector<std::string>& list) {
        for (const std::string& k : list) memdisplay::pushKey(d, k);
    }
    void text(std::string_view s) { memdisplay::pushText(d, s); }
    // Runs the loop until the script is used up.
    void run() { runLoop(e); }
    // Where vertex v is drawn, in screen pixels (detail level 1), as of the last render.
    int screenX(int32_t v) const { return vertexScreenX(e, v); }
    int screenY(int32_t v) const { return vertexScreenY(e, v); }
    // The pointer moves onto vertex v, then the left button is clicked there.
    void clickVertex(int32_t v) { clickAt(screenX(v), screenY(v)); }
    void clickAt(int x, int y, int button = 1) { ::clickAt(d, x, y, button); }
    // Misc tools (F5) with the keyboard focus, then its entry with this hotkey.
    void miscTool(const std::string& hotkey) { keys({Key::kF5, Key::kTab, hotkey}); }
    // Tables of the model as plain vectors, to compare whole results.
    std::vector<std::array<int32_t, 3>> triangles() const {
        std::vector<std::array<int32_t, 3>> out;
        for (int32_t i = 0; i < m.triangleCount; ++i)
            out.push_back({m.corner[i].v[0], m.corner[i].v[1], m.corner[i].v[2]});
        return out;
    }
    std::vector<std::array<int32_t, 2>> lines() const {
        std::vector<std::array<int32_t, 2>> out;
        for (int32_t i = 0; i < m.lineCount; ++i) out.push_back({m.lines[i].v[0], m.lines[i].v[1]});
        return out;
    }
};

using Tri = std::array<int32_t, 3>;
using Seg = std::array<int32_t, 2>;
