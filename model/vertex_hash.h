// Open-addressing hash table that finds a vertex by its exact 12 bytes, used to
// merge identical STL corners in linear time. It stores only indices into a
// vertex table that the caller owns; nothing is allocated per vertex.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "model/bytes.h"
#include "model/model.h"

// Each slot holds (32-bit hash << 32) | (vertex index + 1); 0 marks an empty slot.
// The stored hash lets a probe skip most mismatches without touching the vertex.
struct VertexHash {
    std::vector<uint64_t> slots;
    uint64_t mask = 0;
    int64_t count = 0;
};

// Empties the table and sizes it for about `expected` vertices.
void resetVertexHash(VertexHash& hash, int64_t expected);
// Doubles the table, keeping every entry (called when it becomes half full).
void growVertexHash(VertexHash& hash);

// Hash of the 12 bytes of a corner: a 128-bit multiply folded to 32 bits, which
// spreads the nearly equal bit patterns of neighbouring grid points.
inline uint32_t hashCorner(const Vec3& corner) {
    uint64_t a;
    uint32_t b;
    std::memcpy(&a, &corner, 8);
    std::memcpy(&b, reinterpret_cast<const uint8_t*>(&corner) + 8, 4);
    const uint64_t lo = a ^ 0x9E3779B97F4A7C15ull;
    const uint64_t hi = (static_cast<uint64_t>(b) << 32 | b) ^ 0xD6E8FEB86659FD93ull;
    const unsigned __int128 product = static_cast<unsigned __int128>(lo) * hi;
    const uint64_t h = static_cast<uint64_t>(product) ^ static_cast<uint64_t>(product >> 64);
    return static_cast<uint32_t>(h ^ (h >> 32));
}

// Starts loading the slots where the three corners at `corners` (36 bytes of
// little-endian floats) will be looked for. The importers call it a few records
// ahead, so that the random slot reads of many corners overlap.
inline void prefetchCorners(const VertexHash& hash, const uint8_t* corners) {
    Vec3 c[3];
    bytes::loadBlock32(corners, c, 3);
    for (const Vec3& p : c) __builtin_prefetch(&hash.slots[hashCorner(p) & hash.mask]);
}

// Looks for a vertex of `vertices` whose bytes equal `corner` (bit for bit, so 0.0
// and -0.0 differ). Returns its index; when there is none, records `newIndex` for
// the corner and returns -1, and the caller must store the corner at `newIndex`.
inline int32_t findOrAddVertex(VertexHash& hash, const Vec3* vertices, const Vec3& corner, int32_t newIndex) {
    if ((hash.count + 1) * 2 > static_cast<int64_t>(hash.slots.size())) growVertexHash(hash);
    const uint32_t h = hashCorner(corner);
    const uint64_t tag = static_cast<uint64_t>(h) << 32;
    uint64_t i = h & hash.mask;
    for (;;) {
        const uint64_t slot = hash.slots[i];
        if (slot == 0) {
            hash.slots[i] = tag | static_cast<uint32_t>(newIndex + 1);
            hash.count++;
            return -1;
        }
        if ((slot & 0xFFFFFFFF00000000ull) == tag) {
            const int32_t index = static_cast<int32_t>(static_cast<uint32_t>(slot) - 1);
            if (std::memcmp(&vertices[index], &corner, sizeof(Vec3)) == 0) return index;
        }
        i = (i + 1) & hash.mask;
    }
}
