// Loops of open edges walked out of the edge table, laid into the plane of their
// Newell normal and cut into ears. Every new triangle has positive area in that
// plane, and triangles whose shadows do not overlap cannot cross in space.
#include "tools/mesh_fill.h"

#include <algorithm>
#include <cmath>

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

struct Vec3d {
    double x, y, z;
};

Vec3d cross(Vec3d a, Vec3d b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double dot(Vec3d a, Vec3d b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Lays the loop's points into the plane across its Newell normal, seen from the
// normal's side, where the loop runs counter-clockwise. False when the loop has
// no area.
bool layFlat(const Model& m, const int32_t* pts, int32_t n, std::vector<double>& flat) {
    Vec3d normal{0, 0, 0};
    for (int32_t i = 0; i < n; ++i) {
        const Vec3 a = m.vertices[pts[i]], b = m.vertices[pts[(i + 1) % n]];
        normal.x += (double{a.y} - b.y) * (double{a.z} + b.z);
        normal.y += (double{a.z} - b.z) * (double{a.x} + b.x);
        normal.z += (double{a.x} - b.x) * (double{a.y} + b.y);
    }
    const double length = std::sqrt(dot(normal, normal));
    if (!(length > 0.0) || !std::isfinite(length)) return false;
    const Vec3d nz{normal.x / length, normal.y / length, normal.z / length};
    // u across the normal, away from the axis the normal is least along; w = n x u.
    const double ax = std::fabs(nz.x), ay = std::fabs(nz.y), az = std::fabs(nz.z);
    const Vec3d axis = ax <= ay && ax <= az ? Vec3d{1, 0, 0} : ay <= az ? Vec3d{0, 1, 0} : Vec3d{0, 0, 1};
    Vec3d u = cross(axis, nz);
    const double ul = std::sqrt(dot(u, u));
    u = {u.x / ul, u.y / ul, u.z / ul};
    const Vec3d w = cross(nz, u);
    const Vec3 o = m.vertices[pts[0]];
    flat.resize(2 * static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        const Vec3 p = m.vertices[pts[i]];
        const Vec3d d{double{p.x} - o.x, double{p.y} - o.y, double{p.z} - o.z};
        flat[2 * i] = dot(d, u);
        flat[2 * i + 1] = dot(d, w);
    }
    return true;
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

// A cut's inner sides (those that are not sides of the loop) must be new edges:
// an edge already used elsewhere would become non-manifold.
bool innerSidesAreNew(const EdgeTable& t, const int32_t* pts, int32_t n, const std::vector<int32_t>& tris) {
    for (size_t i = 0; i < tris.size(); i += 3)
        for (int k = 0; k < 3; ++k) {
            const int32_t a = tris[i + k], b = tris[i + (k + 1) % 3];
            const int32_t gap = (b - a + n) % n;
            if (gap != 1 && gap != n - 1 && edgeExists(t, pts[a], pts[b])) return false;
        }
    return true;
}

double turn(const double* xy, int32_t a, int32_t b, int32_t c) {
    return (xy[2 * b] - xy[2 * a]) * (xy[2 * c + 1] - xy[2 * a + 1]) -
           (xy[2 * b + 1] - xy[2 * a + 1]) * (xy[2 * c] - xy[2 * a]);
}

bool segmentsMeet(const double* xy, int32_t a, int32_t b, int32_t c, int32_t d) {
    const double d1 = turn(xy, a, b, c), d2 = turn(xy, a, b, d);
    const double d3 = turn(xy, c, d, a), d4 = turn(xy, c, d, b);
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) return true;
    auto within = [&](int32_t p, int32_t q, int32_t r) {
        return std::min(xy[2 * p], xy[2 * q]) <= xy[2 * r] && xy[2 * r] <= std::max(xy[2 * p], xy[2 * q]) &&
               std::min(xy[2 * p + 1], xy[2 * q + 1]) <= xy[2 * r + 1] &&
               xy[2 * r + 1] <= std::max(xy[2 * p + 1], xy[2 * q + 1]);
    };
    return (d1 == 0 && within(a, b, c)) || (d2 == 0 && within(a, b, d)) || (d3 == 0 && within(c, d, a)) ||
           (d4 == 0 && within(c, d, b));
}

// Up to this many points a loop is tested pair by pair for crossing sides; a
// longer loop is filled only when it is strictly convex.
constexpr int32_t kPairTestLimit = 3000;
constexpr double kPi = 3.14159265358979323846;

bool loopIsSimple(const double* xy, int32_t n) {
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
        const double h1 = std::atan2(xy[2 * i + 1] - xy[2 * a + 1], xy[2 * i] - xy[2 * a]);
        const double h2 = std::atan2(xy[2 * c + 1] - xy[2 * i + 1], xy[2 * c] - xy[2 * i]);
        double d = h2 - h1;
        if (d <= -kPi) d += 2 * kPi;
        if (d > kPi) d -= 2 * kPi;
        turning += d;
    }
    return std::fabs(turning - 2 * kPi) < 1e-6;
}

bool insideOrOn(const double* xy, int32_t a, int32_t b, int32_t c, int32_t p) {
    return turn(xy, a, b, p) >= 0 && turn(xy, b, c, p) >= 0 && turn(xy, c, a, p) >= 0;
}

}  // namespace

