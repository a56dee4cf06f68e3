// Ear clipping with a spatial grid and hole bridges, after pre-passes that make
// each loop a ring without repeated points: repeats and turn-backs go, a loop
// pinched at a point becomes two rings, and every ring learns by containment
// whether it is an outer loop or a hole and which ring it lies in.
#include "model/polygon_fill.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr int32_t kNone = -1;
constexpr int32_t kSharedKey = -2;  // keyMark of a position that two rings use

double cross(double ax, double ay, double bx, double by) { return ax * by - ay * bx; }

// Adds b to the expansion e[0..n) (nonoverlapping terms, smallest first), by
// exact two-sums; returns the new length. Zero terms are dropped.
int growExpansion(double* e, int n, double b) {
    double q = b;
    int k = 0;
    for (int i = 0; i < n; ++i) {
        const double sum = q + e[i], bv = sum - q, av = sum - bv;
        const double low = (q - av) + (e[i] - bv);
        q = sum;
        if (low != 0) e[k++] = low;
    }
    e[k++] = q;
    return k;
}

// Twice the signed area of a, b, c: positive when they turn left. Near zero the
// double result can have the wrong sign (two nearly equal products cancel, as
// for a corner a hair off the line of two far points), so there its sign is
// taken again exactly: every difference and product is split into its rounded
// value and its error (two-sum, fused two-product) and the parts are summed
// as an expansion, whose largest term has the exact sign.
double orient(const FillNode& a, const FillNode& b, const FillNode& c) {
    const double acx = a.x - c.x, bcy = b.y - c.y, acy = a.y - c.y, bcx = b.x - c.x;
    const double left = acx * bcy, right = acy * bcx, det = left - right;
    if (std::fabs(det) > 0x1p-50 * (std::fabs(left) + std::fabs(right))) return det;
    const auto split = [](double x, double y, double& hi, double& lo) {
        hi = x - y;
        const double bv = x - hi, av = hi + bv;
        lo = (x - av) + (bv - y);
    };
    double d[4][2];
    split(a.x, c.x, d[0][0], d[0][1]);
    split(b.y, c.y, d[1][0], d[1][1]);
    split(a.y, c.y, d[2][0], d[2][1]);
    split(b.x, c.x, d[3][0], d[3][1]);
    double e[32];
    int n = 0;
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
            const double p = d[0][i] * d[1][j], q = d[2][i] * d[3][j];
            n = growExpansion(e, n, p);
            n = growExpansion(e, n, std::fma(d[0][i], d[1][j], -p));
            n = growExpansion(e, n, -q);
            n = growExpansion(e, n, -std::fma(d[2][i], d[3][j], -q));
        }
    return e[n - 1];
}

// ---- positions ----

uint64_t hashPosition(double x, double y) {
    uint64_t a, b;
    std::memcpy(&a, &x, sizeof a);
    std::memcpy(&b, &y, sizeof b);
    return a * 0x9E3779B97F4A7C15ull ^ (b + 0x632BE59BD9B4E019ull) * 0xD6E8FEB86659FD93ull;
}

// The key of a position: every point at exactly this position gets the same one.
// The table holds at least twice as many slots as there are loop points, so it
// never fills.
int32_t keyOf(PolygonFill& f, double x, double y, unsigned shift) {
    x += 0.0;  // -0.0 becomes 0.0: one position
    y += 0.0;
    const uint64_t mask = f.keySlots.size() - 1;
    for (uint64_t i = hashPosition(x, y) >> shift;; i = (i + 1) & mask) {
        const int32_t slot = f.keySlots[i];
        if (slot == 0) {
            f.keyPoints.push_back(Point2{x, y});
            f.keySlots[i] = static_cast<int32_t>(f.keyPoints.size());
            return f.keySlots[i] - 1;
        }
        const Point2 k = f.keyPoints[slot - 1];
        if (k.x == x && k.y == y) return slot - 1;
    }
}

// ---- rings ----

int32_t copyNode(PolygonFill& f, int32_t n) {
    FillNode copy = f.nodes[n];
    copy.removed = false;
    copy.queued = false;
    f.nodes.push_back(copy);
    return static_cast<int32_t>(f.nodes.size()) - 1;
}

void unlink(PolygonFill& f, FillRing& r, int32_t n) {
    FillNode& node = f.nodes[n];
    f.nodes[node.prev].next = node.next;
    f.nodes[node.next].prev = node.prev;
    node.removed = true;
    if (r.start == n) r.start = node.next;
    --r.count;
}

