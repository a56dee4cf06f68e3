// Building the edge table: points by a hash of their coordinate bits, then the
// triangle sides bucketed by their lower point (a counting sort), each bucket
// sorted by the higher point so that equal edges lie together.
#include "tools/edge_table.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <climits>
#include <cstring>

#include "render/workers.h"

namespace {

bool isNan(float x) { return x != x; }

// The key of vertex v: its coordinates with -0.0 made 0.0, so the bytes of two
// keys are equal exactly when the coordinates are, or, for a NaN kept by its bits,
// when the bits are. Returns false for a NaN coordinate unless `nanByBits`.
bool pointKey(const Model& m, int32_t v, bool nanByBits, Vec3& key) {
    const Vec3 p = m.vertices[v];
    if (!nanByBits && (isNan(p.x) || isNan(p.y) || isNan(p.z))) return false;
    // Both zeros compare equal to 0 and are written as 0.0; every other value,
    // a NaN too, keeps its bits.
    const auto zeroed = [](float x) { return x == 0.0f ? 0.0f : x; };
    key = Vec3{zeroed(p.x), zeroed(p.y), zeroed(p.z)};
    return true;
}

// Open addressing over slots of (32 bits of the hash, vertex + 1): a probe that
// meets another point is told apart by the hash bits alone, without reading that
// point's key, so most lookups touch one slot. At most half full.
void clearPointSlots(EdgeTable& t, int32_t vertices) {
    uint64_t size = 1024;
    while (size < 2 * static_cast<uint64_t>(vertices) + 2) size *= 2;
    // Slots are read at random: in a RowTable's huge pages a read rarely also
    // misses the TLB.
    if (t.pointSlots.size() != size) {
        growBuffer(t.pointSlots, size);
        t.pointSlots.resize(size);
    }
    std::fill(t.pointSlots.begin(), t.pointSlots.end(), uint64_t{0});
    t.pointShift = 64 - static_cast<unsigned>(std::countr_zero(size));
}

// The keys are hashed kAhead vertices before their lookup and their slots
// prefetched, so that the random slot reads of several vertices overlap. A slot
// whose hash bits agree is told apart by the key of its vertex, made again from
// the model (a table of keys would be as many random reads, and more memory to
// write first).
void assignPoints(EdgeTable& t, const Model& m, bool nanByBits) {
    constexpr int32_t kAhead = 16;
    const int32_t n = m.vertexCount;
    growBuffer(t.pointOf, static_cast<size_t>(n));
    clearPointSlots(t, n);
    uint64_t* slots = t.pointSlots.data();
    const uint64_t mask = t.pointSlots.size() - 1;
    const unsigned shift = t.pointShift;
    uint64_t ring[kAhead];
    Vec3 ringKey[kAhead];
    bool valid[kAhead];
    auto take = [&](int32_t v) {
        if (v >= n) return;
        const int32_t r = v % kAhead;
        valid[r] = pointKey(m, v, nanByBits, ringKey[r]);
        if (!valid[r]) return;
        ring[r] = hashCorner(ringKey[r]);
        __builtin_prefetch(&slots[ring[r] >> shift]);
    };
    for (int32_t v = 0; v < kAhead; ++v) take(v);
    for (int32_t v = 0; v < n; ++v) {
        const bool isValid = valid[v % kAhead];
        const uint64_t h = ring[v % kAhead];
        const Vec3 key = ringKey[v % kAhead];
        take(v + kAhead);
        t.pointOf[v] = v;
        if (!isValid) continue;
        const uint64_t tag = h << 32;
        for (uint64_t i = h >> shift;; i = (i + 1) & mask) {
            const uint64_t slot = slots[i];
            if (slot == 0) {
                slots[i] = tag | static_cast<uint32_t>(v + 1);
                break;
            }
            if ((slot & ~uint64_t{0xFFFFFFFF}) != tag) continue;
            const int32_t other = static_cast<int32_t>(static_cast<uint32_t>(slot)) - 1;
            Vec3 otherKey;
            pointKey(m, other, nanByBits, otherKey);  // a vertex in a slot has a key
            if (std::memcmp(&otherKey, &key, sizeof(Vec3)) == 0) {
                t.pointOf[v] = other;
                break;
            }
        }
    }
}

// Pass 1 over triangles [begin, end): the points of every corner, and how many
// sides each lower point has, counted into `count`. Returns the sides counted.
size_t countSides(EdgeTable& t, const Model& m, int32_t begin, int32_t end, int32_t* count) {
    const int32_t* pointOf = t.pointOf.data();
    int32_t* cp = t.cornerPoint.data();
    std::fill_n(count, m.vertexCount + 1, 0);
    size_t used = 0;
    for (int32_t tri = begin; tri < end; ++tri) {
        const TriCorners c = m.corner[tri];
        for (int k = 0; k < 3; ++k) {
            assert(isVertex(m, c.v[k]) && "a corner names no vertex");
            cp[3 * tri + k] = pointOf[c.v[k]];
        }
        const int32_t a = cp[3 * tri], b = cp[3 * tri + 1], d = cp[3 * tri + 2];
        if (a == b || b == d || d == a) continue;
        count[std::min(a, b)]++;
        count[std::min(b, d)]++;
        count[std::min(d, a)]++;
        used += 3;
    }
    return used;
}

// Pass 2 over triangles [begin, end): each side into its lower point's bucket at
// the cursor, which moves on.
void scatterSides(EdgeTable& t, int32_t begin, int32_t end, int32_t* cursor) {
    const int32_t* cp = t.cornerPoint.data();
    EdgeUse* out = t.uses.data();
    for (int32_t tri = begin; tri < end; ++tri) {
        const int32_t* q = cp + 3 * tri;
        if (q[0] == q[1] || q[1] == q[2] || q[2] == q[0]) {
            t.edgeOf[3 * tri] = t.edgeOf[3 * tri + 1] = t.edgeOf[3 * tri + 2] = kNoEdge;
            continue;
        }
        for (int k = 0; k < 3; ++k) {
            const int32_t a = q[k], b = q[k == 2 ? 0 : k + 1];
            out[cursor[std::min(a, b)]++] = EdgeUse{std::max(a, b), 3 * tri + k};
        }
    }
}

// Below this many triangles the sides are bucketed on one thread.
constexpr int32_t kTrianglesForTwoParts = 20000;

}  // namespace

