// The block loop of the triangle passes: a run of triangles, in order, is culled,
// shaded, sorted and filled with the span core. Reads the model's tables and the
// screen corners; writes only into the target's window (or, for the area pick, the
// selected bits).
#pragma once

#include <algorithm>
#include <cstdint>

#include "model/model.h"
#include "render/rasterizer.h"
#include "render/shading.h"
#include "render/span_fill.h"

namespace raster {

// Render draws shaded pixels; IdPick writes triangle indices; AreaPick writes no
// pixel and marks the triangles that reach the clip window.
enum class PassKind { Render, AreaPick, IdPick };

// Triangles are taken in blocks: a first loop gathers, tests, shades and sorts a
// block's corners without branches into small tables, a second walks the edges of
// the triangles that are left, in order.
constexpr int32_t kBlock = 64;

// What the front end of a pass reads: the model's tables, the screen corners, the
// shading and the window a triangle must meet to be drawn.
struct FrontEnd {
    const TriCorners* corners;
    const uint8_t* attr;
    const ScreenCorner* screen;
    Shading shading;
    uint8_t hideMask;
    int32_t clipLeft, clipRight, clipTop, clipBottom;
};

inline FrontEnd makeFrontEnd(const Target& target, const Model& model, const Shading& shading,
                             const ScreenCorner* screen, bool hideSelected) {
    return FrontEnd{model.corner.data(),
                    model.attr.data(),
                    screen,
                    shading,
                    static_cast<uint8_t>(hideSelected ? kSelectedBit : 0),
                    static_cast<int32_t>(std::clamp<int64_t>(target.clipLeft, INT32_MIN + 1, INT32_MAX)),
                    static_cast<int32_t>(std::clamp<int64_t>(target.clipRight, INT32_MIN, INT32_MAX)),
                    static_cast<int32_t>(std::clamp<int64_t>(target.clipTop, INT32_MIN + 1, INT32_MAX)),
                    static_cast<int32_t>(std::clamp<int64_t>(target.clipBottom, INT32_MIN, INT32_MAX))};
}

// The triangles [begin, end) of a pass, in order, into `target`; the area pick sets
// (or with `unselect` clears) the selected bit in attrOut of each triangle it finds
// inside the window. One definition for each kind, in triangle_blocks.cpp.
template <PassKind kKind>
void fillTriangles(const Target& target, const FrontEnd& f, bool unselect, uint8_t* attrOut, int32_t begin,
                   int32_t end);
template <>
void fillTriangles<PassKind::Render>(const Target& target, const FrontEnd& f, bool unselect, uint8_t* attrOut,
                                     int32_t begin, int32_t end);
template <>
void fillTriangles<PassKind::IdPick>(const Target& target, const FrontEnd& f, bool unselect, uint8_t* attrOut,
                                     int32_t begin, int32_t end);
template <>
void fillTriangles<PassKind::AreaPick>(const Target& target, const FrontEnd& f, bool unselect, uint8_t* attrOut,
                                       int32_t begin, int32_t end);

}  // namespace raster
