// Menu state shared by navigation, overlay and the file browser: the open entries,
// keyboard focus and highlight, mouse hit details, drag and plot state, file list.
#pragma once

#include <array>
#include <cstdint>
#include <string>

struct OpenEntry {
    uint8_t column;
    uint8_t row;
    uint8_t width;
    uint8_t item;
    uint8_t menu;
    uint8_t aux;
};

constexpr int kMaxOpenEntries = 200;

struct MenuState {
    std::array<OpenEntry, kMaxOpenEntries> openEntries{};
    int entryCount = 0;
    int16_t keyFocus = -1;   // -1 none, 0 the menu bar, else a submenu
    int16_t highlight = -1;  // index into openEntries
    int activeMenu = 0;
    int16_t hitSide = -1;
    bool hitLastCell = false;
    int menuDrag = 0;
    int plotTarget = -1;  // float slot index (0, 3, 6, 9, 40) of the point being plotted
    int plotMenu = 0;
    std::array<int, 32> groupCounter{};  // restarted at every overlay refresh
};

struct FileRow {
    std::string name;
    bool directory = false;
};

struct FileListState {
    int fileListTop = 0;
    int fileListReadFor = 1;  // stale until the first display reads the directory
    int fileCount = 0;
    std::array<FileRow, 14> rows{};
    int thumbRow = 0;
    int rowCounter = 0;
    bool autoRepeat = false;
    bool thumbDrag = false;
};
