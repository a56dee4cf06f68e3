// The overlay drawn over the picture at every screen refresh: status line with the
// current file and tool, pick markers, rubber band, every open menu entry with its
// check mark, number, part group or file row, and the keyboard highlight. Also the
// one-shot status messages and the F1 help screen. Reads the menu state; writes
// only entry aux values, the part-group counters and the file list's draw state.
#include "ui/overlay.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/display.h"
#include "render/passes.h"
#include "ui/editor.h"
#include "ui/file_browser.h"
#include "ui/measure.h"
#include "ui/menu_tables.h"

namespace {

constexpr uint32_t kBlue = 0x0000FF;
constexpr uint32_t kGreen = 0x00FF00;
constexpr uint32_t kMagenta = 0xFF00FF;
constexpr int kFileNameShown = 24;
constexpr std::string_view kBigNum = "big num";

constexpr std::array<std::string_view, 15> kHelpLines = {
    " F1 (this reminder)       ", " F2 create primitives     ", " F3 selection             ",
    " F4 actions               ", " F5 misc tools            ", " F6 invert selection      ",
    " F8 clear selection       ", " ESC reset view           ", " ALT access menu bar      ",
    " arrows navigate menus or ", "  rotate model            ", " TAB cycle active menu    ",
    " PGUP/PGDN/HOME/END       ", "  camera distance/zoom    ", " W/A/S/D pan camera       ",
};
constexpr bool helpLinesFit() {
    for (std::string_view line : kHelpLines)
        if (line.size() != 26) return false;
    return true;
}
static_assert(helpLinesFit(), "help lines fill the 26 cells inside the frame");

// Background colour (UI index) of an entry by its item's kind.
int kindBackground(Kind kind) {
    switch (kind) {
        case Kind::Submenu: return kUiSubmenu;
        case Kind::Checkbox: return kUiCheckbox;
        case Kind::Command: return kUiCommand;
        case Kind::PartGroupLine: return kUiPartGroup;
        case Kind::PartNameLine: return kUiPartName;
        default: return kUiPanel;
    }
}

bool menuOpen(const MenuState& s, int menu) {
    for (int i = 0; i < s.entryCount; ++i)
        if (s.openEntries[i].menu == menu) return true;
    return false;
}

void rectangle(Display& d, int x0, int y0, int x1, int y1, uint32_t colour) {
    d.line(x0, y0, x1, y0, colour);
    d.line(x1, y0, x1, y1, colour);
    d.line(x1, y1, x0, y1, colour);
    d.line(x0, y1, x0, y0, colour);
}

void marker(Editor& e, int32_t vertex, uint32_t colour) {
    drawMarker(*e.display, e.camera, e.model, vertex, colour, e.settings.rdet);
}

// Row 1: the current file; row 3: the tool, with the markers and rates it shows.
void drawStatusLine(Editor& e) {
    Display& d = *e.display;
    LoopState& L = e.loop;
    const auto& ui = e.colours.uiColour;
    d.setColours(ui[kUiStatusText], ui[kUiText]);
    d.locate(1, 3);
    d.print("current file: ");
    d.print(std::string_view(e.currentFileName).substr(0, kFileNameShown));
    d.locate(3, 3);
    d.print("tool: ");
    const Tool tool = L.activeTool;
    const bool stereo = tool == Tool::MouseLook && optionSet(e.values, Flag::StereoView);
    d.print(kToolTexts[stereo ? kToolCount : static_cast<int>(tool)]);
    switch (tool) {
        case Tool::AutoTriangle:
            for (int k = 0; k < 3; ++k) marker(e, L.pick[k], kBlue);
            break;
        case Tool::ManualTriangle:
        case Tool::ManualFan:
            marker(e, L.pick[2], kGreen);
            if (L.pickCount > 0) marker(e, L.pick[0], kMagenta);
            if (L.pickCount > 1) marker(e, L.pick[1], kMagenta);
            break;
        case Tool::Fps: {
            L.fpsFrames += 1.0;
            const double now = d.seconds();
            if (now > L.fpsStart) {
                char rate[40];
                std::snprintf(rate, sizeof rate, " %.16g", L.fpsFrames / (now - L.fpsStart));
                d.print(rate);
            }
            break;
        }
        case Tool::VertexEdit: marker(e, L.pick[2], kGreen); break;
        default: break;
    }
}

// The seven cells of a number in positional form: truncated digits, or "big num".
std::string fixedNumber(float value) {
    double v = value;
    double limit = 1000000.0;
    std::string text;
    if (v < 0.0) {
        v = -v;
        limit = 100000.0;
        text = "-";
    }
    if (!(v < 10.0 * limit)) return std::string(kBigNum);  // NaN lands here as well

    // The digits are those of the float's exact decimal value, truncated. Summing
    // place values in floats instead would overshoot (12.5 would print as 12.4999).
    // v * 10^6 is exact in double: a 24-bit mantissa times 15625 * 2^6 needs 38 bits.
    constexpr int64_t kMicro = 1000000;
    const auto scaled = static_cast<int64_t>(std::floor(v * static_cast<double>(kMicro)));
    const int64_t whole = scaled / kMicro;
    if (whole > 0) text += std::to_string(whole);
    if (text.size() >= 7) return text;
    if (v == static_cast<double>(whole)) return whole > 0 ? text : text + "0";
    text += '.';
    const std::string fraction = std::to_string(kMicro + scaled % kMicro).substr(1);  // six digits
    text += fraction.substr(0, 7 - text.size());
    return text;
}

// A small non-zero value as "1e-6", "-2.5e-7", "1.4e-45": as many significant
// digits as fit 7 cells, rounded to nearest so that typing the text back gives
// the value again where the digits suffice. No "+", no leading exponent zeros.
std::string exponentNumber(float value) {
    for (int precision = 6;; --precision) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%.*e", precision, static_cast<double>(value));
        const std::string full = buffer;  // "-1.234560e-07"
        const size_t e = full.find('e');
        std::string mantissa = full.substr(0, e);
        if (mantissa.find('.') != std::string::npos) {
            mantissa.erase(mantissa.find_last_not_of('0') + 1);
            if (mantissa.back() == '.') mantissa.pop_back();
        }
        const int exponent = std::stoi(full.substr(e + 1));
        const std::string text = mantissa + "e" + std::to_string(exponent);
        if (text.size() <= 7 || precision == 0) return text;
    }
}

