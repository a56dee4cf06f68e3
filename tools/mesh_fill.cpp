// Loops of open edges walked out of the edge table and filled by the polygon
// filler: loops that lie in one plane together (nested loops make a region with
// holes), any other loop across its own Newell plane, where its shadow must be
// simple. Every new triangle has positive area in that plane, and triangles whose
// shadows do not overlap cannot cross in space.
#include "tools/mesh_fill.h"

#include <algorithm>
#include <cmath>

#include "model/polygon_fill.h"
#include "tools/mesh_repair.h"

namespace {

// A side of a fill runs against its open edge: from the point the neighbour's
// side ends at to the point it starts from.
int32_t sideStart(const EdgeTable& t, int32_t use) { return t.cornerPoint[nextUse(use)]; }
int32_t sideEnd(const EdgeTable& t, int32_t use) { return t.cornerPoint[use]; }

// Groups the open edges' sides by their start point (a counting sort): afterwards
// openSide[loopStart[p] .. loopCursor[p]) are the sides leaving p, and the walk
// takes them by moving loopStart[p] up.
void groupOpenSides(RepairBuffers& r, int32_t points) {
    const EdgeTable& t = r.check.edges;
    growBuffer(r.loopStart, static_cast<size_t>(points) + 1);
    growBuffer(r.loopCursor, static_cast<size_t>(points) + 1);
    std::fill_n(r.loopStart.begin(), points + 1, 0);
    int32_t open = 0;
    for (int32_t e = 0; e < t.edgeCount; ++e)
        if (useCount(t, e) == 1) {
            r.loopStart[sideStart(t, t.uses[t.useStart[e]].use)]++;
            ++open;
        }
    int32_t sum = 0;
    for (int32_t p = 0; p <= points; ++p) {
        const int32_t c = r.loopStart[p];
        r.loopStart[p] = r.loopCursor[p] = sum;
        sum += c;
    }
    growBuffer(r.openSide, static_cast<size_t>(open));
    for (int32_t e = 0; e < t.edgeCount; ++e)
        if (useCount(t, e) == 1) {
            const int32_t use = t.uses[t.useStart[e]].use;
            r.openSide[r.loopCursor[sideStart(t, use)]++] = use;
        }
}

// Walks the open sides into loops. The walk follows sides from point to point;
// coming back to a point already on the walk closes the loop from there, so a loop
// that touches itself becomes simple loops. A walk that ends at a point with no
// side left is dropped; its sides stay open. Returns the number of such walks.
int64_t walkLoops(RepairBuffers& r, int32_t points) {
    const EdgeTable& t = r.check.edges;
    growBuffer(r.pathAt, static_cast<size_t>(points));
    std::fill_n(r.pathAt.begin(), points, 0);
    r.loopSides.clear();
    r.loopEnds.clear();
    int64_t dropped = 0;
    auto take = [&](int32_t p) -> int32_t {
        return r.loopStart[p] < r.loopCursor[p] ? r.openSide[r.loopStart[p]++] : -1;
    };
    for (int32_t p0 = 0; p0 < points; ++p0) {
        for (int32_t side = take(p0); side >= 0; side = take(p0)) {
            r.path.clear();
            r.path.push_back(side);
            r.pathAt[p0] = 1;
            while (!r.path.empty()) {
                const int32_t q = sideEnd(t, r.path.back());
                if (const int32_t at = r.pathAt[q]; at != 0) {
                    for (size_t i = at - 1; i < r.path.size(); ++i) {
                        r.loopSides.push_back(r.path[i]);
                        r.pathAt[sideStart(t, r.path[i])] = 0;
                    }
                    r.loopEnds.push_back(static_cast<int32_t>(r.loopSides.size()));
                    r.path.resize(at - 1);
                    if (r.path.empty()) break;
                }
                const int32_t next = take(q);
                if (next < 0) {
                    for (const int32_t s : r.path) r.pathAt[sideStart(t, s)] = 0;
                    r.path.clear();
                    ++dropped;
                    break;
                }
                r.pathAt[q] = static_cast<int32_t>(r.path.size()) + 1;
                r.path.push_back(next);
            }
        }
    }
    return dropped;
}

using Vec3d = FillVector;

Vec3d cross(Vec3d a, Vec3d b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double dot(Vec3d a, Vec3d b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3d point(const Model& m, int32_t p) {
    const Vec3 v = m.vertices[p];
    return {v.x, v.y, v.z};
}

// Twice the loop's vector area (Newell's sum): its direction is the loop's normal
// for the side from which it runs counter-clockwise.
Vec3d newellSum(const Model& m, const int32_t* pts, int32_t n) {
    Vec3d s{0, 0, 0};
    for (int32_t i = 0; i < n; ++i) {
        const Vec3 a = m.vertices[pts[i]], b = m.vertices[pts[i + 1 == n ? 0 : i + 1]];
        s.x += (double{a.y} - b.y) * (double{a.z} + b.z);
        s.y += (double{a.z} - b.z) * (double{a.x} + b.x);
        s.z += (double{a.x} - b.x) * (double{a.y} + b.y);
    }
    return s;
}

// Lays `count` points into the plane across the unit normal, seen from the
// normal's side: a loop that runs counter-clockwise there runs counter-clockwise
// about the normal in space.
void layFlat(const Model& m, const int32_t* pts, size_t count, Vec3d normal, std::vector<Point2>& flat) {
    // u across the normal, away from the axis the normal is least along; w = n x u.
    const double ax = std::fabs(normal.x), ay = std::fabs(normal.y), az = std::fabs(normal.z);
    const Vec3d axis = ax <= ay && ax <= az ? Vec3d{1, 0, 0} : ay <= az ? Vec3d{0, 1, 0} : Vec3d{0, 0, 1};
    Vec3d u = cross(axis, normal);
    const double ul = std::sqrt(dot(u, u));
    u = {u.x / ul, u.y / ul, u.z / ul};
    const Vec3d w = cross(normal, u);
    const Vec3d o = point(m, pts[0]);
    flat.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const Vec3d p = point(m, pts[i]);
        const Vec3d d{p.x - o.x, p.y - o.y, p.z - o.z};
        flat[i] = Point2{dot(d, u), dot(d, w)};
    }
}

// Whether the edge between two points already exists in the table.
bool edgeExists(const EdgeTable& t, int32_t a, int32_t b) {
    const EdgeEnds key{std::min(a, b), std::max(a, b)};
    const EdgeEnds* first = t.ends.data();
    const EdgeEnds* last = first + t.edgeCount;
    const EdgeEnds* at = std::lower_bound(
        first, last, key, [](EdgeEnds x, EdgeEnds y) { return x.low != y.low ? x.low < y.low : x.high < y.high; });
    return at != last && at->low == key.low && at->high == key.high;
}

double turn(const Point2* xy, int32_t a, int32_t b, int32_t c) {
    return (xy[b].x - xy[a].x) * (xy[c].y - xy[a].y) - (xy[b].y - xy[a].y) * (xy[c].x - xy[a].x);
}

bool segmentsMeet(const Point2* xy, int32_t a, int32_t b, int32_t c, int32_t d) {
    const double d1 = turn(xy, a, b, c), d2 = turn(xy, a, b, d);
    const double d3 = turn(xy, c, d, a), d4 = turn(xy, c, d, b);
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) return true;
    auto within = [&](int32_t p, int32_t q, int32_t r) {
        return std::min(xy[p].x, xy[q].x) <= xy[r].x && xy[r].x <= std::max(xy[p].x, xy[q].x) &&
               std::min(xy[p].y, xy[q].y) <= xy[r].y && xy[r].y <= std::max(xy[p].y, xy[q].y);
    };
    return (d1 == 0 && within(a, b, c)) || (d2 == 0 && within(a, b, d)) || (d3 == 0 && within(c, d, a)) ||
           (d4 == 0 && within(c, d, b));
}

// Up to this many points a loop that is not flat is tested pair by pair for
// crossing sides in its shadow; a longer one is filled only when it is strictly
// convex there.
constexpr int32_t kPairTestLimit = 3000;
constexpr double kPi = 3.14159265358979323846;

bool loopIsSimple(const Point2* xy, int32_t n) {
    if (n <= kPairTestLimit) {
        for (int32_t i = 0; i < n; ++i)
            for (int32_t j = i + 2; j < n; ++j) {
                if (i == 0 && j == n - 1) continue;  // neighbours through the loop's closing side
                if (segmentsMeet(xy, i, (i + 1) % n, j, (j + 1) % n)) return false;
            }
        return true;
    }
    // Strictly convex: every turn to the left, and the turning adds up to one round.
    double turning = 0.0;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t a = (i + n - 1) % n, c = (i + 1) % n;
        if (!(turn(xy, a, i, c) > 0.0)) return false;
        const double h1 = std::atan2(xy[i].y - xy[a].y, xy[i].x - xy[a].x);
        const double h2 = std::atan2(xy[c].y - xy[i].y, xy[c].x - xy[i].x);
        double d = h2 - h1;
        if (d <= -kPi) d += 2 * kPi;
        if (d > kPi) d -= 2 * kPi;
        turning += d;
    }
    return std::fabs(turning - 2 * kPi) < 1e-6;
}

