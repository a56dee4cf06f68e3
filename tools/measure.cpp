// Pick distances and angles, and the measures of triangle sets. Every quantity is
// computed in double from the float coordinates and summed in double. Edges are
// paired once per geometry by sorting each point's edges, so that the closedness
// of any selection is a look at each selected edge's partner; blocks of triangles
// keep their sums, boxes and the edges leaving them, so that a selection of whole
// blocks (a shell, everything but a little) needs only those.
#include "tools/measure.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>

#include "render/workers.h"
#include "tools/connected.h"

namespace {

constexpr double kPiDouble = 3.14159265358979323846;
// A selection's pass is cut into slices from this many triangles on. There are
// more slices than threads, so that a selection bunched in one part of the
// triangles still spreads over the threads, and a thread that is late to start
// leaves its slices to the others.
constexpr int32_t kSliceMinimum = 65536;
constexpr int32_t kSlices = 16;

struct Point {
    double x, y, z;
};

Point minus(Vec3 a, const std::array<double, 3>& o) { return {a.x - o[0], a.y - o[1], a.z - o[2]}; }
Point minus(Vec3 a, Vec3 b) {
    return {static_cast<double>(a.x) - b.x, static_cast<double>(a.y) - b.y, static_cast<double>(a.z) - b.z};
}
Point cross(Point a, Point b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double dot(Point a, Point b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double length(Point a) { return std::sqrt(dot(a, a)); }

// Float box of the triangles `take` accepts; exact, as min and max do not round.
struct FloatBox {
    float low[3] = {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
                    std::numeric_limits<float>::infinity()};
    float high[3] = {-std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                     -std::numeric_limits<float>::infinity()};

    void add(Vec3 p) {
        low[0] = std::min(low[0], p.x);
        low[1] = std::min(low[1], p.y);
        low[2] = std::min(low[2], p.z);
        high[0] = std::max(high[0], p.x);
        high[1] = std::max(high[1], p.y);
        high[2] = std::max(high[2], p.z);
    }
    void addTriangle(const Model& m, int32_t t) {
        const TriCorners c = m.corner[t];
        add(m.vertices[c.v[0]]);
        add(m.vertices[c.v[1]]);
        add(m.vertices[c.v[2]]);
    }
    void add(const float* otherLow, const float* otherHigh) {
        for (int a = 0; a < 3; ++a) {
            low[a] = std::min(low[a], otherLow[a]);
            high[a] = std::max(high[a], otherHigh[a]);
        }
    }
    void add(const FloatBox& other) { add(other.low, other.high); }
    void storeIn(SetMeasures& s) const {
        for (int a = 0; a < 3; ++a) {
            s.low[a] = low[a];
            s.high[a] = high[a];
        }
    }
};

// Pairs the uses of every edge. An edge's key is its two point ids, lower first;
// the uses are bucketed by the lower id (a counting sort) and each bucket is
// sorted by the upper id, so equal edges become neighbours in use order.
void pairEdges(const Model& m, MeasureTables& tables) {
    const int32_t triangles = m.triangleCount;
    std::vector<int32_t>& partner = tables.partner;
    tables.paired = triangles <= kMaxPairedTriangles;
    if (!tables.paired) {
        partner.clear();
        tables.manyUses.clear();
        tables.manyStart.assign(1, 0);
        return;
    }
    std::vector<int32_t> point;
    pointIds(m, point);
    const auto ends = [&](int32_t use, int32_t& lowId, int32_t& highId) {
        const TriCorners c = m.corner[use / 3];
        const int32_t k = use % 3;
        const int32_t a = point[c.v[k]], b = point[c.v[k == 2 ? 0 : k + 1]];
        lowId = std::min(a, b);
        highId = std::max(a, b);
    };

    const int32_t uses = 3 * triangles;
    partner.resize(static_cast<size_t>(uses));
    // bucketEnd[p + 1] counts the edges whose lower point is p; after the prefix
    // sum bucketEnd[p] is where bucket p starts, and it moves to the bucket's end
    // as the bucket is filled.
    std::vector<int32_t> bucketEnd(static_cast<size_t>(m.vertexCount) + 1, 0);
    for (int32_t use = 0; use < uses; ++use) {
        int32_t lowId, highId;
        ends(use, lowId, highId);
        partner[use] = lowId == highId ? kPointEdge : 0;
        if (lowId != highId) ++bucketEnd[lowId + 1];
    }
    for (int32_t p = 0; p < m.vertexCount; ++p) bucketEnd[p + 1] += bucketEnd[p];
    std::vector<uint64_t> keyed(static_cast<size_t>(bucketEnd[m.vertexCount]));
    for (int32_t use = 0; use < uses; ++use) {
        if (partner[use] == kPointEdge) continue;
        int32_t lowId, highId;
        ends(use, lowId, highId);
        keyed[bucketEnd[lowId]++] = static_cast<uint64_t>(highId) << 32 | static_cast<uint32_t>(use);
    }

    tables.manyUses.clear();
    tables.manyStart.assign(1, 0);
    int32_t begin = 0;
    for (int32_t p = 0; p < m.vertexCount; ++p) {
        const int32_t end = bucketEnd[p];
        std::sort(keyed.begin() + begin, keyed.begin() + end);
        for (int32_t run = begin; run < end;) {
            int32_t next = run + 1;
            while (next < end && keyed[next] >> 32 == keyed[run] >> 32) ++next;
            const auto useAt = [&](int32_t i) { return static_cast<int32_t>(keyed[i] & 0xFFFFFFFFu); };
            if (next - run == 1) {
                partner[useAt(run)] = kLoneEdge;
            } else if (next - run == 2) {
                partner[useAt(run)] = useAt(run + 1) / 3;
                partner[useAt(run + 1)] = useAt(run) / 3;
            } else {
                for (int32_t i = run; i < next; ++i) {
                    partner[useAt(i)] = kManyEdge;
                    tables.manyUses.push_back(useAt(i) / 3);
                }
                tables.manyStart.push_back(static_cast<int32_t>(tables.manyUses.size()));
            }
            run = next;
        }
        begin = end;
    }
}

// The blocks' sums and boxes, and the edges that leave each block (those of three
// or more uses are left to their own list).
void summariseBlocks(const Model& m, MeasureTables& tables) {
    const int32_t triangles = m.triangleCount;
    const int32_t blocks = (triangles + kMeasureBlock - 1) / kMeasureBlock;
    tables.blocks.resize(static_cast<size_t>(blocks));
    tables.leaving.clear();
    tables.leavingStart.assign(1, 0);
    for (int32_t b = 0; b < blocks; ++b) {
        const int32_t begin = b * kMeasureBlock, end = std::min(begin + kMeasureBlock, triangles);
        BlockSummary& block = tables.blocks[b];
        block.sums = TriangleTerms{0.0, 0.0};
        FloatBox box;
        for (int32_t t = begin; t < end; ++t) {
            block.sums.area += tables.terms[t].area;
            block.sums.volume += tables.terms[t].volume;
            box.addTriangle(m, t);
        }
        std::copy(box.low, box.low + 3, block.low.begin());
        std::copy(box.high, box.high + 3, block.high.begin());
        if (tables.paired) {
            for (int32_t use = 3 * begin; use < 3 * end; ++use) {
                const int32_t other = tables.partner[use];
                if (other == kLoneEdge || (other >= 0 && (other < begin || other >= end)))
                    tables.leaving.push_back(other);
            }
        }
        tables.leavingStart.push_back(static_cast<int32_t>(tables.leaving.size()));
    }
}

// The selected triangles of begin .. end - 1, one by one.
void measureTriangles(const Model& m, const MeasureTables& tables, int32_t begin, int32_t end, FloatBox& box,
                      double& area, double& volume, bool& open) {
    const uint8_t* attr = m.attr.data();
    const TriangleTerms* terms = tables.terms.data();
    const int32_t* partner = tables.partner.data();
    for (int32_t t = begin; t < end; ++t) {
        if ((attr[t] & kSelectedBit) == 0) continue;
        area += terms[t].area;
        volume += terms[t].volume;
        box.addTriangle(m, t);
        if (open) continue;
        for (int32_t use = 3 * t; use < 3 * t + 3; ++use) {
            const int32_t other = partner[use];
            open = open || other == kLoneEdge || (other >= 0 && (attr[other] & kSelectedBit) == 0);
        }
    }
}

// What one slice of the triangles adds to a selection's measures.
struct SlicePart {
    FloatBox box;
    double area = 0.0, volume = 0.0;
    bool open = false;
};

// Blocks firstBlock .. lastBlock - 1. Once one open edge is found the rest need
// not be looked at. Edges of three or more uses are counted afterwards, from their
// list.
void measureSlice(const Model& m, const MeasureTables& tables, int32_t firstBlock, int32_t lastBlock, SlicePart& part) {
    const uint8_t* attr = m.attr.data();
    const int32_t* leaving = tables.leaving.data();
    FloatBox box;
    double area = 0.0, volume = 0.0;
    bool open = !tables.paired;
    for (int32_t b = firstBlock; b < lastBlock; ++b) {
        const int32_t begin = b * kMeasureBlock, end = std::min(begin + kMeasureBlock, m.triangleCount);
        int32_t selected = 0;
        for (int32_t t = begin; t < end; ++t) selected += attr[t] >> 7;
        if (selected == 0) continue;
        if (selected < end - begin) {
            measureTriangles(m, tables, begin, end, box, area, volume, open);
            continue;
        }
        const BlockSummary& block = tables.blocks[b];
        area += block.sums.area;
        volume += block.sums.volume;
        box.add(block.low.data(), block.high.data());
        for (int32_t i = tables.leavingStart[b]; !open && i < tables.leavingStart[b + 1]; ++i)
            open = leaving[i] == kLoneEdge || (attr[leaving[i]] & kSelectedBit) == 0;
    }
    part.box = box;
    part.area = area;
    part.volume = volume;
    part.open = open;
}

}  // namespace

void addPick(MeasurePicks& picks, Vec3 p) {
    if (picks.count == 3) {
        picks.points[0] = picks.points[1];
        picks.points[1] = picks.points[2];
        picks.count = 2;
    }
    picks.points[picks.count++] = p;
}

PickMeasures measurePicks(const MeasurePicks& picks) {
    PickMeasures r;
    const int32_t n = picks.count;
    if (n >= 2) {
        const Point d = minus(picks.points[n - 1], picks.points[n - 2]);
        r.hasDistance = true;
        r.dx = d.x;
        r.dy = d.y;
        r.dz = d.z;
        r.distance = length(d);
    }
    if (n == 3) {
        const Point u = minus(picks.points[0], picks.points[1]);
        const Point v = minus(picks.points[2], picks.points[1]);
        // atan2 of the sine and cosine parts keeps small and near-straight angles
        // accurate, where acos of the cosine alone loses half the digits.
        r.hasAngle = dot(u, u) > 0.0 && dot(v, v) > 0.0;
        if (r.hasAngle) r.angleDegrees = std::atan2(length(cross(u, v)), dot(u, v)) * (180.0 / kPiDouble);
    }
    return r;
}

void buildMeasureTables(const Model& m, MeasureTables& tables) {
    const int32_t triangles = m.triangleCount;
    SetMeasures& whole = tables.whole;
    whole = SetMeasures{};
    whole.triangles = triangles;
    FloatBox box;
    for (int32_t t = 0; t < triangles; ++t) box.addTriangle(m, t);
    if (triangles > 0) box.storeIn(whole);
    for (int a = 0; a < 3; ++a) tables.origin[a] = triangles > 0 ? 0.5 * (whole.low[a] + whole.high[a]) : 0.0;

    tables.terms.resize(static_cast<size_t>(triangles));
    for (int32_t t = 0; t < triangles; ++t) {
        const TriCorners c = m.corner[t];
        const Point a = minus(m.vertices[c.v[0]], tables.origin);
        const Point b = minus(m.vertices[c.v[1]], tables.origin);
        const Point d = minus(m.vertices[c.v[2]], tables.origin);
        const Point normal = cross(Point{b.x - a.x, b.y - a.y, b.z - a.z}, Point{d.x - a.x, d.y - a.y, d.z - a.z});
        TriangleTerms& term = tables.terms[t];
        term.area = 0.5 * length(normal);
        // The tetrahedron of the triangle and the origin; over a closed surface the
        // tetrahedra outside it cancel, whatever the origin.
        term.volume = dot(a, cross(b, d)) / 6.0;
        whole.area += term.area;
        whole.volume += term.volume;
    }

    pairEdges(m, tables);
    summariseBlocks(m, tables);
    whole.closed = triangles > 0 && tables.paired &&
                   std::find(tables.partner.begin(), tables.partner.end(), kLoneEdge) == tables.partner.end();
}

SetMeasures measureSelection(const Model& m, const MeasureTables& tables, WorkerPool* pool) {
    const int32_t triangles = m.triangleCount;
    assert(static_cast<int64_t>(tables.terms.size()) == triangles && "tables built for another model");
    const uint8_t* attr = m.attr.data();
    int32_t selected = 0;
    for (int32_t t = 0; t < triangles; ++t) selected += attr[t] >> 7;
    if (selected == triangles) return tables.whole;
    SetMeasures s;
    if (selected == 0) return s;

    // The slices' sums are added in slice order: the same bits on any number of threads.
    std::array<SlicePart, kSlices> parts{};
    const int32_t slices = triangles < kSliceMinimum ? 1 : kSlices;
    const auto blocks = static_cast<int64_t>(tables.blocks.size());
    runSlices(pool, slices, blocks, [&](int64_t begin, int64_t end, int32_t part) {
        measureSlice(m, tables, static_cast<int32_t>(begin), static_cast<int32_t>(end), parts[part]);
    });
    FloatBox box;
    bool open = false;
    for (int32_t k = 0; k < slices; ++k) {
        box.add(parts[k].box);
        s.area += parts[k].area;
        s.volume += parts[k].volume;
        open = open || parts[k].open;
    }
    // An edge of three or more uses is open when exactly one of them is selected.
    for (size_t g = 0; !open && g + 1 < tables.manyStart.size(); ++g) {
        int32_t uses = 0;
        for (int32_t i = tables.manyStart[g]; i < tables.manyStart[g + 1]; ++i)
            uses += (attr[tables.manyUses[i]] & kSelectedBit) != 0 ? 1 : 0;
        open = uses == 1;
    }
    s.triangles = selected;
    box.storeIn(s);
    s.closed = !open;
    return s;
}