// A corner where the outline turns back along itself: its two neighbours lie on
// one ray from it, so it bounds no area.
bool turnsBack(const FillNode& p, const FillNode& n, const FillNode& q) {
    return orient(p, n, q) == 0.0 && (p.x - n.x) * (q.x - n.x) + (p.y - n.y) * (q.y - n.y) > 0.0;
}

// Removes repeats and turn-backs at n and behind it; returns a node still in the
// ring near n and sets `changed` when it removed one.
int32_t settle(PolygonFill& f, FillRing& r, int32_t n, bool& changed) {
    while (r.count >= 3) {
        const int32_t p = f.nodes[n].prev, q = f.nodes[n].next;
        if (f.nodes[q].key == f.nodes[n].key) {
            unlink(f, r, q);
        } else if (f.nodes[p].key == f.nodes[n].key || turnsBack(f.nodes[p], f.nodes[n], f.nodes[q])) {
            unlink(f, r, n);
            n = p;
        } else {
            break;
        }
        changed = true;
    }
    return n;
}

// Settles every node: a full turn around the ring without a removal ends it.
void cleanRing(PolygonFill& f, FillRing& r) {
    int32_t n = r.start, unchanged = 0;
    while (r.count >= 3 && unchanged < r.count) {
        bool changed = false;
        n = f.nodes[settle(f, r, n, changed)].next;
        unchanged = changed ? 0 : unchanged + 1;
    }
}

void measureRing(PolygonFill& f, FillRing& r) {
    const FillNode& first = f.nodes[r.start];
    r.area = 0;
    r.minX = r.maxX = first.x;
    r.minY = r.maxY = first.y;
    r.leftmost = r.start;
    int32_t n = r.start;
    do {
        const FillNode& a = f.nodes[n];
        const FillNode& b = f.nodes[a.next];
        // Relative to the first point, so that far-off loops keep their precision.
        r.area += cross(a.x - first.x, a.y - first.y, b.x - first.x, b.y - first.y);
        r.minX = std::min(r.minX, a.x);
        r.maxX = std::max(r.maxX, a.x);
        r.minY = std::min(r.minY, a.y);
        r.maxY = std::max(r.maxY, a.y);
        const FillNode& l = f.nodes[r.leftmost];
        if (a.x < l.x || (a.x == l.x && a.y < l.y)) r.leftmost = n;
        n = a.next;
    } while (n != r.start);
    r.area /= 2;
}

// Links list[0..n) into a ring and keeps it when, cleaned, it still has a corner.
void addRing(PolygonFill& f, const int32_t* list, int32_t n) {
    if (n < 3) return;
    for (int32_t i = 0; i < n; ++i) {
        f.nodes[list[i]].next = list[(i + 1) % n];
        f.nodes[list[i]].prev = list[(i + n - 1) % n];
    }
    FillRing r{.start = list[0],
               .count = n,
               .area = 0,
               .minX = 0,
               .minY = 0,
               .maxX = 0,
               .maxY = 0,
               .leftmost = 0,
               .parent = kNone,
               .depth = 0};
    cleanRing(f, r);
    if (r.count < 3) return;
    measureRing(f, r);
    r.parent = kNone;
    r.depth = 0;
    f.rings.push_back(r);
}

// One input loop into rings. A stack holds the loop's points so far; a point at
// the position of one on the stack closes the part above that one as a ring of
// its own (a pinch, or a plain repeat when nothing lies between), so the rings
// that remain visit no position twice.
void splitLoop(PolygonFill& f, std::span<const Point2> points, std::span<const int32_t> loop, unsigned shift) {
    f.stack.clear();
    for (const int32_t point : loop) {
        assert(point >= 0 && static_cast<size_t>(point) < points.size() && "loop point out of range");
        const Point2 p = points[point];
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
        const int32_t key = keyOf(f, p.x, p.y, shift);
        if (static_cast<size_t>(key) >= f.keyMark.size()) f.keyMark.resize(key + 1, kNone);
        const int32_t below = f.keyMark[key];
        if (below != kNone) {
            // The ring from the earlier visit up to here takes a copy of its first
            // node; the node itself stays on the stack for the rest of the loop.
            const int32_t top = static_cast<int32_t>(f.stack.size());
            for (int32_t k = below + 1; k < top; ++k) f.keyMark[f.nodes[f.stack[k]].key] = kNone;
            if (top - below >= 3) {
                const int32_t kept = f.stack[below];
                f.stack[below] = copyNode(f, kept);
                addRing(f, &f.stack[below], top - below);
                f.stack[below] = kept;
            }
            f.stack.resize(below + 1);
            continue;
        }
        f.nodes.push_back(FillNode{p.x, p.y, point, key, kNone, kNone, kNone, 0, false, false});
        f.keyMark[key] = static_cast<int32_t>(f.stack.size());
        f.stack.push_back(static_cast<int32_t>(f.nodes.size()) - 1);
    }
    for (const int32_t n : f.stack) f.keyMark[f.nodes[n].key] = kNone;
    addRing(f, f.stack.data(), static_cast<int32_t>(f.stack.size()));
}

