// Sizing and growth of the vertex hash table.
#include "model/vertex_hash.h"

#include <algorithm>

namespace {

void placeAll(std::vector<uint64_t>& slots, uint64_t mask, const std::vector<uint64_t>& old) {
    for (const uint64_t slot : old) {
        if (slot == 0) continue;
        uint64_t i = (slot >> 32) & mask;
        while (slots[i] != 0) i = (i + 1) & mask;
        slots[i] = slot;
    }
}

}  // namespace

void resetVertexHash(VertexHash& hash, int64_t expected) {
    uint64_t size = 1024;
    while (static_cast<int64_t>(size) < expected * 2) size *= 2;
    std::vector<uint64_t> fresh;
    fresh.reserve(size);
    bytes::adviseLargePages(fresh.data(), size * sizeof(uint64_t));
    fresh.resize(size, 0);
    hash.slots.swap(fresh);
    hash.mask = size - 1;
    hash.count = 0;
}

void growVertexHash(VertexHash& hash) {
    const uint64_t size = std::max<uint64_t>(1024, hash.slots.size() * 2);
    std::vector<uint64_t> old;
    old.reserve(size);
    bytes::adviseLargePages(old.data(), size * sizeof(uint64_t));
    old.resize(size, 0);
    old.swap(hash.slots);
    hash.mask = size - 1;
    placeAll(hash.slots, hash.mask, old);
}