// ---- loops and their planes ----

// Normals of one plane may come out either way round; each is turned to the side
// of this direction, which no axis-aligned plane (the usual cut) is near across.
constexpr Vec3d kSideOf{0.4558423058385518, 0.5698028822981898, 0.6837634587578276};

// A point lies in a plane when it is nearer than rounding of the coordinates to
// floats explains, with room for the loop's own size.
constexpr double kFlatSlack = 1e-6;

LoopPlane describeLoop(const Model& m, const int32_t* pts, int32_t n, int32_t begin, int32_t largestHole) {
    LoopPlane l{};
    l.begin = begin;
    l.end = begin + n;
    l.sum = newellSum(m, pts, n);
    const double length = std::sqrt(dot(l.sum, l.sum));
    l.fillable = n >= 3 && (largestHole <= 0 || n <= largestHole) && length > 0.0 && std::isfinite(length);
    if (!l.fillable) return l;
    l.normal = {l.sum.x / length, l.sum.y / length, l.sum.z / length};
    if (dot(l.normal, kSideOf) < 0) l.normal = {-l.normal.x, -l.normal.y, -l.normal.z};
    double reach = 0.0, lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
    for (int32_t i = 0; i < n; ++i) {
        const Vec3d p = point(m, pts[i]);
        const double q[3] = {p.x, p.y, p.z};
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], q[k]);
            hi[k] = std::max(hi[k], q[k]);
            reach = std::max(reach, std::fabs(q[k]));
        }
    }
    reach = std::max({reach, hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
    l.slack = kFlatSlack * reach;
    l.offset = dot(l.normal, point(m, pts[0]));
    l.flat = true;
    for (int32_t i = 1; i < n && l.flat; ++i) l.flat = std::fabs(dot(l.normal, point(m, pts[i])) - l.offset) <= l.slack;
    return l;
}

// Whether every point of loop b lies in loop a's plane.
bool inPlaneOf(const Model& m, const LoopPlane& a, const LoopPlane& b, const int32_t* pts) {
    if (std::fabs(dot(a.normal, b.normal)) < 1.0 - 1e-6) return false;
    const double slack = std::max(a.slack, b.slack);
    for (int32_t i = b.begin; i < b.end; ++i)
        if (std::fabs(dot(a.normal, point(m, pts[i])) - a.offset) > slack) return false;
    return true;
}

// ---- filling loops ----

uint64_t sideKey(int32_t from, int32_t to) {
    return (uint64_t{static_cast<uint32_t>(from)} << 32) | static_cast<uint32_t>(to);
}

bool hasSide(const std::vector<DirectedSide>& sorted, uint64_t key, size_t& at) {
    const auto it = std::lower_bound(sorted.begin(), sorted.end(), key,
                                     [](const DirectedSide& s, uint64_t k) { return s.key < k; });
    at = static_cast<size_t>(it - sorted.begin());
    return it != sorted.end() && it->key == key;
}

// Whether the fill's triangles (as model points, in r.fillPoints) close exactly the
// loops given by their sides: each loop side is a side of one triangle run the same
// way, every other triangle side is met once by its reverse and is a new edge
// (one already used elsewhere would become non-manifold), and no triangle repeats
// a point. Sets r.fillOwner[k] to the triangle beside a loop side of triangle k,
// or -1.
bool fillClosesLoops(RepairBuffers& r, const EdgeTable& t, size_t triangles) {
    std::vector<DirectedSide>& inner = r.fillSides;
    std::vector<DirectedSide>& rim = r.rimSides;
    inner.clear();
    const int32_t* p = r.fillPoints.data();
    for (size_t k = 0; k < triangles; ++k) {
        const int32_t a = p[3 * k], b = p[3 * k + 1], c = p[3 * k + 2];
        if (a == b || b == c || c == a) return false;
        inner.push_back({sideKey(a, b), static_cast<int32_t>(k)});
        inner.push_back({sideKey(b, c), static_cast<int32_t>(k)});
        inner.push_back({sideKey(c, a), static_cast<int32_t>(k)});
    }
    auto byKey = [](const DirectedSide& x, const DirectedSide& y) { return x.key < y.key; };
    std::sort(inner.begin(), inner.end(), byKey);
    std::sort(rim.begin(), rim.end(), byKey);
    r.fillOwner.assign(triangles, -1);
    for (size_t i = 0; i < inner.size(); ++i)
        if (i > 0 && inner[i].key == inner[i - 1].key) return false;
    for (const DirectedSide& s : rim) {
        size_t at = 0;
        if (!hasSide(inner, s.key, at)) return false;
        r.fillOwner[inner[at].owner] = useTriangle(s.owner);
    }
    for (const DirectedSide& s : inner) {
        const int32_t from = static_cast<int32_t>(s.key >> 32), to = static_cast<int32_t>(s.key & 0xFFFFFFFFu);
        size_t at = 0;
        if (hasSide(rim, s.key, at)) continue;
        if (!hasSide(inner, sideKey(to, from), at) || edgeExists(t, from, to)) return false;
    }
    return true;
}

// Fills the loops `ids` (indices into r.loopPlanes) as one region, the part inside
// an odd number of them, with triangles facing `normal`; appends them and returns
// true when the fill closes exactly those loops, else leaves the model alone.
bool fillRegion(Model& m, RepairBuffers& r, const int32_t* ids, int32_t count, Vec3d normal) {
    const EdgeTable& t = r.check.edges;
    r.regionPoints.clear();
    r.regionEnds.clear();
    r.rimSides.clear();
    for (int32_t k = 0; k < count; ++k) {
        const LoopPlane& l = r.loopPlanes[ids[k]];
        for (int32_t i = l.begin; i < l.end; ++i) {
            const int32_t use = r.loopSides[i];
            r.regionPoints.push_back(sideStart(t, use));
            r.rimSides.push_back({sideKey(sideStart(t, use), sideEnd(t, use)), use});
        }
        r.regionEnds.push_back(static_cast<int32_t>(r.regionPoints.size()));
    }
    const size_t n = r.regionPoints.size();
    layFlat(m, r.regionPoints.data(), n, normal, r.flat);
    if (count == 1 && !r.loopPlanes[ids[0]].flat && !loopIsSimple(r.flat.data(), static_cast<int32_t>(n))) return false;
    r.regionOrder.resize(n);
    for (size_t i = 0; i < n; ++i) r.regionOrder[i] = static_cast<int32_t>(i);
    r.fillTriangles.clear();
    fillPolygon(r.polygon, r.flat, r.regionOrder, r.regionEnds, r.fillTriangles);
    const size_t triangles = r.fillTriangles.size();
    r.fillPoints.resize(3 * triangles);
    for (size_t k = 0; k < triangles; ++k)
        for (int c = 0; c < 3; ++c) r.fillPoints[3 * k + c] = r.regionPoints[r.fillTriangles[k].v[c]];
    if (triangles == 0 || !fillClosesLoops(r, t, triangles)) return false;
    // A triangle away from the rim takes the look of the first loop's neighbour.
    const int32_t fallback = useTriangle(r.loopSides[r.loopPlanes[ids[0]].begin]);
    for (size_t k = 0; k < triangles; ++k) {
        const int32_t neighbour = r.fillOwner[k] >= 0 ? r.fillOwner[k] : fallback;
        const uint8_t attr = m.attr[neighbour] & static_cast<uint8_t>(~kSelectedBit);
        appendTriangleRow(m, r.fillPoints[3 * k], r.fillPoints[3 * k + 1], r.fillPoints[3 * k + 2], attr,
                          m.colour[neighbour]);
    }
    return true;
}

// The normal a set of loops is filled towards: the side from which their areas,
// each signed by the way the fill runs it, add up positive.
Vec3d regionNormal(const RepairBuffers& r, const int32_t* ids, int32_t count) {
    const Vec3d n = r.loopPlanes[ids[0]].normal;
    double area = 0.0;
    for (int32_t k = 0; k < count; ++k) area += dot(r.loopPlanes[ids[k]].sum, n);
    return area >= 0 ? n : Vec3d{-n.x, -n.y, -n.z};
}

// Loops that lie in one plane, found among the flat loops ordered by their plane's
// offset: a loop joins the first earlier one whose plane holds all its points.
// Writes r.regionLoops as groups one after another and r.regionGroupEnds.
void groupFlatLoops(const Model& m, RepairBuffers& r, const int32_t* pts) {
    r.flatOrder.clear();
    for (int32_t i = 0; i < static_cast<int32_t>(r.loopPlanes.size()); ++i)
        if (r.loopPlanes[i].fillable && r.loopPlanes[i].flat) r.flatOrder.push_back(i);
    std::sort(r.flatOrder.begin(), r.flatOrder.end(), [&r](int32_t a, int32_t b) {
        const double oa = r.loopPlanes[a].offset, ob = r.loopPlanes[b].offset;
        return oa != ob ? oa < ob : a < b;
    });
    r.grouped.assign(r.loopPlanes.size(), 0);
    r.regionLoops.clear();
    r.regionGroupEnds.clear();
    const size_t count = r.flatOrder.size();
    for (size_t i = 0; i < count; ++i) {
        const int32_t first = r.flatOrder[i];
        if (r.grouped[first]) continue;
        const LoopPlane& a = r.loopPlanes[first];
        r.grouped[first] = 1;
        r.regionLoops.push_back(first);
        for (size_t j = i + 1; j < count; ++j) {
            const int32_t other = r.flatOrder[j];
            const LoopPlane& b = r.loopPlanes[other];
            if (b.offset - a.offset > 2 * std::max(a.slack, b.slack)) break;
            if (r.grouped[other] || !inPlaneOf(m, a, b, pts)) continue;
            r.grouped[other] = 1;
            r.regionLoops.push_back(other);
        }
        r.regionGroupEnds.push_back(static_cast<int32_t>(r.regionLoops.size()));
    }
}

}  // namespace