// Numbers of kinds 4 and 5: seven cells right-aligned before the entry's last column.
void drawValue(Editor& e, const OpenEntry& en, const MenuItem& item) {
    Display& d = *e.display;
    const auto& ui = e.colours.uiColour;
    if (item.kind == Kind::NumericField) d.setColours(ui[kUiNumberText], ui[kUiNumberBackground]);
    const float value = readSlot(e.values, item.value);
    // A shown value with nothing to show (a measure without its picks, the volume
    // of an open set) holds NaN.
    const std::string text = item.kind == Kind::ShownValue && std::isnan(value) ? "-" : formatNumber(value);
    if (text == kBigNum) {
        d.locate(en.row, en.column + 9);
        d.print(text);
        return;
    }
    char cells[8] = "       ";
    text.copy(cells + 7 - text.size(), text.size());
    d.locate(en.row, en.column + en.width - 8);
    d.print(std::string_view(cells, 7));
}

// Part-group and part-name lines show consecutive groups from the menu's selector.
void drawGroupLine(Editor& e, OpenEntry& en) {
    Display& d = *e.display;
    int& counter = e.menus.groupCounter[en.menu];
    const int g = counter;
    char text[15];
    text[0] = static_cast<char>('0' + g / 10 % 10);
    text[1] = static_cast<char>('0' + g % 10);
    text[2] = ' ';
    const PartName& name = e.model.partNames[g];
    std::copy(name.begin(), name.end(), text + 3);
    d.locate(en.row, en.column + 1);
    d.print(std::string_view(text, sizeof text));
    en.aux = static_cast<uint8_t>(g);
    counter = g + 1 == kPartGroups ? 0 : g + 1;
}

void drawEntry(Editor& e, int index, const std::string& currentPath) {
    Display& d = *e.display;
    MenuState& s = e.menus;
    const auto& ui = e.colours.uiColour;
    OpenEntry& en = s.openEntries[index];
    const MenuItem& item = menuItem(en.item);
    const bool highlighted = index == s.highlight;
    uint32_t text = ui[kUiText], background = ui[kindBackground(item.kind)];
    if (highlighted) std::swap(text, background);
    d.setColours(text, background);
    d.locate(en.row, en.column);
    if (en.item == kItemCurrentPath)
        d.print(std::string_view(currentPath).substr(0, en.width));
    else
        d.print(itemText(en.item).substr(0, en.width));

    switch (item.kind) {
        case Kind::Checkbox:
            if (optionSet(e.values, item.value)) {
                d.locate(en.row, en.column + 1);
                d.print("X");
            }
            break;
        case Kind::ShownValue:
        case Kind::NumericField: drawValue(e, en, item); break;
        case Kind::PartGroupLine:
        case Kind::PartNameLine: drawGroupLine(e, en); break;
        case Kind::FileRow: drawFileRow(e, index); break;
        default: break;
    }
    if (highlighted) {
        const int rh = e.settings.rowHeight;
        const int x0 = (en.column - 1) * kCellWidth, y0 = (en.row - 1) * rh;
        rectangle(d, x0, y0, x0 + kCellWidth * en.width - 1, en.row * rh - 1, text);
    }
    if (en.item == kItemVertSelectr) marker(e, e.loop.pick[2], kMagenta);
}

}  // namespace

