// Fuzz target for the OBJ reader: the bytes before the first NUL are the OBJ text,
// those after it the material library. An accepted mesh must pass the import
// check and keep the model's tables sound, and its OBJ export must read back to
// the same vertices (bit for bit) and triangles, group by group.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "fuzz_support.h"
#include "model/mesh_import.h"
#include "model/obj_file.h"
#include "model/status.h"

namespace {

void checkSame(const Model& a, const Model& b) {
    FUZZ_CHECK(a.vertexCount == b.vertexCount && a.triangleCount == b.triangleCount && a.lineCount == b.lineCount);
    FUZZ_CHECK(a.vertexCount == 0 || std::memcmp(a.vertices.data(), b.vertices.data(), 12 * a.vertexCount) == 0);
    // The export writes the triangles group by group, each group's in order.
    int32_t i = 0;
    for (int g = 0; g < kPartGroups; ++g)
        for (int32_t t = 0; t < a.triangleCount; ++t) {
            if (a.attr[t] != g) continue;
            for (int c = 0; c < 3; ++c) FUZZ_CHECK(b.corner[i].v[c] == a.corner[t].v[c]);
            FUZZ_CHECK(b.colour[i] == a.colour[t] && b.attr[i] == a.attr[t]);
            ++i;
        }
    FUZZ_CHECK(i == a.triangleCount);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> input(data, size);
    const auto* nul = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    const size_t objBytes = nul ? static_cast<size_t>(nul - data) : size;
    const std::span<const uint8_t> obj = input.first(objBytes);
    const std::span<const uint8_t> mtl = nul ? input.subspan(objBytes + 1) : std::span<const uint8_t>();

    ImportedMesh mesh;
    const Status status = readObj(obj, mtl, mesh);
    FUZZ_CHECK(status == Status::FileLoaded || status == Status::InvalidFile);
    if (status != Status::FileLoaded) return 0;
    const Model m = fuzz::committed(mesh);

    const ObjText text = writeObj(m, "m.mtl");
    ImportedMesh again;
    FUZZ_CHECK(readObj(text.obj, text.mtl, again) == Status::FileLoaded);
    const Model back = fuzz::committed(again);
    checkSame(m, back);
    return 0;
}
