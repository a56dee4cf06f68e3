// Selection operations. The rectangle pick fills only the rectangle's pixels and
// makes one pass over the triangles, limited to the rectangle by the clip window.
#include "tools/selection.h"

#include <algorithm>

void selectAll(Model& m) {
    for (int32_t t = 0; t < m.triangleCount; ++t) m.attr[t] |= kSelectedBit;
}

void clearSelection(Model& m) {
    for (int32_t t = 0; t < m.triangleCount; ++t) m.attr[t] &= static_cast<uint8_t>(~kSelectedBit);
}

void invertSelection(Model& m) {
    for (int32_t t = 0; t < m.triangleCount; ++t) m.attr[t] ^= kSelectedBit;
}

int32_t countSelected(const Model& m) {
    int32_t count = 0;
    for (int32_t t = 0; t < m.triangleCount; ++t) count += (m.attr[t] & kSelectedBit) != 0 ? 1 : 0;
    return count;
}

void rectanglePick(RenderBuffers& buf, const Camera& camera, Model& m, const RenderOptions& options, PickRectangle r,
                   bool visibleOnly) {
    // Within the buffers only: the pointer never leaves them, and no pixel outside
    // could be filled or read.
    const int32_t x0 = std::max(std::min(r.x0, r.x1), 0);
    const int32_t x1 = std::min(std::max(r.x0, r.x1), buf.width - 1);
    const int32_t y0 = std::max(std::min(r.y0, r.y1), 0);
    const int32_t y1 = std::min(std::max(r.y0, r.y1), buf.height - 1);
    if (x0 > x1 || y0 > y1) return;

    const int32_t savedLeft = buf.clipLeft, savedRight = buf.clipRight;
    const int32_t savedTop = buf.clipTop, savedBottom = buf.clipBottom;
    buf.clipLeft = x0;
    buf.clipRight = x1;
    buf.clipTop = y0;
    buf.clipBottom = y1;

    // triangleCapacity is a value no triangle index can take: it marks an empty pixel.
    const uint32_t empty = static_cast<uint32_t>(m.triangleCapacity);
    const float far = depthValue(camera, options.drawdepth);
    const size_t width = static_cast<size_t>(buf.width);
    for (int32_t y = y0; y <= y1; ++y) {
        std::fill_n(buf.colour.begin() + static_cast<std::ptrdiff_t>(y * width + x0), x1 - x0 + 1, empty);
        std::fill_n(buf.depth.begin() + static_cast<std::ptrdiff_t>(y * width + x0), x1 - x0 + 1, far);
    }

    if (!visibleOnly) {
        areaPickPass(buf, camera, m, options);
    } else {
        idPickPass(buf, camera, m, options);
        for (int32_t y = y0; y <= y1; ++y) {
            const uint32_t* row = buf.colour.data() + y * width;
            for (int32_t x = x0; x <= x1; ++x) {
                const uint32_t t = row[x];
                if (t >= empty) continue;
                if (options.unselect)
                    m.attr[t] &= static_cast<uint8_t>(~kSelectedBit);
                else
                    m.attr[t] |= kSelectedBit;
            }
        }
    }

    buf.clipLeft = savedLeft;
    buf.clipRight = savedRight;
    buf.clipTop = savedTop;
    buf.clipBottom = savedBottom;
}
