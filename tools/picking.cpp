// Nearest-vertex searches over the projected table, in index order.
#include "tools/picking.h"

#include <utility>

namespace {

// Squared pixel distance of vertex v from the mouse; false when it is not visible.
inline bool squaredDistance(const Model& m, const Camera& c, int32_t v, int32_t mx, int32_t my, float drawdepth,
                            double& d) {
    const Vec3 p = m.projected[v];
    if (!(p.z >= 1.0f && p.z <= drawdepth)) return false;
    const float fx = p.x + static_cast<float>(c.centreX) - static_cast<float>(mx);
    const float fy = p.y + static_cast<float>(c.centreY) - static_cast<float>(my);
    const double dx = roundToInt(fx);
    const double dy = roundToInt(fy);
    d = dx * dx + dy * dy;
    return true;
}

}  // namespace

void nearestVertex(const Model& m, const Camera& c, int32_t mx, int32_t my, float drawdepth, int32_t& pick) {
    double best = 10000000.0;
    for (int32_t v = 0; v < m.vertexCount; ++v) {
        double d;
        if (squaredDistance(m, c, v, mx, my, drawdepth, d) && d < best) {
            best = d;
            pick = v;
        }
    }
}

void nearestThree(const Model& m, const Camera& c, int32_t mx, int32_t my, float drawdepth, int32_t picks[3]) {
    // No picks survive from an earlier model, even when this one has no vertices.
    picks[0] = picks[1] = picks[2] = -1;
    if (m.vertexCount == 0) return;
    double dist[3] = {10000000.0, 10000000.0, 10000000.0};
    for (int32_t v = 0; v < m.vertexCount; ++v) {
        double d;
        if (!squaredDistance(m, c, v, mx, my, drawdepth, d)) continue;
        int32_t index = v;
        for (int k = 0; k < 3; ++k) {
            if (d < dist[k]) {
                std::swap(d, dist[k]);
                std::swap(index, picks[k]);
            }
        }
    }
}
