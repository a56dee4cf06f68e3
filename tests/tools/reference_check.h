// The tests' plain reference check of a mesh, written the obvious way: points by
// equal coordinates (a map), every triangle side in one sorted list of directed
// sides, runs of one edge counted, shells by a union-find, area and volume summed
// in long double. Slow and simple, to compare the editor's check with and to
// test what tools leave behind.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numeric>
#include <tuple>
#include <vector>

#include "model/model.h"
#include "tools/mesh_check.h"

namespace meshcheck {

using Point = std::array<float, 3>;

inline Point pointOf(Vec3 v) { return {v.x + 0.0f, v.y + 0.0f, v.z + 0.0f}; }

// Per vertex, its point: the first vertex with equal coordinates (== makes -0.0
// equal to 0.0); a vertex with a NaN coordinate equals nothing.
inline std::vector<int32_t> pointIds(const Model& m) {
    std::map<Point, int32_t> firstAt;
    std::vector<int32_t> point(m.vertexCount);
    for (int32_t v = 0; v < m.vertexCount; ++v) {
        const Vec3 p = m.vertices[v];
        point[v] = std::isnan(p.x) || std::isnan(p.y) || std::isnan(p.z)
                       ? v
                       : firstAt.try_emplace(pointOf(p), v).first->second;
    }
    return point;
}

// Per triangle, the points of its corners, and whether one repeats.
struct TrianglePoints {
    std::vector<std::array<int32_t, 3>> points;
    std::vector<bool> repeated;
};

inline TrianglePoints trianglePoints(const Model& m, const std::vector<int32_t>& point) {
    TrianglePoints tp;
    tp.points.resize(m.triangleCount);
    tp.repeated.resize(m.triangleCount);
    for (int32_t t = 0; t < m.triangleCount; ++t) {
        auto& p = tp.points[t];
        for (int k = 0; k < 3; ++k) p[k] = point[m.corner[t].v[k]];
        tp.repeated[t] = p[0] == p[1] || p[1] == p[2] || p[0] == p[2];
    }
    return tp;
}

// One side of a triangle: the edge's points low and high, whether the triangle
// runs it from low to high, the triangle and the corner it starts from.
struct Side {
    int32_t lo, hi;
    bool forward;
    int32_t t;
    int k;
};

// The sides of the triangles for which keep(t) holds and whose points are
// distinct, sorted by edge, then triangle: each edge is one run.
template <typename Keep>
std::vector<Side> sortedSides(const TrianglePoints& tp, Keep keep) {
    std::vector<Side> sides;
    for (int32_t t = 0; t < static_cast<int32_t>(tp.points.size()); ++t) {
        if (tp.repeated[t] || !keep(t)) continue;
        for (int k = 0; k < 3; ++k) {
            const int32_t a = tp.points[t][k], b = tp.points[t][(k + 1) % 3];
            sides.push_back({std::min(a, b), std::max(a, b), a < b, t, k});
        }
    }
    std::sort(sides.begin(), sides.end(),
              [](const Side& a, const Side& b) { return std::tie(a.lo, a.hi, a.t) < std::tie(b.lo, b.hi, b.t); });
    return sides;
}

// Calls run(i, j) for each edge, its sides being sides[i .. j).
template <typename Run>
void forEachEdge(const std::vector<Side>& sides, Run run) {
    for (size_t i = 0; i < sides.size();) {
        size_t j = i;
        while (j < sides.size() && sides[j].lo == sides[i].lo && sides[j].hi == sides[i].hi) ++j;
        run(i, j);
        i = j;
    }
}

// What kind of edge a run of sides makes.
inline EdgeKind kindOf(const std::vector<Side>& sides, size_t i, size_t j) {
    if (j - i == 1) return EdgeKind::Open;
    if (j - i >= 3) return EdgeKind::NonManifold;
    return sides[i].forward == sides[i + 1].forward ? EdgeKind::Flipped : EdgeKind::Fine;
}

// ---- edges of a part of the model ----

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

// The edges of the triangles for which keep(t) holds.
template <typename Keep>
Edges edges(const Model& m, Keep keep) {
    const TrianglePoints tp = trianglePoints(m, pointIds(m));
    const std::vector<Side> sides = sortedSides(tp, keep);
    Edges out;
    forEachEdge(sides, [&](size_t i, size_t j) {
        switch (kindOf(sides, i, j)) {
            case EdgeKind::Open: {
                ++out.open;
                const TriCorners c = m.corner[sides[i].t];
                const int k = sides[i].k;
                out.openEdges.push_back(
                    {pointOf(m.vertices[c.v[k]]), pointOf(m.vertices[c.v[(k + 1) % 3]]), sides[i].t});
                break;
            }
            case EdgeKind::NonManifold: ++out.nonManifold; break;
            case EdgeKind::Flipped: ++out.misoriented; break;
            case EdgeKind::Fine: break;
        }
    });
    return out;
}
inline Edges edges(const Model& m) {
    return edges(m, [](int32_t) { return true; });
}

// Six times the signed volume of the tetrahedron from the origin.
inline long double sixVolume(Vec3 a, Vec3 b, Vec3 c) {
    using L = long double;
    return L{a.x} * (L{b.y} * c.z - L{b.z} * c.y) + L{a.y} * (L{b.z} * c.x - L{b.x} * c.z) +
           L{a.z} * (L{b.x} * c.y - L{b.y} * c.x);
}

// The signed volume enclosed by the kept triangles, by the divergence theorem.
template <typename Keep>
double volume(const Model& m, Keep keep) {
    long double sum = 0;
    for (int32_t t = 0; t < m.triangleCount; ++t) {
        if (!keep(t)) continue;
        sum += sixVolume(m.vertices[m.corner[t].v[0]], m.vertices[m.corner[t].v[1]], m.vertices[m.corner[t].v[2]]);
    }
    return static_cast<double>(sum / 6);
}

// The cross product of the corner differences, taken in double.
inline std::array<double, 3> crossOf(Vec3 a, Vec3 b, Vec3 c) {
    const double u[3] = {double{b.x} - a.x, double{b.y} - a.y, double{b.z} - a.z};
    const double v[3] = {double{c.x} - a.x, double{c.y} - a.y, double{c.z} - a.z};
    return {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
}

inline double area(Vec3 a, Vec3 b, Vec3 c) {
    const auto x = crossOf(a, b, c);
    return std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]) / 2;
}

