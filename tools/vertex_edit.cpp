// Vertex editing and the merge of vertices at equal positions.
#include "tools/vertex_edit.h"

#include <cmath>
#include <vector>

#include "model/vertex_hash.h"
#include "tools/transforms.h"
#include "tools/triangle_tools.h"

namespace {

// Adding +0.0 turns -0.0 into 0.0 and leaves every other value as it is, so equal
// floats have equal bytes.
Vec3 hashKey(Vec3 p) { return Vec3{p.x + 0.0f, p.y + 0.0f, p.z + 0.0f}; }

}  // namespace

bool moveVertexTo(Model& m, int32_t v, Vec3 p) {
    if (!isVertex(m, v)) return false;
    m.vertices[v] = p;
    return true;
}

bool moveVertexBy(Model& m, int32_t v, Vec3 offset) {
    if (!isVertex(m, v)) return false;
    const Vec3 p = m.vertices[v];
    const Vec3 moved{offset.x + p.x, offset.y + p.y, offset.z + p.z};
    if (isFinitePoint(p) && !isFinitePoint(moved)) return false;
    m.vertices[v] = moved;
    return true;
}

bool deleteVertex(Model& m, int32_t v) {
    if (!isVertex(m, v)) return false;
    removeVertexUsers(m, v);
    for (int32_t r = v + 1; r < m.vertexCount; ++r) m.vertices[r - 1] = m.vertices[r];
    m.vertexCount--;
    for (int32_t t = 0; t < m.triangleCount; ++t)
        for (int32_t& c : m.corner[t].v)
            if (c > v) --c;
    for (int32_t l = 0; l < m.lineCount; ++l)
        for (int32_t& end : m.lines[l].v)
            if (end > v) --end;
    return true;
}

void createVertexAtOffset(Model& m, Vec3 p, Vec3 offset) {
    addVertex(m, Vec3{offset.x + p.x, offset.y + p.y, offset.z + p.z});
}

void mergeVertices(Model& m, int32_t first) {
    const int32_t n = m.vertexCount;
    if (first >= n) return;
    // newIndex[r - first]: the row vertex r ends in, after joining and compacting.
    std::vector<int32_t> newIndex(static_cast<size_t>(n - first));
    std::vector<Vec3> keys(static_cast<size_t>(n - first));
    VertexHash hash;
    resetVertexHash(hash, n - first);
    int32_t w = first;
    bool anyJoined = false;
    for (int32_t r = first; r < n; ++r) {
        const Vec3 p = m.vertices[r];
        const Vec3 key = hashKey(p);
        keys[r - first] = key;
        // A vertex with a NaN coordinate equals nothing: it always survives.
        const bool comparable = !std::isnan(p.x) && !std::isnan(p.y) && !std::isnan(p.z);
        // The keys of the rows from `first` on are what the table looks up.
        const int32_t found = comparable ? findOrAddVertex(hash, keys.data(), key, r - first) : -1;
        if (found >= 0) {
            // The earlier vertex survived (it was the first at its position), so
            // its new row is already known.
            newIndex[r - first] = newIndex[found];
            anyJoined = true;
            continue;
        }
        newIndex[r - first] = w;
        if (r != w) m.vertices[w] = p;
        ++w;
    }
    m.vertexCount = w;
    if (!anyJoined) return;
    const auto renumber = [&](int32_t& c) {
        if (c >= first && c < n) c = newIndex[c - first];
    };
    for (int32_t t = 0; t < m.triangleCount; ++t)
        for (int32_t& c : m.corner[t].v) renumber(c);
    for (int32_t l = 0; l < m.lineCount; ++l)
        for (int32_t& end : m.lines[l].v) renumber(end);
}
