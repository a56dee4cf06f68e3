// What the editor needs of a screen, keyboard, mouse and clock. Two implementations
// are chosen at link time: display_sdl.cpp (the real window) and display_memory.cpp
// (frame buffer in memory, scripted input, settable clock) for tests and benchmarks.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// Width in pixels of a column of the text grid (rows are 8 or 16 pixels high).
constexpr int kCellWidth = 8;

// The bits of MouseReading::buttons (and of every copy of it the editor keeps).
constexpr int kLeftButton = 1;
constexpr int kRightButton = 2;

struct MouseReading {
    int x = 0;
    int y = 0;
    int wheel = 0;
    int buttons = 0;  // kLeftButton | kRightButton, for the buttons held
};

class Display {
public:
    Display();
    ~Display();
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    // Opens a window (or surface) of exactly width x height in the given depth
    // (4, 8, 15, 16, 24 or 32). The default grid is width/8 by height/8 with
    // 8x8 cells. Returns false, with a reason in `error`, when it cannot.
    bool open(int width, int height, int depth, std::string& error);
    // Sets the text grid; rows of 16 pixels use the 8x16 font, else 8x8.
    void setGrid(int columns, int rows);
    int width() const;
    int height() const;
    int depth() const;
    int columns() const;
    int rows() const;

    // Pixel y, x is at byte (y * width + x) * bytesPerPixel: rows without gaps.
    uint8_t* frameBuffer();
    void lock();
    void unlock();  // shows the frame; drawing while unlocked shows at once
    void setPalette(int index, int red, int green, int blue);
    // The window's title (kept by the memory display for tests).
    void setTitle(std::string_view title);

    // Colours are 0x00RRGGBB in depths 15 and up, palette indices (low 8 bits) in 8 and 4.
    void line(int x1, int y1, int x2, int y2, uint32_t colour);
    void setColours(uint32_t foreground, uint32_t background);
    void locate(int row, int column);  // both from 1
    void print(std::string_view text);

    // One key as text: one character, or "\xff" plus a scan code; empty when none.
    std::string pollKey();
    bool keyHeld(int scanCode);  // 42 left Shift, 54 right Shift, 56 Alt
    // False when the pointer is unavailable (outside the window).
    bool pollMouse(MouseReading& reading);
    double seconds();
    void sleepMs(int ms);  // ends early when a key is pressed

    struct Impl;
    Impl& impl() { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};