LoopFill fillOpenLoops(Model& m, RepairBuffers& r, int32_t largestHole) {
    LoopFill fill;
    const EdgeTable& t = r.check.edges;
    const int32_t points = m.vertexCount;
    groupOpenSides(r, points);
    fill.left = walkLoops(r, points);
    // Room for every loop's triangles at once: the tables grow at most once.
    ensureTriangleRoom(m, m.triangleCount + static_cast<int32_t>(r.loopSides.size()) + 1);
    // The points the fill starts each side from, in walk order.
    std::vector<int32_t>& pts = r.path;  // free once the walk is done
    pts.resize(r.loopSides.size());
    for (size_t i = 0; i < r.loopSides.size(); ++i) pts[i] = sideStart(t, r.loopSides[i]);
    r.loopPlanes.clear();
    int32_t begin = 0;
    for (const int32_t end : r.loopEnds) {
        r.loopPlanes.push_back(describeLoop(m, pts.data() + begin, end - begin, begin, largestHole));
        begin = end;
    }
    // Flat loops in one plane are filled together, so that loops nested in the
    // plane make a region with holes; when that fails, each on its own.
    groupFlatLoops(m, r, pts.data());
    const int32_t before = m.triangleCount;
    int32_t groupBegin = 0;
    for (const int32_t groupEnd : r.regionGroupEnds) {
        const int32_t* ids = r.regionLoops.data() + groupBegin;
        const int32_t count = groupEnd - groupBegin;
        groupBegin = groupEnd;
        if (fillRegion(m, r, ids, count, regionNormal(r, ids, count))) {
            fill.filled += count;
            continue;
        }
        for (int32_t k = 0; k < count; ++k) {
            if (fillRegion(m, r, ids + k, 1, regionNormal(r, ids + k, 1)))
                fill.filled++;
            else
                fill.left++;
        }
    }
    // Loops that are not flat: each filled across its own Newell plane, where its
    // shadow must be a simple loop, so that the triangles cannot cross in space.
    for (int32_t i = 0; i < static_cast<int32_t>(r.loopPlanes.size()); ++i) {
        const LoopPlane& l = r.loopPlanes[i];
        if (l.fillable && l.flat) continue;
        if (l.fillable && fillRegion(m, r, &i, 1, regionNormal(r, &i, 1)))
            fill.filled++;
        else
            fill.left++;
    }
    fill.added = m.triangleCount - before;
    return fill;
}
