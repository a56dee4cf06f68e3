// Fuzz target for the PLY reader (ASCII and both binary byte orders). An accepted
// mesh must pass the import check and keep the model's tables sound, and its PLY
// export must read back to the same tables.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "fuzz_support.h"
#include "model/mesh_import.h"
#include "model/ply_file.h"
#include "model/status.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ImportedMesh mesh;
    const Status status = readPly(std::span<const uint8_t>(data, size), mesh);
    FUZZ_CHECK(status == Status::FileLoaded || status == Status::InvalidFile);
    if (status != Status::FileLoaded) return 0;
    const Model m = fuzz::committed(mesh);

    const RowTable<uint8_t> written = writePly(m);
    ImportedMesh again;
    FUZZ_CHECK(readPly(written, again) == Status::FileLoaded);
    const Model back = fuzz::committed(again);
    FUZZ_CHECK(fuzz::snapshot(back, true) == fuzz::snapshot(m, true));
    return 0;
}
