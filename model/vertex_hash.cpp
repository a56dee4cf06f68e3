// Sizing and growth of the vertex hash table.
#include "model/vertex_hash.h"

#include <algorithm>
#include <bit>

namespace {

constexpr uint64_t kMinSlots = 1024;

// A table of `size` (a power of two) empty slots, backed by large pages when big.
void freshSlots(VertexHash& hash, uint64_t size) {
    std::vector<uint32_t> fresh;
    fresh.reserve(size);
    bytes::adviseLargePages(fresh.data(), size * sizeof(uint32_t));
    fresh.resize(size, 0);
    hash.slots.swap(fresh);
    hash.mask = size - 1;
    hash.shift = 64 - static_cast<unsigned>(std::countr_zero(size));
}

}  // namespace

void resetVertexHash(VertexHash& hash, int64_t expected) {
    uint64_t size = kMinSlots;
    while (static_cast<int64_t>(size) < expected * 4) size *= 2;
    freshSlots(hash, size);
    hash.count = 0;
}

void growVertexHash(VertexHash& hash, const Vec3* rows) {
    std::vector<uint32_t> old;
    old.swap(hash.slots);
    freshSlots(hash, std::max<uint64_t>(kMinSlots, old.size() * 2));
    for (const uint32_t slot : old) {
        if (slot == 0) continue;
        uint64_t i = homeSlot(hash, hashCorner(rows[slot - 1]));
        while (hash.slots[i] != 0) i = (i + 1) & hash.mask;
        hash.slots[i] = slot;
    }
}
