// Random meshes for the tests of shells and measures: triangles over a small pool
// of grid points, so that some share points and some do not.
#pragma once

#include <random>
#include <vector>

#include "model/model.h"

// `triangles` triangles over a pool of `points` grid points in -2..2: a random
// number of shells. Each corner reuses a vertex of its point or adds a copy of
// it, with zeros sometimes written as -0.0. Part groups 0..3, a few selected.
inline Model randomMesh(std::mt19937& rng, int points, int triangles) {
    Model m;
    initModel(m);
    clearModel(m);
    std::uniform_int_distribution<int> coordinate(-2, 2), pick(0, points - 1), coin(0, 1), group(0, 3);
    std::vector<Vec3> pool(static_cast<size_t>(points));
    for (Vec3& p : pool)
        p = Vec3{static_cast<float>(coordinate(rng)), static_cast<float>(coordinate(rng)),
                 static_cast<float>(coordinate(rng))};
    std::vector<std::vector<int32_t>> copies(static_cast<size_t>(points));
    const auto vertexOf = [&](int point) {
        std::vector<int32_t>& made = copies[point];
        if (!made.empty() && coin(rng) == 0)
            return made[std::uniform_int_distribution<size_t>(0, made.size() - 1)(rng)];
        Vec3 p = pool[point];
        if (coin(rng) == 0) {
            if (p.x == 0.0f) p.x = -0.0f;
            if (p.z == 0.0f) p.z = -0.0f;
        }
        made.push_back(appendVertexRow(m, p));
        return made.back();
    };
    for (int t = 0; t < triangles; ++t) {
        const int32_t a = vertexOf(pick(rng)), b = vertexOf(pick(rng)), c = vertexOf(pick(rng));
        appendTriangleRow(m, a, b, c, static_cast<uint8_t>(group(rng) | (coin(rng) && coin(rng) ? kSelectedBit : 0)),
                          0);
    }
    return m;
}
