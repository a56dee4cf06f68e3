// The picture commands driven as a user drives them, by keys and mouse through the
// frame loop: loading and removing a backdrop, saving screenshots, the frame-rate
// benchmark, dragging the light, and the stereo pair giving way to a single view
// while a tool runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "app/loop.h"
#include "model/bmp_file.h"
#include "model/test_files.h"
#include "platform/keys.h"
#include "screen_reading.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using memdisplay::pushHeld;
using memdisplay::pushKey;
using memdisplay::pushMouse;
using memdisplay::pushText;
using screen::showsText;

constexpr uint32_t kBlack = 0x000000, kStatus = 0x80C080;

// Alt to the bar, then the bar entry's hotkey and the item's hotkeys.
void pressMenuKeys(Display& d, std::initializer_list<const char*> keys) {
    pushHeld(d, kScanAlt, true);
    pushHeld(d, kScanAlt, false);
    for (const char* k : keys) pushKey(d, k);
}

// An editor working in a fresh directory.
struct PictureCommands : testing::Test {
    TempDir dir;
    InDirectory inside{dir.path};
    TestEditor t;
    Editor& e = t.editor;
    Display& d = t.display;
    void menuKeys(std::initializer_list<const char*> keys) { pressMenuKeys(d, keys); }
    uint32_t at(int x, int y) const { return e.buffers.colour[static_cast<size_t>(y) * e.buffers.width + x]; }
};

// A 200 x 100 picture whose every pixel differs from its neighbours.
uint32_t imagePixel(int x, int y) { return static_cast<uint32_t>(x * 0x010307 + y * 0x070301) & 0xFFFFFF; }

TEST_F(PictureCommands, BackdropLoadsByNameAndAnEmptyNameRemovesIt) {
    std::vector<uint32_t> image(200 * 100);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) image[y * 200 + x] = imagePixel(x, y);
    std::vector<uint8_t> file;
    writeBmp24(image, 200, 100, file);
    std::ofstream("back.bmp", std::ios::binary).write(reinterpret_cast<const char*>(file.data()), file.size());
    // Only the backdrop in the picture.
    for (int flag : {Flag::ShowGrid, Flag::ShowTris, Flag::ShowLines}) setOption(e.values, flag, false);

    menuKeys({"v", "o"});  // View, "lOad backdrop"
    pushText(d, "back.bmp\r");
    runLoop(e);
    ASSERT_TRUE(e.backdrop.loaded);
    EXPECT_TRUE(showsText(d, 23, 1, "File loaded.             ", kStatus, kBlack));
    int wrong = 0;
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) {
            const bool onImage = x >= 300 && x < 500 && y >= 250 && y < 350;
            wrong += at(x, y) != (onImage ? imagePixel(x - 300, y - 250) : 0u);
        }
    EXPECT_EQ(wrong, 0) << "the image centred at (300, 250)";

    menuKeys({"v", "o"});
    pushKey(d, Key::kEnter);  // an empty name
    runLoop(e);
    EXPECT_FALSE(e.backdrop.loaded);
    EXPECT_FALSE(e.loop.messageShown) << "removed without a message";
    EXPECT_TRUE(std::all_of(e.buffers.colour.begin(), e.buffers.colour.end(), [](uint32_t c) { return c == 0; }));

    // A missing file and a palette file: the message, and no backdrop.
    file[28] = 8;
    std::ofstream("palette.bmp", std::ios::binary).write(reinterpret_cast<const char*>(file.data()), file.size());
    for (const auto& [name, message] : {std::pair{"missing.bmp\r", "Error: can't open file   "},
                                        std::pair{"palette.bmp\r", "Error: invalid file      "}}) {
        menuKeys({"v", "o"});
        pushText(d, "back.bmp\r");
        menuKeys({"v", "o"});
        pushText(d, name);
        runLoop(e);
        EXPECT_FALSE(e.backdrop.loaded) << name;
        EXPECT_TRUE(showsText(d, 23, 1, message, kStatus, kBlack)) << name;
    }
}

