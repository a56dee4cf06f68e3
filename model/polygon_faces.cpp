// Polygon faces into triangles. The convexity test runs in the projection that
// keeps the most of the face's area; a face is convex when every corner turns the
// same way and its edges sweep round once (the x direction of the edges changes
// sign at most twice), which rules out stars whose corners all turn alike.
#include "model/polygon_faces.h"

#include <cmath>

namespace {

// Which coordinates to keep: the two other than the normal's largest, in the order
// that keeps a face counter-clockwise about +normal counter-clockwise in 2-D.
struct Projection {
    int u, v;
    bool flip;  // the normal's largest component is negative: 2-D winding reversed
};

float coord(const Vec3& p, int axis) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; }

bool dominantProjection(std::span<const Vec3> vertices, std::span<const int32_t> face, Projection& out) {
    // Newell's normal, summed in double: exact enough for any planar face.
    double n[3] = {0, 0, 0};
    const size_t count = face.size();
    for (size_t i = 0; i < count; ++i) {
        const Vec3& a = vertices[static_cast<size_t>(face[i])];
        const Vec3& b = vertices[static_cast<size_t>(face[(i + 1) % count])];
        n[0] += (double{a.y} - b.y) * (double{a.z} + b.z);
        n[1] += (double{a.z} - b.z) * (double{a.x} + b.x);
        n[2] += (double{a.x} - b.x) * (double{a.y} + b.y);
    }
    int axis = 0;
    for (int k = 1; k < 3; ++k)
        if (std::fabs(n[k]) > std::fabs(n[axis])) axis = k;
    if (!(std::fabs(n[axis]) > 0.0)) return false;  // degenerate or not finite
    out.u = (axis + 1) % 3;
    out.v = (axis + 2) % 3;
    out.flip = n[axis] < 0.0;
    return true;
}

bool convexIn(const std::vector<Point2>& flat) {
    const size_t count = flat.size();
    int turnSign = 0;
    int xChanges = 0;
    int lastX = 0;
    for (size_t i = 0; i < count; ++i) {
        const Point2& a = flat[i];
        const Point2& b = flat[(i + 1) % count];
        const Point2& c = flat[(i + 2) % count];
        const double turn = (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
        const int sign = turn > 0 ? 1 : turn < 0 ? -1 : 0;
        if (sign != 0) {
            if (turnSign != 0 && sign != turnSign) return false;
            turnSign = sign;
        }
        const double dx = b.x - a.x;
        const int xSign = dx > 0 ? 1 : dx < 0 ? -1 : 0;
        if (xSign != 0) {
            if (lastX != 0 && xSign != lastX) ++xChanges;
            lastX = xSign;
        }
    }
    // The closing change from the last edge's direction back to the first's.
    for (size_t i = 0; i < count && lastX != 0; ++i) {
        const double dx = flat[(i + 1) % count].x - flat[i].x;
        if (dx != 0) {
            if ((dx > 0 ? 1 : -1) != lastX) ++xChanges;
            break;
        }
    }
    return xChanges <= 2;
}

int32_t appendFan(std::span<const int32_t> face, RowTable<TriCorners>& out) {
    for (size_t k = 1; k + 1 < face.size(); ++k) out.push_back(TriCorners{{face[0], face[k], face[k + 1]}});
    return static_cast<int32_t>(face.size() - 2);
}

}  // namespace

int32_t appendPolygon(PolygonFaces& work, std::span<const Vec3> vertices, std::span<const int32_t> face,
                      RowTable<TriCorners>& out) {
    if (face.size() == 3) {
        out.push_back(TriCorners{{face[0], face[1], face[2]}});
        return 1;
    }
    for (int32_t v : face)
        if (v < 0 || static_cast<size_t>(v) >= vertices.size()) return appendFan(face, out);
    Projection proj;
    if (!dominantProjection(vertices, face, proj)) return appendFan(face, out);
    work.flat.clear();
    for (int32_t v : face) {
        const Vec3& p = vertices[static_cast<size_t>(v)];
        work.flat.push_back(Point2{coord(p, proj.u), coord(p, proj.v)});
    }
    if (convexIn(work.flat)) return appendFan(face, out);
    work.loop.clear();
    for (size_t i = 0; i < face.size(); ++i) work.loop.push_back(static_cast<int32_t>(i));
    work.loopEnd.assign(1, static_cast<int32_t>(face.size()));
    work.triangles.clear();
    const int32_t filled = fillPolygon(work.fill, work.flat, work.loop, work.loopEnd, work.triangles);
    if (filled == 0) return appendFan(face, out);
    // The fill winds counter-clockwise in 2-D, which is the face's own winding
    // unless the projection looked at it from behind.
    for (const FillTriangle& t : work.triangles) {
        const int32_t a = face[static_cast<size_t>(t.v[0])];
        const int32_t b = face[static_cast<size_t>(t.v[1])];
        const int32_t c = face[static_cast<size_t>(t.v[2])];
        out.push_back(proj.flip ? TriCorners{{a, c, b}} : TriCorners{{a, b, c}});
    }
    return filled;
}