// ---- nesting ----

// Crossings of the ray from (px, py) towards +x with the ring's edges, by the
// half-open rule (an edge counts when its ends lie on different sides of py, the
// upper end strictly above): odd when the point lies inside.
bool insideRing(const PolygonFill& f, const FillRing& r, double px, double py) {
    bool inside = false;
    int32_t n = r.start;
    do {
        const FillNode& a = f.nodes[n];
        const FillNode& b = f.nodes[a.next];
        if ((a.y > py) != (b.y > py)) {
            const double x = a.x + (py - a.y) * (b.x - a.x) / (b.y - a.y);
            if (px < x) inside = !inside;
        }
        n = a.next;
    } while (n != r.start);
    return inside;
}

// A point of the ring that no other ring passes through, so that it lies inside
// or outside every other ring; the middle of an edge when every point is shared.
Point2 testPoint(const PolygonFill& f, const FillRing& r) {
    int32_t n = r.start;
    do {
        if (f.keyMark[f.nodes[n].key] != kSharedKey) return Point2{f.nodes[n].x, f.nodes[n].y};
        n = f.nodes[n].next;
    } while (n != r.start);
    const FillNode& a = f.nodes[r.start];
    const FillNode& b = f.nodes[a.next];
    return Point2{(a.x + b.x) / 2, (a.y + b.y) / 2};
}

// Each ring's parent is the smallest ring around it; its depth is its parent's
// plus one. Rings that cross nothing nest strictly, so a ring lies only inside
// rings of larger area: in order of falling area each parent comes first.
void nestRings(PolygonFill& f) {
    const int32_t count = static_cast<int32_t>(f.rings.size());
    if (count < 2) return;
    std::fill(f.keyMark.begin(), f.keyMark.end(), kNone);
    for (int32_t i = 0; i < count; ++i) {
        int32_t n = f.rings[i].start;
        do {
            int32_t& mark = f.keyMark[f.nodes[n].key];
            mark = mark == kNone || mark == i ? i : kSharedKey;
            n = f.nodes[n].next;
        } while (n != f.rings[i].start);
    }
    f.order.resize(count);
    for (int32_t i = 0; i < count; ++i) f.order[i] = i;
    std::sort(f.order.begin(), f.order.end(),
              [&f](int32_t a, int32_t b) { return std::fabs(f.rings[a].area) > std::fabs(f.rings[b].area); });
    for (int32_t k = 1; k < count; ++k) {
        FillRing& r = f.rings[f.order[k]];
        const Point2 p = testPoint(f, r);
        for (int32_t j = k - 1; j >= 0; --j) {
            const FillRing& around = f.rings[f.order[j]];
            if (p.x < around.minX || p.x > around.maxX || p.y < around.minY || p.y > around.maxY) continue;
            if (!insideRing(f, around, p.x, p.y)) continue;
            r.parent = f.order[j];
            r.depth = around.depth + 1;
            break;
        }
    }
}

void reverseRing(PolygonFill& f, FillRing& r) {
    int32_t n = r.start;
    do {
        FillNode& node = f.nodes[n];
        std::swap(node.prev, node.next);
        n = node.prev;  // the old next
    } while (n != r.start);
    r.area = -r.area;
}

// ---- hole bridges ----

// Whether the direction from node a towards (x, y) lies in the region's corner
// at a (the region lies left of every edge), its edges included.
bool locallyInside(const PolygonFill& f, int32_t a, double x, double y) {
    const FillNode& n = f.nodes[a];
    const FillNode& p = f.nodes[n.prev];
    const FillNode& q = f.nodes[n.next];
    const double e1x = q.x - n.x, e1y = q.y - n.y, e2x = p.x - n.x, e2y = p.y - n.y;
    const double dx = x - n.x, dy = y - n.y;
    if (cross(e1x, e1y, e2x, e2y) > 0) return cross(e1x, e1y, dx, dy) >= 0 && cross(dx, dy, e2x, e2y) >= 0;
    return cross(e1x, e1y, dx, dy) >= 0 || cross(dx, dy, e2x, e2y) >= 0;
}

