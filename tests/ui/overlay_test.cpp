// The overlay as it appears in the frame buffer: entry texts and kind colours,
// check marks, numbers, part-group lines, the highlight, the status line and
// messages, markers, the rubber band, and the help screen; plus formatNumber.
#include <gtest/gtest.h>

#include "screen_reading.h"
#include "test_support.h"
#include "ui/navigation.h"
#include "ui/overlay.h"

namespace {

using screen::pixel;
using screen::readText;
using screen::showsText;

// Pixels are compared with these 0xRRGGBB values directly. That holds for the default TestEditor;
// OverlayModes instead converts its expected colours through asShown.
constexpr uint32_t kBlack = 0x000000, kFrame = 0x404040, kGrey = 0x808080, kNumberText = 0xC0C0C0,
                   kNumberBack = 0x000040, kCheckbox = 0x80C080, kCommand = 0xC08080, kSubmenu = 0x8080C0,
                   kPartName = 0xC0A080, kPartGroup = 0xC060C0, kRubberBand = 0xC000C0;

// The cases show what formatNumber keeps to. Whole numbers lose their decimals, and fractions fill
// seven cells without a leading zero. A value needing more than seven characters, such as -1000000
// at eight, becomes "big num". Digits are cut, not rounded: 0.7f is stored just below 0.7, so it
// shows ".699999".
TEST(FormatNumber, SevenCharactersTruncatedOrBigNum) {
    const struct {
        float value;
        const char* text;
    } cases[] = {
        {1000000.0f, "1000000"},
        {10000000.0f, "big num"},
        {9999999.0f, "9999999"},
        {-1000000.0f, "big num"},
        {-999999.0f, "-999999"},
        {12.5f, "12.5000"},
        {0.0f, "0"},
        {-3.0f, "-3"},
        {0.2f, ".200000"},
        {160.0f, "160"},
        {-0.5f, "-.50000"},
        {1234567.0f, "1234567"},
        {3.999f, "3.99900"},
        {1.0e20f, "big num"},
        {0.1f, ".100000"},
        {0.7f, ".699999"},
        {-12.25f, "-12.250"},
        {99.125f, "99.1250"},
        // Either side of the smallest value six places show: below it, exponent form.
        {0.0000011f, ".000001"},
        {0.000001f, "1e-6"},
        {-0.0000101f, "-.00001"},
        {-0.00001f, "-1e-5"},
        {-0.0f, "0"},
    };
    // Streaming the value names the failing case.
    for (const auto& c : cases) EXPECT_EQ(formatNumber(c.value), c.text) << c.value;
    // NaN falls into the same "big num" text as values too large to fit.
    EXPECT_EQ(formatNumber(std::numeric_limits<float>::quiet_NaN()), "big num");
}

// Each test gets a fresh TestEditor; e and d are references into it.
struct OverlayTest : testing::Test {
    TestEditor t;
    Editor& e = t.editor;
    Display& d = t.display;

