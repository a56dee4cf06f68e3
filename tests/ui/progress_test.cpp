// Progress on the status row: the row's text for known and unknown amounts, and
// work run beside the loop's thread that draws the bar and pumps the window's
// events while it lasts, and hands back what it throws.
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "screen_reading.h"
#include "test_support.h"
#include "ui/progress.h"

namespace {

// Each case pins the whole row text: 450 thousandths fills four of ten cells and shows 45%, 1500
// is held to a full bar and 100%, and an unknown amount draws three filled cells that move with
// tick, reaching the right end at 7 and coming back two cells by 9.
TEST(Progress, TheRowTextIsTwentyFiveCharactersForEveryAmount) {
    const struct {
        int32_t thousandths;
        int tick;
        const char* text;
    } cases[] = {
        {0, 0, "Loading  [..........]  0%"},
        {450, 0, "Loading  [####......] 45%"},
        {1000, 0, "Loading  [##########]100%"},
        {1500, 0, "Loading  [##########]100%"},
        {kUnknownProgress, 0, "Loading  [###       ]    "},
        {kUnknownProgress, 7, "Loading  [       ###]    "},
        {kUnknownProgress, 9, "Loading  [     ###  ]    "},
    };
    for (const auto& k : cases) {
        const std::string text = progressText("Loading", k.thousandths, k.tick);
        EXPECT_EQ(text, k.text) << k.thousandths << " " << k.tick;
        EXPECT_EQ(text.size(), static_cast<size_t>(kStatusLength));
    }
    // The name is cut to its first eight characters, "a long n", before the space and bracket.
    EXPECT_EQ(progressText("a long name", 0, 0).substr(0, 10), "a long n [") << "names cut to eight";
}

TEST(Progress, LongWorkShowsTheBarAndKeepsTheWindowAnswering) {
    TestEditor t;
    // The flag is atomic because the work runs on another thread; it is set only after the sleep,
    // so reading true shows runWithProgress waited for the work to end.
    std::atomic<bool> seen{false};
    runWithProgress(t.editor, "Saving", [&](std::atomic<int32_t>& done) {
        // Setting 500 before sleeping is what the read-back row shows as five filled cells and
        // 50%.
        done = 500;
        std::this_thread::sleep_for(std::chrono::milliseconds(900));
        seen = true;
    });
    EXPECT_TRUE(seen);
    EXPECT_GE(memdisplay::pumpCount(t.display), 2) << "events pumped while the work ran";
    EXPECT_EQ(screen::readText(t.display, kStatusRow, 1, kStatusLength), "Saving   [#####.....] 50%");

    TestEditor quick;
    // Work that returns at once leaves the event pump untouched.
    runWithProgress(quick.editor, "Saving", [](std::atomic<int32_t>&) {});
    EXPECT_EQ(memdisplay::pumpCount(quick.display), 0) << "short work shows nothing";

    // The error thrown on the worker's thread comes back out of runWithProgress with its type
    // kept.
    EXPECT_THROW(runWithProgress(quick.editor, "Cutting",
                                 [](std::atomic<int32_t>&) { throw std::runtime_error("from the work"); }),
                 std::runtime_error);
}

}  // namespace
