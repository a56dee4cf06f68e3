// Models for the exchange-format tests (OBJ, PLY): the start-up model, primitives
// in several part groups and colours, a mesh of every float edge case and random
// models, and the comparison of a model read back with the one written.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "model/mesh_import.h"
#include "model/model.h"
#include "tools/primitives.h"

namespace exchange {

inline Model startupModel() {
    Model m;
    initModel(m);
    return m;
}

// A cube, a cylinder and a cone in groups 0, 3 and 7 with colours of their own,
// a line, and names, one of them long enough to fill all 12 bytes.
inline Model primitivesModel() {
    Model m;
    initModel(m);
    clearModel(m);
    PrimitiveInput in;
    in.size = 4.0f;
    m.currentColour = packColour(31, 0, 7);
    createPrimitive(m, PrimitiveKind::Cube, in);
    in.group = 3;
    in.p1 = {10.5f, -2.25f, 1.0f / 3.0f};
    m.currentColour = packColour(1, 30, 16);
    createPrimitive(m, PrimitiveKind::Cylinder, in);
    in.group = 7;
    in.p1 = {-7.0f, 3.0f, 0.1f};
    in.sides = 5;
    m.currentColour = packColour(0, 0, 0);
    createPrimitive(m, PrimitiveKind::Cone, in);
    addLine(m, {0, 0, 0}, {1e-3f, 2e7f, -3.5f});
    renamePart(m, 3, "tube");
    renamePart(m, 7, "pointed hats");
    return m;
}

// Every kind of float a coordinate can be: zeros of both signs, the smallest and
// largest subnormals, the smallest normal, the largest finite, and values that
// need all nine significant digits.
inline Model edgeCaseModel() {
    const float values[] = {0.0f,
                            -0.0f,
                            std::numeric_limits<float>::denorm_min(),
                            -std::numeric_limits<float>::denorm_min(),
                            std::bit_cast<float>(0x007FFFFFu),
                            FLT_MIN,
                            -FLT_MIN,
                            FLT_MAX,
                            -FLT_MAX,
                            0.1f,
                            16777217.0f,
                            std::nextafter(1.0f, 2.0f),
                            1.0f / 3.0f};
    Model m;
    initModel(m);
    clearModel(m);
    const int n = static_cast<int>(std::size(values));
    for (int i = 0; i < n; ++i) appendVertexRow(m, {values[i], values[(i + 1) % n], values[(i + 5) % n]});
    for (int i = 0; i + 2 < n; ++i)
        appendTriangleRow(m, i, i + 1, i + 2, static_cast<uint8_t>(i % 3), packColour(i, 31 - i, 2 * i));
    return m;
}

// Random coordinates (any finite bits), random colours and groups in any order,
// so that groups interleave.
inline Model randomModel(uint32_t seed, int vertices, int triangles) {
    std::mt19937 rng(seed);
    Model m;
    initModel(m);
    clearModel(m);
    for (int v = 0; v < vertices; ++v) {
        float c[3];
        for (float& x : c) {
            do x = std::bit_cast<float>(static_cast<uint32_t>(rng()));
            while (!std::isfinite(x));
        }
        appendVertexRow(m, {c[0], c[1], c[2]});
    }
    for (int t = 0; t < triangles; ++t) {
        const auto corner = [&] { return static_cast<int32_t>(rng() % static_cast<uint32_t>(vertices)); };
        appendTriangleRow(m, corner(), corner(), corner(), static_cast<uint8_t>(rng() % 12),
                          static_cast<ColourWord>(rng() & 0x7FFF));
    }
    renamePart(m, 2, "two");
    return m;
}

// The models every format's round trip is tried on.
struct NamedModel {
    const char* name;
    Model model;
};
inline std::vector<NamedModel> roundTripModels() {
    std::vector<NamedModel> models;
    models.push_back({"start-up", startupModel()});
    models.push_back({"primitives", primitivesModel()});
    models.push_back({"float edge cases", edgeCaseModel()});
    models.push_back({"random 1", randomModel(1, 50, 200)});
    models.push_back({"random 2", randomModel(2, 7, 40)});
    return models;
}

// The triangles' order after a write that puts them out group by group.
inline std::vector<int32_t> orderByGroup(const Model& m) {
    std::vector<int32_t> order;
    for (int g = 0; g < kPartGroups; ++g)
        for (int32_t t = 0; t < m.triangleCount; ++t)
            if ((m.attr[t] & 0x7F) == g) order.push_back(t);
    return order;
}

inline bool sameBits(Vec3 a, Vec3 b) {
    return std::bit_cast<uint32_t>(a.x) == std::bit_cast<uint32_t>(b.x) &&
           std::bit_cast<uint32_t>(a.y) == std::bit_cast<uint32_t>(b.y) &&
           std::bit_cast<uint32_t>(a.z) == std::bit_cast<uint32_t>(b.z);
}

// `got` holds every vertex of `want` bit for bit and every triangle with its
// corners, colour word and part group, in want's order or (byGroup) group by group.
inline void expectSameModel(const Model& got, const Model& want, bool byGroup) {
    ASSERT_EQ(got.vertexCount, want.vertexCount);
    ASSERT_EQ(got.triangleCount, want.triangleCount);
    ASSERT_EQ(got.lineCount, want.lineCount);
    for (int32_t v = 0; v < want.vertexCount; ++v) ASSERT_TRUE(sameBits(got.vertices[v], want.vertices[v])) << v;
    std::vector<int32_t> order;
    if (byGroup) {
        order = orderByGroup(want);
    } else {
        for (int32_t t = 0; t < want.triangleCount; ++t) order.push_back(t);
    }
    for (int32_t i = 0; i < want.triangleCount; ++i) {
        const int32_t t = order[i];
        for (int c = 0; c < 3; ++c) ASSERT_EQ(got.corner[i].v[c], want.corner[t].v[c]) << "triangle " << t;
        ASSERT_EQ(got.colour[i], want.colour[t]) << "triangle " << t;
        ASSERT_EQ(got.attr[i], want.attr[t] & 0x7F) << "triangle " << t;
    }
    for (int32_t l = 0; l < want.lineCount; ++l) {
        EXPECT_EQ(got.lines[l].v[0], want.lines[l].v[0]);
        EXPECT_EQ(got.lines[l].v[1], want.lines[l].v[1]);
    }
}

// A mesh read from a file, moved into a model of its own.
inline Model modelOf(ImportedMesh& mesh) {
    Model m;
    initModel(m);
    commitImportedMesh(m, mesh);
    return m;
}

}  // namespace exchange
