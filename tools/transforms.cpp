// Transforms of the selection. The geometry commands walk the vertex table once
// over the marks of markSelectedVertices; duplicate with walls finds the selected
// triangles that share an edge through a sorted table of vertex pairs, so it costs
// n log n where a scan of every pair of triangles would be quadratic.
#include "tools/transforms.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "render/camera.h"

namespace {

constexpr uint8_t kGroupBits = 127;

// A formula evaluated in double, rounded once when stored.
inline float stored(double value) { return static_cast<float>(value); }

uint8_t clearedBit(uint8_t attr) { return static_cast<uint8_t>(attr & ~kSelectedBit); }

// Appends one triangle row without the growth test; the caller has made room.
void putTriangle(Model& m, int32_t a, int32_t b, int32_t c, uint8_t attr, ColourWord colour) {
    const int32_t t = m.triangleCount++;
    m.corner[t] = TriCorners{{a, b, c}};
    m.attr[t] = attr;
    m.colour[t] = colour;
}

// The single-append rule after a bulk append: the row at the count must exist.
void keepNextRows(Model& m) {
    if (m.vertexCount >= m.vertexCapacity) growVertices(m);
    if (m.triangleCount >= m.triangleCapacity) growTriangles(m);
}

// Applies f to every marked vertex.
template <typename F>
void forMarkedVertices(Model& m, F f) {
    Vec3* v = m.vertices.data();
    const int32_t* mark = m.vertexMark.data();
    const int32_t count = m.vertexCount;
    for (int32_t i = 0; i < count; ++i)
        if (mark[i] != 0) f(v[i]);
}

// Whether f keeps every marked vertex that is finite finite; f is only tried.
template <typename F>
bool keepsFinite(const Model& m, F f) {
    const Vec3* v = m.vertices.data();
    const int32_t* mark = m.vertexMark.data();
    const int32_t count = m.vertexCount;
    for (int32_t i = 0; i < count; ++i)
        if (mark[i] != 0 && isFinitePoint(v[i]) && !isFinitePoint(f(v[i]))) return false;
    return true;
}

// Moves every marked vertex to f(vertex), unless that would make a finite vertex
// non-finite; the marks are set and `selected` triangles were selected.
template <typename F>
int32_t transformMarked(Model& m, int32_t selected, F f) {
    if (selected == 0) return 0;
    if (!keepsFinite(m, f)) return kNotFinite;
    forMarkedVertices(m, [&](Vec3& p) { p = f(p); });
    return selected;
}

// ---- walls of a duplicate ---------------------------------------------------

// The vertex pairs of the selected source triangles, grouped by pair. Slot 0 of
// triangle t is its pair a-b, slot 1 a-c, slot 2 b-c; the use 3t + slot is in the
// table when that pair is one of the triangle's distinct pairs (a repeated corner
// leaves a pair out, and a pair is never listed twice for one triangle).
struct PairUse {
    int32_t high;  // the pair's higher vertex
    int32_t use;
};

struct PairRange {
    const PairUse* begin;
    const PairUse* end;
};

// `uses` holds the pairs sorted by (lower vertex, higher vertex, use): each pair's
// triangles in index order. runOf[u] is the [begin, end) of u's pair in `uses`.
struct PairTable {
    // Model-sized tables: RowTable gives large ones huge pages and no zero fill.
    RowTable<int32_t> start;  // per lower vertex, then the place to write next
    RowTable<PairUse> uses;
    RowTable<std::pair<int32_t, int32_t>> runOf;