TEST_F(PictureCommands, ScreenshotsTakeTheNextFreeNameAndHoldTheColourBuffer) {
    std::ofstream("imageAAB.bmp") << "an earlier run's picture";
    menuKeys({"f", "r"});  // File, "save scReenshot"
    runLoop(e);
    EXPECT_TRUE(showsText(d, 23, 1, "Screenshot saved.        ", kStatus, kBlack));
    menuKeys({"f", "r"});
    runLoop(e);
    EXPECT_EQ(e.loop.screenshotCounter, 3);

    const std::vector<uint8_t> first = testfiles::readFile("imageAAA.bmp");
    EXPECT_EQ(testfiles::readFile("imageAAC.bmp"), first) << "the name taken is skipped";
    EXPECT_EQ(testfiles::readFile("imageAAB.bmp").size(), 24u) << "and its file kept";
    ASSERT_EQ(first.size(), 54u + 2400 * 600);
    std::vector<uint8_t> expected;
    writeBmp24(e.buffers.colour, 800, 600, expected);
    EXPECT_EQ(first, expected);
    // Pixel (0, 0) of the ColourBuffer is the first pixel of the last row.
    const size_t last = 54 + 2400 * 599;
    EXPECT_EQ(first[last] | first[last + 1] << 8 | first[last + 2] << 16, static_cast<int>(at(0, 0)));
    EXPECT_NE(std::count(e.buffers.colour.begin(), e.buffers.colour.end(), 0u), 800 * 600) << "a picture was saved";
}

TEST(PictureCommandsLowDetail, ScreenshotIsAtRenderResolution) {
    TempDir dir;
    InDirectory inside{dir.path};
    Settings settings;
    settings.rdet = 0;
    TestEditor t(settings);
    pressMenuKeys(t.display, {"f", "r"});
    runLoop(t.editor);
    EXPECT_EQ(fs::file_size("imageAAA.bmp"), 720054u) << "400 pixels wide at detail 0";
}

TEST_F(PictureCommands, BenchmarkRedrawsEveryPassUntilARightClickOrAKey) {
    runLoop(e);
    for (const bool byKey : {false, true}) {
        SCOPED_TRACE(byKey ? "key" : "right click");
        // F5 opens "Misc tools" without taking the keyboard; click "Benchmark".
        pushKey(d, Key::kF5);
        pushMouse(d, 20, 14 * 16 + 8, 1);
        pushMouse(d, 20, 14 * 16 + 8, 0);
        for (int i = 0; i < 5; ++i) pushMouse(d, 600, 400, 0);
        if (byKey)
            pushKey(d, "w");  // ends the tool; no pan
        else
            pushMouse(d, 600, 400, 2);
        pushMouse(d, 600, 400, 0);
        const float panY = e.camera.panY;
        const int before = memdisplay::unlockCount(d);
        runLoop(e);
        EXPECT_EQ(e.loop.activeTool, Tool::MouseLook);
        EXPECT_EQ(e.camera.panY, panY);
        EXPECT_EQ(e.camera.scaling, 400.0f) << "the right click did not zoom";
        EXPECT_GE(e.loop.fpsFrames, 6.0) << "every pass while it ran was a frame";
        EXPECT_GE(memdisplay::unlockCount(d) - before, 8);
    }
}

// The float arithmetic of the rotated normal and the light, written out from the
// shading rules: camera XY, YZ, XZ turns, then the light in XY and YZ, brightness
// from -z. Channels are blue 240 with red and green 0.
uint32_t shadedBlue(Vec3 n, const Camera& c, float lxy, float lyz, int contrast) {
    const float cxy = cosOf(c.cxy), sxy = sinOf(c.cxy), cyz = cosOf(c.cyz), syz = sinOf(c.cyz);
    const float cxz = cosOf(c.cxz), sxz = sinOf(c.cxz);
    const float x1 = cxy * n.x - sxy * n.y;
    const float y1 = cxy * n.y + sxy * n.x;
    const float z2 = cyz * n.z - syz * y1;
    const float y2 = cyz * y1 + syz * n.z;
    const float x3 = cxz * x1 - sxz * z2;
    const float z3 = cxz * z2 + sxz * x1;
    const float b = cosOf(lxy) * y2 + sinOf(lxy) * x3;
    const float nz = cosOf(lyz) * z3 - sinOf(lyz) * b;
    const float intensity = std::max(-nz, 0.0f);
    const auto offset = static_cast<int>(std::nearbyint((intensity - 0.5f) * static_cast<float>(contrast)));
    const int red = std::clamp(offset, 0, 255), blue = std::clamp(240 + offset, 0, 255);
    return static_cast<uint32_t>(red << 16 | red << 8 | blue);
}

