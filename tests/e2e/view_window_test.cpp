// The real editor in a window at scale 2: a model file dropped on the window
// opens, the front view is fitted and switched to the parallel projection, and
// the screenshot is the picture the same steps draw in this process, shown in the
// window with every pixel as a 2 x 2 square. The drop is the window system's drop
// event, sent by the display layer's test hook (KORVEN_TEST_DROP): xdotool
// cannot drag a file from a file manager.
#include "window_fixture.h"

#include "model/kv_file.h"
#include "render/camera.h"
#include "test_support.h"
#include "ui/commands.h"
#include "ui/values.h"

namespace {

using namespace e2e;

constexpr int kWidth = 400, kHeight = 300;  // mode 15

Model cube() {
    Model m;
    initModel(m);
    clearModel(m);
    const Vec3 lo{-3, -3, -3}, hi{3, 3, 3};
    const Vec3 p[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z},
                       {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}};
    addQuad(m, p[0], p[3], p[2], p[1], Winding::A);
    addQuad(m, p[4], p[5], p[6], p[7], Winding::A);
    addQuad(m, p[0], p[1], p[5], p[4], Winding::A);
    addQuad(m, p[1], p[2], p[6], p[5], Winding::A);
    addQuad(m, p[2], p[3], p[7], p[6], Winding::A);
    addQuad(m, p[3], p[0], p[4], p[7], Winding::A);
    return m;
}

// The colour at x, y of the 24-bit bottom-up screenshot of the 400 x 300 picture.
uint32_t screenshotPixel(const std::string& file, int x, int y) {
    const size_t at = 54 + 1200 * static_cast<size_t>(kHeight - 1 - y) + 3 * static_cast<size_t>(x);
    const auto byte = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(file[i])); };
    return byte(at + 2) << 16 | byte(at + 1) << 8 | byte(at);
}

TEST_F(KorvenWindow, DropFitOrthographicFrontViewAtScaleTwo) {
    const fs::path model = dir / "cube part.kv";
    const std::vector<uint8_t> bytes = writeKorv(cube(), false);
    std::ofstream(model, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    std::ofstream ini(dir / "KORVEN.INI", std::ios::binary);
    ini << "mode = 15\r\ncdep = 32\r\nrdet = 1\r\nscale = 2\r\n";
    ini.close();
    extraEnvironment.push_back("KORVEN_TEST_DROP=" + model.string());
    startEditorWindow();
    ASSERT_TRUE(!display.empty() && !window.empty()) << "no X server or no KORVEN window";
    ASSERT_TRUE(titleBecomes("^KORVEN - .*cube part\\.kv$")) << "the dropped file was not opened";
    runWithDisplay(display, "xdotool windowfocus --sync " + window);
    settle();

    // Camera menu, "froNt view"; View menu, "[_] orthograPhic"; each menu closed
    // again with Ctrl+F4; then "f" fits the view.
    keys("alt c n ctrl+F4 alt v p ctrl+F4 f");
    keys("alt f r");
    ASSERT_TRUE(waitForFile(dir / "imageAAA.bmp", 54 + 1200 * kHeight, 5.0)) << "no screenshot written";
    const std::string shot = readFile(dir / "imageAAA.bmp");

    // The same steps in this process.
    Settings settings;
    settings.mode = 15;
    TestEditor t(settings);
    Editor& e = t.editor;
    openModelFileCommand(e, model.string());
    computeNormals(e.model);
    applyViewPreset(e.camera, ViewPreset::Front);
    setOption(e.values, Flag::Orthographic, true);
    fitViewToModel(e);
    renderStep(e.buffers, e.camera, e.model, renderOptions(e.values), e.backdrop, false);
    int differ = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            differ += screenshotPixel(shot, x, y) != e.buffers.colour[static_cast<size_t>(y) * kWidth + x];
    EXPECT_EQ(differ, 0) << "the screenshot is the expected picture";

    // The cube's front face is a square in the middle of the picture, filling it.
    int x0 = kWidth, x1 = -1, y0 = kHeight, y1 = -1;
    const uint32_t face = e.buffers.colour[static_cast<size_t>(kHeight / 2) * kWidth + kWidth / 2];
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (screenshotPixel(shot, x, y) == face)
                x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    EXPECT_NEAR(x1 - x0, y1 - y0, 1) << "a square";
    EXPECT_GE(y1 - y0, kHeight / 2);

    // The window shows every picture pixel as a 2 x 2 square (away from the text
    // rows of the overlay: the menu bar, the tool line and the status row).
    Picture shown;
    std::string error;
    keys("ctrl+F4");  // the File menu closed again
    ASSERT_TRUE(grab(display, window, dir / "window.xwd", shown, error)) << error;
    ASSERT_EQ(shown.width, 2 * kWidth);
    ASSERT_EQ(shown.height, 2 * kHeight);
    int wrong = 0;
    for (int y = 3 * 8; y < kHeight; ++y) {
        if (y >= (kStatusRow - 1) * 8 && y < kStatusRow * 8) continue;
        for (int x = 0; x < kWidth; ++x)
            for (int k = 0; k < 4; ++k)
                wrong += shown.at(2 * x + (k & 1), 2 * y + (k >> 1)) != screenshotPixel(shot, x, y);
    }
    EXPECT_EQ(wrong, 0);

    runWithDisplay(display, "xdotool key alt+F4");
    editor.waitExit(5.0);
}

}  // namespace
