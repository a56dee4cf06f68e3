// Fuzz target for the STL import, binary and ASCII: the model must match a plain
// linear-search import of the same records, keep every index in range, and stay
// byte for byte as it was when the file is refused. The progress callback cancels
// at a point chosen from the input.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "fuzz_support.h"
#include "model/bytes.h"
#include "model/status.h"
#include "model/stl_file.h"

namespace {

struct Expected {
    std::vector<Vec3> vertices;
    std::vector<TriCorners> corners;
    std::vector<uint16_t> colours;
};

// The first `records` records of binary STL bytes, merged by searching every
// earlier vertex for the same 12 bytes.
Expected linearImport(std::span<const uint8_t> stl, int64_t records) {
    Expected e;
    for (int64_t i = 0; i < records; ++i) {
        const uint8_t* r = stl.data() + kStlHeaderBytes + kStlRecordBytes * static_cast<size_t>(i);
        TriCorners tri;
        for (int c = 0; c < 3; ++c) {
            Vec3 p;
            std::memcpy(&p, r + 12 + 12 * c, 12);
            int32_t found = -1;
            for (size_t v = 0; v < e.vertices.size() && found < 0; ++v)
                if (std::memcmp(&e.vertices[v], &p, 12) == 0) found = static_cast<int32_t>(v);
            if (found < 0) {
                found = static_cast<int32_t>(e.vertices.size());
                e.vertices.push_back(p);
            }
            tri.v[c] = found;
        }
        e.corners.push_back(tri);
        e.colours.push_back(bytes::loadU16(r + 48));
    }
    return e;
}

void checkMatches(const Model& m, const Expected& e) {
    FUZZ_CHECK(static_cast<size_t>(m.vertexCount) == e.vertices.size());
    FUZZ_CHECK(static_cast<size_t>(m.triangleCount) == e.corners.size());
    FUZZ_CHECK(m.vertexCount == 0 || std::memcmp(m.vertices.data(), e.vertices.data(), 12 * e.vertices.size()) == 0);
    for (size_t t = 0; t < e.corners.size(); ++t) {
        for (int c = 0; c < 3; ++c) FUZZ_CHECK(m.corner[t].v[c] == e.corners[t].v[c]);
        FUZZ_CHECK(m.colour[t] == e.colours[t]);
        FUZZ_CHECK(m.attr[t] == 0);
    }
    FUZZ_CHECK(m.lineCount == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> file(data, size);
    // Cancel at the first, second or third progress call, or never: taken from the
    // last byte so that the file itself stays as the fuzzer made it.
    const int cancelAt = size == 0 ? -1 : (data[size - 1] & 3) - 1;
    int calls = 0;
    int32_t lastIndex = -1;
    const ImportProgress progress = [&](int32_t index, int32_t count) {
        FUZZ_CHECK(index % 128 == 0 && index > lastIndex && index < count);
        lastIndex = index;
        return calls++ == cancelAt;
    };

    Model m = fuzz::freshModel();
    const std::vector<uint8_t> before = fuzz::snapshot(m, false);
    const Status status = importStl(m, file, progress);
    FUZZ_CHECK(status == Status::InvalidFile || status == Status::None || status == Status::Canceled ||
               status == Status::FileLoaded);
    if (status == Status::InvalidFile || status == Status::None) {
        FUZZ_CHECK(fuzz::snapshot(m, false) == before);
        return 0;
    }
    fuzz::checkTables(m);

    std::vector<uint8_t> converted;
    const std::span<const uint8_t> stl = binaryStlBytes(file, converted);
    FUZZ_CHECK(stl.size() >= kStlHeaderBytes);
    const int64_t count = bytes::loadI32(stl.data() + 80);
    const int64_t complete = static_cast<int64_t>((stl.size() - kStlHeaderBytes) / kStlRecordBytes);
    int64_t records = std::min(count, complete);
    if (status == Status::Canceled) records = std::min<int64_t>(records, 128 * int64_t{cancelAt});
    checkMatches(m, linearImport(stl, records));

    // The export of what came in imports back to the same tables.
    const std::vector<uint8_t> exported = writeStl(m);
    FUZZ_CHECK(hasBinaryStlSize(exported));
    Model again = fuzz::freshModel();
    const Status againStatus = importStl(again, exported, nullptr);
    if (m.triangleCount == 0) {
        FUZZ_CHECK(againStatus == Status::InvalidFile || againStatus == Status::None);
    } else {
        FUZZ_CHECK(againStatus == Status::FileLoaded);
        checkMatches(again, linearImport(stl, records));
    }
    return 0;
}
