// Colour-depth conversion: the 8-bit palette, the 16-colour dither pairs, the
// interface colours, and present(), which copies the ColourBuffer to the display
// frame buffer in its depth, merging or doubling columns by detail level.
#pragma once

#include <array>
#include <cstdint>

#include "render/rasterizer.h"

class Display;

// What each interface colour paints: indices into ColourTables::uiColour.
enum UiColourIndex : uint8_t {
    kUiText = 0,              // text of entries and the help screen; status row background
    kUiFrame = 1,             // frames of the help screen and the prompt
    kUiPanel = 2,             // background of plain entries, help text and the prompt title
    kUiNumberText = 3,        // numbers in fields, number entry, prompt input
    kUiNumberBackground = 4,  // behind those
    kUiStatusText = 5,        // the status row and its messages
    kUiCheckbox = 5,          // background of checkboxes: the same green
    kUiCommand = 6,           // background of commands
    kUiSubmenu = 7,           // background of submenu items
    kUiPartName = 8,          // background of part-name lines
    kUiPartGroup = 9,         // background of part-group lines
    kUiRubberBand = 10,       // the selection rectangle
};

struct ColourTables {
    std::array<uint16_t, 512> ditherPairTable{};
    std::array<uint32_t, 16> uiColour{};  // converted for the depth in force
};

// The dither pair table and the unconverted interface colours (run before settings).
void buildColourTables(ColourTables& tables);
// After the display is set up: depth 8 loads the 2:4:2 palette and converts the
// interface colours to palette indices; depth 4 maps them to the 16-colour set.
void setupDepthColours(ColourTables& tables, Display& display, int colourDepth);
// Converts and copies the whole ColourBuffer into frameBuffer (screenWidth x screenHeight
// display pixels, rows without gaps). Allocates nothing.
void present(const RenderBuffers& buffers, const ColourTables& tables, uint8_t* frameBuffer, int screenWidth,
             int screenHeight, int colourDepth, int detailLevel);