    PairRange run(int32_t use) const {
        const auto [b, e] = runOf[static_cast<size_t>(use)];
        return {uses.data() + b, uses.data() + e};
    }
};

// The slots triangle (a, b, c) lists: a-b unless a = b; a-c unless c equals a or
// b; b-c only when all three differ.
int listedSlots(int32_t a, int32_t b, int32_t c) {
    const bool bMatches = b != a;
    const bool cMatches = c != a && c != b;
    return (bMatches ? 1 : 0) | (cMatches ? 2 : 0) | (bMatches && cMatches ? 4 : 0);
}

// Builds the table for the selected triangles below `count` in linear time: a
// counting sort by the lower vertex, written in use order, then each lower
// vertex's few pairs put in order of the higher vertex by a stable sort.
void buildPairTable(const Model& m, int32_t count, PairTable& table) {
    const size_t vertices = static_cast<size_t>(m.vertexCount);
    table.start.assign(vertices + 1, 0);
    const auto forEachPair = [&](auto f) {
        for (int32_t t = 0; t < count; ++t) {
            if (!isSelected(m, t)) continue;
            const int32_t a = m.corner[t].v[0], b = m.corner[t].v[1], c = m.corner[t].v[2];
            const int slots = listedSlots(a, b, c);
            if (slots & 1) f(std::min(a, b), std::max(a, b), 3 * t);
            if (slots & 2) f(std::min(a, c), std::max(a, c), 3 * t + 1);
            if (slots & 4) f(std::min(b, c), std::max(b, c), 3 * t + 2);
        }
    };
    forEachPair([&](int32_t low, int32_t, int32_t) { ++table.start[static_cast<size_t>(low) + 1]; });
    for (size_t v = 0; v < vertices; ++v) table.start[v + 1] += table.start[v];
    const auto total = static_cast<size_t>(table.start[vertices]);
    table.uses.resize(total);
    table.runOf.resize(3 * static_cast<size_t>(count));
    // Written at each lower vertex's next place; afterwards start[v] is the end of
    // vertex v's pairs, which is where vertex v + 1's begin.
    forEachPair([&](int32_t low, int32_t high, int32_t use) {
        table.uses[static_cast<size_t>(table.start[static_cast<size_t>(low)]++)] = PairUse{high, use};
    });
    int32_t begin = 0;
    for (size_t v = 0; v < vertices; ++v) {
        const int32_t end = table.start[v];
        PairUse* first = table.uses.data() + begin;
        PairUse* last = table.uses.data() + end;
        const auto byHigh = [](const PairUse& x, const PairUse& y) { return x.high < y.high; };
        if (end - begin > 16) {
            std::stable_sort(first, last, byHigh);
        } else {
            for (PairUse* p = first + 1; p < last; ++p)  // insertion sort keeps use order
                for (PairUse* q = p; q > first && byHigh(*q, q[-1]); --q) std::swap(*q, q[-1]);
        }
        for (int32_t r = begin; r < end;) {
            int32_t e = r + 1;
            while (e < end && table.uses[static_cast<size_t>(e)].high == table.uses[static_cast<size_t>(r)].high) ++e;
            for (int32_t k = r; k < e; ++k)
                table.runOf[static_cast<size_t>(table.uses[static_cast<size_t>(k)].use)] = {r, e};
            r = e;
        }
        begin = end;
    }
}

// Which of triangle i's corners a, b, c appear in m: bit 1 a, 2 b, 4 c, each
// corner of m matched against a first, then b, then c.
int sharedCorners(const TriCorners& m, int32_t a, int32_t b, int32_t c) {
    int s = 0;
    for (int32_t x : m.v) {
        if (x == a)
            s |= 1;
        else if (x == b)
            s |= 2;
        else if (x == c)
            s |= 4;
    }
    return s;
}

constexpr int32_t kNone = INT32_MAX;

// The first selected triangle other than i in `range` whose shared corners are
// exactly `pattern` (it shares that edge of i and not i's third vertex).
int32_t firstSharing(const Model& m, PairRange range, int32_t i, int pattern, int32_t a, int32_t b, int32_t c) {
    for (const PairUse* p = range.begin; p != range.end; ++p) {
        const int32_t t = p->use / 3;
        if (t != i && isSelected(m, t) && sharedCorners(m.corner[t], a, b, c) == pattern) return t;
    }
    return kNone;
}

// The walls triangle i needs: bits of its edges a-b (1), a-c (2), b-c (4) that no
// other selected source triangle shares. Scanning the other triangles in index
// order, the scan stops at the triangle that completes all three shared edges, and
// every triangle with i's three vertices met before that is unselected. The same
// result comes from the first sharer of each edge: the stop is the last of the
// three, and a coincident triangle is in all three pair lists (the shortest is
// walked, so a fan of many triangles round one edge stays linear).
int wallEdges(Model& m, const PairTable& table, int32_t i) {
    const int32_t a = m.corner[i].v[0], b = m.corner[i].v[1], c = m.corner[i].v[2];
    // A repeated corner can never be matched: b is compared after a, c after both.
    const int slots = listedSlots(a, b, c);
    const bool bMatches = (slots & 1) != 0;
    const bool cMatches = (slots & 2) != 0;
    const PairRange none{nullptr, nullptr};
    const PairRange ab = bMatches ? table.run(3 * i) : none;
    const PairRange ac = cMatches ? table.run(3 * i + 1) : none;
    const PairRange bc = bMatches && cMatches ? table.run(3 * i + 2) : none;
    const int32_t fab = bMatches ? firstSharing(m, ab, i, 3, a, b, c) : kNone;
    const int32_t fac = cMatches ? firstSharing(m, ac, i, 5, a, b, c) : kNone;
    const int32_t fbc = bMatches && cMatches ? firstSharing(m, bc, i, 6, a, b, c) : kNone;
    const bool surrounded = fab != kNone && fac != kNone && fbc != kNone;
    if (bMatches && cMatches) {
        const int32_t stop = surrounded ? std::max({fab, fac, fbc}) : kNone;
        PairRange shortest = ab;
        for (const PairRange& r : {ac, bc})
            if (r.end - r.begin < shortest.end - shortest.begin) shortest = r;
        for (const PairUse* p = shortest.begin; p != shortest.end && p->use / 3 < stop; ++p) {
            const int32_t t = p->use / 3;
            if (t != i && isSelected(m, t) && sharedCorners(m.corner[t], a, b, c) == 7)
                m.attr[t] = clearedBit(m.attr[t]);
        }
    }
    const int shared = (fab != kNone ? 1 : 0) | (fac != kNone ? 2 : 0) | (fbc != kNone ? 4 : 0);
    return 7 & ~shared;
}

int32_t wallTriangleCount(const std::vector<uint8_t>& walls) {
    int32_t n = 0;
    for (uint8_t w : walls) n += 2 * ((w & 1) + ((w >> 1) & 1) + ((w >> 2) & 1));
    return n;
}

}  // namespace

