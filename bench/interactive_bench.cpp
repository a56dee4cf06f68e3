// A camera key to the new frame on screen, through the editor's own frame loop on
// the memory display: the key is taken as the keyboard delivers it, turns the
// camera, and the next pass renders, presents and draws the overlay. Only the
// window system's copy to the screen is left out.
#include <benchmark/benchmark.h>

#include <memory>

#include "app/loop.h"
#include "app/startup.h"
#include "platform/display_memory.h"
#include "platform/keys.h"
#include "script_run.h"
#include "sphere.h"
#include "ui/editor.h"

namespace {

// An editor on the memory display with a sphere of about state.range(0)
// triangles, its first frame drawn.
void startOnSphere(benchmark::State& state, Display& display, Editor& editor) {
    std::string error;
    if (!startEditorWith(editor, display, Settings{}, "", error)) state.SkipWithError(error.c_str());
    buildSphere(editor.model, sphereStacks(state.range(0)), 150.0f);
    editor.model.modelChanged = true;
    memdisplay::pushKey(display, Key::kRight);
    loopPass(editor);  // normals and the first frame; takes the first key
}

void BM_CameraKeyToFrame(benchmark::State& state) {
    auto display = std::make_unique<Display>();
    auto editor = std::make_unique<Editor>();
    startOnSphere(state, *display, *editor);
    for (auto _ : state) {
        memdisplay::pushKey(*display, Key::kRight);
        loopPass(*editor);  // the frame of the previous key on screen; takes the next
        benchmark::DoNotOptimize(display->frameBuffer());
    }
    state.counters["triangles"] = static_cast<double>(editor->model.triangleCount);
    state.counters["threads"] = static_cast<double>(editor->buffers.threads);
}

}  // namespace

BENCHMARK(BM_CameraKeyToFrame)->Arg(4000000)->Unit(benchmark::kMillisecond);

namespace {

// A menu key over a large model to the new frame: F2 opens "create Primitive",
// Ctrl+F4 closes it again, one key per iteration.
void BM_MenuKeyToFrame(benchmark::State& state) {
    auto display = std::make_unique<Display>();
    auto editor = std::make_unique<Editor>();
    startOnSphere(state, *display, *editor);
    bool open = false;
    for (auto _ : state) {
        memdisplay::pushKey(*display, open ? Key::kCtrlF4 : Key::kF2);
        open = !open;
        loopPass(*editor);
        benchmark::DoNotOptimize(display->frameBuffer());
    }
    state.counters["triangles"] = static_cast<double>(editor->model.triangleCount);
}

}  // namespace

BENCHMARK(BM_MenuKeyToFrame)->Arg(4000000)->Unit(benchmark::kMillisecond);

namespace {

// A command typed into a fresh editor (start-up model) until its result is on
// screen and recorded for undo: the time the window stays frozen.
struct FreezeCase {
    const char* menuKey;  // F2 create Primitive, F5 Misc tools
    const char* itemKey;
    const char* fields;  // hotkey of the first field, then values separated by TAB
    const char* values;
};
const FreezeCase kFreezeCases[] = {
    {"F2", "d", "i", "1000000"},    {"F2", "d", "i", "2000000"}, {"F2", "d", "i", "4000000"},
    {"F2", "d", "i", "9999999"},    {"F2", "y", "i", "1000000"}, {"F2", "y", "i", "2000000"},
    {"F5", "r", "r", "5\t.000001"},
};

void BM_CommandFreeze(benchmark::State& state) {
    const FreezeCase& c = kFreezeCases[state.range(0)];
    const std::string& menu = std::string(c.menuKey) == "F2" ? Key::kF2 : Key::kF5;
    for (auto _ : state) {
        state.PauseTiming();
        auto display = std::make_unique<Display>();
        auto editor = std::make_unique<Editor>();
        std::string error;
        if (!startEditorWith(*editor, *display, Settings{}, "", error)) state.SkipWithError(error.c_str());
        Display& d = *display;
        memdisplay::pushMouse(d, 700, 500, 0);
        loopPass(*editor);  // the start-up frame
        memdisplay::pushHeld(d, kScanAlt, true);
        memdisplay::pushHeld(d, kScanAlt, false);
        memdisplay::pushKey(d, menu);
        memdisplay::pushKey(d, c.itemKey);
        memdisplay::pushKey(d, c.fields);
        memdisplay::pushText(d, std::string(c.values) + "\r");
        while (memdisplay::pending(d) > 0) loopPass(*editor);
        memdisplay::pushKey(d, menu == Key::kF2 ? "." : ".");  // ".... create ...." or "....confirm....."
        state.ResumeTiming();
        runScriptToEnd(state, editor);
    }
}

}  // namespace

BENCHMARK(BM_CommandFreeze)->DenseRange(0, 6)->Unit(benchmark::kMillisecond)->Iterations(1);