TEST_F(PictureCommands, MouseLightTurnsTheShadingUnlessQuickRenderIsOn) {
    // One triangle through the model origin, facing -z; the camera turned every way.
    clearModel(e.model);
    addTriangle(e.model, {-100, -100, 0}, {0, 100, 0}, {100, -100, 0});
    for (int flag : {Flag::ShowGrid, Flag::ShowLines}) setOption(e.values, flag, false);
    e.camera.cxy = 0.7f;
    e.camera.cxz = 0.3f;
    e.camera.cyz = 0.2f;
    e.camera.panY = 0.0f;  // the origin at the buffer's centre (400, 300)

    const auto drag = [&] {
        menuKeys({"v", "s", "m"});  // View, "light Source", "Mouse light"
        pushMouse(d, 400, 300, 0);
        pushMouse(d, 400, 300, 1);
        pushMouse(d, 500, 320, 1);
        pushMouse(d, 600, 350, 1);
        pushMouse(d, 600, 350, 0);
        runLoop(e);
    };
    // Each step turns from the snapshot of the event before.
    const float twoPi = 2.0f * kPi;
    const float lxy1 = 0.0f - -100.0f * twoPi / 800.0f, lyz1 = -20.0f * twoPi / 600.0f + 0.0f;
    const float lxy = lxy1 - -100.0f * twoPi / 800.0f, lyz = -30.0f * twoPi / 600.0f + lyz1;

    // Quick render on (the start): the angles move, the picture does not.
    runLoop(e);
    const std::vector<uint32_t> quick = e.buffers.colour;
    drag();
    EXPECT_EQ(e.loop.activeTool, Tool::MouseLight);
    EXPECT_TRUE(showsText(d, 3, 3, "tool: mouse light (R-click to end)", kStatus, kBlack));
    EXPECT_EQ(floatSlot(e.values, Slot::Lxy), lxy);
    EXPECT_EQ(floatSlot(e.values, Slot::Lyz), lyz);
    EXPECT_EQ(e.buffers.colour, quick);

    // Quick render off: the same drag from 0 lights the face by the new angles.
    setOption(e.values, Flag::QuickRender, false);
    floatSlot(e.values, Slot::Lxy) = 0.0f;
    floatSlot(e.values, Slot::Lyz) = 0.0f;
    e.loop.renderRequest = true;  // as the checkbox would
    pushMouse(d, 600, 350, 2);    // a right click ends the tool without turning
    runLoop(e);
    ASSERT_EQ(e.loop.activeTool, Tool::MouseLook);
    const uint32_t unlit = shadedBlue({0, 0, -1}, e.camera, 0.0f, 0.0f, 160);
    EXPECT_EQ(at(400, 300), unlit);
    drag();
    const uint32_t lit = shadedBlue({0, 0, -1}, e.camera, lxy, lyz, 160);
    EXPECT_NE(lit, unlit);
    int drawn = 0, wrong = 0;
    for (uint32_t c : e.buffers.colour) {
        drawn += c != 0;
        wrong += c != 0 && c != lit;
    }
    EXPECT_GT(drawn, 10000);
    EXPECT_EQ(wrong, 0) << "every pixel of the face in the shade of the turned light";
}

TEST_F(PictureCommands, StereoGivesWayToOneViewWhileAToolRuns) {
    setOption(e.values, Flag::StereoView, true);
    const auto reference = [&](bool toolActive) {
        RenderBuffers b;
        initRenderBuffers(b, e.buffers.width, e.buffers.height);
        Camera c = e.camera;
        renderStep(b, c, e.model, renderOptions(e.values), e.backdrop, toolActive);
        return b.colour;
    };
    runLoop(e);
    const std::vector<uint32_t> pair = reference(false);
    ASSERT_NE(pair, reference(true));
    EXPECT_EQ(e.buffers.colour, pair);

    menuKeys({"v", "s", "m"});
    pushMouse(d, 600, 400, 0);
    runLoop(e);
    EXPECT_EQ(e.buffers.colour, reference(true)) << "one view while the light tool runs";
    pushMouse(d, 600, 400, 2);
    pushMouse(d, 600, 400, 0);
    runLoop(e);
    EXPECT_EQ(e.buffers.colour, pair) << "the pair again when it ends";

    menuKeys({"e", "m", "b"});  // Edit, "Misc tools", "Benchmark"
    pushMouse(d, 600, 401, 0);
    runLoop(e);
    EXPECT_EQ(e.buffers.colour, reference(true)) << "one view while the benchmark runs";
    pushKey(d, "x");
    pushMouse(d, 600, 400, 0);
    runLoop(e);
    EXPECT_EQ(e.loop.activeTool, Tool::MouseLook);
    EXPECT_EQ(e.buffers.colour, pair);
}

}  // namespace
