// The one-line text prompt: a framed box with a title and a 28-cell input field,
// drawn straight onto the screen (the display is unlocked while events are
// handled, so it shows at once). The box stays until the next overlay refresh.
#include <string>
#include <string_view>

#include "platform/display.h"
#include "platform/keys.h"
#include "ui/editor.h"
#include "ui/overlay.h"
#include "ui/prompt.h"

namespace {

constexpr int kFieldRow = 8;
constexpr int kFieldColumn = 6;
constexpr int kFieldCells = 28;
constexpr int kIdleSleepMs = 30;

struct LineEdit {
    std::string text;
    size_t cursor = 0;
    size_t scroll = 0;  // first character shown in the field
};

// The field shows the text from `scroll`; the cursor cell is drawn in reversed colours.
void drawField(Display& d, const ColourTables& colours, LineEdit& line, bool showCursor) {
    if (line.cursor < line.scroll) line.scroll = line.cursor;
    if (line.cursor >= line.scroll + kFieldCells) line.scroll = line.cursor - kFieldCells + 1;
    char cells[kFieldCells];
    for (int k = 0; k < kFieldCells; ++k) {
        const size_t i = line.scroll + k;
        cells[k] = i < line.text.size() ? line.text[i] : ' ';
    }
    const uint32_t fg = colours.uiColour[kUiNumberText], bg = colours.uiColour[kUiNumberBackground];
    const int cursorCell = static_cast<int>(line.cursor - line.scroll);
    d.setColours(fg, bg);
    d.locate(kFieldRow, kFieldColumn);
    if (!showCursor) {
        d.print(std::string_view(cells, kFieldCells));
        return;
    }
    d.print(std::string_view(cells, cursorCell));
    d.setColours(bg, fg);
    d.print(std::string_view(cells + cursorCell, 1));
    d.setColours(fg, bg);
    d.print(std::string_view(cells + cursorCell + 1, kFieldCells - cursorCell - 1));
}

void drawBox(Display& d, const ColourTables& colours, const std::string& title) {
    const auto& ui = colours.uiColour;
    const std::string_view blanks = "                                ";  // 32
    d.setColours(ui[kUiText], ui[kUiPanel]);
    d.locate(7, 5);
    d.print(title);
    d.locate(8, 5);
    d.print(blanks.substr(0, 30));
    d.locate(9, 5);
    d.print(blanks.substr(0, 30));
    d.setColours(ui[kUiText], ui[kUiFrame]);
    printFrame(d, 6, 10, 4, 35);
}

// Applies one key; returns true when the line is finished (Enter or Esc).
bool editLine(LineEdit& line, const std::string& key) {
    if (key == Key::kEnter) return true;
    if (key == Key::kEsc) {
        line.text.clear();  // Esc is an empty answer: the caller cancels
        line.cursor = 0;
        return true;
    }
    if (key == Key::kBackspace) {
        if (line.cursor > 0) line.text.erase(--line.cursor, 1);
    } else if (key == Key::kDelete) {
        if (line.cursor < line.text.size()) line.text.erase(line.cursor, 1);
    } else if (key == Key::kLeft) {
        if (line.cursor > 0) --line.cursor;
    } else if (key == Key::kRight) {
        if (line.cursor < line.text.size()) ++line.cursor;
    } else if (key == Key::kHome) {
        line.cursor = 0;
    } else if (key == Key::kEnd) {
        line.cursor = line.text.size();
    } else if (key.size() == 1 && static_cast<unsigned char>(key[0]) >= 32 && key[0] != 127) {
        line.text.insert(line.cursor++, 1, key[0]);
    }
    return false;
}

}  // namespace

std::string askText(Editor& editor, const std::string& title) {
    Display& d = *editor.display;
    drawBox(d, editor.colours, title);
    LineEdit line;
    drawField(d, editor.colours, line, true);
    for (;;) {
        const std::string key = takeKey(d);
        if (key.empty()) {
            d.sleepMs(kIdleSleepMs);
            continue;
        }
        const bool done = editLine(line, key);
        drawField(d, editor.colours, line, !done);
        if (done) return line.text;
    }
}
