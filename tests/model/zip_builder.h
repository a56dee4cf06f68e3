// A plain ZIP builder for the package tests, written from the format's field
// tables on top of zlib's raw deflate: stored or deflated entries, the zip64 extra
// field and end records on request, and fields that can be set wrong on purpose.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "model/bytes.h"

namespace testzip {

struct Entry {
    std::string name;
    std::string data;
    uint16_t method = 8;    // 0 stored, 8 deflated, anything else as given
    uint16_t flags = 0;     // bit 0: encrypted
    bool zip64 = false;     // sizes and offset in a zip64 extra field
    int64_t sizeDelta = 0;  // added to the declared uncompressed size
    uint32_t crcXor = 0;    // flips CRC bits
};

inline std::string deflateRaw(const std::string& data) {
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, data.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// The package; `zip64End` adds the zip64 end record and its locator.
inline std::vector<uint8_t> build(const std::vector<Entry>& entries, bool zip64End = false) {
    std::vector<uint8_t> out;
    bytes::Writer w{out};
    auto u64 = [&](uint64_t v) {
        w.u32(static_cast<uint32_t>(v));
        w.u32(static_cast<uint32_t>(v >> 32));
    };
    std::vector<uint8_t> central;
    bytes::Writer c{central};
    for (const Entry& e : entries) {
        const std::string packed = e.method == 8 ? deflateRaw(e.data) : e.data;
        const uint32_t crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(e.data.data()),
                                                         static_cast<uInt>(e.data.size()))) ^
                             e.crcXor;
        const uint64_t size = static_cast<uint64_t>(static_cast<int64_t>(e.data.size()) + e.sizeDelta);
        const uint64_t offset = out.size();
        w.u32(0x04034b50);
        w.u16(20), w.u16(e.flags), w.u16(e.method), w.u16(0), w.u16(0x21);
        w.u32(crc), w.u32(static_cast<uint32_t>(packed.size())), w.u32(static_cast<uint32_t>(size));
        w.u16(static_cast<uint16_t>(e.name.size())), w.u16(0);
        w.raw(e.name.data(), e.name.size());
        w.raw(packed.data(), packed.size());
        c.u32(0x02014b50);
        c.u16(45), c.u16(45), c.u16(e.flags), c.u16(e.method), c.u16(0), c.u16(0x21);
        c.u32(crc);
        c.u32(e.zip64 ? 0xFFFFFFFF : static_cast<uint32_t>(packed.size()));
        c.u32(e.zip64 ? 0xFFFFFFFF : static_cast<uint32_t>(size));
        c.u16(static_cast<uint16_t>(e.name.size())), c.u16(e.zip64 ? 28 : 0), c.u16(0);
        c.u16(0), c.u16(0), c.u32(0);
        c.u32(e.zip64 ? 0xFFFFFFFF : static_cast<uint32_t>(offset));
        c.raw(e.name.data(), e.name.size());
        if (e.zip64) {
            c.u16(1), c.u16(24);
            c.u32(static_cast<uint32_t>(size)), c.u32(static_cast<uint32_t>(size >> 32));
            c.u32(static_cast<uint32_t>(packed.size())), c.u32(0);
            c.u32(static_cast<uint32_t>(offset)), c.u32(0);
        }
    }
    const uint64_t directoryAt = out.size();
    w.raw(central.data(), central.size());
    if (zip64End) {
        const uint64_t recordAt = out.size();
        w.u32(0x06064b50);
        u64(44);
        w.u16(45), w.u16(45), w.u32(0), w.u32(0);
        u64(entries.size()), u64(entries.size()), u64(central.size()), u64(directoryAt);
        w.u32(0x07064b50), w.u32(0);
        u64(recordAt);
        w.u32(1);
    }
    w.u32(0x06054b50);
    w.u16(0), w.u16(0);
    w.u16(zip64End ? 0xFFFF : static_cast<uint16_t>(entries.size()));
    w.u16(zip64End ? 0xFFFF : static_cast<uint16_t>(entries.size()));
    w.u32(zip64End ? 0xFFFFFFFF : static_cast<uint32_t>(central.size()));
    w.u32(zip64End ? 0xFFFFFFFF : static_cast<uint32_t>(directoryAt));
    w.u16(0);
    return out;
}

}  // namespace testzip