// Whether p lies in the triangle a, b, c or on its edges, by the exact signs.
bool inClosedTriangle(const FillNode& a, const FillNode& b, const FillNode& c, const FillNode& p) {
    const double s1 = orient(a, b, p), s2 = orient(b, c, p), s3 = orient(c, a, p);
    return (s1 >= 0 && s2 >= 0 && s3 >= 0) || (s1 <= 0 && s2 <= 0 && s3 <= 0);
}

// Whether, seen from h, corner c lies at a smaller angle to the ray from h towards
// -x than corner b does (both on the same side of the ray, left of h), or at the
// same angle and nearer. Decided by the exact sign of the turn h -> b -> c, not
// by comparing rounded slopes: corners on one line through h (a hole's edge in
// line with the outline's, as a cut through a row of equal holes makes) have
// slopes that round either way, and the farther one would bridge through the
// nearer one's corner.
bool nearerToRay(const FillNode& h, const FillNode& b, const FillNode& c) {
    const double turn = orient(h, b, c);
    if (turn == 0) return c.x > b.x;
    if (b.y == h.y) return false;  // b on the ray: nothing lies at a smaller angle
    return b.y < h.y ? turn < 0 : turn > 0;
}

struct Bridge {
    int32_t node = kNone;
    bool zeroLength = false;  // the ring passes through the hole's point itself
};

// The ring corner that the hole's leftmost node h is joined to. A ring corner at
// h's own position whose corner holds the hole is taken as it is. Otherwise a ray
// from h towards -x meets the ring first on some edge; the end of that edge with
// the smaller x is seen from h unless ring corners lie in the triangle of h, the
// meeting point and that end, and then the one of those at the least angle to the
// ray is seen (the triangle's other corners cannot hide it).
Bridge findBridge(PolygonFill& f, FillRing& ring, int32_t hole) {
    const FillNode h = f.nodes[hole];
    const FillNode& hNext = f.nodes[h.next];
    const FillNode& hPrev = f.nodes[h.prev];
    int32_t n = ring.start;
    do {
        if (f.nodes[n].key == h.key && locallyInside(f, n, hNext.x, hNext.y) && locallyInside(f, n, hPrev.x, hPrev.y))
            return Bridge{n, true};
        n = f.nodes[n].next;
    } while (n != ring.start);

    double qx = -std::numeric_limits<double>::infinity();
    int32_t m = kNone, hit = kNone;
    n = ring.start;
    do {
        const FillNode& a = f.nodes[n];
        const FillNode& b = f.nodes[a.next];
        // Only edges running down face h from the left: the region lies left of them.
        if (h.y <= a.y && h.y >= b.y && b.y != a.y) {
            const double x = a.x + (h.y - a.y) * (b.x - a.x) / (b.y - a.y);
            if (x <= h.x && x > qx) {
                qx = x;
                m = a.x < b.x ? n : a.next;
                hit = n;
            }
        }
        n = a.next;
    } while (n != ring.start);
    if (m == kNone) return Bridge{};
    if (qx == h.x && f.nodes[hit].key != h.key && f.nodes[f.nodes[hit].next].key != h.key) {
        // h lies on the edge itself: the edge gets a corner there, where the hole
        // joins it.
        const int32_t corner = copyNode(f, hole);
        const int32_t after = f.nodes[hit].next;
        f.nodes[corner].prev = hit;
        f.nodes[corner].next = after;
        f.nodes[hit].next = corner;
        f.nodes[after].prev = corner;
        ++ring.count;
        return Bridge{corner, true};
    }
    const FillNode corner = f.nodes[m];
    FillNode meeting = h;
    meeting.x = qx;
    int32_t best = kNone;
    n = m;
    do {
        const FillNode& c = f.nodes[n];
        if (h.x >= c.x && c.x >= corner.x && h.x != c.x && inClosedTriangle(h, meeting, corner, c) &&
            locallyInside(f, n, h.x, h.y) && (best == kNone || nearerToRay(h, f.nodes[best], c)))
            best = n;
        n = c.next;
    } while (n != m);
    return Bridge{best == kNone ? m : best, false};
}