    // Returns the entry count before openMenu, which the tests use as the index of the opened
    // menu's first entry in openEntries.
    int openAndDraw(int menu) {
        const int first = e.menus.entryCount;
        openMenu(e, menu);
        drawOverlay(e);
        return first;
    }
};

TEST_F(OverlayTest, EntriesShowTextChecksAndNumbersInTheirKindColours) {
    openAndDraw(3);  // the View menu at column 2, rows 4 to 19
    EXPECT_TRUE(showsText(d, 2, 2, "  File  ", kBlack, kSubmenu)) << "the bar shows 8 characters per item";
    EXPECT_TRUE(showsText(d, 2, 32, " Camera ", kBlack, kSubmenu));
    EXPECT_TRUE(showsText(d, 4, 2, "---- close -----", kBlack, kCommand));
    EXPECT_TRUE(showsText(d, 5, 2, "[_] show veRts  ", kBlack, kCheckbox));
    EXPECT_TRUE(showsText(d, 6, 2, "[X] show Tris   ", kBlack, kCheckbox)) << "option 1 is on at start";
    EXPECT_TRUE(showsText(d, 8, 2, "                ", kBlack, kGrey)) << "a label";
    EXPECT_TRUE(showsText(d, 19, 2, "light Source    ", kBlack, kSubmenu));
    // drawdepth: the value in seven cells before the entry's last column.
    EXPECT_TRUE(showsText(d, 15, 2, "drawdept", kBlack, kGrey));
    // The entry spans columns 2 to 17, so the seven value cells are 10 to 16 and column 17 stays
    // blank.
    EXPECT_TRUE(showsText(d, 15, 10, "1000000", kNumberText, kNumberBack));
    EXPECT_TRUE(showsText(d, 15, 17, " ", kBlack, kGrey)) << "nothing printed in the last column";
    EXPECT_TRUE(showsText(d, 16, 10, "    160", kNumberText, kNumberBack)) << "right-aligned, blanks before";

    // Set after the first draw, so a second drawOverlay is needed before the new value shows.
    floatSlot(e.values, Slot::Drawdepth) = 10000000.0f;
    drawOverlay(e);
    // "big num" sits one cell to the right of a normal value, starting at column 11 instead of 10.
    EXPECT_TRUE(showsText(d, 15, 11, "big num", kNumberText, kNumberBack)) << "too big prints at column c + 9";

    // Cxy is written after the menu is drawn, so the value appears only after the redraw below.
    openAndDraw(4);  // Camera replaces View; shown values (kind 4) keep the entry's colours
    intSlot(e.values, Slot::Cxy) = -45;
    drawOverlay(e);
    EXPECT_TRUE(showsText(d, 5, 2, "CXY         -45 ", kBlack, kGrey));
}

TEST_F(OverlayTest, HighlightIsReversedWithAnOutlineInTheKindColour) {
    const int first = openAndDraw(3);
    e.menus.keyFocus = 3;
    e.menus.highlight = static_cast<int16_t>(first + 1);  // "[_] show veRts" on row 5
    drawOverlay(e);
    // Text and background exchanged; the outline runs round the cell area in the text colour.
    const int x0 = 8, y0 = 4 * 16, x1 = 8 + 16 * 8 - 1, y1 = 5 * 16 - 1;
    for (int x : {x0, (x0 + x1) / 2, x1}) {
        EXPECT_EQ(pixel(d, x, y0), kCheckbox);
        EXPECT_EQ(pixel(d, x, y1), kCheckbox);
    }
    EXPECT_EQ(pixel(d, x0, (y0 + y1) / 2), kCheckbox);
    EXPECT_EQ(pixel(d, x1, (y0 + y1) / 2), kCheckbox);
    // Column 5 is the blank after "[_]", at pixels 32 to 39; x = 35 falls inside it.
    EXPECT_EQ(pixel(d, 8 * 4 + 3, y0 + 8), kBlack) << "the blank after the box shows the reversed background";
    EXPECT_TRUE(showsText(d, 6, 2, "[X] show Tris   ", kBlack, kCheckbox)) << "other entries keep their colours";
}

// drawOverlay changes menu state, not just pixels. It highlights the first entry of a focused open
// menu, or drops a focus that points at a closed menu.
TEST_F(OverlayTest, KeyboardFixUpHighlightsTheFirstEntryOrDropsTheFocus) {
    const int first = openAndDraw(2);
    e.menus.keyFocus = 2;
    e.menus.highlight = -1;
    drawOverlay(e);
    EXPECT_EQ(e.menus.highlight, first);
    e.menus.keyFocus = 5;  // not open
    e.menus.highlight = -1;
    drawOverlay(e);
    EXPECT_EQ(e.menus.keyFocus, -1);
    EXPECT_EQ(e.menus.highlight, -1);
}

// The eight group lines begin two entries after the menu's first. They count up from the selector
// and wrap after 99 to 0, with aux holding the group number.
TEST_F(OverlayTest, PartGroupLinesCountOnFromTheSelectorAndWrap) {
    renamePart(e.model, 96, "wheels");
    e.menus.groupSelector[kMenuPartNames] = 95;
    const int first = openAndDraw(19);
    const int groups[] = {95, 96, 97, 98, 99, 0, 1, 2};
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(e.menus.openEntries[first + 2 + k].aux, groups[k]);
        const char digits[] = {char('0' + groups[k] / 10), char('0' + groups[k] % 10), 0};
        EXPECT_TRUE(showsText(d, 6 + k, 20, digits, kBlack, kPartName)) << k;
    }
    // Row 7 is k = 1, group 96, which was renamed above.
    EXPECT_TRUE(showsText(d, 7, 19, " 96 wheels      ", kBlack, kPartName));
    // Row 11 is k = 5, the wrapped group 0.
    EXPECT_TRUE(showsText(d, 11, 19, " 00 default     ", kBlack, kPartName));

