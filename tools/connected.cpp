// Connected shells by union-find over vertex indices. Vertices at one point are
// joined first (the edge table's point ids), then the corners of each
// triangle, so triangles meeting only at bit-identical copies of a point are
// connected too. Every table is sized once per call; nothing is allocated per
// triangle.
#include "tools/connected.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdio>

#include "tools/edge_table.h"
#include "tools/selection.h"

namespace {

constexpr uint8_t kGroupBits = 0x7F;

// The union-find keeps parent[v] <= v: a point's id is its lowest vertex, and two
// roots are joined under the lower one. Path halving only moves a parent lower.
int32_t findRoot(int32_t* parent, int32_t v) {
    while (parent[v] != v) {
        parent[v] = parent[parent[v]];
        v = parent[v];
    }
    return v;
}

void unite(int32_t* parent, int32_t a, int32_t b) {
    a = findRoot(parent, a);
    b = findRoot(parent, b);
    if (a < b)
        parent[b] = a;
    else if (b < a)
        parent[a] = b;
}

// parent[v] := the root of v's shell, for the triangles that `inShell` accepts.
// Because parent[v] <= v, one ascending pass makes every vertex point straight
// at its root: the parent it points at has already been flattened.
template <typename Accept>
void shellRoots(const Model& m, std::vector<int32_t>& parent, Accept inShell) {
    pointIds(m, parent);
    int32_t* p = parent.data();
    for (int32_t t = 0; t < m.triangleCount; ++t) {
        if (!inShell(t)) continue;
        const TriCorners c = m.corner[t];
        assert(isVertex(m, c.v[0]) && isVertex(m, c.v[1]) && isVertex(m, c.v[2]) && "corner out of range");
        unite(p, c.v[0], c.v[1]);
        unite(p, c.v[0], c.v[2]);
    }
    for (int32_t v = 0; v < m.vertexCount; ++v) p[v] = p[p[v]];
}

bool unnamed(const PartName& name) {
    return std::all_of(name.begin(), name.end(), [](char c) { return c == '\0' || c == ' '; });
}

}  // namespace

void pointIds(const Model& m, std::vector<int32_t>& pointOf) {
    // The edge table's points, with NaN corners joined by their bits as well.
    EdgeTable points;
    buildPointIds(points, m, /*nanByBits=*/true);
    pointOf.assign(points.pointOf.begin(), points.pointOf.begin() + m.vertexCount);
}

int32_t selectConnected(Model& m) {
    if (countSelected(m) == 0) return 0;
    std::vector<int32_t> root;
    shellRoots(m, root, [](int32_t) { return true; });
    std::vector<uint8_t> reached(static_cast<size_t>(m.vertexCount), 0);
    for (int32_t t = 0; t < m.triangleCount; ++t)
        if (isSelected(m, t)) reached[root[m.corner[t].v[0]]] = 1;
    int32_t selected = 0;
    for (int32_t t = 0; t < m.triangleCount; ++t) {
        if (reached[root[m.corner[t].v[0]]] != 0) m.attr[t] |= kSelectedBit;
        selected += isSelected(m, t) ? 1 : 0;
    }
    return selected;
}

ShellSplit splitShells(Model& m) {
    ShellSplit result;
    const bool selectedOnly = countSelected(m) > 0;
    const auto inSplit = [&](int32_t t) { return !selectedOnly || isSelected(m, t); };

    // Groups 0..127 can be stored; only 0..99 are offered.
    std::array<bool, kGroupBits + 1> taken{};
    for (int32_t t = 0; t < m.triangleCount; ++t)
        if (!inSplit(t)) taken[m.attr[t] & kGroupBits] = true;
    std::array<uint8_t, kPartGroups> freeGroups{};
    int32_t freeCount = 0;
    for (int g = 0; g < kPartGroups; ++g)
        if (!taken[g]) freeGroups[freeCount++] = static_cast<uint8_t>(g);

    std::vector<int32_t> root;
    shellRoots(m, root, inSplit);
    // shellOf[r]: the number of the shell whose root is vertex r, in the order of
    // the shells' lowest triangles; -1 until that triangle is reached.
    std::vector<int32_t> shellOf(static_cast<size_t>(m.vertexCount), -1);
    for (int32_t t = 0; t < m.triangleCount; ++t) {
        if (!inSplit(t)) continue;
        int32_t& shell = shellOf[root[m.corner[t].v[0]]];
        if (shell < 0) shell = result.shells++;
        if (freeCount == 0) continue;
        const uint8_t group = freeGroups[std::min(shell, freeCount - 1)];
        m.attr[t] = static_cast<uint8_t>((m.attr[t] & kSelectedBit) | group);
    }
    result.groupsGiven = std::min(result.shells, freeCount);
    result.groupsRanOut = result.shells > freeCount;
    for (int32_t k = 0; k < result.groupsGiven; ++k) {
        if (!unnamed(m.partNames[freeGroups[k]])) continue;
        char text[24];  // room for any int; the name keeps its first 12 bytes
        std::snprintf(text, sizeof text, "shell %d", k + 1);
        renamePart(m, freeGroups[k], text);
    }
    return result;
}