// Joins the hole ring into `ring` through its leftmost node.
void joinHole(PolygonFill& f, FillRing& ring, const FillRing& holeRing) {
    const int32_t h = holeRing.leftmost;
    const Bridge bridge = findBridge(f, ring, h);
    if (bridge.node == kNone) return;  // not inside after all (rounding): left out
    const int32_t m = bridge.node;
    if (bridge.zeroLength) {
        // The ring runs m -> the hole from after h round to h -> on after m.
        const int32_t mn = f.nodes[m].next, hn = f.nodes[h].next;
        f.nodes[m].next = hn;
        f.nodes[hn].prev = m;
        f.nodes[h].next = mn;
        f.nodes[mn].prev = h;
        ring.count += holeRing.count;
        return;
    }
    // A bridge there and back: m -> h -> round the hole -> h' -> m' -> on after m,
    // the primed nodes being copies at the same points.
    const int32_t m2 = copyNode(f, m), h2 = copyNode(f, h);
    const int32_t mn = f.nodes[m].next, hp = f.nodes[h].prev;
    f.nodes[m].next = h;
    f.nodes[h].prev = m;
    f.nodes[m2].next = mn;
    f.nodes[mn].prev = m2;
    f.nodes[h2].next = m2;
    f.nodes[m2].prev = h2;
    f.nodes[hp].next = h2;
    f.nodes[h2].prev = hp;
    ring.count += holeRing.count + 2;
}

// ---- ear clipping ----

// A grid of square cells over the ring's box, about eight cells a node: fine
// enough that an outline, whose nodes crowd along a line, puts few of them in a
// cell. It holds the nodes that were in the ring when it was built; removed ones
// are skipped on reading.
struct Grid {
    double minX = 0, minY = 0, scale = 0;  // cells per unit
    int64_t nx = 1, ny = 1;
    int32_t builtFor = 0;
};

constexpr int kCellsPerNode = 8;

int64_t cellOf(double v, double min, double scale, int64_t cells) {
    const double c = (v - min) * scale;
    if (!(c > 0)) return 0;
    return c >= static_cast<double>(cells) ? cells - 1 : static_cast<int64_t>(c);
}
size_t cellAt(const Grid& g, double x, double y) {
    return static_cast<size_t>(cellOf(y, g.minY, g.scale, g.ny) * g.nx + cellOf(x, g.minX, g.scale, g.nx));
}

void buildGrid(PolygonFill& f, const FillRing& r, Grid& g) {
    double minX = f.nodes[r.start].x, maxX = minX, minY = f.nodes[r.start].y, maxY = minY;
    int32_t n = r.start;
    do {
        const FillNode& a = f.nodes[n];
        minX = std::min(minX, a.x);
        maxX = std::max(maxX, a.x);
        minY = std::min(minY, a.y);
        maxY = std::max(maxY, a.y);
        n = a.next;
    } while (n != r.start);
    const double cells = static_cast<double>(kCellsPerNode) * r.count;
    const double w = maxX - minX, h = maxY - minY;
    g.minX = minX;
    g.minY = minY;
    g.scale = 0;
    g.nx = g.ny = 1;
    if (w > 0 && h > 0 && std::isfinite(w * h)) {
        g.scale = std::sqrt(cells / (w * h));
        g.nx = static_cast<int64_t>(std::clamp(w * g.scale, 1.0, cells));
        g.ny = static_cast<int64_t>(std::clamp(h * g.scale, 1.0, cells));
    }
    g.builtFor = r.count;
    f.cellHead.assign(static_cast<size_t>(g.nx * g.ny), kNone);
    n = r.start;
    do {
        const size_t cell = cellAt(g, f.nodes[n].x, f.nodes[n].y);
        f.nodes[n].cellNext = f.cellHead[cell];
        f.cellHead[cell] = n;
        n = f.nodes[n].next;
    } while (n != r.start);
}

// Checks, from the least to the most lenient, that clipping an ear may use:
// everything; anything but the corners of nodes at the ear's own corners; any
// corner that turns left (only when the ring is no longer a valid outline, as
// rounding can leave it: the ring still shrinks to nothing).
enum class EarCheck { kStrict, kCornersIgnored, kAnyLeftTurn };

