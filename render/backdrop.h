// The backdrop image laid under the model on every redraw.
#pragma once

#include <cstdint>
#include <vector>

struct Backdrop {
    int32_t width = 2;
    int32_t height = 2;
    std::vector<uint32_t> pixels = std::vector<uint32_t>(4, 0);  // row 0 at the top, 0x00RRGGBB
    bool loaded = false;
};
