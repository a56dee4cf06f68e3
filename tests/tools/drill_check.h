// Checks that a drilled set of triangles is the original minus the hole: pieces
// keep the winding of their triangle, lie within it, cover every point outside the
// circle once and nothing well inside it.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "model/model.h"

namespace drillcheck {

struct P2 {
    double x, y;
};
struct Tri2 {
    P2 p[3];
};

inline double cross(P2 o, P2 a, P2 b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }
inline double signedArea(const Tri2& t) { return cross(t.p[0], t.p[1], t.p[2]) / 2; }

// A piece is judged unless it is a rounding sliver: small in area and thin across
// its longest edge. A small piece of real width (a fan from a corner just outside
// the circle) is judged like any other.
inline bool judged(const Tri2& t, double eps, double scale) {
    const double area = std::fabs(signedArea(t));
    if (area > eps * scale) return true;
    double longest = 0;
    for (int k = 0; k < 3; ++k)
        longest = std::max(longest, std::hypot(t.p[(k + 1) % 3].x - t.p[k].x, t.p[(k + 1) % 3].y - t.p[k].y));
    return longest > 0 && 2 * area / longest > eps;
}

inline std::vector<Tri2> shadows(const Model& m) {
    std::vector<Tri2> out;
    for (int32_t i = 0; i < m.triangleCount; ++i) {
        Tri2 t;
        for (int k = 0; k < 3; ++k) {
            const Vec3 v = m.vertices[m.corner[i].v[k]];
            t.p[k] = P2{v.x, v.y};
        }
        out.push_back(t);
    }
    return out;
}

// Smallest signed distance of q from the three edge lines of t, counted positive
// inside (for either winding).
inline double insideMargin(const Tri2& t, P2 q) {
    const double sense = signedArea(t) >= 0 ? 1.0 : -1.0;
    double margin = 1e300;
    for (int k = 0; k < 3; ++k) {
        const P2 a = t.p[k], b = t.p[(k + 1) % 3];
        const double len = std::hypot(b.x - a.x, b.y - a.y);
        if (len == 0) return -1e300;
        margin = std::min(margin, sense * cross(a, b, q) / len);
    }
    return margin;
}

// Distance from the centre to the closed triangle t.
inline double distanceFrom(const Tri2& t, P2 c) {
    if (std::fabs(signedArea(t)) > 0 && insideMargin(t, c) >= 0) return 0;
    double best = 1e300;
    for (int k = 0; k < 3; ++k) {
        const P2 a = t.p[k], b = t.p[(k + 1) % 3];
        const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
        double u = len2 > 0 ? ((c.x - a.x) * dx + (c.y - a.y) * dy) / len2 : 0;
        u = std::clamp(u, 0.0, 1.0);
        best = std::min(best, std::hypot(a.x + u * dx - c.x, a.y + u * dy - c.y));
    }
    return best;
}

// `pieces` are what became of the one triangle `original` drilled at centre c with
// radius r and slice size s. Returns a description of the first fault, or "".
inline std::string checkPieces(const Tri2& original, const std::vector<Tri2>& pieces, P2 c, double r, double s,
                               std::mt19937& random, int samples = 400) {
    const double scale = std::max({std::fabs(original.p[0].x), std::fabs(original.p[0].y), std::fabs(original.p[1].x),
                                   std::fabs(original.p[1].y), std::fabs(original.p[2].x), std::fabs(original.p[2].y),
                                   std::fabs(c.x) + r, std::fabs(c.y) + r});
    const double eps = 1e-5 * scale;
    const double area = signedArea(original);
    // Chords of one arc step, less what the float angle steps may add.
    const double inner = r * std::cos(std::min(s, 3.141593) / 2) * (1 - 1e-4);
    for (size_t i = 0; i < pieces.size(); ++i) {
        const double a = signedArea(pieces[i]);
        if (judged(pieces[i], eps, scale) && (a > 0) != (area > 0))
            return "piece " + std::to_string(i) + " is turned over (area " + std::to_string(a) + ")";
        for (const P2& q : pieces[i].p)
            if (insideMargin(original, q) < -eps) return "piece " + std::to_string(i) + " leaves its triangle";
        if (judged(pieces[i], eps, scale) && distanceFrom(pieces[i], c) < inner - eps)
            return "piece " + std::to_string(i) + " reaches into the circle";
    }
    // Sample points of the original: outside the circle covered once, well inside
    // not at all (points next to a piece's edge are not judged).
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int n = 0; n < samples; ++n) {
        double u = unit(random), v = unit(random);
        if (u + v > 1) u = 1 - u, v = 1 - v;
        const P2 q{original.p[0].x + u * (original.p[1].x - original.p[0].x) + v * (original.p[2].x - original.p[0].x),
                   original.p[0].y + u * (original.p[1].y - original.p[0].y) + v * (original.p[2].y - original.p[0].y)};
        const double fromCentre = std::hypot(q.x - c.x, q.y - c.y);
        if (insideMargin(original, q) < 2 * eps) continue;
        int covered = 0;
        bool onEdge = false;
        for (const Tri2& piece : pieces) {
            if (!judged(piece, eps, scale)) continue;
            const double margin = insideMargin(piece, q);
            if (std::fabs(margin) < 2 * eps) onEdge = true;
            if (margin > 0) ++covered;
        }
        if (onEdge) continue;
        if (fromCentre > r + eps && covered != 1)
            return "point (" + std::to_string(q.x) + ", " + std::to_string(q.y) + ") outside the circle is covered " +
                   std::to_string(covered) + " times";
        if (fromCentre < inner - eps && covered != 0) return "a point inside the hole is covered";
        if (covered > 1) return "pieces overlap";
    }
    return "";
}

}  // namespace drillcheck
