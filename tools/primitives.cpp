// Primitive creation. Every vertex a triangle or line uses is the index addVertex
// returned for its point, so a point equal to the last vertex is shared. Circle
// points follow one running float angle, each point computed in double and
// rounded once.
#include "tools/primitives.h"

#include <cmath>

#include "render/camera.h"

namespace {

void appendTriangle(Model& m, int32_t a, int32_t b, int32_t c, uint8_t attr) {
    appendTriangleRow(m, a, b, c, attr, m.currentColour);
}

// Points on a circle around the z axis through (cx, cy): the angle starts at 0 and
// steps by -2 pi / n, where the step is a double (twice the float pi, over n) and
// the running angle is rounded to a float after every step.
struct Circle {
    double step;
    float angle = 0.0f;
    double cx, cy;

    Circle(int32_t n, Vec3 centre)
        : step(2.0 * static_cast<double>(kPi) / static_cast<double>(n)), cx(centre.x), cy(centre.y) {}
    float x(float r) const { return static_cast<float>(cx + static_cast<double>(r) * std::cos(double{angle})); }
    float y(float r) const { return static_cast<float>(cy + static_cast<double>(r) * std::sin(double{angle})); }
    void advance() { angle = static_cast<float>(static_cast<double>(angle) - step); }
};

void cube(Model& m, const PrimitiveInput& in, uint8_t attr) {
    const Vec3 p = in.p1;
    const float s = in.size;
    const float h = s / 2.0f;
    const float left = p.x - h, right = p.x + h, front = p.y - h, back = p.y + h;
    const float top = p.z + s;
    const int32_t base = m.triangleCount;
    addQuad(m, {left, front, p.z}, {right, front, p.z}, {right, back, p.z}, {left, back, p.z}, Winding::B, in.group);
    addQuad(m, {left, front, top}, {right, front, top}, {right, back, top}, {left, back, top}, Winding::A, in.group);
    // The quads' corners name the eight vertices, merged or not.
    const TriCorners bottom1 = m.corner[base], bottom2 = m.corner[base + 1];
    const TriCorners top1 = m.corner[base + 2], top2 = m.corner[base + 3];
    const int32_t b1 = bottom1.v[0], b4 = bottom1.v[1], b3 = bottom1.v[2], b2 = bottom2.v[1];
    const int32_t t1 = top1.v[0], t2 = top1.v[1], t3 = top1.v[2], t4 = top2.v[1];
    if (m.triangleCount > m.triangleCapacity - 8) growTriangles(m);
    const int32_t sides[8][3] = {{b1, t2, t1}, {t2, b1, b2}, {t4, b1, t1}, {b1, t4, b4},
                                 {b2, t3, t2}, {t3, b2, b3}, {t4, b3, b4}, {b3, t4, t3}};
    for (const auto& c : sides) appendTriangle(m, c[0], c[1], c[2], attr);
}

// Disc (centre at P1) and cone (apex above P1): a fan from the centre to n rim points.
void fan(Model& m, const PrimitiveInput& in, Vec3 centre, uint8_t attr) {
    const int32_t n = in.sides;
    const int32_t c = addVertex(m, centre);
    if (n < 1) return;
    ensureVertexRoom(m, m.vertexCount + n + 1);  // the rim, reserved once
    Circle circle(n, in.p1);
    const int32_t first = addVertex(m, {circle.x(in.radius1), circle.y(in.radius1), in.p1.z});
    int32_t previous = first;
    // Triangle k is (c, r_next(k), r_k): each is appended once r_next(k) exists,
    // the last one closing the rim onto its first point.
    ensureTriangleRoom(m, m.triangleCount + n);
    for (int32_t k = 1; k < n; ++k) {
        circle.advance();
        const int32_t r = addVertex(m, {circle.x(in.radius1), circle.y(in.radius1), in.p1.z});
        appendTriangle(m, c, r, previous, attr);
        previous = r;
    }
    appendTriangle(m, c, first, previous, attr);
}

// A band of n steps round the circle: step k adds two vertices (`pointsAt` gives
// their indices from the circle) and, from the second step on, `join` appends the
// triangles between step k - 1 and step k; the last join closes step n onto step 1.
template <typename PointsAt, typename Join>
void band(int32_t n, Vec3 centre, PointsAt pointsAt, Join join) {
    Circle circle(n, centre);
    int32_t u1 = 0, w1 = 0, uPrev = 0, wPrev = 0;
    for (int32_t k = 1; k <= n; ++k) {
        int32_t u, w;
        pointsAt(circle, u, w);
        circle.advance();
        if (k == 1) {
            u1 = u;
            w1 = w;
        } else {
            join(uPrev, wPrev, u, w);
        }
        uPrev = u;
        wPrev = w;
    }
    join(uPrev, wPrev, u1, w1);
}

// Bottom point b_k and top point t_k alternate; the wall's triangles face the axis.
void cylinder(Model& m, const PrimitiveInput& in, uint8_t attr) {
    const int32_t n = in.sides;
    if (n < 1) return;
    ensureTriangleRoom(m, m.triangleCount + 2 * n);
    ensureVertexRoom(m, m.vertexCount + 2 * n + 1);
    const float bottomZ = in.p1.z, topZ = in.p1.z + in.height, r = in.radius1;
    band(
        n, in.p1,
        [&](const Circle& c, int32_t& b, int32_t& t) {
            const float x = c.x(r), y = c.y(r);
            b = addVertex(m, {x, y, bottomZ});
            t = addVertex(m, {x, y, topZ});
        },
        [&](int32_t bPrev, int32_t tPrev, int32_t b, int32_t t) {
            appendTriangle(m, t, tPrev, bPrev, attr);
            appendTriangle(m, bPrev, b, t, attr);
        });
}

// Outer point p_k (Radius1) and inner point q_k (rAdius2) share an angle.
void ring(Model& m, const PrimitiveInput& in, uint8_t attr) {
    const int32_t n = in.sides;
    if (n < 1) return;
    // The triangles are appended after all points; the room they need is the same.
    ensureTriangleRoom(m, m.triangleCount + 2 * n);
    ensureVertexRoom(m, m.vertexCount + 2 * n + 1);
    const float z = in.p1.z;
    band(
        n, in.p1,
        [&](const Circle& c, int32_t& p, int32_t& q) {
            p = addVertex(m, {c.x(in.radius1), c.y(in.radius1), z});
            q = addVertex(m, {c.x(in.radius2), c.y(in.radius2), z});
        },
        [&](int32_t pPrev, int32_t qPrev, int32_t p, int32_t q) {
            appendTriangle(m, pPrev, p, qPrev, attr);
            appendTriangle(m, qPrev, p, q, attr);
        });
}

}  // namespace

bool createPrimitive(Model& m, PrimitiveKind kind, const PrimitiveInput& in) {
    const uint8_t attr = static_cast<uint8_t>(in.group);
    switch (kind) {
        case PrimitiveKind::Vertex: addVertex(m, in.p1); return false;
        case PrimitiveKind::Line: addLine(m, in.p1, in.p2); return false;
        case PrimitiveKind::Triangle: addTriangle(m, in.p1, in.p2, in.p3, in.group); return true;
        case PrimitiveKind::Quad: addQuad(m, in.p1, in.p2, in.p3, in.p4, Winding::A, in.group); return true;
        case PrimitiveKind::Cube: cube(m, in, attr); return true;
        case PrimitiveKind::Disc: fan(m, in, in.p1, attr); return true;
        case PrimitiveKind::Cone: fan(m, in, {in.p1.x, in.p1.y, in.p1.z + in.height}, attr); return true;
        case PrimitiveKind::Cylinder: cylinder(m, in, attr); return true;
        case PrimitiveKind::Ring: ring(m, in, attr); return true;
    }
    return false;
}