    // The selector line of the create menu shows that menu's own group.
    e.menus.groupSelector[kMenuCreatePrimitive] = 7;
    // Each menu has its own entry in groupSelector, so this 7 leaves the part-names menu's 95
    // unchanged.
    const int create = openAndDraw(15);
    EXPECT_EQ(e.menus.openEntries[create + 2].aux, 7);
    EXPECT_TRUE(showsText(d, 6, 2, " 07 ", kBlack, kPartGroup));
}

TEST_F(OverlayTest, StatusLineShowsFileAndTool) {
    e.currentFileName = "a-rather-long-model-name-here.kv";
    drawOverlay(e);
    // "current file: " is 14 characters from column 3, so the name fills columns 17 to 40.
    EXPECT_TRUE(showsText(d, 1, 3, "current file: a-rather-long-model-name", kCheckbox, kBlack));
    // The name is 32 characters; the cut keeps "a-rather-long-model-name", exactly 24.
    EXPECT_EQ(readText(d, 1, 41, 3), "   ") << "only the first 24 characters of the name";
    EXPECT_TRUE(showsText(d, 3, 3, "tool: mouselook", kCheckbox, kBlack));

    // The tool stays mouselook; only the label changes with the stereo flag.
    setOption(e.values, Flag::StereoView, true);
    drawOverlay(e);
    EXPECT_TRUE(showsText(d, 3, 3, "tool: stereo view", kCheckbox, kBlack));

    // Each drawOverlay under the FPS tool adds one frame, taking 3 to 4. With the clock at 3.0 and
    // the start at 1.0, that is 4 frames over 2 seconds, matching the 2 shown.
    e.loop.activeTool = Tool::Fps;
    e.loop.fpsStart = 1.0;
    e.loop.fpsFrames = 3.0;
    memdisplay::setClock(d, 3.0);
    drawOverlay(e);
    EXPECT_EQ(e.loop.fpsFrames, 4.0);
    EXPECT_TRUE(showsText(d, 3, 3, "tool: FPS (R-click to end)  2", kCheckbox, kBlack));
}

TEST_F(OverlayTest, SelectToolDrawsTheRubberBandWhileTheSelectionMenuIsOpen) {
    setOption(e.values, Flag::SelectTool, true);
    e.loop.anchorX = 100, e.loop.anchorY = 300, e.loop.rawX = 200, e.loop.rawY = 420;
    drawOverlay(e);
    // The SelectTool flag alone does not switch the tool.
    EXPECT_EQ(e.loop.activeTool, Tool::MouseLook) << "menu 10 is not open";
    openAndDraw(10);
    // Once menu 10 is open, drawing switches the tool and outlines the rectangle from anchor to
    // raw position.
    EXPECT_EQ(e.loop.activeTool, Tool::Selection);
    EXPECT_TRUE(showsText(d, 3, 3, "tool: selection", kCheckbox, kBlack));
    for (auto [x, y] : {std::pair{100, 300}, {200, 300}, {200, 420}, {100, 420}, {150, 300}, {200, 350}})
        EXPECT_EQ(pixel(d, x, y), kRubberBand) << x << "," << y;
}

TEST_F(OverlayTest, PickMarkersAroundTheProjectedVertex) {
    // The projected vertex (10, 20) plus the centre (400, 300) gives (410, 320). The marker is the
    // square 408 to 412 by 318 to 322, and only its edges are coloured.
    e.camera.centreX = 400;
    e.camera.centreY = 300;
    e.model.projected[4] = Vec3{10.0f, 20.0f, 50.0f};
    e.loop.pick[0] = e.loop.pick[1] = -1;
    e.loop.pick[2] = 4;
    e.loop.activeTool = Tool::AutoTriangle;
    drawOverlay(e);
    for (auto [x, y] : {std::pair{408, 318}, {412, 318}, {412, 322}, {408, 322}, {410, 318}})
        EXPECT_EQ(pixel(d, x, y), 0x0000FFu) << x << "," << y;
    EXPECT_NE(pixel(d, 410, 320), 0x0000FFu) << "an outline only";

    e.loop.activeTool = Tool::MouseLook;
    openAndDraw(23);
    // Menu 25 is opened on top of 23, so both stay open for this draw.
    openMenu(e, 25);  // vert edIt lists "[_] vert Selectr", which marks pick 2 in magenta
    drawOverlay(e);
    EXPECT_EQ(pixel(d, 408, 318), 0xFF00FFu);
}

