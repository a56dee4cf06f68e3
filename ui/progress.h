// Progress of long work on the status row: loads report how far they are, saves,
// exports and the slowest commands run beside the frame loop's thread, which
// meanwhile draws a bar on the status row and keeps the window answering.
// Draws only the status row; the work itself never touches the display.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string_view>

#include "model/model_files.h"

struct Editor;

// How far the work is, in thousandths; kUnknownProgress while it cannot say.
constexpr int32_t kUnknownProgress = -1;

// A WorkProgress for a load or save running on the loop's thread: from half a
// second after it is made, at most every 100 ms, it draws `what` and a bar of
// done / total on the status row and pumps the window's events. The editor must
// outlive it.
WorkProgress statusRowProgress(Editor& editor, std::string_view what);

// Runs `work` on a thread of its own while this thread, from half a second on,
// redraws the status row every 100 ms (`what`, and a bar of the thousandths the
// work stores into its argument, or a moving block while they are
// kUnknownProgress) and pumps the window's events. Returns when the work is done;
// an exception it throws is thrown here. The work must not touch the display.
void runWithProgress(Editor& editor, std::string_view what, const std::function<void(std::atomic<int32_t>&)>& work);

// The status row text: `what` cut or padded to 8, a bar of 10 cells and the
// percentage, 25 characters; `tick` moves the block of an unknown amount.
std::string progressText(std::string_view what, int32_t thousandths, int tick);