// Whether the edge from node p (on the boundary of the ear a, b, c) towards q
// starts into the ear's inside; at a corner the inside is the corner's angle. An
// edge along an edge of the ear does not: a lobe pinched off at a, or a zero-width
// slit, which the clip leaves as a turn-back to remove.
bool entersEar(const FillNode& a, const FillNode& b, const FillNode& c, const FillNode& p, const FillNode& q, double s1,
               double s2) {
    const double dx = q.x - p.x, dy = q.y - p.y;
    const auto within = [dx, dy](const FillNode& at, const FillNode& from, const FillNode& to) {
        return cross(from.x - at.x, from.y - at.y, dx, dy) > 0 && cross(dx, dy, to.x - at.x, to.y - at.y) > 0;
    };
    if (p.key == a.key) return within(a, b, c);
    if (p.key == b.key) return within(b, c, a);
    if (p.key == c.key) return within(c, a, b);
    if (s1 == 0) return cross(b.x - a.x, b.y - a.y, dx, dy) > 0;
    if (s2 == 0) return cross(c.x - b.x, c.y - b.y, dx, dy) > 0;
    return true;  // inside the diagonal: the clip would leave a corner inside an edge
}

// Whether node p keeps the ear a, b, c from being clipped.
bool blocksEar(const PolygonFill& f, const FillNode& a, const FillNode& b, const FillNode& c, const FillNode& p,
               EarCheck check) {
    const double s1 = orient(a, b, p), s2 = orient(b, c, p), s3 = orient(c, a, p);
    if (s1 < 0 || s2 < 0 || s3 < 0) return false;
    if (s1 > 0 && s2 > 0 && s3 > 0) return true;
    if (check == EarCheck::kCornersIgnored) return s3 == 0 && p.key != a.key && p.key != c.key;
    return entersEar(a, b, c, p, f.nodes[p.prev], s1, s2) || entersEar(a, b, c, p, f.nodes[p.next], s1, s2);
}

// The nodes that may block an ear are read from the cells it covers.
bool isEar(const PolygonFill& f, const Grid& g, int32_t ia, int32_t ib, int32_t ic, EarCheck check) {
    const FillNode& a = f.nodes[ia];
    const FillNode& b = f.nodes[ib];
    const FillNode& c = f.nodes[ic];
    if (!(orient(a, b, c) > 0)) return false;
    if (check == EarCheck::kAnyLeftTurn) return true;
    const double minX = std::min({a.x, b.x, c.x}), maxX = std::max({a.x, b.x, c.x});
    const double minY = std::min({a.y, b.y, c.y}), maxY = std::max({a.y, b.y, c.y});
    const int64_t x0 = cellOf(minX, g.minX, g.scale, g.nx), x1 = cellOf(maxX, g.minX, g.scale, g.nx);
    const int64_t y0 = cellOf(minY, g.minY, g.scale, g.ny), y1 = cellOf(maxY, g.minY, g.scale, g.ny);
    // Row by row, only the cells that the ear's band in that row reaches (one
    // more each side, for the rounding of the band's ends): a long, thin ear
    // reads few cells.
    const double side = g.scale > 0 ? 1 / g.scale : 0;
    for (int64_t cy = y0; cy <= y1; ++cy) {
        const double bandLow = std::max(minY, g.minY + cy * side), bandHigh = std::min(maxY, bandLow + side);
        double low = maxX, high = minX;
        for (const FillNode* v : {&a, &b, &c}) {
            const FillNode& p = *v;
            const FillNode& q = v == &a ? b : v == &b ? c : a;
            if (p.y >= bandLow && p.y <= bandHigh) {
                low = std::min(low, p.x);
                high = std::max(high, p.x);
            }
            for (const double y : {bandLow, bandHigh}) {
                if (p.y == q.y || (p.y - y) * (q.y - y) > 0) continue;
                const double x = p.x + (y - p.y) * (q.x - p.x) / (q.y - p.y);
                low = std::min(low, x);
                high = std::max(high, x);
            }
        }
        if (side == 0) low = minX, high = maxX;
        const int64_t from = std::max(x0, cellOf(low, g.minX, g.scale, g.nx) - 1);
        const int64_t to = std::min(x1, cellOf(high, g.minX, g.scale, g.nx) + 1);
        for (int64_t cx = from; cx <= to; ++cx) {
            for (int32_t n = f.cellHead[static_cast<size_t>(cy * g.nx + cx)]; n != kNone; n = f.nodes[n].cellNext) {
                const FillNode& p = f.nodes[n];
                if (p.removed || p.ring != b.ring || n == ia || n == ib || n == ic) continue;
                if (p.x < minX || p.x > maxX || p.y < minY || p.y > maxY) continue;
                if (blocksEar(f, a, b, c, p, check)) return false;
            }
        }
    }
    return true;
}