TEST_F(OverlayTest, StatusMessageAndHelpScreen) {
    printStatus(e, Status::FileSaved);
    // Messages are padded to 25 cells on row 23, which is why "Canceled." fully covers "File
    // saved.".
    EXPECT_TRUE(showsText(d, 23, 1, "File saved.              ", kCheckbox, kBlack));
    printStatus(e, Status::Canceled);
    EXPECT_TRUE(showsText(d, 23, 1, "Canceled.                ", kCheckbox, kBlack)) << "covers a longer text";

    showHelp(e);
    // The help frame is a box in the frame colour covering rows 5 to 21 and columns 6 to 33, with
    // lines of text inset one cell.
    EXPECT_TRUE(showsText(d, 5, 6, std::string(28, ' '), kBlack, kFrame));
    EXPECT_TRUE(showsText(d, 21, 6, std::string(28, ' '), kBlack, kFrame));
    for (int row = 6; row <= 20; ++row) {
        EXPECT_TRUE(showsText(d, row, 6, " ", kBlack, kFrame));
        EXPECT_TRUE(showsText(d, row, 33, " ", kBlack, kFrame));
    }
    EXPECT_TRUE(showsText(d, 6, 7, " F1 (this reminder)       ", kBlack, kGrey));
    EXPECT_TRUE(showsText(d, 14, 7, " ALT access menu bar      ", kBlack, kGrey));
    EXPECT_TRUE(showsText(d, 20, 7, " W/A/S/D pan camera       ", kBlack, kGrey));
}

}  // namespace

namespace {

// What the display shows for colour value c (converted for its depth or looked up
// in its palette).
uint32_t asShown(Display& d, uint32_t c) {
    // Draws c through pixelValue at (0, 0) and reads it back with shownColour. Expected colours
    // thus follow the depth's conversion or palette rather than raw values.
    Surface probe = memdisplay::surface(d);
    putPixel(probe, 0, 0, pixelValue(probe, c));
    return shownColour(probe, 0, 0);
}

TEST(OverlayModes, EveryDepthAndRowHeightUsesTheConvertedColours) {
    const struct {
        int mode, depth;
    } modes[] = {{19, 4}, {19, 8}, {19, 15}, {19, 16}, {19, 24}, {19, 32}, {13, 32}, {14, 8}};
    for (const auto& m : modes) {
        SCOPED_TRACE(testing::Message() << "mode " << m.mode << " depth " << m.depth);
        Settings settings;
        settings.mode = m.mode;
        settings.cdep = m.depth;
        TestEditor t(settings);
        Editor& e = t.editor;
        Display& d = t.display;
        const auto& ui = e.colours.uiColour;
        openMenu(e, 1);
        e.menus.keyFocus = 1;
        drawOverlay(e);  // the close entry is highlighted
        EXPECT_TRUE(showsText(d, 5, 2, " New            ", asShown(d, ui[0]), asShown(d, ui[6])));
        const int rh = e.settings.rowHeight;
        // (43, row 4) lands on column 6, a blank in the highlighted close entry, which takes the
        // reversed background ui[0].
        EXPECT_EQ(pixel(d, 5 * 8 + 3, 3 * rh + rh / 2), asShown(d, ui[0])) << "reversed background";
        // drawOverlay only displays the slot, so the count is written directly.
        intSlot(e.values, Slot::VertexCount) = 9;  // the loop refreshes the counts before drawing
        drawOverlay(e);
        EXPECT_TRUE(showsText(d, 14, 10, "      9", asShown(d, ui[0]), asShown(d, ui[2])));
        EXPECT_TRUE(showsText(d, 1, 3, "current file: default.kv", asShown(d, ui[5]), asShown(d, ui[0])));
        EXPECT_EQ(pixel(d, 8, 3 * rh), asShown(d, ui[6])) << "outline";
        EXPECT_EQ(pixel(d, 8 + 127, 4 * rh - 1), asShown(d, ui[6]));
        // Row 14, where the count above is shown, maps back to the entry five before the end.
        EXPECT_EQ(findEntryAt(e.menus, 20, 13 * rh + rh / 2, rh), e.menus.entryCount - 5) << "verteces row";
        // Only at depths 15 and up can the raw table value be checked; lower depths are compared
        // only through asShown.
        if (m.depth >= 15) { EXPECT_EQ(ui[6], 0xC08080u) << "raw colours in direct-colour depths"; }
    }
}

}  // namespace
