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
#include "sphere.h"
#include "ui/editor.h"

namespace {

void BM_CameraKeyToFrame(benchmark::State& state) {
    auto display = std::make_unique<Display>();
    auto editor = std::make_unique<Editor>();
    std::string error;
    if (!startEditorWith(*editor, *display, Settings{}, "", error)) state.SkipWithError(error.c_str());
    buildSphere(editor->model, sphereStacks(state.range(0)), 150.0f);
    editor->model.modelChanged = true;
    memdisplay::pushKey(*display, Key::kRight);
    loopPass(*editor);  // normals and the first frame; takes the first key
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
