// Fuzz target for the 3MF reader. Input starting with '<' is model text, put into
// a package here so that the fuzzer's changes reach the XML past the ZIP's CRC;
// anything else is read as a package. A refused file must leave the model byte for
// byte as it was; an accepted one must leave only in-range indices, and its export
// must read back to the same triangles, colours and groups. The fast path for rows
// must read exactly what expat alone reads.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "fuzz_support.h"
#include "model/status.h"
#include "model/threemf_file.h"
#include "model/zip_file.h"

namespace {

constexpr std::string_view kRels =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"r\" Target=\"/3D/3dmodel.model\" "
    "Type=\"http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel\"/></Relationships>";

bool putEntry(ZipWriter& zip, std::string_view name, std::span<const uint8_t> data) {
    return zip.beginEntry(name, data.size()) && zip.write(data) && zip.endEntry();
}

std::vector<uint8_t> packageOf(std::span<const uint8_t> model) {
    std::vector<uint8_t> out;
    VectorSink sink(out);
    ZipWriter zip(sink);
    const std::span<const uint8_t> rels(reinterpret_cast<const uint8_t*>(kRels.data()), kRels.size());
    FUZZ_CHECK(putEntry(zip, "_rels/.rels", rels) && putEntry(zip, "3D/3dmodel.model", model) && zip.finish());
    return out;
}

// The model's triangles by part group, in model order within a group, as
// (corners' bits, colour, group) rows: what a package of it must read back as.
std::vector<uint32_t> groupedRows(const Model& m) {
    std::vector<uint32_t> rows;
    for (int g = 0; g < 128; ++g)
        for (int32_t t = 0; t < m.triangleCount; ++t) {
            if ((m.attr[t] & ~kSelectedBit) != g) continue;
            for (int32_t v : m.corner[t].v) {
                uint32_t xyz[3];
                std::memcpy(xyz, &m.vertices[v], 12);
                rows.insert(rows.end(), xyz, xyz + 3);
            }
            rows.push_back(m.colour[t]);
            rows.push_back(static_cast<uint32_t>(g));
        }
    return rows;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::span<const uint8_t> file(data, size);
    std::vector<uint8_t> wrapped;
    if (size > 0 && data[0] == '<') {
        wrapped = packageOf(file);
        file = wrapped;
    }
    ImportedMesh fast, slow;
    const Status fastStatus = read3mf(file, fast);
    FUZZ_CHECK(read3mfWith(file, slow, false) == fastStatus);
    if (fastStatus == Status::FileLoaded) {
        FUZZ_CHECK(fast.vertices.size() == slow.vertices.size() && fast.corners.size() == slow.corners.size());
        FUZZ_CHECK(std::memcmp(fast.vertices.data(), slow.vertices.data(), 12 * fast.vertices.size()) == 0);
        FUZZ_CHECK(std::memcmp(fast.corners.data(), slow.corners.data(), 12 * fast.corners.size()) == 0);
        FUZZ_CHECK(std::equal(fast.colours.begin(), fast.colours.end(), slow.colours.begin()));
        FUZZ_CHECK(std::equal(fast.groups.begin(), fast.groups.end(), slow.groups.begin()));
        FUZZ_CHECK(fast.partNames == slow.partNames);
    }

    Model m = fuzz::freshModel();
    const std::vector<uint8_t> before = fuzz::snapshot(m, true);
    const Status status = import3mf(m, file);
    FUZZ_CHECK(status == Status::FileLoaded || status == Status::InvalidFile || status == Status::CantOpenFile);
    if (status != Status::FileLoaded) {
        FUZZ_CHECK(fuzz::snapshot(m, true) == before);
        return 0;
    }
    fuzz::checkTables(m);
    FUZZ_CHECK(m.lineCount == 0);

    std::vector<uint8_t> exported;
    VectorSink sink(exported);
    FUZZ_CHECK(write3mf(m, sink));
    Model again = fuzz::freshModel();
    FUZZ_CHECK(import3mf(again, exported) == Status::FileLoaded);
    FUZZ_CHECK(groupedRows(again) == groupedRows(m));
    return 0;
}
