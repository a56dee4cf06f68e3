// The plane cut and its cap. Each vertex's side is decided once; each crossing
// edge's cut point is computed once, from its ends in position order, and becomes
// one vertex on each side; the cap closes the loops that the cut edges of each
// side form, triangulated in the plane by the polygon filler.
#include "tools/plane_cut.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "model/polygon_fill.h"
#include "model/vertex_hash.h"
#include "tools/transforms.h"

namespace {

constexpr int8_t kLow = -1, kOn = 0, kHigh = 1;

// Positions in the plane are compared by value: -0.0 is 0.0.
Vec3 positionKey(Vec3 p) { return Vec3{p.x + 0.0f, p.y + 0.0f, p.z + 0.0f}; }

bool positionBefore(Vec3 a, Vec3 b) {
    if (a.x != b.x) return a.x < b.x;
    if (a.y != b.y) return a.y < b.y;
    return a.z < b.z;
}

// The signed distance of p from the plane, in double, and its side. On an axis
// plane the distance of a float from a float is exact. Through three points a
// point within a few float steps of the plane (of its own coordinates' size) is
// on it: so a plane through vertices of the model finds them on it, and no cut
// point of an edge can round onto a corner that is off the plane. A NaN is low.
int8_t sideOf(const CutPlane& plane, Vec3 p, double& distance) {
    if (plane.axisAligned) {
        const float a = along(p, plane.axis);
        distance = static_cast<double>(a) - plane.value;
        return a > plane.value ? kHigh : a == plane.value ? kOn : kLow;
    }
    const double* o = plane.origin;
    const double* n = plane.normal;
    distance = (p.x - o[0]) * n[0] + (p.y - o[1]) * n[1] + (p.z - o[2]) * n[2];
    const double size =
        std::max({std::fabs(static_cast<double>(p.x)), std::fabs(static_cast<double>(p.y)),
                  std::fabs(static_cast<double>(p.z)), std::fabs(o[0]), std::fabs(o[1]), std::fabs(o[2])});
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (std::fabs(distance) <= 0x1p-22 * size * length) return kOn;
    return distance > 0 ? kHigh : kLow;  // NaN: low
}

struct CapEdge {
    int32_t from, to;  // plane point ids
    int32_t triangle;  // the triangle whose edge it is
};

struct Cutter {
    Cutter(Model& model, const CutPlane& cutPlane, Coplanar rule) : m(model), plane(cutPlane), coplanar(rule) {}
    Model& m;
    const CutPlane& plane;
    Coplanar coplanar;
    int32_t vertexCount = 0, triangleCount = 0;  // before the cut
    std::vector<int8_t> side;                    // of each vertex before the cut
    std::vector<double> distance;
    // Crossing edges by their two vertex indices, low one first: edge k gets
    // vertices firstCut + 2k (low side) and firstCut + 2k + 1 (high side).
    std::vector<uint64_t> edgeKeys;
    std::vector<int32_t> edgeIds;
    uint64_t edgeMask = 0;
    unsigned edgeShift = 0;
    std::vector<Vec3> cutPoints;
    int32_t firstCut = 0;
    std::vector<uint8_t> high;  // of each triangle after the split
};

constexpr uint64_t kNoEdge = ~uint64_t{0};

uint64_t edgeKey(int32_t u, int32_t v) {
    return static_cast<uint64_t>(std::min(u, v)) << 32 | static_cast<uint32_t>(std::max(u, v));
}

// The table slot of edge u-v: where it is, or the empty slot where it would go.
uint64_t edgeSlot(const Cutter& c, int32_t u, int32_t v) {
    const uint64_t key = edgeKey(u, v);
    uint64_t i = (key * 0x9E3779B97F4A7C15ull) >> c.edgeShift;
    while (c.edgeKeys[i] != key && c.edgeKeys[i] != kNoEdge) i = (i + 1) & c.edgeMask;
    return i;
}

// Where edge u-v crosses the plane. The ends are taken in position order, so the
// two triangles of an edge (and triangles that share it only by position) get the
// same bits; on an axis plane the axis coordinate is set to the plane's value.
Vec3 cutPoint(const Cutter& c, int32_t u, int32_t v) {
    if (positionBefore(c.m.vertices[v], c.m.vertices[u])) std::swap(u, v);
    const Vec3 a = c.m.vertices[u], b = c.m.vertices[v];
    const double t = c.distance[u] / (c.distance[u] - c.distance[v]);
    Vec3 p{static_cast<float>(a.x + (static_cast<double>(b.x) - a.x) * t),
           static_cast<float>(a.y + (static_cast<double>(b.y) - a.y) * t),
           static_cast<float>(a.z + (static_cast<double>(b.z) - a.z) * t)};
    if (c.plane.axisAligned) coordinateOf(p, c.plane.axis) = c.plane.value;
    return p;
}

bool crosses(const Cutter& c, const TriCorners& t) {
    bool low = false, high = false;
    for (const int32_t v : t.v) {
        low |= c.side[v] == kLow;
        high |= c.side[v] == kHigh;
    }
    return low && high;
}

// Whether the triangle, lying in the plane, goes with the high side.
bool coplanarHigh(const Cutter& c, const TriCorners& t) {
    if (c.coplanar == Coplanar::High) return true;
    const Vec3 a = c.m.vertices[t.v[0]], b = c.m.vertices[t.v[1]], d = c.m.vertices[t.v[2]];
    const double ux = static_cast<double>(b.x) - a.x, uy = static_cast<double>(b.y) - a.y,
                 uz = static_cast<double>(b.z) - a.z;
    const double vx = static_cast<double>(d.x) - a.x, vy = static_cast<double>(d.y) - a.y,
                 vz = static_cast<double>(d.z) - a.z;
    double n[3] = {c.plane.normal[0], c.plane.normal[1], c.plane.normal[2]};
    if (c.plane.axisAligned)
        for (int k = 0; k < 3; ++k) n[k] = k == static_cast<int>(c.plane.axis) ? 1 : 0;
    const double facing = (uy * vz - uz * vy) * n[0] + (uz * vx - ux * vz) * n[1] + (ux * vy - uy * vx) * n[2];
    // Facing the high side, it bounds what lies below: it goes with the low side.
    return !(facing > 0);
}

int32_t cutVertex(const Cutter& c, int32_t u, int32_t v, bool highSide) {
    return c.firstCut + 2 * c.edgeIds[edgeSlot(c, u, v)] + (highSide ? 1 : 0);
}

bool collapsed(const Model& m, int32_t t) {
    const TriCorners c = m.corner[t];
    const auto same = [&m](int32_t a, int32_t b) {
        const Vec3 p = m.vertices[a], q = m.vertices[b];
        return p.x == q.x && p.y == q.y && p.z == q.z;
    };
    return same(c.v[0], c.v[1]) || same(c.v[1], c.v[2]) || same(c.v[2], c.v[0]);
}

void appendPiece(Cutter& c, int32_t a, int32_t b, int32_t d, bool highSide, uint8_t group, ColourWord colour) {
    appendTriangleRow(c.m, a, b, d, static_cast<uint8_t>(group | (highSide ? kSelectedBit : 0)), colour);
    c.high.push_back(highSide ? 1 : 0);
    if (collapsed(c.m, c.m.triangleCount - 1)) markForRemoval(c.m, c.m.triangleCount - 1);
}

// Splits crossing triangle i. With no corner on the plane, the corner alone on
// its side (the apex) keeps a triangle and the other two a quadrilateral cut in
// two; with one corner on the plane the opposite edge is cut and each half keeps
// that corner. Every piece keeps the corner order, so the winding.
void splitTriangle(Cutter& c, int32_t i) {
    Model& m = c.m;
    const TriCorners t = m.corner[i];
    const int8_t s[3] = {c.side[t.v[0]], c.side[t.v[1]], c.side[t.v[2]]};
    const uint8_t group = m.attr[i] & ~kSelectedBit;
    const ColourWord colour = m.colour[i];
    const auto setSide = [&](bool highSide) {
        m.attr[i] = static_cast<uint8_t>(group | (highSide ? kSelectedBit : 0));
        c.high[i] = highSide ? 1 : 0;
        if (collapsed(m, i)) markForRemoval(m, i);
    };
    int on = -1;
    for (int k = 0; k < 3; ++k)
        if (s[k] == kOn) on = k;
    if (on >= 0) {
        const int ix = (on + 1) % 3, iy = (on + 2) % 3;
        const int32_t o = t.v[on], x = t.v[ix], y = t.v[iy];
        m.corner[i].v[iy] = cutVertex(c, x, y, s[ix] == kHigh);
        setSide(s[ix] == kHigh);
        appendPiece(c, o, cutVertex(c, x, y, s[iy] == kHigh), y, s[iy] == kHigh, group, colour);
        return;
    }
    // The apex is the corner whose side neither other corner shares.
    const int ip = s[0] != s[1] && s[0] != s[2] ? 0 : s[1] != s[0] && s[1] != s[2] ? 1 : 2;
    const int iq = (ip + 1) % 3, ir = (ip + 2) % 3;
    const int32_t p = t.v[ip], q = t.v[iq], r = t.v[ir];
    const bool apexHigh = s[ip] == kHigh;
    appendPiece(c, p, cutVertex(c, p, q, apexHigh), cutVertex(c, r, p, apexHigh), apexHigh, group, colour);
    appendPiece(c, cutVertex(c, r, p, !apexHigh), cutVertex(c, p, q, !apexHigh), r, !apexHigh, group, colour);
    m.corner[i].v[ip] = cutVertex(c, p, q, !apexHigh);
    setSide(!apexHigh);
}

// ---- the cap ----

// The points of the plane that cut edges may join: every vertex on the plane and
// every new cut vertex, one id per position.
struct Cap {
    std::vector<int32_t> pointOf;  // vertex -> point id, or -1
    std::vector<Vec3> points;
    std::vector<Point2> flat;       // the points in the plane's own 2D frame
    std::vector<CapEdge> edges[2];  // boundary edges of the low and the high side
    // Per side and point: a vertex of that side there, the triangle of the edge
    // leaving it and the point that edge leads to.
    std::vector<int32_t> vertexAt[2], ownerAt[2], nextAt[2];
    std::vector<int32_t> firstOut, stackAt, loopPoints, loopEnds;
    std::vector<CapEdge> path;
    std::vector<int32_t> pathPoints;
    std::vector<uint8_t> used, surplus;
    std::vector<FillTriangle> triangles;
    PolygonFill fill;
};

void findPlanePoints(Cutter& c, Cap& cap) {
    Model& m = c.m;
    cap.pointOf.assign(static_cast<size_t>(m.vertexCount), -1);
    int64_t expected = m.vertexCount - c.firstCut;
    for (int32_t v = 0; v < c.vertexCount; ++v) expected += c.side[v] == kOn ? 1 : 0;
    cap.points.reserve(static_cast<size_t>(expected));
    VertexHash hash;
    resetVertexHash(hash, expected);
    const auto add = [&](int32_t v) {
        const Vec3 key = positionKey(m.vertices[v]);
        const int32_t next = static_cast<int32_t>(cap.points.size());
        const int32_t found = findOrAddVertex(hash, cap.points.data(), key, next);
        if (found >= 0) {
            cap.pointOf[v] = found;
        } else {
            cap.points.push_back(key);
            cap.pointOf[v] = next;
        }
    };
    for (int32_t v = 0; v < c.vertexCount; ++v)
        if (c.side[v] == kOn) add(v);
    for (int32_t v = c.firstCut; v < m.vertexCount; ++v) add(v);
}

// The 2D frame: for an axis plane the other two axes in right-handed order, so
// that counter-clockwise faces the high side; otherwise two perpendicular unit
// directions u, v with u x v along the normal, from the plane's origin.
void flatten(const CutPlane& plane, Cap& cap) {
    cap.flat.resize(cap.points.size());
    if (plane.axisAligned) {
        for (size_t k = 0; k < cap.points.size(); ++k) {
            const Vec3 p = cap.points[k];
            cap.flat[k] = plane.axis == Axis::X   ? Point2{p.y, p.z}
                          : plane.axis == Axis::Y ? Point2{p.z, p.x}
                                                  : Point2{p.x, p.y};
        }
        return;
    }
    const double* n = plane.normal;
    const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    const double w[3] = {n[0] / len, n[1] / len, n[2] / len};
    // u: perpendicular to w, built from the axis w is least along.
    const int least = std::fabs(w[0]) <= std::fabs(w[1]) && std::fabs(w[0]) <= std::fabs(w[2]) ? 0
                      : std::fabs(w[1]) <= std::fabs(w[2])                                     ? 1
                                                                                               : 2;
    double axis[3] = {0, 0, 0};
    axis[least] = 1;
    double u[3] = {axis[1] * w[2] - axis[2] * w[1], axis[2] * w[0] - axis[0] * w[2], axis[0] * w[1] - axis[1] * w[0]};
    const double ul = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    for (double& x : u) x /= ul;
    const double v[3] = {w[1] * u[2] - w[2] * u[1], w[2] * u[0] - w[0] * u[2], w[0] * u[1] - w[1] * u[0]};
    for (size_t k = 0; k < cap.points.size(); ++k) {
        const Vec3 p = cap.points[k];
        const double d[3] = {p.x - plane.origin[0], p.y - plane.origin[1], p.z - plane.origin[2]};
        cap.flat[k] = Point2{d[0] * u[0] + d[1] * u[1] + d[2] * u[2], d[0] * v[0] + d[1] * v[1] + d[2] * v[2]};
    }
}

// Every edge of a side's triangles that lies in the plane, less those matched
// by the same edge run the other way in the same side: what is left is where
// the side is open along the plane.
void collectBoundary(const Cutter& c, Cap& cap) {
    const Model& m = c.m;
    for (int s = 0; s < 2; ++s) {
        cap.edges[s].clear();
        cap.vertexAt[s].assign(cap.points.size(), -1);
        cap.ownerAt[s].assign(cap.points.size(), -1);
        cap.nextAt[s].assign(cap.points.size(), -1);
    }
    for (int32_t t = 0; t < m.triangleCount; ++t) {
        if (m.removalMark[t]) continue;
        const TriCorners tc = m.corner[t];
        const int32_t p[3] = {cap.pointOf[tc.v[0]], cap.pointOf[tc.v[1]], cap.pointOf[tc.v[2]]};
        if ((p[0] < 0) + (p[1] < 0) + (p[2] < 0) > 1) continue;
        const int s = c.high[t];
        for (int k = 0; k < 3; ++k) {
            const int next = (k + 1) % 3;
            if (p[k] < 0 || p[next] < 0 || p[k] == p[next]) continue;
            cap.edges[s].push_back(CapEdge{p[k], p[next], t});
            cap.vertexAt[s][p[k]] = tc.v[k];
            cap.vertexAt[s][p[next]] = tc.v[next];
        }
    }
    for (std::vector<CapEdge>& edges : cap.edges) {
        const auto key = [](const CapEdge& e) {
            return static_cast<uint64_t>(std::min(e.from, e.to)) << 32 | static_cast<uint32_t>(std::max(e.from, e.to));
        };
        std::sort(edges.begin(), edges.end(), [&key](const CapEdge& a, const CapEdge& b) {
            const uint64_t ka = key(a), kb = key(b);
            return ka != kb ? ka < kb : (a.from < a.to) > (b.from < b.to);
        });
        size_t kept = 0;
        for (size_t i = 0; i < edges.size();) {
            size_t j = i, forward = 0;
            for (; j < edges.size() && key(edges[j]) == key(edges[i]); ++j)
                forward += edges[j].from < edges[j].to ? 1 : 0;
            // Forward edges sort first: the surplus of either direction stays.
            const size_t backward = (j - i) - forward;
            if (forward > backward)
                for (size_t k = 0; k < forward - backward; ++k) edges[kept++] = edges[i + k];
            else
                for (size_t k = 0; k < backward - forward; ++k) edges[kept++] = edges[j - 1 - k];
            i = j;
        }
        edges.resize(kept);
    }
}

// Chains a side's open edges into loops. A walk follows unused edges; reaching a
// point already on its path closes the loop from there (so a point where loops
// touch splits them); a walk that stops short is a chain that does not close.
// Returns the open chains; fills loopPoints / loopEnds and the twice-signed area
// of the loops in their edges' direction.
int32_t chainLoops(Cap& cap, int s, double& area) {
    std::vector<CapEdge>& edges = cap.edges[s];
    std::sort(edges.begin(), edges.end(), [](const CapEdge& a, const CapEdge& b) { return a.from < b.from; });
    const size_t n = cap.points.size();
    cap.firstOut.assign(n + 1, 0);
    for (const CapEdge& e : edges) ++cap.firstOut[e.from + 1];
    for (size_t k = 0; k < n; ++k) cap.firstOut[k + 1] += cap.firstOut[k];
    cap.used.assign(edges.size(), 0);
    cap.loopPoints.clear();
    cap.loopEnds.clear();
    area = 0;
    int32_t open = 0;
    const auto unusedOut = [&](int32_t point) {
        for (int32_t k = cap.firstOut[point]; k < cap.firstOut[point + 1]; ++k)
            if (!cap.used[k]) return k;
        return -1;
    };
    // Walks start where chains start (points with more edges out than in), so
    // that a chain is walked whole; then the loops that are left.
    cap.stackAt.assign(n, 0);
    for (const CapEdge& e : edges) --cap.stackAt[e.to];
    for (const CapEdge& e : edges) ++cap.stackAt[e.from];
    cap.surplus.assign(edges.size(), 0);
    for (size_t k = 0; k < edges.size(); ++k) cap.surplus[k] = cap.stackAt[edges[k].from] > 0 ? 1 : 0;
    cap.stackAt.assign(n, -1);
    for (size_t step = 0; step < 2 * edges.size(); ++step) {
        const size_t first = step % edges.size();
        if (cap.used[first] || (step < edges.size() && !cap.surplus[first])) continue;
        cap.path.clear();
        cap.pathPoints.assign(1, edges[first].from);
        cap.stackAt[edges[first].from] = 0;
        int32_t at = edges[first].from;
        for (int32_t k = static_cast<int32_t>(first); k >= 0; k = unusedOut(at)) {
            cap.used[k] = 1;
            const CapEdge e = edges[k];
            cap.path.push_back(e);
            at = e.to;
            const int32_t back = cap.stackAt[at];
            if (back < 0) {
                cap.stackAt[at] = static_cast<int32_t>(cap.pathPoints.size());
                cap.pathPoints.push_back(at);
                continue;
            }
            // The path from `back` round to here is a loop.
            for (size_t j = static_cast<size_t>(back); j < cap.path.size(); ++j) {
                const CapEdge& le = cap.path[j];
                cap.loopPoints.push_back(le.from);
                cap.ownerAt[s][le.from] = le.triangle;
                cap.nextAt[s][le.from] = le.to;
                const Point2 a = cap.flat[le.from], b = cap.flat[le.to];
                area += a.x * b.y - a.y * b.x;
            }
            cap.loopEnds.push_back(static_cast<int32_t>(cap.loopPoints.size()));
            for (size_t j = static_cast<size_t>(back) + 1; j < cap.pathPoints.size(); ++j)
                cap.stackAt[cap.pathPoints[j]] = -1;
            cap.pathPoints.resize(static_cast<size_t>(back) + 1);
            cap.path.resize(static_cast<size_t>(back));
        }
        if (!cap.path.empty()) ++open;
        for (const int32_t p : cap.pathPoints) cap.stackAt[p] = -1;
    }
    return open;
}

// Fills side s's loops and appends the triangles, facing out of that side.
void capSide(Cutter& c, Cap& cap, int s, CutReport& report) {
    double area = 0;
    report.openChains += chainLoops(cap, s, area);
    if (cap.loopEnds.empty()) return;
    cap.triangles.clear();
    fillPolygon(cap.fill, cap.flat, cap.loopPoints, cap.loopEnds, cap.triangles);
    // The fill runs counter-clockwise; the cap runs against the side's own open
    // edges, so it is turned over when those run counter-clockwise.
    const bool reverse = area > 0;
    Model& m = c.m;
    ensureTriangleRoom(m, m.triangleCount + static_cast<int32_t>(cap.triangles.size()) + 1);
    for (const FillTriangle& t : cap.triangles) {
        // The neighbour: the triangle of a loop edge between two of the corners,
        // else of the edge leaving the first corner.
        int32_t owner = cap.ownerAt[s][t.v[0]];
        for (int k = 0; k < 3; ++k) {
            const int32_t next = cap.nextAt[s][t.v[k]];
            if (next == t.v[(k + 1) % 3] || next == t.v[(k + 2) % 3]) owner = cap.ownerAt[s][t.v[k]];
        }
        const int32_t a = cap.vertexAt[s][t.v[0]], b = cap.vertexAt[s][t.v[1]], d = cap.vertexAt[s][t.v[2]];
        const uint8_t attr = static_cast<uint8_t>((m.attr[owner] & ~kSelectedBit) | (s == 1 ? kSelectedBit : 0));
        if (reverse)
            appendTriangleRow(m, a, d, b, attr, m.colour[owner]);
        else
            appendTriangleRow(m, a, b, d, attr, m.colour[owner]);
        ++report.capTriangles;
    }
}

void buildCap(Cutter& c, CutReport& report) {
    Cap cap;
    findPlanePoints(c, cap);
    if (cap.points.empty()) return;
    flatten(c.plane, cap);
    collectBoundary(c, cap);
    for (int s = 0; s < 2; ++s) capSide(c, cap, s, report);
}

}  // namespace

