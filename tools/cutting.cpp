// The guillotine and the drill press. Every named intermediate value is a float:
// each formula is evaluated in double and rounded once when its result is stored,
// so the cuts come out the same on every machine.
#include "tools/cutting.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "render/camera.h"
#include "tools/transforms.h"
#include "tools/triangle_tools.h"
#include "tools/vertex_edit.h"

namespace {

bool samePosition(Vec3 a, Vec3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// Room for `extra` more rows, grown by half the table at least, so that many
// small reservations in a row stay linear overall.
void reserveVertices(Model& m, int64_t extra) {
    const int64_t need = m.vertexCount + extra + 1;
    if (need <= m.vertexCapacity) return;
    ensureVertexRoom(m, static_cast<int32_t>(std::max<int64_t>(need, m.vertexCount + m.vertexCount / 2)));
}
void reserveTriangles(Model& m, int64_t extra) {
    const int64_t need = m.triangleCount + extra + 1;
    if (need <= m.triangleCapacity) return;
    ensureTriangleRoom(m, static_cast<int32_t>(std::max<int64_t>(need, m.triangleCount + m.triangleCount / 2)));
}

// ---- drill press ----

struct Crossing {
    float angle;
    Vec3 point;
};

// One slot for each edge of the triangle (AB, AC, BC) and one for the moment.
enum SlotIndex { kAB = 0, kAC = 1, kBC = 2, kScratch = 3 };

// The edge slot that is neither `one` nor `other` (two different edge slots): the
// three edge slots add up to kAB + kAC + kBC.
int thirdEdge(int one, int other) { return kAB + kAC + kBC - one - other; }

// The hole, and the triangle being drilled with points relative to the hole's
// centre; the slots hold where each edge's line meets the circle.
struct Drill {
    Model& m;
    float cx = 0, cy = 0;  // the centre of the hole
    float r = 0, r2 = 0;   // its radius and the radius squared
    float step = 0;        // the slice size: radians between the arc's points
    Vec3 slotA[4]{}, slotB[4]{};
    int32_t a = 0, b = 0, c = 0;  // the triangle's corners
    Vec3 pa{}, pb{}, pc{};
    uint8_t attr = 0;
    ColourWord colour = 0;
    bool reverseFans = false;
};

double sq(double v) { return v * v; }

// asin(y / radius) computed as atan2(s, sqrt(1 - s^2)) with s kept in -1..1, and
// pi minus that on the left half: an angle from -pi/2 to 3pi/2.
float angleOf(float y, float radius, float x) {
    double s = static_cast<double>(y) / radius;
    if (!(s >= -1.0)) s = -1.0;  // NaN too
    if (s > 1.0) s = 1.0;
    float angle = static_cast<float>(std::atan2(s, std::sqrt(1.0 - s * s)));
    if (x < 0.0f) angle = kPi - angle;
    return angle;
}

// Where the line x = px meets the circle: an edge with both ends at the same x.
int verticalEdge(Drill& d, Vec3 p, Vec3 q, int slot) {
    const double h = static_cast<double>(d.r2) - static_cast<double>(p.x) * p.x;
    if (!(h > 0.0)) return 0;  // misses or touches
    const float y = static_cast<float>(std::sqrt(h));
    d.slotA[slot] = Vec3{p.x, y, 0.0f};
    d.slotB[slot] = Vec3{p.x, -y, 0.0f};
    const float lo = std::min(p.y, q.y), hi = std::max(p.y, q.y);
    return (lo < y && y < hi ? 1 : 0) + (lo < -y && -y < hi ? 2 : 0);
}

// Where the line through P and Q meets the circle, into the slot; returns bit 0
// when point A lies strictly inside the edge, bit 1 when point B does.
int circleEdge(Drill& d, Vec3 p, Vec3 q, int slot) {
    d.slotA[slot] = d.slotB[slot] = Vec3{0.0f, 0.0f, 0.0f};
    const float dx = q.x - p.x;
    if (dx == 0.0f) return verticalEdge(d, p, q, slot);
    const float m = static_cast<float>((static_cast<double>(q.y) - p.y) / dx);
    const float c = static_cast<float>(q.y - static_cast<double>(q.x) * m);
    const double md = m, cd = c;
    const float a = static_cast<float>((md * 2.0) * md + 2.0);
    // A slope too steep for a float is an upright edge.
    if (!std::isfinite(m) || !std::isfinite(c) || !std::isfinite(a)) return verticalEdge(d, p, q, slot);
    if (a == 0.0f) return 0;
    const float disc = static_cast<float>((((cd * 4.0) * cd) * md) * md - ((cd * cd) - d.r2) * ((md * 4.0) * md + 4.0));
    if (!(disc >= 0.0f)) return 0;
    const double root = std::sqrt(static_cast<double>(disc));
    const float x1 = static_cast<float>((root - (cd * 2.0) * md) / a);
    const float x2 = static_cast<float>(((0.0 - root) - (cd * 2.0) * md) / a);
    if (x1 == x2) return 0;  // the line touches the circle
    const Vec3 pointA{x1, static_cast<float>(static_cast<double>(x1) * md + cd), 0.0f};
    const Vec3 pointB{x2, static_cast<float>(static_cast<double>(x2) * md + cd), 0.0f};
    d.slotA[slot] = pointA;
    d.slotB[slot] = pointB;
    const bool onX = std::fabs(dx) > std::fabs(static_cast<double>(q.y) - p.y);
    const float lo = onX ? std::min(p.x, q.x) : std::min(p.y, q.y);
    const float hi = onX ? std::max(p.x, q.x) : std::max(p.y, q.y);
    const float ca = onX ? pointA.x : pointA.y, cb = onX ? pointB.x : pointB.y;
    return (lo < ca && ca < hi ? 1 : 0) + (lo < cb && cb < hi ? 2 : 0);
}

// circleEdge with the edge's ends in position order: the two triangles of an
// edge meet the circle on it at the same bits, so their new vertices merge and
// no slit opens. (Which end comes first changes nothing else: the result bits
// and the slot's points are the same for either order.)
int sharedCircleEdge(Drill& d, Vec3 p, Vec3 q, int slot) {
    const bool swap = p.x != q.x ? q.x < p.x : p.y != q.y ? q.y < p.y : q.z < p.z;
    return swap ? circleEdge(d, q, p, slot) : circleEdge(d, p, q, slot);
}

// Of the slot's two points the one nearer to Q (A on a tie), with its angle.
Crossing nearerCrossing(const Drill& d, Vec3 q, int slot) {
    const Vec3 a = d.slotA[slot], b = d.slotB[slot];
    const double toA = sq(static_cast<double>(q.y) - a.y) + sq(static_cast<double>(q.x) - a.x);
    const double toB = sq(static_cast<double>(q.y) - b.y) + sq(static_cast<double>(q.x) - b.x);
    const Vec3 p = toA > toB ? b : a;
    return Crossing{angleOf(p.y, d.r, p.x), p};
}

// Inside (edges included) the shadow of the triangle p0, p1, p2, either winding.
bool pointInTriangle2D(Vec3 q, Vec3 p0, Vec3 p1, Vec3 p2) {
    const auto edge = [](Vec3 pt, Vec3 from, Vec3 to) {
        return static_cast<float>((static_cast<double>(pt.x) - from.x) * (static_cast<double>(to.y) - from.y) -
                                  (static_cast<double>(to.x) - from.x) * (static_cast<double>(pt.y) - from.y));
    };
    const float e0 = edge(q, p2, p0), e1 = edge(q, p0, p1), e2 = edge(q, p1, p2);
    if (e0 < 0.0f && (e1 > 0.0f || e2 > 0.0f)) return false;
    if (e0 > 0.0f && (e1 < 0.0f || e2 < 0.0f)) return false;
    // On the line of edge p2-p0 the point is inside only between its ends, where
    // the other two edges agree (a point on that line beyond an end is not).
    if (e0 == 0.0f && ((e1 > 0.0f && e2 < 0.0f) || (e1 < 0.0f && e2 > 0.0f))) return false;
    return true;
}

int32_t appendCirclePoint(Drill& d, float x, float y, float z) {
    return appendVertexRow(d.m, Vec3{static_cast<float>(static_cast<double>(d.cx) + x),
                                     static_cast<float>(static_cast<double>(d.cy) + y), z});
}

// Whether the segment from p (outside the circle) to the circle point w stays out
// of the circle: p.w >= r^2, allowing for the rounding of w to floats.
bool seesPoint(Vec3 p, Vec3 w, float r2) {
    const double dot = static_cast<double>(p.x) * w.x + static_cast<double>(p.y) * w.y;
    return dot >= static_cast<double>(r2) * (1.0 - 1e-6);
}

// The circle point nearest to the line through `from` and `to`. When the line
// misses the circle every point of it sees that circle point; `fallback` is kept
// for a line through the centre.
Vec3 nearestCirclePoint(const Drill& d, Vec3 from, Vec3 to, Vec3 fallback) {
    const double ex = static_cast<double>(to.x) - from.x, ey = static_cast<double>(to.y) - from.y;
    const double len2 = ex * ex + ey * ey;
    if (!(len2 > 0.0)) return fallback;
    const double t = -(from.x * ex + from.y * ey) / len2;
    const double fx = from.x + t * ex, fy = from.y + t * ey;
    const double dist = std::sqrt(fx * fx + fy * fy);
    if (!(dist > 0.0)) return fallback;
    return Vec3{static_cast<float>(fx / dist * d.r), static_cast<float>(fy / dist * d.r), 0.0f};
}

// Inside the triangle's shadow or within rounding of its edges.
bool onTriangle(const Drill& d, Vec3 q) {
    const Vec3 p[3] = {d.pa, d.pb, d.pc};
    const double turn = (static_cast<double>(p[1].x) - p[0].x) * (static_cast<double>(p[2].y) - p[0].y) -
                        (static_cast<double>(p[1].y) - p[0].y) * (static_cast<double>(p[2].x) - p[0].x);
    for (int k = 0; k < 3; ++k) {
        const Vec3 u = p[k], v = p[(k + 1) % 3];
        const double ex = static_cast<double>(v.x) - u.x, ey = static_cast<double>(v.y) - u.y;
        const double side = ex * (static_cast<double>(q.y) - u.y) - ey * (static_cast<double>(q.x) - u.x);
        const double slack = 1e-5 * std::sqrt(ex * ex + ey * ey) * (std::fabs(q.x) + std::fabs(q.y) + d.r);
        if ((turn > 0 ? side : -side) < -slack) return false;
    }
    return true;
}

// A circle point on the triangle that both ends of the edge see, so the fill
// triangle stays out of the circle: w itself when it qualifies, else the circle
// point nearest to the edge's line, else the crossings next to the two ends.
// `edge` is the slot of the edge from-to, `otherAtFrom` that of the triangle's
// other edge at `from`; the third slot is then the other edge at `to`.
Vec3 visibleCirclePoint(Drill& d, Vec3 from, Vec3 to, Vec3 w, int edge, int otherAtFrom) {
    const auto fits = [&](Vec3 p) { return seesPoint(from, p, d.r2) && seesPoint(to, p, d.r2) && onTriangle(d, p); };
    if (fits(w)) return w;
    const Vec3 nearest = nearestCirclePoint(d, from, to, w);
    if (fits(nearest)) return nearest;
    const int otherAtTo = thirdEdge(edge, otherAtFrom);
    const Vec3 crossings[2] = {nearerCrossing(d, from, otherAtFrom).point, nearerCrossing(d, to, otherAtTo).point};
    for (const Vec3& p : crossings)
        if (fits(p)) return p;
    return w;
}

// One triangle between edge (u, v), which misses the circle, and the circle;
// `edge` and `otherAtFrom` as for visibleCirclePoint.
void edgeFill(Drill& d, int32_t u, int32_t v, Vec3 from, Vec3 to, int edge, int otherAtFrom) {
    const auto directionOf = [](Vec3 p) {
        const float rho = static_cast<float>(std::sqrt(sq(p.y) + sq(p.x)));
        return angleOf(p.y, rho, p.x);
    };
    const float angleFrom = directionOf(from), angleTo = directionOf(to);
    float lo = std::min(angleFrom, angleTo);
    const float hi = std::max(angleFrom, angleTo);
    if (static_cast<double>(hi) - lo > kPi) lo = static_cast<float>(lo + 2.0 * kPi);
    const float mid = static_cast<float>((static_cast<double>(lo) + hi) / 2.0);
    Vec3 w{static_cast<float>(std::cos(static_cast<double>(mid)) * d.r),
           static_cast<float>(std::sin(static_cast<double>(mid)) * d.r), 0.0f};
    if (!pointInTriangle2D(w, d.pa, d.pb, d.pc)) {
        // The middle of the arc is off the triangle: take the crossing nearest to it.
        d.slotA[kScratch] = nearerCrossing(d, from, otherAtFrom).point;
        d.slotB[kScratch] = nearerCrossing(d, to, thirdEdge(edge, otherAtFrom)).point;
        w = nearerCrossing(d, w, kScratch).point;
    }
    w = visibleCirclePoint(d, from, to, w, edge, otherAtFrom);
    d.slotA[edge] = Vec3{w.x, w.y, 0.0f};
    // The line's other crossing (beyond an end, as this edge misses the circle)
    // must not be taken for a fan: the fans see the fill's point only.
    d.slotB[edge] = d.slotA[edge];
    // Where the circle touches the edge the fill would have no area: it is left out.
    const double turn = (static_cast<double>(to.x) - from.x) * (static_cast<double>(w.y) - from.y) -
                        (static_cast<double>(to.y) - from.y) * (static_cast<double>(w.x) - from.x);
    if (turn == 0.0) return;
    const int32_t corner = appendCirclePoint(d, w.x, w.y, 0.0f);
    appendTriangleRow(d.m, u, v, corner, d.attr, d.colour);
}

// A fan from corner v (outside the circle) to the arc between the crossings of
// slots x and y that face it.
void arcFan(Drill& d, int32_t v, Vec3 pv, int x, int y) {
    Crossing first = nearerCrossing(d, pv, x), second = nearerCrossing(d, pv, y);
    if (first.angle == second.angle) return;
    if (first.angle > second.angle) std::swap(first, second);
    Crossing start = first, end = second;
    if (static_cast<double>(second.angle) - first.angle > kPi) {
        start = second;
        end = Crossing{static_cast<float>(first.angle + 2.0 * kPi), first.point};
    }
    // The float steps are counted as the loop below takes them: a step that rounds
    // down makes more points than the span divided by the step.
    int64_t steps = 0;
    for (float angle = start.angle + d.step; angle < end.angle; angle = angle + d.step) ++steps;
    reserveVertices(d.m, steps + 2);
    const int32_t q = appendCirclePoint(d, start.point.x, start.point.y, start.point.z);
    int32_t n = 0;
    for (float angle = start.angle + d.step; angle < end.angle; angle = angle + d.step) {
        appendCirclePoint(d, static_cast<float>(std::cos(static_cast<double>(angle)) * d.r),
                          static_cast<float>(std::sin(static_cast<double>(angle)) * d.r), 0.0f);
        ++n;
    }
    appendCirclePoint(d, end.point.x, end.point.y, end.point.z);
    reserveTriangles(d.m, n + 1);
    for (int32_t j = 0; j <= n; ++j) {
        // The arc runs anticlockwise seen from +z, so (v, q+j, q+j+1) turns
        // clockwise; a triangle facing the other way gets its fans reversed.
        if (d.reverseFans)
            appendTriangleRow(d.m, v, q + j + 1, q + j, d.attr, d.colour);
        else
            appendTriangleRow(d.m, v, q + j, q + j + 1, d.attr, d.colour);
    }
}

Vec3 relative(const Drill& d, Vec3 p) { return Vec3{p.x - d.cx, p.y - d.cy, p.z}; }

bool finite2D(Vec3 p) { return std::isfinite(p.x) && std::isfinite(p.y); }
bool sameShadow(Vec3 p, Vec3 q) { return p.x == q.x && p.y == q.y; }

// How a triangle lies against the circle, one bit per fact: which corners lie
// inside it, and for each edge circleEdge's two bits (which of its line's circle
// points lie strictly inside the edge).
constexpr int kInsideA = 1 << 8, kInsideB = 1 << 7, kInsideC = 1 << 6;
constexpr int kAllInside = kInsideA | kInsideB | kInsideC;
constexpr int kCrossingsAtAB = 4, kCrossingsAtAC = 2, kCrossingsAtBC = 0;  // bit positions
constexpr int kCrossingsAB = 3 << kCrossingsAtAB;
constexpr int kCrossingsAC = 3 << kCrossingsAtAC;
constexpr int kCrossingsBC = 3 << kCrossingsAtBC;
// An edge with neither end inside that the circle does not cross gets an edge
// fill; each corner outside gets a fan to the arc that faces it.
constexpr int kBlocksFillAB = kInsideA | kInsideB | kCrossingsAB;
constexpr int kBlocksFillAC = kInsideA | kInsideC | kCrossingsAC;
constexpr int kBlocksFillBC = kInsideB | kInsideC | kCrossingsBC;

void drillTriangle(Drill& d, int32_t i) {
    Model& m = d.m;
    const TriCorners corners = m.corner[i];
    d.a = corners.v[0];
    d.b = corners.v[1];
    d.c = corners.v[2];
    d.pa = relative(d, m.vertices[d.a]);
    d.pb = relative(d, m.vertices[d.b]);
    d.pc = relative(d, m.vertices[d.c]);
    // A corner at an undefined or infinite place would give undefined new points.
    if (!finite2D(d.pa) || !finite2D(d.pb) || !finite2D(d.pc)) return;
    const auto inside = [&d](Vec3 p) { return static_cast<double>(d.r2) > sq(p.x) + sq(p.y); };
    int shape = (inside(d.pa) ? kInsideA : 0) | (inside(d.pb) ? kInsideB : 0) | (inside(d.pc) ? kInsideC : 0);
    if (shape == kAllInside) {
        markForRemoval(m, i);
        return;
    }
    if (sameShadow(d.pa, d.pb) || sameShadow(d.pa, d.pc) || sameShadow(d.pb, d.pc)) return;
    shape |= sharedCircleEdge(d, d.pa, d.pb, kAB) << kCrossingsAtAB;
    shape |= sharedCircleEdge(d, d.pa, d.pc, kAC) << kCrossingsAtAC;
    shape |= sharedCircleEdge(d, d.pb, d.pc, kBC) << kCrossingsAtBC;
    // Outside the circle and not crossed by it: untouched, unless the hole lies
    // wholly within the triangle.
    if (shape == 0 && !pointInTriangle2D(Vec3{0.0f, 0.0f, 0.0f}, d.pa, d.pb, d.pc)) return;

    d.attr = m.attr[i];
    d.colour = m.colour[i];
    const double turn = (static_cast<double>(d.pb.x) - d.pa.x) * (static_cast<double>(d.pc.y) - d.pa.y) -
                        (static_cast<double>(d.pb.y) - d.pa.y) * (static_cast<double>(d.pc.x) - d.pa.x);
    d.reverseFans = turn > 0.0;
    reserveVertices(m, 3);
    reserveTriangles(m, 3);
    if ((shape & kBlocksFillAB) == 0) edgeFill(d, d.a, d.b, d.pa, d.pb, kAB, kAC);
    if ((shape & kBlocksFillAC) == 0) edgeFill(d, d.c, d.a, d.pa, d.pc, kAC, kAB);
    if ((shape & kBlocksFillBC) == 0) edgeFill(d, d.b, d.c, d.pb, d.pc, kBC, kAB);
    if ((shape & kInsideA) == 0) arcFan(d, d.a, d.pa, kAB, kAC);
    if ((shape & kInsideB) == 0) arcFan(d, d.b, d.pb, kAB, kBC);
    if ((shape & kInsideC) == 0) arcFan(d, d.c, d.pc, kAC, kBC);
    markForRemoval(m, i);
}

// The arc steps from angles below 8 (at most 5 pi / 2); a step of 2^-22 or less
// would not move such an angle in a float, and the arc would never end.
constexpr float kSmallestStep = 0x1p-22f;

}  // namespace

CutReport slice(Model& m, Axis axis, float coordinate, bool cap) {
    // With the cap a face lying in the plane goes with the side it bounds, so that
    // each side stays closed without a second face over it.
    return cutByPlane(m, axisPlane(axis, std::nearbyint(coordinate)), cap ? Coplanar::ByFacing : Coplanar::High, cap);
}

bool guillotine(Model& m, Axis axis, float coordinate) { return slice(m, axis, coordinate, false).done; }

bool drillPress(Model& m, float centreX, float centreY, float radius, float sliceSize) {
    const float r2 = radius * radius;
    if (!(radius > 0.0f) || !std::isfinite(radius) || !(r2 > 0.0f) || !std::isfinite(r2)) return false;
    if (!(sliceSize > kSmallestStep) || !std::isfinite(sliceSize)) return false;
    if (!std::isfinite(centreX) || !std::isfinite(centreY)) return false;
    Drill d{.m = m, .cx = centreX, .cy = centreY, .r = radius, .r2 = r2, .step = sliceSize};
    const int32_t firstNew = m.vertexCount;
    const int32_t count = m.triangleCount;
    for (int32_t i = 0; i < count; ++i) drillTriangle(d, i);
    // A corner of the triangle lying on the circle where an arc ends gives a
    // fan piece with two corners at one position, of no area: it goes.
    for (int32_t t = count; t < m.triangleCount; ++t) {
        const TriCorners c = m.corner[t];
        const Vec3 a = m.vertices[c.v[0]], b = m.vertices[c.v[1]], e = m.vertices[c.v[2]];
        if (samePosition(a, b) || samePosition(b, e) || samePosition(e, a)) markForRemoval(m, t);
    }
    compactTriangles(m);
    mergeVertices(m, firstNew);
    m.modelChanged = true;
    return true;
}
