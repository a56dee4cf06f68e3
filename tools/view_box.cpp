// The box a view is fitted to, in one pass over the triangles (for a selection)
// or the vertices.
#include "tools/view_box.h"

#include <algorithm>
#include <cmath>

namespace {

struct Grow {
    ViewBox box;
    bool any = false;
    void add(Vec3 p) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return;
        if (!any) {
            box.lo = box.hi = p;
            any = true;
            return;
        }
        box.lo = Vec3{std::min(box.lo.x, p.x), std::min(box.lo.y, p.y), std::min(box.lo.z, p.z)};
        box.hi = Vec3{std::max(box.hi.x, p.x), std::max(box.hi.y, p.y), std::max(box.hi.z, p.z)};
    }
};

}  // namespace

bool viewBox(const Model& m, ViewBox& box) {
    Grow grow;
    bool selection = false;
    for (int32_t t = 0; t < m.triangleCount; ++t) {
        if ((m.attr[t] & kSelectedBit) == 0) continue;
        selection = true;
        for (int32_t v : m.corner[t].v) grow.add(m.vertices[v]);
    }
    if (!selection)
        for (int32_t v = 0; v < m.vertexCount; ++v) grow.add(m.vertices[v]);
    if (!grow.any) return false;
    box = grow.box;
    return true;
}
