// The overlay refresh at 800x600: presenting the frame plus drawing every open
// menu (the loop's overlay 1), and the menu-only redraw without presenting (overlay 2).
#include <benchmark/benchmark.h>

#include <memory>

#include "app/loop.h"
#include "app/startup.h"
#include "platform/display.h"
#include "ui/editor.h"
#include "ui/navigation.h"

namespace {

// A started editor with a typical set of menus open: the View menu (checkboxes and
// numbers) and the part names beside it (part lines).
struct OpenMenus {
    Display display;
    std::unique_ptr<Editor> editor = std::make_unique<Editor>();

    OpenMenus() {
        std::string error;
        if (!startEditorWith(*editor, display, Settings{}, {}, error)) throw error;
        openMenu(*editor, 3);
        openMenu(*editor, 19);
        editor->menus.keyFocus = 3;
        editor->loop.overlayRequest = 1;
        refreshScreen(*editor);
    }
};

void refreshWith(benchmark::State& state, int overlayRequest) {
    OpenMenus setup;
    Editor& e = *setup.editor;
    for (auto _ : state) {
        e.loop.overlayRequest = overlayRequest;
        refreshScreen(e);
        benchmark::DoNotOptimize(setup.display.frameBuffer()[0]);
    }
}

void BM_OverlayRefresh(benchmark::State& state) { refreshWith(state, 1); }
void BM_OverlayMenusOnly(benchmark::State& state) { refreshWith(state, 2); }

}  // namespace

BENCHMARK(BM_OverlayRefresh)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OverlayMenusOnly)->Unit(benchmark::kMicrosecond);
