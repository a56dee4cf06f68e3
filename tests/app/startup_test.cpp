/*
 * Checks how start-up turns mode, cdep and rdet into the screen size, text grid, render width and
 * starting camera, and that unusable values stop the start with a reason. Each case builds a
 * TestEditor from a Settings made by settingsOf and reads the derived fields back. The last loop
 * runs one frame for each mode, depth and detail level and samples the presented surface. The file
 * also covers joining command-line arguments and reading the render thread count from a setting
 * string.
 */
#include <gtest/gtest.h>

#include "app/loop.h"
#include "model/command_line.h"
#include "test_support.h"

namespace {

// Only the three values a settings file holds are set; every other field keeps its Settings
// default.
Settings settingsOf(int32_t mode, int32_t cdep, uint8_t rdet) {
    Settings s;
    s.mode = mode;
    s.cdep = cdep;
    s.rdet = rdet;
    return s;
}

TEST(Startup, DefaultsOpenEightHundredBySixHundred) {
    TestEditor t;
    const Settings& s = t.editor.settings;
    EXPECT_EQ(s.screenWidth, 800);
    EXPECT_EQ(s.screenHeight, 600);
    EXPECT_EQ(s.colourDepth, 32);
    EXPECT_EQ(s.renderWidth, 800);
    EXPECT_EQ(s.renderScale, 1.0f);
    EXPECT_EQ(s.textColumns, 100);
    // 800 / 8 gives 100 columns, and 600 / 16 = 37.5 gives 37 text rows.
    EXPECT_EQ(s.textRows, 37);
    EXPECT_EQ(s.rowHeight, 16);
    // The start scaling is half the render width, 800 / 2 = 400, and panY is 75 expressed in units
    // of that scaling.
    EXPECT_EQ(t.editor.camera.scaling, 400.0f);
    EXPECT_EQ(t.editor.camera.panY, 75.0f / 400.0f);
    EXPECT_EQ(t.editor.currentFileName, "default.kv");
    EXPECT_TRUE(t.editor.model.modelChanged);
    EXPECT_FALSE(t.editor.loop.renderRequest);
    EXPECT_EQ(t.editor.model.vertexCount, 9);
    EXPECT_EQ(t.editor.buffers.width, 800);
    EXPECT_EQ(t.editor.buffers.height, 600);
}

struct ModeCase {
    int32_t mode, cdep;
    uint8_t rdet;
    int width, height, columns, rows, rowHeight, renderWidth;
    float renderScale;
};

TEST(Startup, ModesGridsAndDetailLevels) {
    // Large modes read as width * 10000 + height, so 11520864 gives 1152 x 864. Columns are width
    // / 8 (1152 / 8 = 144) and rows are height / rowHeight (864 / 16 = 54). Detail 2 doubles the
    // render width to 1600 at scale 2, detail 0 halves it, and rdet 7 acts like 1. A width of 801
    // at detail 0 renders 400 wide.
    const ModeCase cases[] = {
        {13, 32, 1, 320, 200, 40, 25, 8, 320, 1.0f},           {14, 32, 1, 320, 240, 40, 30, 8, 320, 1.0f},
        {15, 32, 1, 400, 300, 50, 37, 8, 400, 1.0f},           {16, 32, 1, 512, 384, 64, 24, 16, 512, 1.0f},
        {17, 32, 1, 640, 400, 80, 25, 16, 640, 1.0f},          {18, 32, 1, 640, 480, 80, 30, 16, 640, 1.0f},
        {20, 32, 1, 1024, 768, 128, 48, 16, 1024, 1.0f},       {21, 32, 1, 1280, 1024, 160, 64, 16, 1280, 1.0f},
        {11520864, 32, 1, 1152, 864, 144, 54, 16, 1152, 1.0f}, {6400400, 32, 1, 640, 400, 80, 50, 8, 640, 1.0f},
        {19, 32, 2, 800, 600, 100, 37, 16, 1600, 2.0f},        {19, 32, 0, 800, 600, 100, 37, 16, 400, 0.5f},
        {8010600, 32, 0, 801, 600, 100, 37, 16, 400, 0.5f},    {19, 32, 7, 800, 600, 100, 37, 16, 800, 1.0f},
    };
    // In the scaling check, renderWidth / 2 is whole-number division: at detail 0 it is 400 / 2 =
    // 200, and 200 / 0.5 = 400, the same start scaling as at detail 1.
    for (const ModeCase& c : cases) {
        TestEditor t(settingsOf(c.mode, c.cdep, c.rdet));
        const Settings& s = t.editor.settings;
        SCOPED_TRACE(c.mode);
        EXPECT_EQ(s.screenWidth, c.width);
        EXPECT_EQ(s.screenHeight, c.height);
        EXPECT_EQ(s.textColumns, c.columns);
        EXPECT_EQ(s.textRows, c.rows);
        EXPECT_EQ(s.rowHeight, c.rowHeight);
        EXPECT_EQ(s.renderWidth, c.renderWidth);
        EXPECT_EQ(s.renderScale, c.renderScale);
        // The start scaling is half the screen width at every detail level.
        EXPECT_EQ(t.editor.camera.scaling, static_cast<float>(c.renderWidth / 2) / c.renderScale);
    }
}

// Depth 4 with detail 0 is taken as is: the depth stays 4 and the render width halves to 400.
TEST(Startup, DepthFourStaysFourAtDetailZero) {
    TestEditor t(settingsOf(19, 4, 0));
    EXPECT_EQ(t.editor.settings.colourDepth, 4);
    EXPECT_EQ(t.editor.settings.renderWidth, 400);
}

TEST(Startup, UnusableSettingsStopWithAReason) {
    // Modes 12 and 22 lie just outside 13..21, 0 is no mode, 8000000 reads as 800 x 0, and 7 and 0
    // are none of the depths opened below.
    for (const Settings& s : {settingsOf(12, 32, 1), settingsOf(0, 32, 1), settingsOf(22, 32, 1),
                              settingsOf(8000000, 32, 1), settingsOf(19, 7, 1), settingsOf(19, 0, 1)}) {
        Display display;
        Editor editor;
        std::string error;
        EXPECT_FALSE(startEditorWith(editor, display, s, "", error)) << s.mode << " " << s.cdep;
        EXPECT_FALSE(error.empty());
    }
}

TEST(Startup, ArgumentsAreJoinedWithSingleBlanks) {
    char program[] = "korven", my[] = "my", part[] = "part.kv";
    char* argv[] = {program, my, part};
    // argv[0], the program name, is skipped; with argc 1 nothing is left to join.
    EXPECT_EQ(joinArguments(3, argv), "my part.kv");
    EXPECT_EQ(joinArguments(1, argv), "");
}

// Every mode, depth and detail level opens, renders and presents a picture.
TEST(Startup, EveryModeDepthAndDetailPresentsThePicture) {
    for (int32_t mode = 13; mode <= 21; ++mode) {
        for (int32_t cdep : {4, 8, 15, 16, 24, 32}) {
            for (uint8_t rdet : {0, 1, 2}) {
                // Depth 4 is run only at detail 0, so its three rdet passes repeat one setting.
                TestEditor t(settingsOf(mode, cdep, cdep == 4 ? 0 : rdet));
                runLoop(t.editor);  // renders the first frame, then the empty script closes
                const Surface& surface = memdisplay::surface(t.display);
                int lit = 0;
                // Every second pixel is sampled in each direction; more than 50 non-zero samples
                // counts as a picture.
                for (int y = 0; y < surface.height; y += 2)
                    for (int x = 0; x < surface.width; x += 2) lit += shownColour(surface, x, y) != 0;
                EXPECT_GT(lit, 50) << "mode " << mode << " depth " << cdep << " detail " << int(rdet);
                // Only one frame is rendered, so the surface must have been unlocked exactly once.
                EXPECT_EQ(memdisplay::unlockCount(t.display), 1);
            }
        }
    }
}

}  // namespace

namespace {

TEST(RenderThreadSetting, WholeNumbersUpToTheLimitElseTheProcessorsThreads) {
    const int32_t automatic = defaultRenderThreads();
    EXPECT_GE(automatic, 1);
    EXPECT_LE(automatic, kMaxRenderThreads);
    struct Case {
        const char* setting;
        int32_t threads;
    };
    // Null, empty, zero, negative and trailing-text settings all fall back to the automatic count.
    // 8 and larger, including a number too big for any integer type, are held at
    // kMaxRenderThreads.
    const Case cases[] = {{nullptr, automatic},
                          {"", automatic},
                          {"0", automatic},
                          {"-2", automatic},
                          {"3x", automatic},
                          {"1", 1},
                          {"2", 2},
                          {"8", kMaxRenderThreads},
                          {"9", kMaxRenderThreads},
                          {"99999999999999999999", kMaxRenderThreads}};
    for (const Case& c : cases) EXPECT_EQ(renderThreadCount(c.setting), c.threads) << (c.setting ? c.setting : "unset");
}

}  // namespace