// A clip whose new edge a -> c runs along an edge from c's position to a's
// elsewhere in the ring has used up the region on that edge's left (the ear lay
// there), so the two edges bound nothing and are taken out together: u's ring
// (u -> v the new edge, w -> x the other) splits in two, u -> after x and
// w -> after v. The smaller part, walked in step with the larger until one ends,
// gets ring id `newId`; returns it as a ring and keeps the larger in r. `other`
// is w, the cut's node in the ring that u is not in.
bool cancelTwin(PolygonFill& f, const Grid& g, FillRing& r, int32_t u, int32_t newId, FillRing& smaller,
                int32_t& other) {
    const int32_t v = f.nodes[u].next;
    const FillNode& at = f.nodes[v];
    int32_t w = f.cellHead[cellAt(g, at.x, at.y)];
    for (; w != kNone; w = f.nodes[w].cellNext) {
        const FillNode& n = f.nodes[w];
        if (n.removed || w == v || n.key != at.key || n.ring != at.ring) continue;
        if (n.next != u && f.nodes[n.next].key == f.nodes[u].key) break;
    }
    if (w == kNone) return false;
    other = w;
    const int32_t x = f.nodes[w].next, afterX = f.nodes[x].next, afterV = f.nodes[v].next;
    f.nodes[u].next = afterX;
    f.nodes[afterX].prev = u;
    f.nodes[w].next = afterV;
    f.nodes[afterV].prev = w;
    f.nodes[v].removed = f.nodes[x].removed = true;
    int32_t p = u, q = w, steps = 1;
    for (;;) {
        p = f.nodes[p].next;
        q = f.nodes[q].next;
        if (p == u || q == w) break;
        ++steps;
    }
    smaller = r;
    smaller.start = p == u ? u : w;
    smaller.count = steps;
    const int32_t larger = p == u ? w : u;
    r.start = larger;
    r.count -= 2 + steps;
    int32_t n = smaller.start;
    do {
        f.nodes[n].ring = newId;
        n = f.nodes[n].next;
    } while (n != smaller.start);
    return true;
}

// Clips ears of one ring until less than a triangle is left. A queue holds the
// corners to try: first the whole ring in order, then the two corners next to
// each clip, whose ears have changed; so a chain of reflex corners is eaten from
// its ends without walking round the ring again for each corner. After a clip
// the corner after it is not tried at once (it goes to the back with the
// other; a corner waits in the queue once), which spreads the clips round the
// ring like laps of a walk and avoids fans of slivers.
// When the queue runs dry without a clip the check is relaxed one step; a clip
// restores it. Rings split off by cancelTwin wait in `pending`.
void clipOne(PolygonFill& f, FillRing& r, int32_t& ringIds, std::vector<FillTriangle>& out) {
    Grid g;
    buildGrid(f, r, g);
    const int32_t id = f.nodes[r.start].ring;
    EarCheck check = EarCheck::kStrict;
    bool clipped = true;
    size_t head = 0;
    f.queue.clear();
    while (r.count >= 3) {
        if (head == f.queue.size()) {
            if (!clipped) {
                if (check == EarCheck::kAnyLeftTurn) break;  // no corner turns left: no area is left
                check = check == EarCheck::kStrict ? EarCheck::kCornersIgnored : EarCheck::kAnyLeftTurn;
            }
            clipped = false;
            f.queue.clear();
            head = 0;
            int32_t n = r.start;
            do {
                f.queue.push_back(n);
                f.nodes[n].queued = true;
                n = f.nodes[n].next;
            } while (n != r.start);
        }
        // Removed nodes make cells slow to read and big ears cross many cells:
        // a grid of half the nodes is rebuilt at their new density.
        if (r.count < g.builtFor / 2 && r.count > 16) buildGrid(f, r, g);
        const int32_t ear = f.queue[head++];
        f.nodes[ear].queued = false;
        if (f.nodes[ear].removed || f.nodes[ear].ring != id) continue;
        const int32_t a = f.nodes[ear].prev, c = f.nodes[ear].next;
        if (!isEar(f, g, a, ear, c, check)) continue;
        out.push_back(FillTriangle{{f.nodes[a].point, f.nodes[ear].point, f.nodes[c].point}});
        unlink(f, r, ear);
        check = EarCheck::kStrict;
        clipped = true;
        bool changed = false;
        int32_t left = settle(f, r, a, changed);
        if (r.count < 3) break;
        FillRing split{};
        int32_t other = kNone;
        const int32_t newId = ++ringIds;
        if (cancelTwin(f, g, r, left, newId, split, other)) {
            // Each part settles where the edges were taken out; this ring goes on
            // with the larger part.
            const bool leftSplit = f.nodes[left].ring == newId;
            const int32_t there = settle(f, leftSplit ? r : split, other, changed);
            const int32_t here = settle(f, leftSplit ? split : r, left, changed);
            left = leftSplit ? there : here;
            if (split.count >= 3) f.pending.push_back(split);
            if (r.count < 3) break;
        }
        const int32_t right = settle(f, r, f.nodes[left].next, changed);
        const auto enqueue = [&f](int32_t n) {
            if (f.nodes[n].queued) return;
            f.nodes[n].queued = true;
            f.queue.push_back(n);
        };
        if (head < f.queue.size() && f.queue[head] == right) {
            f.nodes[right].queued = false;
            ++head;
        }
        enqueue(left);
        enqueue(right);
    }
}

