// Building the edge table: points by a hash of their coordinate bits, then the
// triangle sides bucketed by their lower point (a counting sort), each bucket
// sorted by the higher point so that equal edges lie together.
#include "tools/edge_table.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <climits>
#include <cstring>

#include "model/bytes.h"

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
    if (t.pointSlots.capacity() < size) {
        // Slots are read at random: in huge pages a read rarely also misses the TLB.
        std::vector<uint64_t>().swap(t.pointSlots);
        t.pointSlots.reserve(size);
        bytes::adviseLargePages(t.pointSlots.data(), size * sizeof(uint64_t));
    }
    t.pointSlots.resize(size);
    std::fill(t.pointSlots.begin(), t.pointSlots.end(), uint64_t{0});
    t.pointShift = 64 - static_cast<unsigned>(std::countr_zero(size));
}

// The keys are hashed kAhead vertices before their lookup and their slots
// prefetched, so that the random slot reads of several vertices overlap.
void assignPoints(EdgeTable& t, const Model& m, bool nanByBits) {
    constexpr int32_t kAhead = 16;
    const int32_t n = m.vertexCount;
    growBuffer(t.pointOf, static_cast<size_t>(n));
    growBuffer(t.pointKeys, static_cast<size_t>(n));
    clearPointSlots(t, n);
    Vec3* keys = t.pointKeys.data();
    uint64_t* slots = t.pointSlots.data();
    const uint64_t mask = t.pointSlots.size() - 1;
    const unsigned shift = t.pointShift;
    uint64_t ring[kAhead];
    bool valid[kAhead];
    auto take = [&](int32_t v) {
        if (v >= n) return;
        Vec3 key;
        valid[v % kAhead] = pointKey(m, v, nanByBits, key);
        if (!valid[v % kAhead]) return;
        keys[v] = key;
        ring[v % kAhead] = hashCorner(key);
        __builtin_prefetch(&slots[ring[v % kAhead] >> shift]);
    };
    for (int32_t v = 0; v < kAhead; ++v) take(v);
    for (int32_t v = 0; v < n; ++v) {
        const bool isValid = valid[v % kAhead];
        const uint64_t h = ring[v % kAhead];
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
            const int32_t other = static_cast<int32_t>(static_cast<uint32_t>(slot)) - 1;
            if ((slot & ~uint64_t{0xFFFFFFFF}) == tag && std::memcmp(&keys[other], &keys[v], sizeof(Vec3)) == 0) {
                t.pointOf[v] = other;
                break;
            }
        }
    }
}

// Sorts one bucket by higher point; uses stay in increasing order within an edge
// because they were scattered in that order and the sort is stable.
void sortBucket(EdgeUse* first, EdgeUse* last) {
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

}  // namespace

void buildEdgeTable(EdgeTable& t, const Model& m) {
    assert(m.triangleCount <= INT32_MAX / 3 && "uses are numbered in 32 bits");
    const int32_t triangles = m.triangleCount;
    const int32_t vertices = m.vertexCount;
    const size_t sides = 3 * static_cast<size_t>(triangles);
    t.triangleCount = triangles;
    assignPoints(t, m, false);
    growBuffer(t.cornerPoint, sides);
    growBuffer(t.edgeOf, sides);
    growBuffer(t.bucket, static_cast<size_t>(vertices) + 1);
    std::fill_n(t.bucket.begin(), vertices + 1, 0);

    // Pass 1: the points of every corner, and how many sides each lower point has.
    int32_t* bucket = t.bucket.data();
    int32_t* cp = t.cornerPoint.data();
    size_t used = 0;
    for (int32_t tri = 0; tri < triangles; ++tri) {
        const TriCorners c = m.corner[tri];
        for (int k = 0; k < 3; ++k) {
            assert(isVertex(m, c.v[k]) && "a corner names no vertex");
            cp[3 * tri + k] = t.pointOf[c.v[k]];
        }
        const int32_t a = cp[3 * tri], b = cp[3 * tri + 1], d = cp[3 * tri + 2];
        if (a == b || b == d || d == a) continue;
        bucket[std::min(a, b)]++;
        bucket[std::min(b, d)]++;
        bucket[std::min(d, a)]++;
        used += 3;
    }
    // Bucket starts, then pass 2 scatters each side into its lower point's bucket.
    int32_t sum = 0;
    for (int32_t p = 0; p <= vertices; ++p) {
        const int32_t count = bucket[p];
        bucket[p] = sum;
        sum += count;
    }
    growBuffer(t.uses, used);
    EdgeUse* out = t.uses.data();
    for (int32_t tri = 0; tri < triangles; ++tri) {
        const int32_t* q = cp + 3 * tri;
        if (q[0] == q[1] || q[1] == q[2] || q[2] == q[0]) {
            t.edgeOf[3 * tri] = t.edgeOf[3 * tri + 1] = t.edgeOf[3 * tri + 2] = kNoEdge;
            continue;
        }
        for (int k = 0; k < 3; ++k) {
            const int32_t a = q[k], b = q[k == 2 ? 0 : k + 1];
            out[bucket[std::min(a, b)]++] = EdgeUse{std::max(a, b), 3 * tri + k};
        }
    }
    // Each bucket now ends where the next begins; sorted, its runs of one higher
    // point are the edges.
    growBuffer(t.ends, used);
    growBuffer(t.useStart, used + 1);
    int32_t edges = 0;
    int32_t begin = 0;
    for (int32_t p = 0; p < vertices; ++p) {
        const int32_t end = bucket[p];
        if (end == begin) continue;
        sortBucket(out + begin, out + end);
        for (int32_t i = begin; i < end;) {
            const int32_t high = out[i].high;
            t.ends[edges] = EdgeEnds{p, high};
            t.useStart[edges] = i;
            for (; i < end && out[i].high == high; ++i) t.edgeOf[out[i].use] = edges;
            ++edges;
        }
        begin = end;
    }
    t.useStart[edges] = begin;
    t.edgeCount = edges;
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
