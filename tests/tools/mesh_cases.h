// Models for the check and repair tests: closed tori of random size and the damage
// that real files carry (holes, flipped triangles, fins, duplicates, zero-area
// triangles, copies of vertices, NaN), and a plain reference check written the
// obvious way (a sorted list of directed edges and a union-find) to compare with.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <numeric>
#include <random>
#include <tuple>
#include <vector>

#include "model/model.h"
#include "tools/mesh_check.h"

namespace meshcases {

// An empty model with room for `vertices` and `triangles` rows.
inline void emptyModel(Model& m, int32_t vertices, int32_t triangles) {
    initModel(m);
    clearModel(m);
    ensureVertexRoom(m, vertices + 1);
    ensureTriangleRoom(m, triangles + 1);
}

inline void addRow(Model& m, int32_t a, int32_t b, int32_t c, uint8_t attr = 0, ColourWord colour = 0) {
    appendTriangleRow(m, a, b, c, attr, colour);
}

// A closed torus of `rings` x `sides` quads, wound outwards, centred at `centre`.
inline void addTorus(Model& m, int32_t rings, int32_t sides, Vec3 centre, float major = 10.0f, float minor = 3.0f) {
    const int32_t base = m.vertexCount;
    const double pi = 3.14159265358979323846;
    for (int32_t i = 0; i < rings; ++i)
        for (int32_t j = 0; j < sides; ++j) {
            const double u = 2 * pi * i / rings, v = 2 * pi * j / sides;
            const double r = major + minor * std::cos(v);
            appendVertexRow(
                m, Vec3{static_cast<float>(centre.x + r * std::cos(u)), static_cast<float>(centre.y + r * std::sin(u)),
                        static_cast<float>(centre.z + minor * std::sin(v))});
        }
    auto at = [&](int32_t i, int32_t j) { return base + (i % rings) * sides + (j % sides); };
    for (int32_t i = 0; i < rings; ++i)
        for (int32_t j = 0; j < sides; ++j) {
            addRow(m, at(i, j), at(i + 1, j), at(i + 1, j + 1), 1, 0x1234);
            addRow(m, at(i, j), at(i + 1, j + 1), at(i, j + 1), 1, 0x1234);
        }
}

// A closed axis-aligned box of 12 triangles, wound outwards.
inline void addBox(Model& m, Vec3 lo, Vec3 hi) {
    const int32_t b = m.vertexCount;
    for (int k = 0; k < 8; ++k)
        appendVertexRow(m, Vec3{(k & 1) ? hi.x : lo.x, (k & 2) ? hi.y : lo.y, (k & 4) ? hi.z : lo.z});
    const int32_t faces[12][3] = {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6}, {0, 1, 5}, {0, 5, 4},
                                  {2, 6, 7}, {2, 7, 3}, {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}};
    for (const auto& f : faces) addRow(m, b + f[0], b + f[1], b + f[2], 1, 0x1234);
}

// Kinds of damage applied by `damage`.
enum Damage : uint32_t {
    Holes = 1,
    Flips = 2,
    Fins = 4,
    Duplicates = 8,
    ZeroArea = 16,
    VertexCopies = 32,  // corners moved to a copy of their vertex (-0.0 where the coordinate is 0)
    Nan = 64,
};