void clipRing(PolygonFill& f, const FillRing& ring, std::vector<FillTriangle>& out) {
    int32_t ringIds = 0;
    int32_t n = ring.start;
    do {
        f.nodes[n].ring = 0;
        n = f.nodes[n].next;
    } while (n != ring.start);
    f.pending.clear();
    f.pending.push_back(ring);
    while (!f.pending.empty()) {
        FillRing r = f.pending.back();
        f.pending.pop_back();
        cleanRing(f, r);
        if (r.count >= 3) clipOne(f, r, ringIds, out);
    }
}

// Holes of each outer ring in order of their leftmost point, so that a hole's
// ray towards -x meets only the outline and holes already joined.
void fillRings(PolygonFill& f, std::vector<FillTriangle>& out) {
    const int32_t count = static_cast<int32_t>(f.rings.size());
    f.order.clear();
    for (int32_t i = 0; i < count; ++i)
        if (f.rings[i].depth % 2 == 1) f.order.push_back(i);
    std::sort(f.order.begin(), f.order.end(), [&f](int32_t i, int32_t j) {
        const FillRing &a = f.rings[i], &b = f.rings[j];
        if (a.parent != b.parent) return a.parent < b.parent;
        const FillNode &la = f.nodes[a.leftmost], &lb = f.nodes[b.leftmost];
        return la.x != lb.x ? la.x < lb.x : la.y < lb.y;
    });
    size_t hole = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (f.rings[i].depth % 2 == 1) continue;
        FillRing outer = f.rings[i];
        for (; hole < f.order.size() && f.rings[f.order[hole]].parent == i; ++hole)
            joinHole(f, outer, f.rings[f.order[hole]]);
        clipRing(f, outer, out);
    }
}

}  // namespace

int32_t fillPolygon(PolygonFill& f, std::span<const Point2> points, std::span<const int32_t> loopPoints,
                    std::span<const int32_t> loopEnds, std::vector<FillTriangle>& out) {
    const size_t before = out.size();
    f.nodes.clear();
    f.rings.clear();
    f.keyPoints.clear();
    f.keyMark.clear();
    // Nodes: every loop point, a copy for each pinch and two for each bridge;
    // reserved once so that no node moves while the rings are linked.
    const size_t total = loopPoints.size();
    f.nodes.reserve(3 * total + 8);
    f.keyPoints.reserve(total);
    size_t slots = 16;
    unsigned bits = 4;
    while (slots < 2 * total) {
        slots *= 2;
        ++bits;
    }
    f.keySlots.assign(slots, 0);
    const unsigned shift = 64 - bits;
    int32_t begin = 0;
    for (const int32_t end : loopEnds) {
        assert(end >= begin && static_cast<size_t>(end) <= total && "loop ends must rise within loopPoints");
        splitLoop(f, points, loopPoints.subspan(begin, end - begin), shift);
        begin = end;
    }
    nestRings(f);
    // Outer loops run anticlockwise and holes clockwise: the region lies left of
    // every edge.
    for (FillRing& r : f.rings)
        if ((r.area > 0) != (r.depth % 2 == 0) && r.area != 0) reverseRing(f, r);
    fillRings(f, out);
    return static_cast<int32_t>(out.size() - before);
}
