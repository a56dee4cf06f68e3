// Progress on the status row for long loads, saves, exports and commands. The
// frame loop waits for input only between events, so without this the window
// would not answer the window system while such work runs.
#include "ui/progress.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "platform/display.h"
#include "render/present.h"
#include "ui/editor.h"
#include "ui/menu_tables.h"
#include "ui/overlay.h"

namespace {

using Clock = std::chrono::steady_clock;
// Work shorter than this shows nothing; after it the row is redrawn this often.
constexpr auto kQuietTime = std::chrono::milliseconds(500);
constexpr auto kRedrawEvery = std::chrono::milliseconds(100);
constexpr int kBarCells = 10;

void drawRow(Editor& e, std::string_view what, int32_t thousandths, int tick) {
    Display& d = *e.display;
    d.setColours(e.colours.uiColour[kUiStatusText], e.colours.uiColour[kUiText]);
    d.locate(kStatusRow, 1);
    d.print(progressText(what, thousandths, tick));
    // The next overlay refresh presents the frame again, which erases the row.
    e.loop.messageShown = true;
    d.pumpEvents();
}

}  // namespace

std::string progressText(std::string_view what, int32_t thousandths, int tick) {
    std::string text(what.substr(0, 8));
    text.resize(8, ' ');
    text += " [";
    if (thousandths == kUnknownProgress) {
        // A block of three cells walking along the bar and back.
        const int span = kBarCells - 3, step = tick % (2 * span);
        const int at = step <= span ? step : 2 * span - step;
        for (int i = 0; i < kBarCells; ++i) text += (i >= at && i < at + 3) ? '#' : ' ';
        text += "]    ";
    } else {
        const int32_t clamped = thousandths < 0 ? 0 : thousandths > 1000 ? 1000 : thousandths;
        const int filled = clamped * kBarCells / 1000;
        for (int i = 0; i < kBarCells; ++i) text += i < filled ? '#' : '.';
        char percent[8];
        std::snprintf(percent, sizeof percent, "]%3d%%", clamped / 10);
        text += percent;
    }
    return text;
}

WorkProgress statusRowProgress(Editor& e, std::string_view what) {
    const Clock::time_point start = Clock::now();
    auto next = std::make_shared<Clock::time_point>(start + kQuietTime);
    return [&e, what = std::string(what), next](uint64_t done, uint64_t total) {
        const Clock::time_point now = Clock::now();
        if (now < *next) return;
        *next = now + kRedrawEvery;
        const int32_t thousandths = total == 0 ? 0 : static_cast<int32_t>(done * 1000 / total);
        drawRow(e, what, thousandths, 0);
    };
}

void runWithProgress(Editor& e, std::string_view what, const std::function<void(std::atomic<int32_t>&)>& work) {
    std::atomic<int32_t> thousandths{kUnknownProgress};
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    std::exception_ptr failure;
    std::thread worker;
    try {
        worker = std::thread([&] {
            try {
                work(thousandths);
            } catch (...) { failure = std::current_exception(); }
            const std::lock_guard<std::mutex> hold(lock);
            finished = true;
            done.notify_one();
        });
    } catch (const std::system_error&) {
        // No thread to be had (a memory limit, say): the work runs here, unshown.
        work(thousandths);
        return;
    }
    // Quick work returns as soon as it is done; the row appears only after the
    // quiet time and is redrawn while the work lasts.
    Clock::time_point until = Clock::now() + kQuietTime;
    int tick = 0;
    std::unique_lock<std::mutex> hold(lock);
    while (!done.wait_until(hold, until, [&] { return finished; })) {
        hold.unlock();
        drawRow(e, what, thousandths.load(std::memory_order_relaxed), tick++);
        until = Clock::now() + kRedrawEvery;
        hold.lock();
    }
    hold.unlock();
    worker.join();
    if (failure) std::rethrow_exception(failure);
}