CutPlane axisPlane(Axis axis, float value) {
    CutPlane plane;
    plane.axisAligned = true;
    plane.axis = axis;
    plane.value = value + 0.0f;  // -0.0 cuts where 0.0 does
    return plane;
}

bool planeThrough(Vec3 p1, Vec3 p2, Vec3 p3, CutPlane& plane) {
    if (!isFinitePoint(p1) || !isFinitePoint(p2) || !isFinitePoint(p3)) return false;
    const double u[3] = {static_cast<double>(p2.x) - p1.x, static_cast<double>(p2.y) - p1.y,
                         static_cast<double>(p2.z) - p1.z};
    const double v[3] = {static_cast<double>(p3.x) - p1.x, static_cast<double>(p3.y) - p1.y,
                         static_cast<double>(p3.z) - p1.z};
    const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (!(length > 0) || !std::isfinite(length)) return false;
    plane = CutPlane{};
    plane.axisAligned = false;
    plane.origin[0] = p1.x;
    plane.origin[1] = p1.y;
    plane.origin[2] = p1.z;
    for (int k = 0; k < 3; ++k) plane.normal[k] = n[k];
    // A plane across an axis through p1 is that axis plane: exact sides and points.
    const int zeros = (n[0] == 0) + (n[1] == 0) + (n[2] == 0);
    if (zeros == 2) {
        const Axis axis = n[0] != 0 ? Axis::X : n[1] != 0 ? Axis::Y : Axis::Z;
        const double sign = n[static_cast<int>(axis)];
        if (sign > 0) {
            const CutPlane across = axisPlane(axis, along(p1, axis));
            plane.axisAligned = true;
            plane.axis = across.axis;
            plane.value = across.value;
        }
    }
    return true;
}

