// The real editor in a real window loads a BMP backdrop typed by name and saves a
// screenshot through the menus; the window and the screenshot file both show the
// backdrop under the model.
#include "window_fixture.h"

namespace {

using namespace e2e;

constexpr uint32_t kLeftColour = 0x3366CC, kRightColour = 0xCC6633;

// 200 x 100 pixels, 24 bits, left half one colour and right half another, rows
// bottom-up (600 bytes each, no padding).
std::string twoColourBmp() {
    const auto le32 = [](uint32_t v) {
        return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                           static_cast<char>(v >> 24)};
    };
    std::string b = "BM" + le32(54 + 600 * 100) + le32(0) + le32(54) + le32(40) + le32(200) + le32(100);
    b += std::string("\x01\x00\x18\x00", 4) + le32(0) + le32(600 * 100) + le32(3780) + le32(3780) + le32(0) + le32(0);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) b += le32(x < 100 ? kLeftColour : kRightColour).substr(0, 3);
    return b;
}

// The colour at x, y of a 24-bit bottom-up BMP 800 pixels wide and 600 high.
uint32_t screenshotPixel(const std::string& file, int x, int y) {
    const size_t at = 54 + 2400 * static_cast<size_t>(599 - y) + 3 * static_cast<size_t>(x);
    const auto byte = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(file[i])); };
    return byte(at + 2) << 16 | byte(at + 1) << 8 | byte(at);
}

// Runs xdotool with `args` in the editor's display, then waits for the editor to
// have handled it.
struct BackdropWindow : KorvenWindow {
    void xdotool(const std::string& args) {
        runWithDisplay(display, "xdotool " + args);
        settle();
    }
};

TEST_F(BackdropWindow, LoadsABackdropByKeysAndSavesAScreenshot) {
    std::ofstream(dir / "back.bmp", std::ios::binary) << twoColourBmp();
    startEditorWindow();
    ASSERT_TRUE(!display.empty() && !window.empty()) << "no X server or no KORVEN window";
    runWithDisplay(display, "xdotool windowfocus --sync " + window);

    // Alt, "v" opens the View menu, "o" asks for the backdrop's name.
    keys("alt v o");
    type("back.bmp");
    keys("Return");
    // The image is centred: columns 300..499, rows 250..349 of the 800 x 600 picture.
    Picture shown;
    std::string error;
    const auto shownBy = Clock::now() + std::chrono::seconds(10);
    do {
        ASSERT_TRUE(grab(display, window, dir / "shot.xwd", shown, error)) << error;
        if (countColour(shown, kLeftColour) > 5000) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (Clock::now() < shownBy);
    EXPECT_GT(countColour(shown, kLeftColour), 5000) << "the backdrop's left half";
    EXPECT_GT(countColour(shown, kRightColour), 5000) << "the backdrop's right half";
    EXPECT_EQ(shown.at(302, 252), kLeftColour);
    EXPECT_EQ(shown.at(497, 252), kRightColour);
    EXPECT_NE(shown.at(298, 252), kLeftColour) << "nothing left of the image";

    // Alt, "f" the File menu, "r" saves the screenshot.
    keys("alt f r");
    ASSERT_TRUE(waitForFile(dir / "imageAAA.bmp", 54 + 2400 * 600, 5.0)) << "no screenshot written";
    const std::string file = readFile(dir / "imageAAA.bmp");
    EXPECT_EQ(file.substr(0, 2), "BM");
    EXPECT_EQ(screenshotPixel(file, 302, 252), kLeftColour);
    EXPECT_EQ(screenshotPixel(file, 497, 252), kRightColour);
    EXPECT_EQ(screenshotPixel(file, 298, 252), shown.at(298, 252)) << "the picture beside the image too";

    runWithDisplay(display, "xdotool key alt+F4");
    const int status = editor.waitExit(5.0);
    EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << "Alt+F4 ends korven at once";
}

}  // namespace