inline void damage(Model& m, std::mt19937& random, uint32_t kinds, int count) {
    auto pick = [&](int32_t n) { return std::uniform_int_distribution<int32_t>(0, n - 1)(random); };
    for (int i = 0; i < count && m.triangleCount > 4; ++i) {
        const int32_t t = pick(m.triangleCount);
        TriCorners& c = m.corner[t];
        if ((kinds & Holes) && pick(6) == 0) {
            markForRemoval(m, t);
            compactTriangles(m);
        } else if ((kinds & Flips) && pick(6) == 1) {
            std::swap(c.v[1], c.v[2]);
        } else if ((kinds & Fins) && pick(6) == 2) {
            const Vec3 a = m.vertices[c.v[0]];
            // Each fin's tip a point of its own, so two fins never share a side.
            const int32_t v =
                appendVertexRow(m, Vec3{a.x + 0.5f + 0.01f * static_cast<float>(i), a.y - 0.25f, a.z + 1.0f});
            addRow(m, c.v[0], c.v[1], v);
        } else if ((kinds & Duplicates) && pick(6) == 3) {
            const int r = pick(3);
            const TriCorners d = c;
            addRow(m, d.v[r], d.v[(r + 1) % 3], d.v[(r + 2) % 3]);
        } else if ((kinds & ZeroArea) && pick(6) == 4) {
            const Vec3 a = m.vertices[c.v[0]], b = m.vertices[c.v[1]];
            const int32_t v =
                appendVertexRow(m, Vec3{a.x + 2 * (b.x - a.x), a.y + 2 * (b.y - a.y), a.z + 2 * (b.z - a.z)});
            addRow(m, c.v[0], c.v[1], pick(2) == 0 ? v : c.v[0]);
        } else if ((kinds & VertexCopies) && pick(6) == 5) {
            Vec3 p = m.vertices[c.v[0]];
            if (p.x == 0.0f) p.x = -0.0f;
            if (p.z == 0.0f) p.z = -0.0f;
            c.v[0] = appendVertexRow(m, p);
        } else if ((kinds & Nan) && pick(12) == 0) {
            m.vertices[c.v[pick(3)]].y = std::nanf("");
        }
    }
}

// The check done the plain way.
struct Reference {
    CheckFigures figures;
    std::vector<uint8_t> problems;
};

inline int32_t findRoot(std::vector<int32_t>& parent, int32_t t) {
    while (parent[t] != t) t = parent[t] = parent[parent[t]];
    return t;
}

