// Triangle construction by picked vertices and the delete-last commands.
#include "tools/triangle_tools.h"

#include <utility>

void appendPickedTriangle(Model& m, int32_t p0, int32_t p1, int32_t p2) {
    appendTriangleRow(m, p0, p1, p2, kSelectedBit, m.currentColour);
    m.modelChanged = true;
}

// pick[0..pickCount-1] are the corners chosen so far. The triangle is added only when a third
// distinct vertex arrives. With fan, the first corner stays and the new vertex becomes the second,
// so every later click adds another triangle around pick[0].
bool manualClick(Model& m, int32_t pick[3], int32_t& pickCount, bool fan) {
    const int32_t c = pick[2];
    if (!isVertex(m, c)) return false;
    if (pickCount == 0) {
        pick[0] = c;
        pickCount = 1;
    } else if (c == pick[0]) {
        // The first corner clicked again is dropped; a second one moves up.
        pick[0] = pick[1];
        pickCount--;
    } else if (pickCount == 1) {
        pick[1] = c;
        pickCount = 2;
    } else if (c == pick[1]) {
        pickCount = 1;
    } else {
        // Reset before the stale-pick test, so a failed test also starts the picks again.
        pickCount = 0;
        // Picks from before a model change may no longer exist.
        if (!isVertex(m, pick[0]) || !isVertex(m, pick[1])) return false;
        appendPickedTriangle(m, pick[0], pick[1], c);
        if (fan) {
            pick[1] = c;
            pickCount = 2;
        }
        return true;
    }
    return false;
}

bool autoClick(Model& m, const int32_t pick[3]) {
    int32_t p0 = pick[0], p1 = pick[1], p2 = pick[2];
    if (!isVertex(m, p0) || !isVertex(m, p1) || !isVertex(m, p2)) return false;
    const Vec3 s0 = m.projected[p0], s1 = m.projected[p1], s2 = m.projected[p2];
    const float e1x = s1.x - s0.x, e1y = s1.y - s0.y;
    const float e2x = s2.x - s1.x, e2y = s2.y - s1.y;
    // The sign of the screen cross product: one turning sense for every triangle.
    const float w = e2y * e1x - e2x * e1y;
    // Example: screen points (0,0), (1,0), (1,1) give e1 = (1,0), e2 = (0,1), so w = 1 > 0 and the
    // last two corners swap. Every appended triangle then has w <= 0.
    if (w > 0.0f) std::swap(p1, p2);
    appendPickedTriangle(m, p0, p1, p2);
    return true;
}

void removeVertexUsers(Model& m, int32_t v) {
    // Compacts in place: w is the next row to write and never passes r. All four per-triangle
    // tables move together so their rows stay aligned.
    int32_t w = 0;
    for (int32_t r = 0; r < m.triangleCount; ++r) {
        const TriCorners c = m.corner[r];
        if (c.v[0] == v || c.v[1] == v || c.v[2] == v) continue;
        if (r != w) {
            m.corner[w] = c;
            m.normal[w] = m.normal[r];
            m.attr[w] = m.attr[r];
            m.colour[w] = m.colour[r];
        }
        ++w;
    }
    m.triangleCount = w;
    w = 0;
    for (int32_t r = 0; r < m.lineCount; ++r) {
        const LineEnds l = m.lines[r];
        if (l.v[0] == v || l.v[1] == v) continue;
        m.lines[w++] = l;
    }
    m.lineCount = w;
}

bool deleteLastVertex(Model& m) {
    if (m.vertexCount == 0) return false;
    // Decrementing first makes vertexCount the index of the vertex being dropped, which is the
    // index the users are matched against.
    m.vertexCount--;
    removeVertexUsers(m, m.vertexCount);
    return true;
}

bool deleteLastTriangle(Model& m) {
    if (m.triangleCount == 0) return false;
    m.triangleCount--;
    return true;
}

bool deleteLastLine(Model& m) {
    if (m.lineCount == 0) return false;
    m.lineCount--;
    return true;
}
