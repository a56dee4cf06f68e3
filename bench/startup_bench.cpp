// Start-up to the first presented frame on the memory display (settings already read).
#include <benchmark/benchmark.h>

#include "app/loop.h"
#include "app/startup.h"
#include "platform/display.h"
#include "platform/keys.h"
#include "ui/editor.h"

#include <memory>

static void BM_StartupToFirstFrame(benchmark::State& state) {
    for (auto _ : state) {
        auto display = std::make_unique<Display>();
        auto editor = std::make_unique<Editor>();
        std::string error;
        if (!startEditorWith(*editor, *display, Settings{}, "", error)) state.SkipWithError(error.c_str());
        try {
            loopPass(*editor);  // first frame; the empty script then closes
        } catch (const QuitRequest&) {}
        benchmark::DoNotOptimize(display->frameBuffer());
    }
}
BENCHMARK(BM_StartupToFirstFrame)->Unit(benchmark::kMillisecond);
