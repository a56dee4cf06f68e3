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

// setWindowScale's "as large as fits".
constexpr int kAutoWindowScale = 0;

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
    // The window scale, set before open: 1 to 4, or kAutoWindowScale for the largest
    // factor whose window fits the display's usable area. Only the window grows:
    // every frame-buffer pixel is shown as a square of that many pixels, while the
    // frame buffer, width(), height() and mouse positions stay in frame-buffer pixels.
    void setWindowScale(int factor);
    int windowScale() const;  // the factor in force after open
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
    // Reads the window system's waiting events into the input queue (nothing is
    // taken from it) and shows what was drawn while unlocked: long work calls it
    // between steps so that the window keeps answering.
    void pumpEvents();
    // The path of a file or folder dropped on the window, oldest first; empty when none.
    std::string takeDroppedPath();

    struct Impl;
    Impl& impl() { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};
