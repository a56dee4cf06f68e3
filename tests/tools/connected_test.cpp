// Select connected and split shells against a plain union-find over triangles, on
// random meshes of several shells whose shared points are often separate vertex
// rows (bit-identical copies, zeros written as -0.0); the free-group rule, the
// names and running out of groups on fixed models.
#include <gtest/gtest.h>

#include <map>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "random_mesh.h"
#include "tools/connected.h"

namespace {

// Triangles joined whenever two of their corners are at equal coordinates (==,
// so -0.0 equals 0.0), among the triangles `inScope` accepts; component[t] is the
// lowest triangle of t's component, -1 outside the scope.
std::vector<int32_t> referenceComponents(const Model& m, const std::vector<bool>& inScope) {
    std::vector<int32_t> parent(static_cast<size_t>(m.triangleCount));
    std::iota(parent.begin(), parent.end(), 0);
    const auto find = [&](int32_t t) {
        while (parent[t] != t) t = parent[t];
        return t;
    };
    std::map<std::tuple<float, float, float>, int32_t> firstAt;
    for (int32_t t = 0; t < m.triangleCount; ++t) {
        if (!inScope[t]) continue;
        for (int k = 0; k < 3; ++k) {
            const Vec3 p = m.vertices[m.corner[t].v[k]];
            const auto [at, fresh] = firstAt.emplace(std::make_tuple(p.x + 0.0f, p.y + 0.0f, p.z + 0.0f), t);
            if (fresh) continue;
            const int32_t a = find(at->second), b = find(t);
            parent[std::max(a, b)] = std::min(a, b);
        }
    }
    std::vector<int32_t> component(static_cast<size_t>(m.triangleCount), -1);
    for (int32_t t = 0; t < m.triangleCount; ++t)
        if (inScope[t]) component[t] = find(t);
    return component;
}

std::vector<bool> selectedTriangles(const Model& m) {
    std::vector<bool> s(static_cast<size_t>(m.triangleCount));
    for (int32_t t = 0; t < m.triangleCount; ++t) s[t] = isSelected(m, t);
    return s;
}

int group(const Model& m, int32_t t) { return m.attr[t] & 0x7F; }

TEST(SelectConnected, AgreesWithAPlainUnionFindOnRandomMeshes) {
    std::mt19937 rng(19);
    for (int round = 0; round < 150; ++round) {
        SCOPED_TRACE(round);
        Model m = randomMesh(rng, 40 + round % 50, 5 + round % 40);
        const std::vector<bool> seeds = selectedTriangles(m);
        const std::vector<int32_t> component = referenceComponents(m, std::vector<bool>(m.triangleCount, true));
        std::set<int32_t> reached;
        for (int32_t t = 0; t < m.triangleCount; ++t)
            if (seeds[t]) reached.insert(component[t]);

        const int32_t count = selectConnected(m);
        int32_t expectedCount = 0;
        for (int32_t t = 0; t < m.triangleCount; ++t) {
            const bool expected = reached.count(component[t]) != 0;
            EXPECT_EQ(isSelected(m, t), expected) << "triangle " << t;
            expectedCount += expected ? 1 : 0;
        }
        EXPECT_EQ(count, expectedCount);
    }
}

TEST(SelectConnected, NothingSelectedChangesNothing) {
    Model m;
    initModel(m);
    const Model before = m;
    EXPECT_EQ(selectConnected(m), 0);
    EXPECT_TRUE(std::equal(m.attr.begin(), m.attr.begin() + m.triangleCount, before.attr.begin()));
    clearModel(m);
    EXPECT_EQ(selectConnected(m), 0);
}

// Checks one split against the reference: one group per shell in the order of the
// shells' lowest triangles, the free groups ascending (the last holding the rest),
// everything outside the split and every selection bit unchanged.
void expectSplit(const Model& before, const Model& after, const std::vector<bool>& scope, const ShellSplit& split) {
    std::vector<bool> taken(128);
    for (int32_t t = 0; t < before.triangleCount; ++t)
        if (!scope[t]) taken[group(before, t)] = true;
    std::vector<int> freeGroups;
    for (int g = 0; g < kPartGroups; ++g)
        if (!taken[g]) freeGroups.push_back(g);

    const std::vector<int32_t> component = referenceComponents(before, scope);
    std::map<int32_t, int> shellOf;  // by the component's lowest triangle, which orders them
    for (int32_t t = 0; t < before.triangleCount; ++t)
        if (scope[t]) shellOf.emplace(component[t], static_cast<int>(shellOf.size()));
    EXPECT_EQ(split.shells, static_cast<int32_t>(shellOf.size()));
    EXPECT_EQ(split.groupsRanOut, shellOf.size() > freeGroups.size());
    for (int32_t t = 0; t < before.triangleCount; ++t) {
        SCOPED_TRACE(t);
        EXPECT_EQ(isSelected(after, t), isSelected(before, t));
        if (!scope[t] || freeGroups.empty()) {
            EXPECT_EQ(after.attr[t], before.attr[t]);
            continue;
        }
        const size_t shell = static_cast<size_t>(shellOf[component[t]]);
        EXPECT_EQ(group(after, t), freeGroups[std::min(shell, freeGroups.size() - 1)]);
    }
}

TEST(SplitShells, AgreesWithAPlainUnionFindOnRandomMeshes) {
    std::mt19937 rng(23);
    for (int round = 0; round < 150; ++round) {
        SCOPED_TRACE(round);
        Model m = randomMesh(rng, 40 + round % 50, 5 + round % 40);
        // Every other round splits the whole model, as does a round with nothing selected.
        if (round % 2 == 0) clearTriangleAttributes(m);
        std::vector<bool> scope = selectedTriangles(m);
        if (std::find(scope.begin(), scope.end(), true) == scope.end()) scope.assign(scope.size(), true);
        const Model before = m;
        const ShellSplit split = splitShells(m);
        expectSplit(before, m, scope, split);
    }
}

// n triangles, each a shell of its own, all in group `group`.
Model separateTriangles(int n, uint8_t group) {
    Model m;
    initModel(m);
    clearModel(m);
    for (int k = 0; k < n; ++k) {
        const float x = static_cast<float>(3 * k);
        const int32_t a = appendVertexRow(m, Vec3{x, 0, 0});
        const int32_t b = appendVertexRow(m, Vec3{x + 1, 0, 0});
        const int32_t c = appendVertexRow(m, Vec3{x, 1, 0});
        appendTriangleRow(m, a, b, c, group, 0);
    }
    return m;
}

std::string name(const Model& m, int g) { return std::string(m.partNames[g].data(), 12); }

TEST(SplitShells, FreeGroupsNamesAndRunningOut) {
    // The whole model in group 0: its own group counts as free, so the first shell
    // stays there with its name and the others are named after their shell.
    Model m = separateTriangles(3, 0);
    renamePart(m, 2, "kept");
    const ShellSplit three = splitShells(m);
    EXPECT_EQ(three.shells, 3);
    EXPECT_EQ(three.groupsGiven, 3);
    EXPECT_FALSE(three.groupsRanOut);
    EXPECT_EQ(group(m, 0), 0);
    EXPECT_EQ(group(m, 1), 1);
    EXPECT_EQ(group(m, 2), 2);
    EXPECT_EQ(name(m, 0), std::string("default     "));
    EXPECT_EQ(name(m, 1), std::string("shell 2\0\0\0\0\0", 12));
    EXPECT_EQ(name(m, 2), std::string("kept\0\0\0\0\0\0\0\0", 12));

    // 105 shells and 100 groups: shells 100..105 share group 99.
    Model many = separateTriangles(105, 7);
    const ShellSplit split = splitShells(many);
    EXPECT_EQ(split.shells, 105);
    EXPECT_EQ(split.groupsGiven, 100);
    EXPECT_TRUE(split.groupsRanOut);
    for (int32_t t = 0; t < 105; ++t) EXPECT_EQ(group(many, t), std::min(t, 99));

    // Every group holds an unselected triangle: no group is free and nothing changes.
    Model full = separateTriangles(102, 0);
    for (int32_t t = 0; t < 100; ++t) full.attr[t] = static_cast<uint8_t>(t);
    full.attr[100] |= kSelectedBit;
    full.attr[101] |= kSelectedBit;
    const Model before = full;
    const ShellSplit none = splitShells(full);
    EXPECT_EQ(none.shells, 2);
    EXPECT_EQ(none.groupsGiven, 0);
    EXPECT_TRUE(none.groupsRanOut);
    EXPECT_TRUE(std::equal(full.attr.begin(), full.attr.begin() + 102, before.attr.begin()));
    EXPECT_EQ(full.partNames, before.partNames);

    Model empty;
    initModel(empty);
    clearModel(empty);
    EXPECT_EQ(splitShells(empty).shells, 0);
}

TEST(PointIds, BitIdenticalPointsAndSignedZerosAreOnePoint) {
    Model m;
    initModel(m);
    clearModel(m);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const Vec3 p : {Vec3{0, 1, 2}, Vec3{-0.0f, 1, 2}, Vec3{0, 1, 2.0000002f}, Vec3{0, 1, 2}, Vec3{nan, 0, 0},
                         Vec3{nan, 0, -0.0f}})
        appendVertexRow(m, p);
    std::vector<int32_t> point;
    pointIds(m, point);
    EXPECT_EQ(point, (std::vector<int32_t>{0, 0, 2, 0, 4, 4})) << "NaN is one point with a NaN of the same bits";
}

}  // namespace
