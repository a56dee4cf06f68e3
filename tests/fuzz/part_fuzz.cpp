// Fuzz target for part loading: checkPart, then commitPart onto a start-up model.
// A refused file must leave the model byte for byte as it was; an accepted one
// must append exactly its rows, leave the old rows alone, keep every index in
// range, and save as a part file that loads again.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "fuzz_support.h"
#include "model/part_file.h"
#include "model/status.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> file(data, size);
    Model m = fuzz::freshModel();
    const int group = static_cast<int>(size % kPartGroups);
    const std::vector<uint8_t> before = fuzz::snapshot(m, false);
    const int32_t v0 = m.vertexCount;
    const int32_t t0 = m.triangleCount;

    PartLayout layout;
    const Status status = checkPart(file, m, layout);
    if (status != Status::None) {
        FUZZ_CHECK(status == Status::NotKvFile || status == Status::InvalidFile);
        FUZZ_CHECK(fuzz::snapshot(m, false) == before);
        return 0;
    }
    FUZZ_CHECK(hasKvMagic(file));
    commitPart(m, file, layout, group);
    fuzz::checkTables(m);
    FUZZ_CHECK(m.vertexCount == v0 + layout.header.vertexCount);
    FUZZ_CHECK(m.triangleCount == t0 + layout.header.triangleCount);

    // The rows that were there before are unchanged (the snapshot starts with the
    // 20-byte header and then the vertex rows).
    FUZZ_CHECK(std::memcmp(m.vertices.data(), before.data() + 20, 12 * static_cast<size_t>(v0)) == 0);
    Model original = fuzz::freshModel();
    for (int32_t t = 0; t < t0; ++t) {
        FUZZ_CHECK(std::memcmp(&m.corner[t], &original.corner[t], sizeof(TriCorners)) == 0);
        FUZZ_CHECK(m.attr[t] == original.attr[t] && m.colour[t] == original.colour[t]);
    }
    for (int32_t t = t0; t < m.triangleCount; ++t) {
        FUZZ_CHECK(m.attr[t] == static_cast<uint8_t>(group));
        for (int32_t v : m.corner[t].v) FUZZ_CHECK(v >= v0);
        if (!layout.hasColours) FUZZ_CHECK(m.colour[t] == m.currentColour);
    }

    // Selecting what came in and saving it as a part gives a file that loads.
    for (int32_t t = t0; t < m.triangleCount; ++t) m.attr[t] |= kSelectedBit;
    const std::vector<uint8_t> part = writePart(m);
    Model target = fuzz::freshModel();
    PartLayout partLayout;
    FUZZ_CHECK(checkPart(part, target, partLayout) == Status::None);
    FUZZ_CHECK(partLayout.header.triangleCount == layout.header.triangleCount);
    FUZZ_CHECK(partLayout.header.vertexCount <= layout.header.vertexCount);
    commitPart(target, part, partLayout, 0);
    fuzz::checkTables(target);
    return 0;
}