bool isFinitePoint(Vec3 p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

SelectionCentre computeSelectionCentre(const Model& m) {
    float lo[3] = {1.0e9f, 1.0e9f, 1.0e9f};
    float hi[3] = {-1.0e9f, -1.0e9f, -1.0e9f};
    for (int32_t t = 0; t < m.triangleCount; ++t) {
        if (!isSelected(m, t)) continue;
        for (int32_t v : m.corner[t].v) {
            const Vec3 p = m.vertices[v];
            if (!isFinitePoint(p)) continue;  // one infinite corner would make the centre NaN
            const float xyz[3] = {p.x, p.y, p.z};
            for (int k = 0; k < 3; ++k) {
                if (xyz[k] < lo[k]) lo[k] = xyz[k];
                if (xyz[k] > hi[k]) hi[k] = xyz[k];
            }
        }
    }
    SelectionCentre s;
    // Nothing selected: each coordinate is (-1.0E9 + 1.0E9) / 2 = 0.
    s.centre = Vec3{stored((double{hi[0]} + lo[0]) / 2.0), stored((double{hi[1]} + lo[1]) / 2.0),
                    stored((double{hi[2]} + lo[2]) / 2.0)};
    s.bottom = lo[2];
    return s;
}

int32_t flipSelection(Model& m, Axis axis, Vec3 centre) {
    const int32_t selected = markSelectedVertices(m);
    const float c = along(centre, axis);
    return transformMarked(m, selected, [&](Vec3 p) {
        float& v = coordinateOf(p, axis);
        v = stored((double{c} - v) + c);
        return p;
    });
}

void reverseFaces(Model& m) {
    for (int32_t t = 0; t < m.triangleCount; ++t)
        if (isSelected(m, t)) std::swap(m.corner[t].v[1], m.corner[t].v[2]);
}

Vec3 moveOffset(Vec3 target, bool absolute, const SelectionCentre& s) {
    if (!absolute) return target;
    Vec3 d{target.x - s.centre.x, target.y - s.centre.y, target.z};
    // A selection standing exactly on z = 0 is raised by Z5 instead of centred on it.
    if (s.bottom != 0.0f) d.z = target.z - s.centre.z;
    return d;
}

int32_t moveSelection(Model& m, Vec3 d) {
    const int32_t selected = markSelectedVertices(m);
    return transformMarked(m, selected, [&](Vec3 p) { return Vec3{d.x + p.x, d.y + p.y, d.z + p.z}; });
}

int32_t duplicateSelection(Model& m, Vec3 d, bool connectEdges, bool unselectDupe) {
    const int32_t selected = markSelectedVertices(m);
    if (selected == 0) return 0;
    const auto moved = [&](Vec3 p) { return Vec3{d.x + p.x, d.y + p.y, d.z + p.z}; };
    if (!keepsFinite(m, moved)) return kNotFinite;
    const int32_t vertexStart = m.vertexCount, triangleStart = m.triangleCount;

    // Copies of the marked vertices, never merged; vertexMark becomes the index of
    // each vertex's copy.
    int32_t marked = 0;
    for (int32_t v = 0; v < vertexStart; ++v) marked += m.vertexMark[v] != 0 ? 1 : 0;
    ensureVertexRoom(m, vertexStart + marked);
    for (int32_t v = 0; v < vertexStart; ++v) {
        if (m.vertexMark[v] == 0) continue;
        m.vertices[m.vertexCount] = moved(m.vertices[v]);
        m.vertexMark[v] = m.vertexCount++;
    }

    const uint8_t mask = unselectDupe ? kGroupBits : 255;
    ensureTriangleRoom(m, triangleStart + selected);
    const int32_t* copy = m.vertexMark.data();
    for (int32_t t = 0; t < triangleStart; ++t) {
        if (!isSelected(m, t)) continue;
        const TriCorners k = m.corner[t];
        putTriangle(m, copy[k.v[0]], copy[k.v[1]], copy[k.v[2]], static_cast<uint8_t>(m.attr[t] & mask), m.colour[t]);
    }
    keepNextRows(m);
    if (!connectEdges) return selected;
    copy = m.vertexMark.data();  // the growth above may have moved the table

    // First the walls each source triangle needs (this unselects coincident ones in
    // the order the scan would), then all of them appended in source order.
    PairTable table;
    buildPairTable(m, triangleStart, table);
    std::vector<uint8_t> walls(static_cast<size_t>(triangleStart), 0);
    for (int32_t i = 0; i < triangleStart; ++i)
        if (isSelected(m, i)) walls[i] = static_cast<uint8_t>(wallEdges(m, table, i));
    ensureTriangleRoom(m, m.triangleCount + wallTriangleCount(walls));
    for (int32_t i = 0; i < triangleStart; ++i) {
        const uint8_t w = walls[i];
        if (w == 0) continue;
        const int32_t a = m.corner[i].v[0], b = m.corner[i].v[1], c = m.corner[i].v[2];
        const int32_t a2 = copy[a], b2 = copy[b], c2 = copy[c];
        // The triangle was selected when its walls were decided.
        const uint8_t attr = static_cast<uint8_t>((m.attr[i] | kSelectedBit) & mask);
        const ColourWord colour = m.colour[i];
        // Each wall runs along its edge the other way from the copy, so the copy
        // and its walls are wound alike (the copy stays where the user moved it;
        // the source, wound as the copy, faces into the solid until reversed).
        if (w & 1) {
            putTriangle(m, a, b, a2, attr, colour);
            putTriangle(m, b2, a2, b, attr, colour);
        }
        if (w & 2) {
            putTriangle(m, c, a, c2, attr, colour);
            putTriangle(m, a2, c2, a, attr, colour);
        }
        if (w & 4) {
            putTriangle(m, b, c, b2, attr, colour);
            putTriangle(m, c2, b2, c, attr, colour);
        }
    }
    keepNextRows(m);
    return selected;
}

int32_t rotateSelection(Model& m, Vec3 o, float xyAngle, float xzAngle, float yzAngle) {
    const int32_t selected = markSelectedVertices(m);
    // Cosines and sines are stored as floats before use.
    const double ca = cosOf(xyAngle), sa = sinOf(xyAngle);
    const double cb = cosOf(xzAngle), sb = sinOf(xzAngle);
    const double cg = cosOf(yzAngle), sg = sinOf(yzAngle);
    return transformMarked(m, selected, [&](Vec3 v) {
        const double px = stored(double{v.x} - o.x), py = stored(double{v.y} - o.y), pz = stored(double{v.z} - o.z);
        const double x1 = stored(ca * px - sa * py);
        const double y1 = stored(sa * px + ca * py);
        const double x2 = stored(cb * x1 - sb * pz);
        const double z2 = stored(sb * x1 + cb * pz);
        const double z3 = stored(cg * z2 - sg * y1);
        const double y3 = stored(sg * z2 + cg * y1);
        return Vec3{stored(o.x + x2), stored(o.y + y3), stored(o.z + z3)};
    });
}

int32_t scaleSelection(Model& m, Vec3 o, Vec3 f) {
    const int32_t selected = markSelectedVertices(m);
    return transformMarked(m, selected, [&](Vec3 v) {
        return Vec3{stored(double{f.x} * (double{v.x} - o.x) + o.x), stored(double{f.y} * (double{v.y} - o.y) + o.y),
                    stored(double{f.z} * (double{v.z} - o.z) + o.z)};
    });
}

namespace {

// Drops the vertices only selected triangles use and renumbers the rest; marks
// are 1 from markSelectedVertices.
void removeSelectedOnlyVertices(Model& m) {
    int32_t* mark = m.vertexMark.data();
    for (int32_t t = 0; t < m.triangleCount; ++t) {
        if (isSelected(m, t)) continue;
        for (int32_t v : m.corner[t].v) mark[v] |= 2;
    }
    // Marks: 1 only selected triangles use the vertex (dropped), 0 none, 2 or 3 an
    // unselected one. The mark becomes the vertex's new index, -1 when dropped.
    int32_t w = 0;
    for (int32_t v = 0; v < m.vertexCount; ++v) {
        if (mark[v] == 1) {
            mark[v] = -1;
            continue;
        }
        m.vertices[w] = m.vertices[v];
        mark[v] = w++;
    }
    m.vertexCount = w;
    for (int32_t t = 0; t < m.triangleCount; ++t) {
        if (isSelected(m, t)) continue;
        for (int32_t& v : m.corner[t].v) v = mark[v];
    }
    int32_t kept = 0;
    for (int32_t l = 0; l < m.lineCount; ++l) {
        const int32_t e0 = mark[m.lines[l].v[0]], e1 = mark[m.lines[l].v[1]];
        if (e0 < 0 || e1 < 0) continue;
        m.lines[kept++] = LineEnds{{e0, e1}};
    }
    m.lineCount = kept;
}

}  // namespace

int32_t deleteSelection(Model& m, bool removeVerts) {
    const int32_t selected = markSelectedVertices(m);
    if (selected == 0) return 0;
    if (removeVerts) removeSelectedOnlyVertices(m);
    for (int32_t t = 0; t < m.triangleCount; ++t)
        if (isSelected(m, t)) markForRemoval(m, t);
    compactTriangles(m);
    return selected;
}

void colourSelection(Model& m, int32_t red, int32_t green, int32_t blue) {
    const ColourWord colour = packColour(red, green, blue);
    for (int32_t t = 0; t < m.triangleCount; ++t)
        if (isSelected(m, t)) m.colour[t] = colour;
}

void rainbowSelection(Model& m) {
    int64_t count = 0;
    for (int32_t t = 0; t < m.triangleCount; ++t) count += isSelected(m, t) ? 1 : 0;
    if (count == 0) return;
    // With fewer than six triangles a segment is one triangle long.
    const int64_t s = std::max<int64_t>(count / 6, 1);
    int64_t n = 0;
    for (int32_t t = 0; t < m.triangleCount; ++t) {
        if (!isSelected(m, t)) continue;
        int64_t r = 2, g = 2, b = 2;
        int64_t k = n;
        if (k < s) {
            r = 30;
            g = 2 + (k * 28) / s;
        } else if ((k -= s) < s) {
            g = 30;
            r = 30 - (k * 28) / s;
        } else if ((k -= s) < s) {
            g = 30;
            b = 2 + (k * 28) / s;
        } else if ((k -= s) < s) {
            b = 30;
            g = 30 - (k * 28) / s;
        } else if ((k -= s) < s) {
            b = 30;
            r = 2 + (k * 28) / s;
        } else {
            k -= s;
            r = 30;
            b = 30 - (k * 28) / s;
        }
        r = std::clamp<int64_t>(r, 0, 31);
        g = std::clamp<int64_t>(g, 0, 31);
        b = std::clamp<int64_t>(b, 0, 31);
        m.colour[t] = packColour(static_cast<int32_t>(r), static_cast<int32_t>(g), static_cast<int32_t>(b));
        ++n;
    }
}
