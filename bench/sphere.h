// The benchmarks' test model: a UV sphere of about N triangles.
#pragma once

#include <cmath>
#include <cstdint>

#include "model/model.h"
#include "render/rasterizer.h"

// Rings for about `triangles` triangles.
inline int32_t sphereStacks(int64_t triangles) {
    // Triangles grow as 4 * stacks * (stacks - 1), so the root of a quarter gives the ring count;
    // the added half lands on the next whole number, e.g. 1,000,000 gives 500.5, so 501 rings and
    // 1,002,000 triangles.
    return static_cast<int32_t>(std::lround(std::sqrt(static_cast<double>(triangles) / 4.0) + 0.5));
}

// A sphere of radius r with `stacks` rings from pole to pole and 2 * stacks slices:
// 4 * stacks * (stacks - 1) triangles, wound outwards.
inline void buildSphere(Model& m, int32_t stacks, float r) {
    const int32_t slices = 2 * stacks;
    const int32_t vertices = 2 + (stacks - 1) * slices;
    // Two pole vertices plus stacks - 1 rings, and two triangles per slice for each gap between
    // rings or poles, e.g. 501 stacks: 1,002 slices, 501,002 vertices.
    const int32_t triangles = 2 * slices * (stacks - 1);
    ensureVertexRoom(m, vertices);
    ensureTriangleRoom(m, triangles);
    ensureLineRoom(m, 1);
    // Counts restart at zero so rows overwrite whatever the model held, in the room made above.
    m.vertexCount = 0;
    m.triangleCount = 0;
    m.lineCount = 0;
    const double pi = 3.14159265358979323846;
    m.vertices[m.vertexCount++] = Vec3{0.0f, 0.0f, r};
    for (int32_t i = 1; i < stacks; ++i) {
        const double theta = pi * i / stacks;
        for (int32_t j = 0; j < slices; ++j) {
            const double phi = 2.0 * pi * j / slices;
            m.vertices[m.vertexCount++] =
                Vec3{static_cast<float>(r * std::sin(theta) * std::cos(phi)),
                     static_cast<float>(r * std::sin(theta) * std::sin(phi)), static_cast<float>(r * std::cos(theta))};
        }
    }
    const int32_t south = m.vertexCount++;
    m.vertices[south] = Vec3{0.0f, 0.0f, -r};
    // Index of column j on ring i, after the north pole at 0; j % slices wraps the last column to
    // the first, closing the seam.
    auto ring = [&](int32_t i, int32_t j) { return 1 + (i - 1) * slices + (j % slices); };
    auto add = [&](int32_t a, int32_t b, int32_t c) {
        m.corner[m.triangleCount] = TriCorners{{a, b, c}};
        m.attr[m.triangleCount] = 0;
        m.colour[m.triangleCount] = 0x294A;
        m.triangleCount++;
    };
    for (int32_t j = 0; j < slices; ++j) add(0, ring(1, j), ring(1, j + 1));
    for (int32_t i = 1; i + 1 < stacks; ++i) {
        for (int32_t j = 0; j < slices; ++j) {
            add(ring(i, j), ring(i + 1, j), ring(i + 1, j + 1));
            add(ring(i, j), ring(i + 1, j + 1), ring(i, j + 1));
        }
    }
    // The south pole sits in the middle, reversing the north fan's corner order so these triangles
    // also wind outwards.
    for (int32_t j = 0; j < slices; ++j) add(ring(stacks - 1, j), south, ring(stacks - 1, j + 1));
    computeNormals(m);
    m.modelChanged = false;
}