// A counting sort, in two halves on two threads when there are: half 0 counts
// into bucket, half 1 into laterBucket; in every bucket half 0's sides come first,
// then half 1's, so each half scatters from its own cursors and the order is the
// one-thread order.
void bucketSides(EdgeTable& t, const Model& m, WorkerPool* pool) {
    assert(m.triangleCount <= INT32_MAX / 3 && "uses are numbered in 32 bits");
    const int32_t triangles = m.triangleCount;
    const int32_t vertices = m.vertexCount;
    const size_t sides = 3 * static_cast<size_t>(triangles);
    t.triangleCount = triangles;
    growBuffer(t.cornerPoint, sides);
    growBuffer(t.edgeOf, sides);
    growBuffer(t.bucket, static_cast<size_t>(vertices) + 1);
    const int32_t parts = pool != nullptr && poolThreads(pool) > 1 && triangles >= kTrianglesForTwoParts ? 2 : 1;
    if (parts == 2) growBuffer(t.laterBucket, static_cast<size_t>(vertices) + 1);
    int32_t* cursor[2] = {t.bucket.data(), parts == 2 ? t.laterBucket.data() : nullptr};
    size_t used[2] = {0, 0};
    runSlices(pool, parts, triangles, [&](int64_t begin, int64_t end, int32_t part) {
        used[part] = countSides(t, m, static_cast<int32_t>(begin), static_cast<int32_t>(end), cursor[part]);
    });
    // Bucket starts: for each point, half 0's sides, then half 1's.
    int32_t sum = 0;
    for (int32_t p = 0; p <= vertices; ++p)
        for (int32_t part = 0; part < parts; ++part) {
            const int32_t count = cursor[part][p];
            cursor[part][p] = sum;
            sum += count;
        }
    growBuffer(t.uses, used[0] + used[1]);
    runSlices(pool, parts, triangles, [&](int64_t begin, int64_t end, int32_t part) {
        scatterSides(t, static_cast<int32_t>(begin), static_cast<int32_t>(end), cursor[part]);
    });
    // The last half's cursors now stand where each bucket ends.
    if (parts == 2) t.bucket.swap(t.laterBucket);
    growBuffer(t.ends, used[0] + used[1]);
    growBuffer(t.useStart, used[0] + used[1] + 1);
}

// Uses stay in increasing order within an edge because they were scattered in
// that order and the sort keeps it (insertion sort is stable; the long sort
// breaks ties by use).
void sortEdgeBucket(EdgeUse* first, EdgeUse* last) {
    if (last - first <= 24) {
        for (EdgeUse* i = first + 1; i < last; ++i) {
            const EdgeUse x = *i;
            EdgeUse* j = i;
            for (; j > first && j[-1].high > x.high; --j) *j = j[-1];
            *j = x;
        }
        return;
    }
    std::sort(first, last, [](EdgeUse a, EdgeUse b) { return a.high != b.high ? a.high < b.high : a.use < b.use; });
}

void buildEdgeTable(EdgeTable& t, const Model& m) {
    assignPoints(t, m, false);
    bucketSides(t, m, nullptr);
    walkEdges(t, m, [](int32_t) {});
}

void buildPointIds(EdgeTable& t, const Model& m, bool nanByBits) { assignPoints(t, m, nanByBits); }

void resetEdgeIdHash(EdgeIdHash& hash, size_t expected) {
    size_t slots = 16;
    hash.shift = 60;
    while (slots < 4 * expected) {
        slots *= 2;
        --hash.shift;
    }
    hash.mask = slots - 1;
    hash.keys.assign(slots, kNoEdgeKey);
    hash.ids.resize(slots);
}