// ---- the whole check ----

struct Reference {
    CheckFigures figures;
    std::vector<uint8_t> problems;
};

inline int32_t findRoot(std::vector<int32_t>& parent, int32_t t) {
    while (parent[t] != t) t = parent[t] = parent[parent[t]];
    return t;
}

// Duplicates: every later triangle with the same sorted points as an earlier one.
inline void markDuplicates(const TrianglePoints& tp, Reference& r) {
    std::vector<std::pair<std::array<int32_t, 3>, int32_t>> keys;
    for (int32_t t = 0; t < static_cast<int32_t>(tp.points.size()); ++t) {
        if (tp.repeated[t]) continue;
        auto k = tp.points[t];
        std::sort(k.begin(), k.end());
        keys.push_back({k, t});
    }
    std::sort(keys.begin(), keys.end());
    for (size_t i = 1; i < keys.size(); ++i)
        if (keys[i].first == keys[i - 1].first)
            r.problems[keys[i].second] |= Problem::Duplicate, r.figures.duplicates++;
}

inline Reference referenceCheck(const Model& m) {
    Reference r;
    const int32_t n = m.triangleCount;
    r.problems.assign(n, 0);
    CheckFigures& f = r.figures;
    f.triangles = n;
    const TrianglePoints tp = trianglePoints(m, pointIds(m));
    const std::vector<Side> sides = sortedSides(tp, [](int32_t) { return true; });
    std::vector<int32_t> parent(n);
    std::iota(parent.begin(), parent.end(), 0);
    forEachEdge(sides, [&](size_t i, size_t j) {
        uint8_t bit = 0;
        switch (kindOf(sides, i, j)) {
            case EdgeKind::Open: bit = Problem::OpenEdge, f.openEdges++; break;
            case EdgeKind::NonManifold: bit = Problem::NonManifoldEdge, f.nonManifoldEdges++; break;
            case EdgeKind::Flipped: bit = Problem::FlippedEdge, f.flippedEdges++; break;
            case EdgeKind::Fine: break;
        }
        for (size_t k = i; k < j; ++k) {
            r.problems[sides[k].t] |= bit;
            const int32_t a = findRoot(parent, sides[i].t), b = findRoot(parent, sides[k].t);
            parent[std::max(a, b)] = std::min(a, b);
        }
    });
    markDuplicates(tp, r);
    // Shells, area, volume, box, degenerate.
    std::map<int32_t, std::pair<double, bool>> shells;  // root -> volume, open
    long double sumArea = 0, sumVolume = 0;
    double lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
    for (int32_t t = 0; t < n; ++t) {
        const Vec3 a = m.vertices[m.corner[t].v[0]], b = m.vertices[m.corner[t].v[1]], c = m.vertices[m.corner[t].v[2]];
        // Zero area as the check defines it: the cross product is zero.
        const auto x = crossOf(a, b, c);
        if (tp.repeated[t] || (x[0] == 0 && x[1] == 0 && x[2] == 0))
            r.problems[t] |= Problem::Degenerate, f.degenerate++;
        const bool finite = std::isfinite(a.x + a.y + a.z + b.x + b.y + b.z + c.x + c.y + c.z);
        long double vol = 0;
        if (finite) {
            using L = long double;
            sumArea += std::sqrt(L{x[0]} * x[0] + L{x[1]} * x[1] + L{x[2]} * x[2]) / 2;
            vol = sixVolume(a, b, c) / 6;
            sumVolume += vol;
            for (const Vec3& p : {a, b, c}) {
                const float q[3] = {p.x, p.y, p.z};
                for (int i = 0; i < 3; ++i)
                    lo[i] = std::min(lo[i], double{q[i]}), hi[i] = std::max(hi[i], double{q[i]});
            }
        }
        if (tp.repeated[t]) continue;
        auto& s = shells[findRoot(parent, t)];
        s.first += static_cast<double>(vol);
        s.second = s.second || (r.problems[t] & (Problem::OpenEdge | Problem::NonManifoldEdge | Problem::FlippedEdge));
    }
    f.shells = static_cast<int64_t>(shells.size());
    for (const auto& [root, s] : shells) f.inwardShells += !s.second && s.first < 0;
    f.area = static_cast<double>(sumArea);
    f.volume = static_cast<double>(sumVolume);
    if (lo[0] <= hi[0]) f.boxX = hi[0] - lo[0], f.boxY = hi[1] - lo[1], f.boxZ = hi[2] - lo[2];
    return r;
}

}  // namespace meshcheck