void drawOverlay(Editor& e) {
    MenuState& s = e.menus;
    LoopState& L = e.loop;
    Display& d = *e.display;
    for (int m = 0; m < kMenuCount; ++m) s.groupCounter[m] = s.groupSelector[m];
    e.fileList.thumbRow = 0;
    e.fileList.rowCounter = 0;

    if (L.activeTool == Tool::Selection) L.activeTool = Tool::MouseLook;
    if (L.activeTool == Tool::MouseLook && optionSet(e.values, Flag::SelectTool) && menuOpen(s, kMenuSelection)) {
        L.activeTool = Tool::Selection;
        rectangle(d, L.anchorX, L.anchorY, L.rawX, L.rawY, e.colours.uiColour[kUiRubberBand]);
    }
    drawStatusLine(e);
    drawMeasurePicks(e);

    if (s.keyFocus != -1 && s.highlight == -1) {
        for (int i = 0; i < s.entryCount; ++i)
            if (s.openEntries[i].menu == s.keyFocus) {
                s.highlight = static_cast<int16_t>(i);
                break;
            }
        if (s.highlight == -1) s.keyFocus = -1;
    }

    // The path entry shows the working directory, padded so it covers the entry.
    std::string currentPath;
    for (int i = 0; i < s.entryCount; ++i)
        if (s.openEntries[i].item == kItemCurrentPath) {
            std::error_code ec;
            currentPath = std::filesystem::current_path(ec).string();
            currentPath.append(32, ' ');
            break;
        }
    for (int i = 0; i < s.entryCount; ++i) drawEntry(e, i, currentPath);
}

void printStatus(Editor& e, Status status) {
    const int number = static_cast<int>(status);
    if (number < 1 || number >= kStatusMessageCount) return;
    Display& d = *e.display;
    d.setColours(e.colours.uiColour[kUiStatusText], e.colours.uiColour[kUiText]);
    d.locate(kStatusRow, 1);
    std::string text(kStatusMessages[number]);
    const size_t first = text.find(kStatusNumberMark), last = text.rfind(kStatusNumberMark);
    if (first != std::string::npos) {
        // The number right-aligned in the run of marks, cut to its last digits.
        std::string digits = std::to_string(e.loop.statusNumber);
        const size_t width = last - first + 1;
        if (digits.size() > width) digits = digits.substr(digits.size() - width);
        text.replace(first, width, std::string(width - digits.size(), ' ') + digits);
    }
    d.print(text);
}

void printFrame(Display& d, int top, int bottom, int left, int right) {
    const std::string across(static_cast<size_t>(right - left + 1), ' ');
    d.locate(top, left);
    d.print(across);
    d.locate(bottom, left);
    d.print(across);
    for (int row = top + 1; row < bottom; ++row) {
        d.locate(row, left);
        d.print(" ");
        d.locate(row, right);
        d.print(" ");
    }
}

void showHelp(Editor& e) {
    Display& d = *e.display;
    const auto& ui = e.colours.uiColour;
    d.setColours(ui[kUiText], ui[kUiFrame]);
    printFrame(d, 5, 21, 6, 33);
    d.setColours(ui[kUiText], ui[kUiPanel]);
    for (int k = 0; k < static_cast<int>(kHelpLines.size()); ++k) {
        d.locate(6 + k, 7);
        d.print(kHelpLines[k]);
    }
}

std::string formatNumber(float value) {
    const std::string text = fixedNumber(value);
    // A value too small for the places shown would read as zero: show its exponent form.
    const bool readsAsZero = text.find_first_of("123456789") == std::string::npos;
    if (value != 0.0f && readsAsZero && text != kBigNum) return exponentNumber(value);
    return text;
}