bool triangulateLoopByEars(const double* xy, int32_t n, std::vector<int32_t>& tris, std::vector<int32_t>& work) {
    tris.clear();
    if (n < 3 || !loopIsSimple(xy, n)) return false;
    // work: prev, next, then the reflex list's prev and next (-2: not reflex).
    work.assign(4 * static_cast<size_t>(n), 0);
    int32_t* prev = work.data();
    int32_t* next = prev + n;
    int32_t* rprev = next + n;
    int32_t* rnext = rprev + n;
    int32_t reflexHead = -1;
    auto unlinkReflex = [&](int32_t i) {
        if (rprev[i] >= 0)
            rnext[rprev[i]] = rnext[i];
        else
            reflexHead = rnext[i];
        if (rnext[i] >= 0) rprev[rnext[i]] = rprev[i];
        rprev[i] = rnext[i] = -2;
    };
    for (int32_t i = 0; i < n; ++i) {
        prev[i] = (i + n - 1) % n;
        next[i] = (i + 1) % n;
        rprev[i] = rnext[i] = -2;
    }
    for (int32_t i = n - 1; i >= 0; --i)
        if (!(turn(xy, prev[i], i, next[i]) > 0.0)) {
            rprev[i] = -1;
            rnext[i] = reflexHead;
            if (reflexHead >= 0) rprev[reflexHead] = i;
            reflexHead = i;
        }
    int64_t budget = 64 * int64_t{n} + 10000000;
    auto isEar = [&](int32_t i) {
        const int32_t a = prev[i], c = next[i];
        if (rprev[i] != -2 || !(turn(xy, a, i, c) > 0.0)) return false;
        for (int32_t r = reflexHead; r >= 0; r = rnext[r]) {
            --budget;
            if (r != a && r != c && insideOrOn(xy, a, i, c, r)) return false;
        }
        return true;
    };
    int32_t remaining = n, i = 0, stalled = 0;
    while (remaining > 3) {
        if (--budget < 0) return false;
        if (!isEar(i)) {
            i = next[i];
            if (++stalled > remaining) return false;
            continue;
        }
        const int32_t a = prev[i], c = next[i];
        tris.insert(tris.end(), {a, i, c});
        next[a] = c;
        prev[c] = a;
        --remaining;
        stalled = 0;
        for (const int32_t j : {a, c})
            if (rprev[j] != -2 && turn(xy, prev[j], j, next[j]) > 0.0) unlinkReflex(j);
        i = a;
    }
    if (!(turn(xy, prev[i], i, next[i]) > 0.0)) return false;
    tris.insert(tris.end(), {prev[i], i, next[i]});
    return true;
}

LoopFill fillOpenLoops(Model& m, RepairBuffers& r, int32_t largestHole) {
    LoopFill fill;
    const EdgeTable& t = r.check.edges;
    const int32_t points = m.vertexCount;
    groupOpenSides(r, points);
    fill.left = walkLoops(r, points);
    std::vector<int32_t>& pts = r.path;  // free once the walk is done
    // Room for every loop's triangles at once: the tables grow at most once.
    ensureTriangleRoom(m, m.triangleCount + static_cast<int32_t>(r.loopSides.size()) + 1);
    int32_t begin = 0;
    for (const int32_t end : r.loopEnds) {
        const int32_t n = end - begin;
        const int32_t* sides = r.loopSides.data() + begin;
        begin = end;
        if (n < 3 || (largestHole > 0 && n > largestHole)) {
            fill.left++;
            continue;
        }
        pts.resize(n);
        for (int32_t i = 0; i < n; ++i) pts[i] = sideStart(t, sides[i]);
        if (!layFlat(m, pts.data(), n, r.flat) || !triangulateLoopByEars(r.flat.data(), n, r.fillCorners, r.ring) ||
            !innerSidesAreNew(t, pts.data(), n, r.fillCorners)) {
            fill.left++;
            continue;
        }
        const int32_t neighbour = useTriangle(sides[0]);
        const uint8_t attr = m.attr[neighbour] & static_cast<uint8_t>(~kSelectedBit);
        const ColourWord colour = m.colour[neighbour];
        for (size_t k = 0; k < r.fillCorners.size(); k += 3)
            appendTriangleRow(m, pts[r.fillCorners[k]], pts[r.fillCorners[k + 1]], pts[r.fillCorners[k + 2]], attr,
                              colour);
        fill.added += n - 2;
        fill.filled++;
    }
    return fill;
}
