// The polygon filler judged by properties against plain references written here:
// the triangles' areas add up to the region's, no two overlap, each lies inside
// the region by the even-odd rule, none is flat, and where the loops have no
// turn-backs the triangles' outline is exactly the loops' edges.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "model/polygon_fill.h"

namespace {

struct Shape {
    std::vector<Point2> points;
    std::vector<std::vector<int32_t>> loops;

    int32_t point(double x, double y) {
        points.push_back(Point2{x, y});
        return static_cast<int32_t>(points.size()) - 1;
    }
    // A loop of new points.
    void loop(std::initializer_list<Point2> corners) {
        std::vector<int32_t> l;
        for (const Point2& p : corners) l.push_back(point(p.x, p.y));
        loops.push_back(l);
    }
};

// Twice the signed area of o, a, b, positive when b lies left of o→a; for (0,0), (4,0), (0,3) it
// gives 12, so that triangle's area is 6.
double cross(Point2 o, Point2 a, Point2 b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

// Even-odd: the point lies inside an odd number of loops.
bool insideRegion(const Shape& s, Point2 p) {
    bool inside = false;
    for (const std::vector<int32_t>& l : s.loops)
        for (size_t i = 0; i < l.size(); ++i) {
            const Point2 a = s.points[l[i]], b = s.points[l[(i + 1) % l.size()]];
            // The half-open test (a.y > p.y) != (b.y > p.y) counts a corner at p's height once and
            // never divides by zero. Crossings right of p toggle across all loops, so a point
            // inside the outline and one hole toggles twice and counts as outside.
            if ((a.y > p.y) != (b.y > p.y) && p.x < a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y)) inside = !inside;
        }
    return inside;
}

// Interiors meet unless one of the six edge lines has the other triangle wholly
// on its outer side (touching counts as apart, to rounding).
bool overlap(const Point2 t[3], const Point2 u[3]) {
    const auto [tx0, tx1] = std::minmax({t[0].x, t[1].x, t[2].x});
    const auto [ux0, ux1] = std::minmax({u[0].x, u[1].x, u[2].x});
    // Only x ranges are compared here; ranges that merely touch count as apart.
    if (tx1 <= ux0 || ux1 <= tx0) return false;
    const auto separates = [](const Point2 a[3], const Point2 b[3]) {
        for (int k = 0; k < 3; ++k) {
            const Point2 p = a[k], q = a[(k + 1) % 3];
            const double len = std::hypot(q.x - p.x, q.y - p.y);
            // The tolerance grows with edge length and coordinate size, so a triangle sharing an
            // edge, whose third point rounds to just left of it, still counts as outside. This
            // test assumes counter-clockwise triangles; clockwise ones are caught as flat in
            // expectFills.
            const double scale = len * (std::fabs(p.x) + std::fabs(p.y) + std::fabs(q.x) + std::fabs(q.y) + 1);
            bool allOut = true;
            for (int j = 0; j < 3; ++j) allOut = allOut && cross(p, q, b[j]) <= 1e-12 * scale;
            if (allOut) return true;
        }
        return false;
    };
    return !separates(t, u) && !separates(u, t);
}

struct Result {
    std::vector<FillTriangle> triangles;
    double area = 0;
};

// Loops are flattened into one index list with end offsets: loops of 3 and 4 points give 7 indices
// and ends {3, 7}. The area sums signed areas, so a clockwise triangle lowers it.
Result fill(const Shape& s, PolygonFill& work) {
    std::vector<int32_t> flat, ends;
    for (const std::vector<int32_t>& l : s.loops) {
        flat.insert(flat.end(), l.begin(), l.end());
        ends.push_back(static_cast<int32_t>(flat.size()));
    }
    Result r;
    const int32_t added = fillPolygon(work, s.points, flat, ends, r.triangles);
    EXPECT_EQ(added, static_cast<int32_t>(r.triangles.size()));
    for (const FillTriangle& t : r.triangles) r.area += cross(s.points[t.v[0]], s.points[t.v[1]], s.points[t.v[2]]) / 2;
    return r;
}

// Undirected edges by position, each with how often it is used.
using Key = std::pair<double, double>;
using Edge = std::pair<Key, Key>;
// Endpoints are ordered so a→b and b→a share a key, and positions rather than indices are
// compared, so repeated points at one place give one edge.
Edge edgeOf(Point2 a, Point2 b) {
    Key p{a.x, a.y}, q{b.x, b.y};
    return p < q ? Edge{p, q} : Edge{q, p};
}

// Every property; `outline` adds the check that the edges used by one triangle
// only are the loops' edges, each once (the loops must not turn back on
// themselves, overlap or touch edges at points that are not corners).
void expectFills(const Shape& s, double area, bool outline, int pairsChecked = 400'000) {
    PolygonFill work;
    const Result r = fill(s, work);
    const double tolerance = 1e-9 * std::max(1.0, std::fabs(area));
    EXPECT_NEAR(r.area, area, tolerance);
    int flat = 0, outside = 0, overlaps = 0;
    std::vector<std::array<Point2, 3>> tris;
    for (const FillTriangle& t : r.triangles) {
        const std::array<Point2, 3> p{s.points[t.v[0]], s.points[t.v[1]], s.points[t.v[2]]};
        // cross <= 0 counts clockwise triangles as well as flat ones.
        flat += cross(p[0], p[1], p[2]) > 0 ? 0 : 1;
        // The centroid lies strictly inside its triangle, so testing it decides which side of the
        // loops the triangle is on.
        const Point2 centre{(p[0].x + p[1].x + p[2].x) / 3, (p[0].y + p[1].y + p[2].y) / 3};
        outside += insideRegion(s, centre) ? 0 : 1;
        tris.push_back(p);
    }
    EXPECT_EQ(flat, 0) << "triangles without area";
    EXPECT_EQ(outside, 0) << "triangles outside the region";
    const size_t n = tris.size();
    // The pair check is quadratic; with the default 400000 it runs for up to 894 triangles and is
    // skipped above that.
    if (n * n / 2 <= static_cast<size_t>(pairsChecked))
        for (size_t i = 0; i < n; ++i)
            for (size_t j = i + 1; j < n; ++j) overlaps += overlap(tris[i].data(), tris[j].data()) ? 1 : 0;
    EXPECT_EQ(overlaps, 0) << "overlapping pairs";
    if (!outline) return;
    std::map<Edge, int> used, loopEdges;
    for (const auto& t : tris)
        for (int k = 0; k < 3; ++k) ++used[edgeOf(t[k], t[(k + 1) % 3])];
    for (const std::vector<int32_t>& l : s.loops)
        for (size_t i = 0; i < l.size(); ++i) {
            const Point2 a = s.points[l[i]], b = s.points[l[(i + 1) % l.size()]];
            // Zero-length loop edges, from repeated points, are skipped.
            if (a.x != b.x || a.y != b.y) ++loopEdges[edgeOf(a, b)];
        }
    std::map<Edge, int> once;
    for (const auto& [e, count] : used)
        if (count == 1) once[e] = 1;
    // A loop edge walked twice, as by a spike out and back, counts 2 in loopEdges and can never
    // match, so such shapes pass outline as false.
    EXPECT_EQ(once, loopEdges) << "the triangles' outline is not the loops' edges";
}

TEST(PolygonFill, FixedShapes) {
    struct Case {
        const char* name;
        Shape shape;
        double area;
        bool outline;
    };
    std::vector<Case> cases;
    const auto add = [&cases](const char* name, double area, bool outline, auto build) {
        Case c{name, {}, area, outline};
        build(c.shape);
        cases.push_back(std::move(c));
    };
    add("triangle", 6, true, [](Shape& s) { s.loop({{0, 0}, {4, 0}, {0, 3}}); });
    // Radius 2 gives 6·(√3/4)·2² = 6√3. The loop runs clockwise, yet the expected area is
    // positive, so the triangles must come out counter-clockwise whatever the input winding.
    add("hexagon, clockwise", 6 * std::sqrt(3.0) / 4 * 4, true, [](Shape& s) {
        std::vector<int32_t> l;
        for (int k = 5; k >= 0; --k)
            l.push_back(s.point(2 * std::cos(k * std::numbers::pi / 3), 2 * std::sin(k * std::numbers::pi / 3)));
        s.loops.push_back(l);
    });
    // The base gives 20 and the teeth 5·8 = 40; the teeth are walked from the right, down the
    // loop's return path.
    add("comb", 10 * 2 + 5 * 8, true, [](Shape& s) {
        // A base 10 x 2 with five teeth 1 wide and 8 high.
        std::vector<int32_t> l{s.point(0, 0), s.point(10, 0)};
        for (int k = 4; k >= 0; --k) {
            l.push_back(s.point(2 * k + 2, 2));
            l.push_back(s.point(2 * k + 2, 10));
            l.push_back(s.point(2 * k + 1, 10));
            l.push_back(s.point(2 * k + 1, 2));
        }
        l.push_back(s.point(0, 2));
        s.loops.push_back(l);
    });
    add("collinear runs on every side", 100, true, [](Shape& s) {
        std::vector<int32_t> l;
        for (int i = 0; i < 10; ++i) l.push_back(s.point(i, 0));
        for (int i = 0; i < 10; ++i) l.push_back(s.point(10, i));
        for (int i = 10; i > 0; --i) l.push_back(s.point(i, 10));
        for (int i = 10; i > 0; --i) l.push_back(s.point(0, i));
        s.loops.push_back(l);
    });
    // The notch from x 4 to 6, 2 deep, removes 4.
    add("collinear runs with a notch", 100 - 4, true, [](Shape& s) {
        s.loop({{0, 0},
                {2, 0},
                {4, 0},
                {4, 2},
                {6, 2},
                {6, 0},
                {8, 0},
                {10, 0},
                {10, 5},
                {10, 10},
                {5, 10},
                {0, 10},
                {0, 5}});
    });
    // The loop runs down to (5,4), back up to (5,8), then to (4,10): the spike encloses nothing,
    // and the triangle (5,10), (5,8), (4,10), of area 1, is left out.
    add("spike turning back short of its foot", 99, false, [](Shape& s) {
        s.loop({{0, 0}, {10, 0}, {10, 10}, {5, 10}, {5, 4}, {5, 8}, {4, 10}, {0, 10}});
    });
    add("spike out and back to its foot", 100, false, [](Shape& s) {
        // One index is shared as the foot, so the spike to (14,5) adds no area.
        const int32_t foot = s.point(10, 5);
        s.loops.push_back({s.point(0, 0), s.point(10, 0), foot, s.point(14, 5), foot, s.point(10, 10), s.point(0, 10)});
    });
    // The holes are 2·2 and 2·3. The second is wound clockwise and the first counter-clockwise, so
    // holes must be accepted in either winding.
    add("two holes", 100 - 4 - 6, true, [](Shape& s) {
        s.loop({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
        s.loop({{1, 1}, {3, 1}, {3, 3}, {1, 3}});
        s.loop({{5, 5}, {5, 8}, {7, 8}, {7, 5}});
    });
    // The hole has base 4 and height 3, area 6; the outline carries an extra corner at (0,5) where
    // the hole meets it.
    add("hole touching the outline at its leftmost point", 100 - 6, true, [](Shape& s) {
        s.loop({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 5}});
        s.loop({{0, 5}, {3, 3}, {3, 7}});
    });
    // Hole base 4, height 4: area 8.
    add("hole touching the outline at its top", 100 - 8, true, [](Shape& s) {
        s.loop({{0, 0}, {10, 0}, {10, 10}, {5, 10}, {0, 10}});
        s.loop({{5, 10}, {3, 6}, {7, 6}});
    });
    // Here (0,5) is no outline corner, which is why the outline check is off.
    add("hole touching an outline edge between corners", 100 - 6, false, [](Shape& s) {
        s.loop({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
        s.loop({{0, 5}, {3, 3}, {3, 7}});
    });
    // Each hole has base 6 and height 3, area 9; they share only (5,5).
    add("two holes touching at a point", 100 - 9 - 9, true, [](Shape& s) {
        s.loop({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
        s.loop({{2, 2}, {5, 5}, {2, 8}});
        s.loop({{8, 2}, {8, 8}, {5, 5}});
    });
    // Each hole has base 4 and height 4, area 8, all meeting at the origin inside the 12 x 12
    // square.
    add("four holes round one point", 144 - 4 * 8, true, [](Shape& s) {
        s.loop({{-6, -6}, {6, -6}, {6, 6}, {-6, 6}});
        s.loop({{0, 0}, {4, -2}, {4, 2}});
        s.loop({{0, 0}, {2, 4}, {-2, 4}});
        s.loop({{0, 0}, {-4, 2}, {-4, -2}});
        s.loop({{0, 0}, {-2, -4}, {2, -4}});
    });
    add("loop pinched into two lobes", 50, true, [](Shape& s) {
        const int32_t pinch = s.point(5, 5);
        // The loop passes the pinch twice; each lobe, (5,5)-(10,0)-(10,10) and (0,10)-(0,0)-(5,5),
        // has area 25.
        s.loops.push_back({s.point(0, 0), pinch, s.point(10, 0), s.point(10, 10), pinch, s.point(0, 10)});
    });
    add("loop pinched round a hole", 100 - 4, true, [](Shape& s) {
        // The loop leaves and returns to (5,10) round the triangle (4,6), (6,6), which has base 2
        // and height 4, area 4.
        s.loop({{0, 0}, {10, 0}, {10, 10}, {5, 10}, {4, 6}, {6, 6}, {5, 10}, {0, 10}});
    });
    // Area 30² − 20² + 10² − 4² + 1² = 585. The loops are out of order and the outline is
    // clockwise, so nesting must come from the even-odd rule, not from order or winding.
    add("nesting three deep, shuffled and mixed in turn", 900 - 400 + 100 - 16 + 1, true, [](Shape& s) {
        s.loop({{13, 13}, {17, 13}, {17, 17}, {13, 17}});  // hole of the island
        s.loop({{0, 0}, {0, 30}, {30, 30}, {30, 0}});      // outline, clockwise
        s.loop({{10, 10}, {20, 10}, {20, 20}, {10, 20}});  // island
        s.loop({{14, 14}, {15, 14}, {15, 15}, {14, 15}});  // island in that hole
        s.loop({{5, 5}, {25, 5}, {25, 25}, {5, 25}});      // hole
    });
    add("repeated points", 100, true, [](Shape& s) {
        const int32_t a = s.point(0, 0), b = s.point(10, 0), c = s.point(10, 10), d = s.point(0, 10);
        const int32_t a2 = s.point(0, 0), c2 = s.point(10, 10);
        // Repeated indices and distinct indices at equal positions both occur.
        s.loops.push_back({a, a, b, b, b, c, c2, d, a2, a});
    });
    // Any triangle on collinear points is flat, so this case and the next demand no triangles at
    // all.
    add("flat loop", 0, false, [](Shape& s) { s.loop({{0, 0}, {1, 1}, {2, 2}, {1, 1}}); });
    add("too few points", 0, false, [](Shape& s) { s.loop({{0, 0}, {1, 1}}); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectFills(c.shape, c.area, c.outline);
    }
}

// Points left out: not finite.
TEST(PolygonFill, NonFinitePointsAreSkipped) {
    Shape s;
    // Dropping both non-finite points leaves the 4 x 4 square, area 16.
    s.loop({{0, 0}, {4, 0}, {NAN, 1}, {4, 4}, {INFINITY, 0}, {0, 4}});
    PolygonFill work;
    const Result r = fill(s, work);
    EXPECT_NEAR(r.area, 16, 1e-12);
}

// A random star around the origin: one loop, mostly reflex corners.
Shape star(std::mt19937& random, int points) {
    // Angles are evenly spaced and radii vary, so the loop is simple, counter-clockwise and has
    // mostly reflex corners.
    std::uniform_real_distribution<double> radius(0.2, 1.0);
    Shape s;
    std::vector<int32_t> l;
    for (int k = 0; k < points; ++k) {
        const double angle = 2 * std::numbers::pi * k / points, r = radius(random);
        l.push_back(s.point(r * std::cos(angle), r * std::sin(angle)));
    }
    s.loops.push_back(l);
    return s;
}

double loopArea(const Shape& s, const std::vector<int32_t>& l) {
    double a = 0;
    for (size_t i = 0; i < l.size(); ++i) a += cross({0, 0}, s.points[l[i]], s.points[l[(i + 1) % l.size()]]);
    return a / 2;
}

TEST(PolygonFill, RandomStarsAndStarsWithStarHoles) {
    std::mt19937 random(19);
    // The same scratch is reused for every case.
    PolygonFill work;  // one scratch for every case, as a caller keeps it
    for (int n = 0; n < 6; ++n) {
        Shape s = star(random, 300 + 100 * n);
        double area = loopArea(s, s.loops[0]);
        if (n % 2 == 1) {
            // Small stars as holes, well inside the 0.2 that the outline keeps.
            for (const Point2 centre : {Point2{0.07, 0.0}, Point2{-0.07, 0.03}}) {
                Shape hole = star(random, 40);
                std::vector<int32_t> l;
                // Hole points are scaled by 0.05, so they lie within 0.07 + 0.05 ≈ 0.126 of the
                // origin, inside the outline's minimum radius of 0.2. The centres are about 0.143
                // apart, more than two radii, so the holes do not meet.
                for (const Point2& p : hole.points) l.push_back(s.point(centre.x + p.x * 0.05, centre.y + p.y * 0.05));
                // fabs is used because the hole is wound counter-clockwise like the outline.
                area -= std::fabs(loopArea(s, l));
                s.loops.push_back(l);
            }
        }
        SCOPED_TRACE(n);
        expectFills(s, area, true);
    }
}

// Unions of random cells of a grid, outlined by chaining the cells' boundary
// edges: collinear runs everywhere, and outlines, holes and islands touching at
// corners (cells meeting diagonally), pinched loops among them.
TEST(PolygonFill, RandomCellUnions) {
    std::mt19937 random(5);
    for (int n = 0; n < 16; ++n) {
        const int size = 6 + n;
        std::vector<char> filled(size * size);
        int cells = 0;
        // Fill density rises as 30 + 3n percent; unit cells make the cell count the expected area.
        for (char& f : filled) cells += (f = static_cast<int>(random() % 100) < 30 + 3 * n ? 1 : 0);
        const auto at = [&](int x, int y) { return x >= 0 && y >= 0 && x < size && y < size && filled[y * size + x]; };
        Shape s;
        for (int y = 0; y <= size; ++y)
            for (int x = 0; x <= size; ++x) s.point(x, y);
        const auto id = [size](int x, int y) { return y * (size + 1) + x; };
        // Directed edges with the filled cell on their left.
        std::multimap<int32_t, int32_t> out;
        // Each side of a filled cell that borders an empty one is directed with the cell on its
        // left, so the outline runs counter-clockwise and holes clockwise.
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                if (!at(x, y)) continue;
                if (!at(x, y - 1)) out.emplace(id(x, y), id(x + 1, y));
                if (!at(x + 1, y)) out.emplace(id(x + 1, y), id(x + 1, y + 1));
                if (!at(x, y + 1)) out.emplace(id(x + 1, y + 1), id(x, y + 1));
                if (!at(x - 1, y)) out.emplace(id(x, y + 1), id(x, y));
            }
        // Every grid point has as many outgoing edges as incoming, so each walk returns to its
        // start. Where cells meet diagonally, a point has two outgoing edges, find takes one of
        // them, and pinched loops can form.
        while (!out.empty()) {
            std::vector<int32_t> l;
            auto it = out.begin();
            const int32_t start = it->first;
            int32_t at2 = start;
            do {
                it = out.find(at2);
                l.push_back(at2);
                at2 = it->second;
                out.erase(it);
            } while (at2 != start);
            // Random reversal and the shuffle below vary winding and order.
            if (random() % 2) std::reverse(l.begin(), l.end());
            s.loops.push_back(l);
        }
        std::shuffle(s.loops.begin(), s.loops.end(), random);
        SCOPED_TRACE(n);
        expectFills(s, cells, true);
    }
}

// A million edges round a circle: the fill ends, with the area and n - 2
// triangles. (A wavy loop of a million points, slower, is in the benchmarks.)
TEST(PolygonFill, MillionEdgeLoop) {
    const int n = 1'000'000;
    Shape s;
    std::vector<int32_t> l;
    s.points.reserve(n);
    for (int k = 0; k < n; ++k) {
        const double angle = 2 * std::numbers::pi * k / n, r = 1;
        l.push_back(s.point(r * std::cos(angle), r * std::sin(angle)));
    }
    s.loops.push_back(l);
    PolygonFill work;
    const Result r = fill(s, work);
    // A simple loop of n corners, none collinear, fills with n − 2 triangles; the pair check is
    // not run here.
    EXPECT_EQ(r.triangles.size(), static_cast<size_t>(n - 2));
    EXPECT_NEAR(r.area, loopArea(s, l), 1e-9);
}

}  // namespace
