// Timing a scripted editor session: the loop runs until the memory display's script
// ends, and the editor is freed outside the timing.
#pragma once

#include <benchmark/benchmark.h>

#include <memory>

#include "app/loop.h"
#include "platform/keys.h"
#include "ui/editor.h"

// Runs loop passes until the script ends (the command, its frame, the undo
// record), counts the model's triangles, then frees the editor untimed.
inline void runScriptToEnd(benchmark::State& state, std::unique_ptr<Editor>& editor) {
    try {
        for (;;) loopPass(*editor);
    } catch (const QuitRequest&) {}
    state.counters["triangles"] = static_cast<double>(editor->model.triangleCount);
    state.PauseTiming();
    editor.reset();
    state.ResumeTiming();
}
