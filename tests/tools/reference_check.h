// A plain reference for the shape of a mesh, written for the tests: vertices are
// joined by exact position, each edge's uses are counted by sorting, and the
// enclosed volume and the area are summed in double.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <tuple>
#include <vector>

#include "model/model.h"

namespace meshcheck {

using Point = std::array<float, 3>;

struct EdgeUse {
    Point from, to;  // as the triangle runs
    int32_t triangle;
};

struct Edges {
    int open = 0;         // edges used once
    int nonManifold = 0;  // edges used more than twice
    int misoriented = 0;  // edges used twice the same way
    std::vector<EdgeUse> openEdges;
    bool closed() const { return open == 0 && nonManifold == 0 && misoriented == 0; }
};

inline Point pointOf(Vec3 v) { return {v.x + 0.0f, v.y + 0.0f, v.z + 0.0f}; }

// The edges of the triangles for which keep(t) holds.
template <typename Keep>
Edges edges(const Model& m, Keep keep) {
    std::vector<EdgeUse> uses;
    for (int32_t t = 0; t < m.triangleCount; ++t) {
        if (!keep(t)) continue;
        for (int k = 0; k < 3; ++k) {
            const Point a = pointOf(m.vertices[m.corner[t].v[k]]), b = pointOf(m.vertices[m.corner[t].v[(k + 1) % 3]]);
            if (a != b) uses.push_back({a, b, t});
        }
    }
    const auto key = [](const EdgeUse& e) { return std::minmax(e.from, e.to); };
    std::sort(uses.begin(), uses.end(), [&key](const EdgeUse& a, const EdgeUse& b) { return key(a) < key(b); });
    Edges out;
    for (size_t i = 0; i < uses.size();) {
        size_t j = i;
        int forward = 0;
        for (; j < uses.size() && key(uses[j]) == key(uses[i]); ++j) forward += uses[j].from < uses[j].to ? 1 : 0;
        const size_t n = j - i;
        if (n == 1) {
            ++out.open;
            out.openEdges.push_back(uses[i]);
        } else if (n > 2) {
            ++out.nonManifold;
        } else if (forward != 1) {
            ++out.misoriented;
        }
        i = j;
    }
    return out;
}
inline Edges edges(const Model& m) {
    return edges(m, [](int32_t) { return true; });
}

// Six times the signed volume enclosed, by the divergence theorem, and the area.
template <typename Keep>
double volume(const Model& m, Keep keep) {
    double sum = 0;
    for (int32_t t = 0; t < m.triangleCount; ++t) {
        if (!keep(t)) continue;
        const Vec3 a = m.vertices[m.corner[t].v[0]], b = m.vertices[m.corner[t].v[1]], c = m.vertices[m.corner[t].v[2]];
        sum += static_cast<double>(a.x) * (static_cast<double>(b.y) * c.z - static_cast<double>(b.z) * c.y) -
               static_cast<double>(a.y) * (static_cast<double>(b.x) * c.z - static_cast<double>(b.z) * c.x) +
               static_cast<double>(a.z) * (static_cast<double>(b.x) * c.y - static_cast<double>(b.y) * c.x);
    }
    return sum / 6;
}

inline double area(Vec3 a, Vec3 b, Vec3 c) {
    const double ux = static_cast<double>(b.x) - a.x, uy = static_cast<double>(b.y) - a.y,
                 uz = static_cast<double>(b.z) - a.z;
    const double vx = static_cast<double>(c.x) - a.x, vy = static_cast<double>(c.y) - a.y,
                 vz = static_cast<double>(c.z) - a.z;
    const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    return std::sqrt(nx * nx + ny * ny + nz * nz) / 2;
}

}  // namespace meshcheck
