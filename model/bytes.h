// Little-endian reading and writing of file fields. Every read is checked against
// the end of the bytes and reports failure instead of reading past it; blocks of
// 32-bit or 16-bit fields are copied in one go on little-endian hosts.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace bytes {

constexpr bool kLittleHost = std::endian::native == std::endian::little;

inline uint32_t loadU32(const uint8_t* p) {
    if constexpr (kLittleHost) {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    } else {
        return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
               static_cast<uint32_t>(p[3]) << 24;
    }
}
inline uint16_t loadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline int32_t loadI32(const uint8_t* p) { return static_cast<int32_t>(loadU32(p)); }
inline float loadF32(const uint8_t* p) { return std::bit_cast<float>(loadU32(p)); }

inline void storeU32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}
inline void storeU16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void storeI32(uint8_t* p, int32_t v) { storeU32(p, static_cast<uint32_t>(v)); }
inline void storeF32(uint8_t* p, float v) { storeU32(p, std::bit_cast<uint32_t>(v)); }

// Copies `count` 4-byte fields (int32 or float32) from file bytes into `dst`.
template <typename T>
void loadBlock32(const uint8_t* src, T* dst, size_t count) {
    static_assert(sizeof(T) % 4 == 0);
    const size_t words = count * (sizeof(T) / 4);
    if constexpr (kLittleHost) {
        if (words != 0) std::memcpy(dst, src, words * 4);
    } else {
        auto* out = reinterpret_cast<uint32_t*>(dst);
        for (size_t i = 0; i < words; ++i) out[i] = loadU32(src + 4 * i);
    }
}
inline void loadBlock16(const uint8_t* src, uint16_t* dst, size_t count) {
    if constexpr (kLittleHost) {
        if (count != 0) std::memcpy(dst, src, count * 2);
    } else {
        for (size_t i = 0; i < count; ++i) dst[i] = loadU16(src + 2 * i);
    }
}

// Copies `count` 16-bit fields into file bytes at `dst`.
inline void storeBlock16(uint8_t* dst, const uint16_t* src, size_t count) {
    if constexpr (kLittleHost) {
        if (count != 0) std::memcpy(dst, src, count * 2);
    } else {
        for (size_t i = 0; i < count; ++i) storeU16(dst + 2 * i, src[i]);
    }
}

// Asks the system to back the big buffer [p, p + size) with 2 MiB pages, before
// anything touches it: each fresh 4 KiB page costs a fault, and for files of many
// megabytes those faults take longer than the copying. Buffers of a few
// megabytes come fresh from the system too, as the heap hands big freed blocks
// back; only buffers under two large pages are left alone.
void adviseLargePages(void* p, size_t size);
// Maps in, with one system call, the pages of the big buffer [p, p + size) that is
// about to be written whole. On virtual machines where each page fault is a trip
// to the host, faulting a few megabytes in page by page takes ten times as long as
// writing them. Where the system cannot do it the pages fault in as they are
// written; buffers under two large pages are left alone.
void populatePages(void* p, size_t size);
// Reserves room for a file image of `size` bytes, with the advice above.
void reserveImage(std::vector<uint8_t>& out, size_t size);

// A cursor over file bytes. Each read returns false, and leaves the cursor where
// it was, when fewer bytes remain than the field needs.
struct Reader {
    std::span<const uint8_t> data;
    size_t pos = 0;

    size_t remaining() const { return data.size() - pos; }
    bool has(uint64_t n) const { return n <= remaining(); }
    const uint8_t* here() const { return data.data() + pos; }
    bool skip(uint64_t n) {
        if (!has(n)) return false;
        pos += static_cast<size_t>(n);
        return true;
    }
    bool readI32(int32_t& out) {
        if (!has(4)) return false;
        out = loadI32(here());
        pos += 4;
        return true;
    }
    bool readU16(uint16_t& out) {
        if (!has(2)) return false;
        out = loadU16(here());
        pos += 2;
        return true;
    }
    bool readF32(float& out) {
        if (!has(4)) return false;
        out = loadF32(here());
        pos += 4;
        return true;
    }
};

// Appends little-endian fields to a byte vector.
struct Writer {
    std::vector<uint8_t>& out;

    void raw(const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        if (n >= 64) {
            out.insert(out.end(), b, b + n);  // whole blocks: one copy, no zero fill
        } else {
            const size_t at = out.size();
            out.resize(at + n);
            for (size_t i = 0; i < n; ++i) out[at + i] = b[i];
        }
    }
    void u32(uint32_t v) {
        const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                              static_cast<uint8_t>(v >> 24)};
        raw(b, 4);
    }
    void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
    void f32(float v) { u32(std::bit_cast<uint32_t>(v)); }
    void u16(uint16_t v) {
        const uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
        raw(b, 2);
    }
    // `count` rows of 4-byte fields (int32 or float32), as one block.
    template <typename T>
    void block32(const T* rows, size_t count) {
        static_assert(sizeof(T) % 4 == 0);
        if constexpr (kLittleHost) {
            raw(rows, count * sizeof(T));
        } else {
            const auto* words = reinterpret_cast<const uint32_t*>(rows);
            for (size_t i = 0; i < count * (sizeof(T) / 4); ++i) u32(words[i]);
        }
    }
    void block16(const uint16_t* rows, size_t count) {
        if constexpr (kLittleHost) {
            raw(rows, count * 2);
        } else {
            for (size_t i = 0; i < count; ++i) u16(rows[i]);
        }
    }
};

}  // namespace bytes