CutReport cutByPlane(Model& m, const CutPlane& plane, Coplanar coplanar, bool cap) {
    CutReport report;
    Cutter c(m, plane, coplanar);
    c.vertexCount = m.vertexCount;
    c.triangleCount = m.triangleCount;
    c.side.resize(static_cast<size_t>(m.vertexCount));
    c.distance.resize(static_cast<size_t>(m.vertexCount));
    for (int32_t v = 0; v < m.vertexCount; ++v) c.side[v] = sideOf(plane, m.vertices[v], c.distance[v]);
    int64_t crossing = 0;
    for (int32_t i = 0; i < c.triangleCount; ++i) crossing += crosses(c, m.corner[i]) ? 1 : 0;
    // Every crossing edge once, its point computed before anything changes: a
    // point that would not be finite refuses the whole cut.
    size_t slots = 16;
    c.edgeShift = 60;
    while (slots < 4 * static_cast<size_t>(crossing)) {
        slots *= 2;
        --c.edgeShift;
    }
    c.edgeMask = slots - 1;
    c.edgeKeys.assign(slots, kNoEdge);
    c.edgeIds.resize(slots);
    c.cutPoints.reserve(static_cast<size_t>(2 * crossing));
    for (int32_t i = 0; i < c.triangleCount; ++i) {
        const TriCorners t = m.corner[i];
        if (!crosses(c, t)) continue;
        for (int k = 0; k < 3; ++k) {
            const int32_t u = t.v[k], v = t.v[(k + 1) % 3];
            if (c.side[u] * c.side[v] >= 0) continue;
            const uint64_t slot = edgeSlot(c, u, v);
            if (c.edgeKeys[slot] != kNoEdge) continue;
            c.edgeKeys[slot] = edgeKey(u, v);
            c.edgeIds[slot] = static_cast<int32_t>(c.cutPoints.size());
            c.cutPoints.push_back(cutPoint(c, u, v));
            if (!isFinitePoint(c.cutPoints.back())) return report;
        }
    }
    ensureVertexRoom(m, m.vertexCount + 2 * static_cast<int32_t>(c.cutPoints.size()) + 1);
    ensureTriangleRoom(m, m.triangleCount + 2 * static_cast<int32_t>(crossing) + 1);
    c.firstCut = m.vertexCount;
    for (const Vec3& p : c.cutPoints) {
        appendVertexRow(m, p);
        appendVertexRow(m, p);
    }
    c.high.assign(static_cast<size_t>(c.triangleCount), 0);
    for (int32_t i = 0; i < c.triangleCount; ++i) {
        const TriCorners t = m.corner[i];
        const bool low = c.side[t.v[0]] == kLow || c.side[t.v[1]] == kLow || c.side[t.v[2]] == kLow;
        const bool high = c.side[t.v[0]] == kHigh || c.side[t.v[1]] == kHigh || c.side[t.v[2]] == kHigh;
        if (low && high) {
            splitTriangle(c, i);
            continue;
        }
        const bool selected = high || (!low && coplanarHigh(c, t));
        c.high[i] = selected ? 1 : 0;
        if (selected)
            m.attr[i] |= kSelectedBit;
        else
            m.attr[i] &= ~kSelectedBit;
    }
    if (cap) buildCap(c, report);
    compactTriangles(m);
    m.modelChanged = true;
    report.done = true;
    return report;
}
