// The check over an edge table: one pass over the edges, as the table makes
// them, classifies them, marks their triangles, finds duplicates and joins shells
// (union-find); one pass over the triangles, on a second thread beside the point
// ids, measures them.
#include "tools/mesh_check.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>

#include "render/workers.h"

namespace {

// Root of t's set, halving the path on the way.
int32_t findRoot(int32_t* parent, int32_t t) {
    while (parent[t] != t) {
        parent[t] = parent[parent[t]];
        t = parent[t];
    }
    return t;
}

// Union by rank: the root of the taller tree becomes the parent, so trees stay
// shallow whatever order the edges come in.
void join(int32_t* parent, uint8_t* rank, int32_t a, int32_t b) {
    a = findRoot(parent, a);
    b = findRoot(parent, b);
    if (a == b) return;
    if (rank[a] < rank[b]) std::swap(a, b);
    parent[b] = a;
    if (rank[a] == rank[b]) rank[a]++;
}

// Duplicates among the triangles using `edge`: two triangles with the same three
// points share all three edges, so each triangle is looked at only on the edge
// between its two lowest points (its key edge), where the third point tells
// copies apart. Marks every copy after the first.
int64_t markDuplicates(MeshCheck& c, int32_t edge) {
    const EdgeTable& t = c.edges;
    const int32_t high = t.ends[edge].high;
    std::vector<int32_t>& keyed = c.dupScratch;  // pairs: third point, triangle
    keyed.clear();
    for (int32_t i = t.useStart[edge]; i < t.useStart[edge + 1]; ++i) {
        const int32_t use = t.uses[i].use;
        const int32_t third = oppositePoint(t, use);
        if (third > high) {
            keyed.push_back(third);
            keyed.push_back(useTriangle(use));
        }
    }
    const size_t n = keyed.size() / 2;
    if (n < 2) return 0;
    // Pairs in place as 64-bit keys: third point high, triangle low.
    auto* pairs = reinterpret_cast<int64_t*>(keyed.data());
    for (size_t i = 0; i < n; ++i) pairs[i] = (int64_t{keyed[2 * i]} << 32) | static_cast<uint32_t>(keyed[2 * i + 1]);
    std::sort(pairs, pairs + n);
    int64_t count = 0;
    for (size_t i = 1; i < n; ++i) {
        if ((pairs[i] >> 32) != (pairs[i - 1] >> 32)) continue;
        c.problems[static_cast<uint32_t>(pairs[i])] |= Problem::Duplicate;
        ++count;
    }
    return count;
}

uint8_t problemOf(EdgeKind kind) {
    switch (kind) {
        case EdgeKind::Open: return Problem::OpenEdge;
        case EdgeKind::NonManifold: return Problem::NonManifoldEdge;
        case EdgeKind::Flipped: return Problem::FlippedEdge;
        default: return 0;
    }
}

// The common edge, used by two triangles, takes the short way: its direction
// and duplicate tests read the two triangles' points once.
void pairEdge(MeshCheck& c, CheckFigures& f, int32_t edge) {
    const EdgeTable& t = c.edges;
    const int32_t* cp = t.cornerPoint.data();
    const EdgeEnds ends = t.ends[edge];
    const EdgeUse* u = &t.uses[t.useStart[edge]];
    const int32_t a = u[0].use, b = u[1].use;
    const int32_t ta = useTriangle(a), tb = useTriangle(b);
    join(c.shellOf.data(), c.shellRank.data(), ta, tb);
    if ((cp[a] == ends.low) == (cp[b] == ends.low)) {
        f.flippedEdges++;
        c.problems[ta] |= Problem::FlippedEdge;
        c.problems[tb] |= Problem::FlippedEdge;
    }
    const int32_t thirdA = cp[nextUse(nextUse(a))], thirdB = cp[nextUse(nextUse(b))];
    if (thirdA == thirdB && thirdA > ends.high) {
        c.problems[tb] |= Problem::Duplicate;  // uses are in increasing order: b is the later
        f.duplicates++;
    }
}

// One edge's class, its triangles' marks, its duplicates and the joins of its
// triangles' shells.
void classifyEdge(MeshCheck& c, CheckFigures& f, int32_t e) {
    const EdgeTable& t = c.edges;
    const int32_t begin = t.useStart[e], end = t.useStart[e + 1];
    if (end - begin == 2) {
        pairEdge(c, f, e);
        return;
    }
    const EdgeKind kind = edgeKind(t, e);
    f.openEdges += kind == EdgeKind::Open;
    f.nonManifoldEdges += kind == EdgeKind::NonManifold;
    if (const uint8_t bit = problemOf(kind); bit != 0)
        for (int32_t i = begin; i < end; ++i) c.problems[useTriangle(t.uses[i].use)] |= bit;
    if (end - begin < 2) return;
    int32_t* parent = c.shellOf.data();
    const int32_t first = useTriangle(t.uses[begin].use);
    for (int32_t i = begin + 1; i < end; ++i) join(parent, c.shellRank.data(), first, useTriangle(t.uses[i].use));
    f.duplicates += markDuplicates(c, e);
}

bool finite(Vec3 p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// Area, volume and box, and each triangle's volume and whether its area is zero;
// reads the model only, so it runs beside the edge pass. The cross product is
// taken in double from the float differences, so an area is zero only when the
// corners are truly collinear (a float product could underflow to zero). The sums
// run in triangle order on one thread, so they are the same whatever the threads.
void measureTriangles(MeshCheck& c, const Model& m, CheckFigures& f) {
    double lo[3] = {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
                    std::numeric_limits<double>::infinity()};
    double hi[3] = {-lo[0], -lo[1], -lo[2]};
    double area = 0.0, volume = 0.0;
    double* triangleVolume = c.triangleVolume.data();
    uint8_t* zeroArea = c.zeroArea.data();
    for (int32_t tri = 0; tri < m.triangleCount; ++tri) {
        const TriCorners k = m.corner[tri];
        const Vec3 a = m.vertices[k.v[0]], b = m.vertices[k.v[1]], d = m.vertices[k.v[2]];
        const double ux = double{b.x} - a.x, uy = double{b.y} - a.y, uz = double{b.z} - a.z;
        const double vx = double{d.x} - a.x, vy = double{d.y} - a.y, vz = double{d.z} - a.z;
        const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
        zeroArea[tri] = nx == 0.0 && ny == 0.0 && nz == 0.0;
        triangleVolume[tri] = 0.0;
        if (!finite(a) || !finite(b) || !finite(d)) continue;
        for (const Vec3& p : {a, b, d}) {
            const double q[3] = {p.x, p.y, p.z};
            for (int i = 0; i < 3; ++i) {
                lo[i] = std::min(lo[i], q[i]);
                hi[i] = std::max(hi[i], q[i]);
            }
        }
        // The signed volume of the tetrahedron from the origin: a . (b x d) / 6.
        const double tv = (double{a.x} * (double{b.y} * d.z - double{b.z} * d.y) +
                           double{a.y} * (double{b.z} * d.x - double{b.x} * d.z) +
                           double{a.z} * (double{b.x} * d.y - double{b.y} * d.x)) /
                          6.0;
        area += 0.5 * std::sqrt(nx * nx + ny * ny + nz * nz);
        volume += tv;
        triangleVolume[tri] = tv;
    }
    f.area = area;
    f.volume = volume;
    if (lo[0] <= hi[0]) {
        f.boxX = hi[0] - lo[0];
        f.boxY = hi[1] - lo[1];
        f.boxZ = hi[2] - lo[2];
    }
}

// The point ids and a clean start for the edge pass. Every triangle starts as a
// set of its own; those without edges are never joined, and the flattening gives
// them no shell.
void prepareEdges(MeshCheck& c, const Model& m) {
    const int32_t n = m.triangleCount;
    buildPointIds(c.edges, m);
    std::fill_n(c.shellRank.begin(), n, uint8_t{0});
    std::fill_n(c.problems.begin(), n, uint8_t{0});
    for (int32_t tri = 0; tri < n; ++tri) c.shellOf[tri] = tri;
}

// Below this many triangles the check runs on the calling thread alone.
constexpr int32_t kTrianglesForHelper = 20000;

}  // namespace

EdgeKind edgeKind(const EdgeTable& t, int32_t edge) {
    const int32_t begin = t.useStart[edge];
    const int32_t n = t.useStart[edge + 1] - begin;
    if (n == 1) return EdgeKind::Open;
    if (n >= 3) return EdgeKind::NonManifold;
    const bool a = usesForward(t, t.uses[begin].use), b = usesForward(t, t.uses[begin + 1].use);
    return a == b ? EdgeKind::Flipped : EdgeKind::Fine;
}

CheckFigures checkMesh(MeshCheck& c, const Model& m) {
    const int32_t n = m.triangleCount;
    growBuffer(c.problems, static_cast<size_t>(n));
    growBuffer(c.shellOf, static_cast<size_t>(n));
    growBuffer(c.shellVolume, static_cast<size_t>(n));
    growBuffer(c.shellOpen, static_cast<size_t>(n));
    growBuffer(c.shellRank, static_cast<size_t>(n));
    growBuffer(c.triangleVolume, static_cast<size_t>(n));
    growBuffer(c.zeroArea, static_cast<size_t>(n));
    if (!c.helper && n >= kTrianglesForHelper && std::thread::hardware_concurrency() > 1) c.helper = makeWorkerPool(2);

    // The measures on one thread beside the point ids on the other; then the sides
    // bucketed on both, and the edges classified (and shells joined, in edge
    // order) as the table makes them. Each part writes its own figures.
    WorkerPool* pool = n >= kTrianglesForHelper ? c.helper.get() : nullptr;
    CheckFigures f, measures;
    // The longer part first: the calling thread takes it, and takes the other
    // too when the helper is slow to wake.
    auto part = [&](int32_t which, int32_t) {
        if (which == 0)
            measureTriangles(c, m, measures);
        else
            prepareEdges(c, m);
    };
    runParts(pool, 2, part);
    bucketSides(c.edges, m, pool);
    walkEdges(c.edges, m, [&](int32_t e) { classifyEdge(c, f, e); });
    f.triangles = n;
    f.area = measures.area;
    f.volume = measures.volume;
    f.boxX = measures.boxX;
    f.boxY = measures.boxY;
    f.boxZ = measures.boxZ;

    // Flatten every triangle's parent to its root, a root being its own shell, and
    // sum the shells' volumes in triangle order, as the model's volume is. The
    // ranks are done with: a shell's rank becomes kShellSeen when its first
    // triangle (in table order) starts its sums.
    constexpr uint8_t kShellSeen = 0xFF;
    constexpr uint8_t kEdgeProblems = Problem::OpenEdge | Problem::NonManifoldEdge | Problem::FlippedEdge;
    // The running sum stays in a register while triangles of one shell follow
    // one another (the usual case) and goes to its shell when another comes.
    int32_t* shellOf = c.shellOf.data();
    int32_t runningShell = -1;
    double running = 0.0;
    for (int32_t tri = 0; tri < n; ++tri) {
        if (!hasEdges(c.edges, tri)) {
            shellOf[tri] = -1;
            c.problems[tri] |= Problem::Degenerate;
            f.degenerate++;
            continue;
        }
        if (c.zeroArea[tri]) {
            c.problems[tri] |= Problem::Degenerate;
            f.degenerate++;
        }
        const int32_t root = findRoot(shellOf, tri);
        shellOf[tri] = root;
        if (c.shellRank[root] != kShellSeen) {
            c.shellRank[root] = kShellSeen;
            f.shells++;
            c.shellVolume[root] = 0.0;
            c.shellOpen[root] = 0;
        }
        if (root != runningShell) {
            if (runningShell >= 0) c.shellVolume[runningShell] = running;
            runningShell = root;
            running = c.shellVolume[root];
        }
        running += c.triangleVolume[tri];
        if ((c.problems[tri] & kEdgeProblems) != 0) c.shellOpen[root] = 1;
    }
    if (runningShell >= 0) c.shellVolume[runningShell] = running;
    for (int32_t tri = 0; tri < n; ++tri)
        if (shellOf[tri] == tri && c.shellOpen[tri] == 0 && c.shellVolume[tri] < 0.0) f.inwardShells++;
    return f;
}

void listProblemEdges(EdgeTable& t, const Model& m, std::vector<MarkedEdge>& out) {
    buildEdgeTable(t, m);
    out.clear();
    for (int32_t e = 0; e < t.edgeCount; ++e) {
        const EdgeKind kind = edgeKind(t, e);
        if (kind == EdgeKind::Fine) continue;
        out.push_back(
            MarkedEdge{t.ends[e].low, t.ends[e].high, kind == EdgeKind::Open ? MarkKind::Open : MarkKind::Seam});
    }
}