inline Reference referenceCheck(const Model& m) {
    Reference r;
    const int32_t n = m.triangleCount;
    r.problems.assign(n, 0);
    CheckFigures& f = r.figures;
    f.triangles = n;
    // Points: equal coordinates (== treats -0.0 as 0.0; NaN equals nothing).
    std::map<std::tuple<float, float, float>, int32_t> firstAt;
    std::vector<int32_t> point(m.vertexCount);
    for (int32_t v = 0; v < m.vertexCount; ++v) {
        const Vec3 p = m.vertices[v];
        if (std::isnan(p.x) || std::isnan(p.y) || std::isnan(p.z)) {
            point[v] = v;
            continue;
        }
        point[v] = firstAt.try_emplace({p.x + 0.0f, p.y + 0.0f, p.z + 0.0f}, v).first->second;
    }
    std::vector<std::array<int32_t, 3>> tp(n);
    std::vector<bool> repeated(n);
    for (int32_t t = 0; t < n; ++t) {
        for (int k = 0; k < 3; ++k) tp[t][k] = point[m.corner[t].v[k]];
        repeated[t] = tp[t][0] == tp[t][1] || tp[t][1] == tp[t][2] || tp[t][0] == tp[t][2];
    }
    // Directed edges sorted by their undirected key.
    struct Side {
        int32_t lo, hi;
        bool forward;
        int32_t t;
    };
    std::vector<Side> sides;
    for (int32_t t = 0; t < n; ++t) {
        if (repeated[t]) continue;
        for (int k = 0; k < 3; ++k) {
            const int32_t a = tp[t][k], b = tp[t][(k + 1) % 3];
            sides.push_back({std::min(a, b), std::max(a, b), a < b, t});
        }
    }
    std::sort(sides.begin(), sides.end(),
              [](const Side& a, const Side& b) { return std::tie(a.lo, a.hi, a.t) < std::tie(b.lo, b.hi, b.t); });
    std::vector<int32_t> parent(n);
    std::iota(parent.begin(), parent.end(), 0);
    std::vector<bool> closedEdge(n, true);
    for (size_t i = 0; i < sides.size();) {
        size_t j = i;
        while (j < sides.size() && sides[j].lo == sides[i].lo && sides[j].hi == sides[i].hi) ++j;
        const size_t uses = j - i;
        uint8_t bit = 0;
        if (uses == 1) bit = Problem::OpenEdge, f.openEdges++;
        if (uses >= 3) bit = Problem::NonManifoldEdge, f.nonManifoldEdges++;
        if (uses == 2 && sides[i].forward == sides[i + 1].forward) bit = Problem::FlippedEdge, f.flippedEdges++;
        for (size_t k = i; k < j; ++k) {
            r.problems[sides[k].t] |= bit;
            const int32_t a = findRoot(parent, sides[i].t), b = findRoot(parent, sides[k].t);
            parent[std::max(a, b)] = std::min(a, b);
        }
        i = j;
    }
    // Duplicates: sorted point triples.
    std::vector<std::pair<std::array<int32_t, 3>, int32_t>> keys;
    for (int32_t t = 0; t < n; ++t) {
        if (repeated[t]) continue;
        auto k = tp[t];
        std::sort(k.begin(), k.end());
        keys.push_back({k, t});
    }
    std::sort(keys.begin(), keys.end());
    for (size_t i = 1; i < keys.size(); ++i)
        if (keys[i].first == keys[i - 1].first) r.problems[keys[i].second] |= Problem::Duplicate, f.duplicates++;
    // Shells, area, volume, box, degenerate.
    std::map<int32_t, std::pair<double, bool>> shells;  // root -> volume, open
    long double area = 0, volume = 0;
    double lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
    for (int32_t t = 0; t < n; ++t) {
        const Vec3 a = m.vertices[m.corner[t].v[0]], b = m.vertices[m.corner[t].v[1]], c = m.vertices[m.corner[t].v[2]];
        // Zero area as the check defines it: the cross product of the corner
        // differences, taken in double, is zero.
        const double u[3] = {(double)b.x - a.x, (double)b.y - a.y, (double)b.z - a.z};
        const double v[3] = {(double)c.x - a.x, (double)c.y - a.y, (double)c.z - a.z};
        const double x[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        if (repeated[t] || (x[0] == 0 && x[1] == 0 && x[2] == 0)) r.problems[t] |= Problem::Degenerate, f.degenerate++;
        const bool finite = std::isfinite(a.x + a.y + a.z + b.x + b.y + b.z + c.x + c.y + c.z);
        long double vol = 0;
        if (finite) {
            area += std::sqrt((long double)x[0] * x[0] + (long double)x[1] * x[1] + (long double)x[2] * x[2]) / 2;
            vol = ((long double)a.x * ((long double)b.y * c.z - (long double)b.z * c.y) +
                   (long double)a.y * ((long double)b.z * c.x - (long double)b.x * c.z) +
                   (long double)a.z * ((long double)b.x * c.y - (long double)b.y * c.x)) /
                  6;
            volume += vol;
            for (const Vec3& p : {a, b, c}) {
                const float q[3] = {p.x, p.y, p.z};
                for (int i = 0; i < 3; ++i)
                    lo[i] = std::min(lo[i], (double)q[i]), hi[i] = std::max(hi[i], (double)q[i]);
            }
        }
        if (repeated[t]) continue;
        auto& s = shells[findRoot(parent, t)];
        s.first += static_cast<double>(vol);
        s.second = s.second || (r.problems[t] & (Problem::OpenEdge | Problem::NonManifoldEdge | Problem::FlippedEdge));
    }
    f.shells = static_cast<int64_t>(shells.size());
    for (const auto& [root, s] : shells) f.inwardShells += !s.second && s.first < 0;
    f.area = static_cast<double>(area);
    f.volume = static_cast<double>(volume);
    if (lo[0] <= hi[0]) f.boxX = hi[0] - lo[0], f.boxY = hi[1] - lo[1], f.boxZ = hi[2] - lo[2];
    return r;
}

}  // namespace meshcases
