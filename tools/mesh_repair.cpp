// The repairs over the check's edge table, each run under one guard that checks
// the model before and after and puts the triangle tables back when the result is
// not better. Allocates only when the model outgrew the buffers.
#include "tools/mesh_repair.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <utility>

#include "tools/mesh_fill.h"

namespace {

// The defects the guard compares, in a fixed order.
constexpr int kDefectKinds = 6;
enum DefectBit : unsigned {
    kOpen = 1,
    kNonManifold = 2,
    kFlipped = 4,
    kDegenerate = 8,
    kDuplicates = 16,
    kInward = 32,
};

void defectsOf(const CheckFigures& f, int64_t (&d)[kDefectKinds]) {
    d[0] = f.openEdges;
    d[1] = f.nonManifoldEdges;
    d[2] = f.flippedEdges;
    d[3] = f.degenerate;
    d[4] = f.duplicates;
    d[5] = f.inwardShells;
}

int64_t targeted(const CheckFigures& f, unsigned targets) {
    int64_t d[kDefectKinds];
    defectsOf(f, d);
    int64_t sum = 0;
    for (int i = 0; i < kDefectKinds; ++i)
        if ((targets >> i) & 1u) sum += d[i];
    return sum;
}

bool better(const CheckFigures& before, const CheckFigures& after, unsigned targets) {
    int64_t b[kDefectKinds], a[kDefectKinds];
    defectsOf(before, b);
    defectsOf(after, a);
    for (int i = 0; i < kDefectKinds; ++i)
        if (a[i] > b[i]) return false;
    return targeted(after, targets) < targeted(before, targets);
}

void saveTriangles(RepairBuffers& r, const Model& m) {
    const int32_t n = m.triangleCount;
    growBuffer(r.savedCorner, static_cast<size_t>(n));
    growBuffer(r.savedAttr, static_cast<size_t>(n));
    growBuffer(r.savedColour, static_cast<size_t>(n));
    std::copy_n(m.corner.begin(), n, r.savedCorner.begin());
    std::copy_n(m.attr.begin(), n, r.savedAttr.begin());
    std::copy_n(m.colour.begin(), n, r.savedColour.begin());
    r.savedCount = n;
}

void restoreTriangles(RepairBuffers& r, Model& m) {
    const int32_t n = r.savedCount;
    std::copy_n(r.savedCorner.begin(), n, m.corner.begin());
    std::copy_n(r.savedAttr.begin(), n, m.attr.begin());
    std::copy_n(r.savedColour.begin(), n, m.colour.begin());
    std::fill_n(m.removalMark.begin(), n, uint8_t{0});
    m.triangleCount = n;
}

// The figures of the model as it is, with r.check describing it: the last check
// when nothing changed the model since (within one repair), else a new one.
CheckFigures currentFigures(Model& m, RepairBuffers& r) {
    if (!r.checkCurrent) {
        r.figures = checkMesh(r.check, m);
        r.checkCurrent = true;
    }
    return r.figures;
}

// Runs `change` (which returns what it changed and may rely on r.check describing
// the model as it is) under the rule. The triangle table can only shrink or grow
// at its end, so saving the rows that exist is enough to put it back. A change
// that changed nothing leaves the model, and r.check describing it, as they were.
template <typename Change>
RepairReport guarded(Model& m, RepairBuffers& r, unsigned targets, Change&& change) {
    RepairReport report;
    const CheckFigures before = currentFigures(m, r);
    report.figures = before;
    if (targeted(before, targets) == 0) return report;
    saveTriangles(r, m);
    report.changed = change(report);
    if (report.changed == 0) {
        report.result = RepairResult::Restored;
        report.holesLeft += report.holesFilled;
        report.holesFilled = 0;
        return report;
    }
    r.checkCurrent = false;
    const CheckFigures after = currentFigures(m, r);
    if (better(before, after, targets)) {
        report.result = RepairResult::Improved;
        report.figures = after;
        m.modelChanged = true;
        return report;
    }
    restoreTriangles(r, m);
    r.checkCurrent = false;
    report.result = RepairResult::Restored;
    report.changed = 0;
    report.holesLeft += report.holesFilled;
    report.holesFilled = 0;
    report.figures = before;
    return report;
}

// Adds what a later step did to a running report.
void accumulate(RepairReport& total, const RepairReport& step) {
    if (step.result == RepairResult::Improved)
        total.result = RepairResult::Improved;
    else if (step.result == RepairResult::Restored && total.result == RepairResult::NothingToRepair)
        total.result = RepairResult::Restored;
    total.changed += step.changed;
    total.nonOrientable += step.nonOrientable;
    total.holesFilled += step.holesFilled;
    total.holesLeft += step.holesLeft;
    total.figures = step.figures;
}

// Marks the triangles `remove` picks and compacts; returns how many went.
template <typename Pick>
int64_t removeWhere(Model& m, Pick&& remove) {
    int64_t count = 0;
    for (int32_t t = 0; t < m.triangleCount; ++t)
        if (remove(t)) {
            markForRemoval(m, t);
            ++count;
        }
    if (count > 0) compactTriangles(m);
    return count;
}

// ---- weld ----

bool finite(Vec3 p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

struct Cell {
    int64_t x, y, z;
    bool operator==(const Cell&) const = default;
};

constexpr double kCellLimit = 4.0e18;  // cell numbers stay inside 64 bits

int64_t cellNumber(double coordinate, double size) {
    return static_cast<int64_t>(std::clamp(std::floor(coordinate / size), -kCellLimit, kCellLimit));
}

Cell cellOf(Vec3 p, double size) { return {cellNumber(p.x, size), cellNumber(p.y, size), cellNumber(p.z, size)}; }

uint64_t cellHash(Cell c) {
    return (static_cast<uint64_t>(c.x) * 0x9E3779B97F4A7C15ull) ^ (static_cast<uint64_t>(c.y) * 0xC2B2AE3D27D4EB4Full) ^
           (static_cast<uint64_t>(c.z) * 0x165667B19E3779F9ull);
}

// The grid of kept vertices: a hash of cells, each slot 32 bits of the cell's hash
// over the last kept vertex + 1 of its cell, which heads that cell's list through
// cellNext. A probe that meets another cell is told apart by the hash bits alone;
// only when they agree is the cell's number recomputed from its head vertex.
struct WeldGrid {
    const Model& m;
    uint64_t* table;
    double size;
    uint64_t mask;
    unsigned shift;

    // The slot of cell c (whose hash is h): the one holding it, or the empty one
    // where it would go.
    uint64_t slotOf(Cell c, uint64_t h) const {
        const uint64_t tag = h << 32;
        for (uint64_t i = h >> shift;; i = (i + 1) & mask) {
            const uint64_t s = table[i];
            if (s == 0) return i;
            if ((s & ~uint64_t{0xFFFFFFFF}) == tag && cellOf(m.vertices[static_cast<uint32_t>(s) - 1], size) == c)
                return i;
        }
    }
};

// One vertex's cells to look in (its own first), hashed ahead of its turn.
struct WeldLook {
    bool finite;
    int count;
    Cell cells[8];
    uint64_t hashes[8];
};

// Cells are eight times the tolerance wide, so a point is within the tolerance of
// a side of its cell along an axis only one time in four, and then of that side
// alone: each vertex looks in its own cell and in the neighbours across the sides
// it is that near to (about two cells on average, never more than eight). The
// cells of the vertices kAhead places on are hashed and their slots prefetched,
// so that the random slot reads of several vertices overlap; the lookups
// themselves stay in table order.
int64_t weldByGrid(Model& m, RepairBuffers& r, float tolerance) {
    constexpr int32_t kAhead = 8;
    constexpr int32_t kRing = 2 * kAhead;  // a vertex's look stays put while the one kAhead on is prepared
    const int32_t n = m.vertexCount;
    uint64_t slots = 1024;
    while (slots < 2 * static_cast<uint64_t>(n)) slots *= 2;
    // Slots are read at random: in a RowTable's huge pages a read rarely also
    // misses the TLB.
    growBuffer(r.cellSlots, slots);
    r.cellSlots.resize(slots);
    std::fill(r.cellSlots.begin(), r.cellSlots.end(), uint64_t{0});
    growBuffer(r.cellNext, static_cast<size_t>(n));
    const double tol = tolerance;
    const WeldGrid grid{m, r.cellSlots.data(), 8.0 * tol, slots - 1,
                        64u - static_cast<unsigned>(std::countr_zero(slots))};
    WeldLook ring[kRing];
    auto prepare = [&](int32_t v) {
        if (v >= n) return;
        WeldLook& look = ring[v % kRing];
        const Vec3 p = m.vertices[v];
        look.finite = finite(p);
        if (!look.finite) return;
        const Cell c = cellOf(p, grid.size);
        const double q[3] = {p.x, p.y, p.z};
        const int64_t home[3] = {c.x, c.y, c.z};
        int64_t side[3];
        for (int a = 0; a < 3; ++a) {
            const double offset = q[a] - static_cast<double>(home[a]) * grid.size;
            side[a] = offset < tol ? -1 : offset > grid.size - tol ? 1 : 0;
        }
        look.count = 0;
        for (int k = 0; k < 8; ++k) {
            if (((k & 1) && side[0] == 0) || ((k & 2) && side[1] == 0) || ((k & 4) && side[2] == 0)) continue;
            const Cell cell{c.x + ((k & 1) ? side[0] : 0), c.y + ((k & 2) ? side[1] : 0),
                            c.z + ((k & 4) ? side[2] : 0)};
            look.cells[look.count] = cell;
            look.hashes[look.count] = cellHash(cell);
            __builtin_prefetch(&grid.table[look.hashes[look.count] >> grid.shift]);
            ++look.count;
        }
    };
    for (int32_t v = 0; v < kAhead; ++v) prepare(v);
    int64_t welded = 0;
    for (int32_t v = 0; v < n; ++v) {
        const WeldLook& look = ring[v % kRing];
        prepare(v + kAhead);
        r.weldTo[v] = v;
        if (!look.finite) continue;
        const Vec3 p = m.vertices[v];
        int32_t best = -1;
        uint64_t home = 0;
        for (int k = 0; k < look.count; ++k) {
            const uint64_t i = grid.slotOf(look.cells[k], look.hashes[k]);
            if (k == 0) home = i;
            for (int32_t u = static_cast<int32_t>(static_cast<uint32_t>(grid.table[i])) - 1; u >= 0;
                 u = r.cellNext[u]) {
                const Vec3 w = m.vertices[u];
                const double dx = double{w.x} - p.x, dy = double{w.y} - p.y, dz = double{w.z} - p.z;
                if (dx * dx + dy * dy + dz * dz < tol * tol && (best < 0 || u < best)) best = u;
            }
        }
        if (best >= 0) {
            r.weldTo[v] = best;
            ++welded;
            continue;
        }
        // The home cell's slot found above is still where v's cell is or goes.
        r.cellNext[v] = static_cast<int32_t>(static_cast<uint32_t>(grid.table[home])) - 1;
        grid.table[home] = (look.hashes[0] << 32) | (static_cast<uint64_t>(v) + 1);
    }
    return welded;
}

// ---- orientation ----

void turnTriangle(Model& m, int32_t t) { std::swap(m.corner[t].v[1], m.corner[t].v[2]); }

// Breadth-first over the edges of two triangles from each unvisited triangle;
// turn[t] says whether t must be turned to agree with the walk's first triangle.
// A component whose walk would turn more than half of it turns the others instead.
int64_t orientShells(Model& m, RepairBuffers& r, int64_t& nonOrientable) {
    const EdgeTable& t = r.check.edges;
    const int32_t n = m.triangleCount;
    growBuffer(r.turn, static_cast<size_t>(n));
    std::fill_n(r.turn.begin(), n, uint8_t{2});  // 2: not reached yet
    growBuffer(r.queue, static_cast<size_t>(n));
    int32_t* queue = r.queue.data();
    int64_t turned = 0;
    for (int32_t seed = 0; seed < n; ++seed) {
        if (r.turn[seed] != 2 || !hasEdges(t, seed)) continue;
        int32_t head = 0, tail = 0;
        queue[tail++] = seed;
        r.turn[seed] = 0;
        bool conflict = false;
        while (head < tail) {
            const int32_t tri = queue[head++];
            for (int k = 0; k < 3; ++k) {
                const int32_t use = 3 * tri + k;
                const int32_t e = t.edgeOf[use];
                if (useCount(t, e) != 2) continue;
                const int32_t first = t.useStart[e];
                const int32_t other = t.uses[first].use == use ? t.uses[first + 1].use : t.uses[first].use;
                const int32_t next = useTriangle(other);
                // Uses in the same direction need opposite turns, and the other way round.
                const uint8_t need = r.turn[tri] ^ (usesForward(t, use) == usesForward(t, other) ? 1 : 0);
                if (r.turn[next] == 2) {
                    r.turn[next] = need;
                    queue[tail++] = next;
                } else if (r.turn[next] != need) {
                    conflict = true;
                }
            }
        }
        int32_t count = 0;
        for (int32_t i = 0; i < tail; ++i) count += r.turn[queue[i]];
        // From here on turn[t] says whether t was turned; the walk of a later
        // shell never reaches this one's triangles.
        const bool swapChoice = 2 * count > tail;
        for (int32_t i = 0; i < tail; ++i) {
            const bool turnIt = (r.turn[queue[i]] != 0) != swapChoice;
            r.turn[queue[i]] = turnIt ? 1 : 0;
            if (turnIt) {
                turnTriangle(m, queue[i]);
                ++turned;
            }
        }
        nonOrientable += conflict;
    }
    return turned;
}

// Brings the shells' volumes and open marks of r.check up to the model after
// orientShells turned the triangles whose r.turn is 1, as a new check would find
// them. Turning changes no point, so the edges and shells stay. It negates the
// triangle's volume exactly (the products only change places, and rounding is
// symmetric), so the sums in triangle order come out as a check's would. And it
// reverses its three sides: an edge of two triangles is flipped now when it was
// and neither or both turned, or it was not and one of them turned.
void updateShellsAfterTurns(RepairBuffers& r, int32_t n) {
    MeshCheck& c = r.check;
    const EdgeTable& t = c.edges;
    const uint8_t* turned = r.turn.data();
    for (int32_t tri = 0; tri < n; ++tri)
        if (c.shellOf[tri] == tri) {
            c.shellVolume[tri] = 0.0;
            c.shellOpen[tri] = 0;
        }
    for (int32_t tri = 0; tri < n; ++tri) {
        const int32_t s = c.shellOf[tri];
        if (s < 0) continue;
        const double volume = c.triangleVolume[tri];
        c.shellVolume[s] += turned[tri] == 1 ? -volume : volume;
        if ((c.problems[tri] & (Problem::OpenEdge | Problem::NonManifoldEdge)) != 0) c.shellOpen[s] = 1;
    }
    for (int32_t e = 0; e < t.edgeCount; ++e) {
        if (useCount(t, e) != 2) continue;
        const int32_t a = t.uses[t.useStart[e]].use, b = t.uses[t.useStart[e] + 1].use;
        const bool wasFlipped = usesForward(t, a) == usesForward(t, b);
        const bool oneTurned = (turned[useTriangle(a)] == 1) != (turned[useTriangle(b)] == 1);
        if (wasFlipped != oneTurned) c.shellOpen[c.shellOf[useTriangle(a)]] = 1;
    }
}

// Turns over every closed shell whose volume is negative, as the check found them.
int64_t turnInwardShells(Model& m, const MeshCheck& c) {
    int64_t turned = 0;
    for (int32_t t = 0; t < m.triangleCount; ++t) {
        const int32_t s = c.shellOf[t];
        if (s >= 0 && c.shellOpen[s] == 0 && c.shellVolume[s] < 0.0) {
            turnTriangle(m, t);
            ++turned;
        }
    }
    return turned;
}

RepairReport weldVerticesStep(Model& m, RepairBuffers& r, float tolerance) {
    return guarded(m, r, kOpen, [&](RepairReport&) -> int64_t {
        const EdgeTable& t = r.check.edges;
        growBuffer(r.weldTo, static_cast<size_t>(m.vertexCount));
        int64_t welded = 0;
        if (tolerance > 0.0f && std::isfinite(tolerance)) {
            welded = weldByGrid(m, r, tolerance);
        } else {
            for (int32_t v = 0; v < m.vertexCount; ++v) {
                r.weldTo[v] = t.pointOf[v];
                welded += t.pointOf[v] != v;
            }
        }
        for (int32_t tri = 0; tri < m.triangleCount; ++tri)
            for (int32_t& v : m.corner[tri].v) v = r.weldTo[v];
        // Triangles that had three points and now repeat a corner go.
        removeWhere(m, [&](int32_t tri) {
            const TriCorners c = m.corner[tri];
            return hasEdges(t, tri) && (c.v[0] == c.v[1] || c.v[1] == c.v[2] || c.v[2] == c.v[0]);
        });
        return welded;
    });
}

RepairReport removeDegenerateDuplicatesFinsStep(Model& m, RepairBuffers& r) {
    RepairReport total;
    const MeshCheck& c = r.check;
    accumulate(total, guarded(m, r, kDegenerate, [&](RepairReport&) {
                   return removeWhere(m, [&](int32_t t) { return !hasEdges(c.edges, t); });
               }));
    accumulate(total, guarded(m, r, kDuplicates, [&](RepairReport&) {
                   return removeWhere(m, [&](int32_t t) { return (c.problems[t] & Problem::Duplicate) != 0; });
               }));
    accumulate(total, guarded(m, r, kNonManifold, [&](RepairReport&) {
                   return removeWhere(m, [&](int32_t t) {
                       if (!hasEdges(c.edges, t)) return false;
                       int open = 0, nonManifold = 0;
                       for (int k = 0; k < 3; ++k) {
                           const EdgeKind kind = edgeKind(c.edges, c.edges.edgeOf[3 * t + k]);
                           open += kind == EdgeKind::Open;
                           nonManifold += kind == EdgeKind::NonManifold;
                       }
                       return open == 2 && nonManifold == 1;
                   });
               }));
    accumulate(total, guarded(m, r, kDegenerate, [&](RepairReport&) {
                   return removeWhere(m, [&](int32_t t) { return (c.problems[t] & Problem::Degenerate) != 0; });
               }));
    return total;
}

RepairReport unifyOrientationStep(Model& m, RepairBuffers& r) {
    return guarded(m, r, kFlipped | kInward, [&](RepairReport& report) {
        int64_t turned = orientShells(m, r, report.nonOrientable);
        updateShellsAfterTurns(r, m.triangleCount);
        turned += turnInwardShells(m, r.check);
        return turned;
    });
}

RepairReport fillHolesStep(Model& m, RepairBuffers& r, int32_t largestHole) {
    return guarded(m, r, kOpen, [&](RepairReport& step) {
        const LoopFill fill = fillOpenLoops(m, r, largestHole);
        step.holesFilled = fill.filled;
        step.holesLeft = fill.left;
        return fill.added;
    });
}

}  // namespace

// Each entry point checks the model afresh: it may have changed since the last.
RepairReport weldVertices(Model& m, RepairBuffers& r, float tolerance) {
    r.checkCurrent = false;
    return weldVerticesStep(m, r, tolerance);
}

RepairReport removeDegenerateDuplicatesFins(Model& m, RepairBuffers& r) {
    r.checkCurrent = false;
    return removeDegenerateDuplicatesFinsStep(m, r);
}

RepairReport unifyOrientation(Model& m, RepairBuffers& r) {
    r.checkCurrent = false;
    return unifyOrientationStep(m, r);
}

RepairReport fillHoles(Model& m, RepairBuffers& r, int32_t largestHole) {
    r.checkCurrent = false;
    return fillHolesStep(m, r, largestHole);
}

// One check serves as the end of one step and the start of the next.
RepairReport makePrintable(Model& m, RepairBuffers& r, float tolerance, int32_t largestHole) {
    RepairReport total;
    r.checkCurrent = false;
    accumulate(total, weldVerticesStep(m, r, tolerance));
    accumulate(total, removeDegenerateDuplicatesFinsStep(m, r));
    accumulate(total, fillHolesStep(m, r, largestHole));
    accumulate(total, unifyOrientationStep(m, r));
    total.figures = currentFigures(m, r);
    return total;
}

float defaultWeldTolerance(const CheckFigures& f) {
    const double diagonal = std::sqrt(f.boxX * f.boxX + f.boxY * f.boxY + f.boxZ * f.boxZ);
    return static_cast<float>(1e-5 * diagonal);
}
