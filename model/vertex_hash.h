// Open-addressing hash table that finds a vertex by its exact 12 bytes, used to
// merge identical corners in linear time. Its slots hold only indices into a
// vertex table that the caller owns, so a slot takes four bytes and a probe
// compares with the vertex itself; nothing is allocated per vertex.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "model/bytes.h"
#include "model/model.h"

// Each slot holds a vertex index + 1; 0 marks an empty slot. A corner's first
// slot is given by the top bits of its hash. The table is kept at most half full,
// and sized so that the expected vertices fill a quarter of it: most probes then
// end at their first slot.
struct VertexHash {
    std::vector<uint32_t> slots;
    uint64_t mask = 0;   // slots.size() - 1
    unsigned shift = 0;  // 64 - log2(slots.size())
    int64_t count = 0;
};

// Empties the table and sizes it for about `expected` vertices.
void resetVertexHash(VertexHash& hash, int64_t expected);
// Doubles the table, placing every stored index again by the bytes of its row of
// `rows` (called when the table would become more than half full).
void growVertexHash(VertexHash& hash, const Vec3* rows);

// Hash of the 12 bytes of a corner: the two halves multiplied by odd constants and
// combined, so that the top bits, which pick the slot, depend on every input bit
// (Fibonacci hashing); neighbouring grid points land far apart.
// hashBytes takes the 12 bytes where they lie, as they are held in memory.
inline uint64_t hashBytes(const uint8_t* p) {
    uint64_t a;
    uint32_t b;
    std::memcpy(&a, p, 8);
    std::memcpy(&b, p + 8, 4);
    return a * 0x9E3779B97F4A7C15ull ^ (static_cast<uint64_t>(b) + 0x632BE59BD9B4E019ull) * 0xD6E8FEB86659FD93ull;
}
inline uint64_t hashCorner(const Vec3& corner) { return hashBytes(reinterpret_cast<const uint8_t*>(&corner)); }

inline uint64_t homeSlot(const VertexHash& hash, uint64_t h) { return h >> hash.shift; }

// Looks for a row of `rows` whose bytes equal `corner` (bit for bit, so 0.0 and
// -0.0 differ, and a NaN equals the NaN of the same bits), given its hashCorner.
// Returns its index; when there is none, records `newIndex` for the corner and
// returns -1, and the caller must store the corner at rows[newIndex] before the
// next call.
// findOrAddBytes takes the corner's 12 bytes where they lie, as a Vec3 holds them.
inline int32_t findOrAddBytes(VertexHash& hash, const Vec3* rows, const uint8_t* corner, uint64_t h, int32_t newIndex) {
    for (uint64_t i = homeSlot(hash, h);; i = (i + 1) & hash.mask) {
        const uint32_t slot = hash.slots[i];
        if (slot != 0) {
            if (std::memcmp(&rows[slot - 1], corner, sizeof(Vec3)) == 0) return static_cast<int32_t>(slot - 1);
            continue;
        }
        if ((hash.count + 1) * 2 > static_cast<int64_t>(hash.slots.size())) {
            growVertexHash(hash, rows);
            for (i = homeSlot(hash, h); hash.slots[i] != 0; i = (i + 1) & hash.mask) {}
        }
        hash.slots[i] = static_cast<uint32_t>(newIndex) + 1;
        hash.count++;
        return -1;
    }
}

inline int32_t findOrAddHashed(VertexHash& hash, const Vec3* rows, const Vec3& corner, uint64_t h, int32_t newIndex) {
    return findOrAddBytes(hash, rows, reinterpret_cast<const uint8_t*>(&corner), h, newIndex);
}

inline int32_t findOrAddVertex(VertexHash& hash, const Vec3* rows, const Vec3& corner, int32_t newIndex) {
    return findOrAddHashed(hash, rows, corner, hashCorner(corner), newIndex);
}

// The hashes of the three corners of STL records, taken a few records before the
// record is merged, with the slots they point at prefetched meanwhile: each corner
// is hashed once, and the random slot reads of several records overlap.
class CornerLookahead {
public:
    static constexpr int64_t kAhead = 8;
    static constexpr int64_t kRecordBytes = 50;  // normal, three corners, attribute word
    static constexpr int64_t kCornersAt = 12;

    // `records`: `count` STL records.
    CornerLookahead(const VertexHash& hash, const uint8_t* records, int64_t count)
        : hash_(hash), records_(records), count_(count) {
        for (int64_t r = 0; r < kAhead; ++r) take(r);
    }
    // The corners of record r and their hashes; called for r = 0, 1, 2, ... in turn.
    void next(int64_t r, Vec3 (&corners)[3], uint64_t (&hashes)[3]) {
        bytes::loadBlock32(records_ + kRecordBytes * r + kCornersAt, corners, 3);
        for (int c = 0; c < 3; ++c) hashes[c] = ring_[r % kAhead][c];
        take(r + kAhead);
    }

private:
    void take(int64_t r) {
        if (r >= count_) return;
        const uint8_t* record = records_ + kRecordBytes * r;
        __builtin_prefetch(record + kRecordBytes * 8 * kAhead);  // the records stream in well ahead
        // On a little-endian host the file bytes are the corners' bytes: hashed where
        // they lie, not through a copy the load would have to wait for.
        Vec3 c[3];
        if constexpr (!bytes::kLittleHost) bytes::loadBlock32(record + kCornersAt, c, 3);
        for (int k = 0; k < 3; ++k) {
            const uint64_t h = bytes::kLittleHost ? hashBytes(record + kCornersAt + 12 * k) : hashCorner(c[k]);
            ring_[r % kAhead][k] = h;
            __builtin_prefetch(&hash_.slots[homeSlot(hash_, h)]);
        }
    }

    const VertexHash& hash_;
    const uint8_t* records_;
    int64_t count_;
    uint64_t ring_[kAhead][3] = {};
};
