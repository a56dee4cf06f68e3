// Models for the check and repair tests: closed tori of random size and the damage
// that real files carry (holes, flipped triangles, fins, duplicates, zero-area
// triangles, copies of vertices, NaN); the plain reference check they are
// compared with is reference_check.h.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>

#include "model/model.h"
#include "reference_check.h"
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

// The check done the plain way, as the other tools' tests use it.
using meshcheck::Reference;
using meshcheck::referenceCheck;

}  // namespace meshcases
