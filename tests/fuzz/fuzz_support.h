// Shared checks for the libFuzzer targets: a check that aborts with a message (so
// the fuzzer records the input), a byte snapshot of a model, and the table
// invariants that every loader must keep.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "model/kv_file.h"
#include "model/mesh_import.h"
#include "model/model.h"

#define FUZZ_CHECK(cond)                                                                  \
    do {                                                                                  \
        if (!(cond)) {                                                                    \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
            std::abort();                                                                 \
        }                                                                                 \
    } while (0)

namespace fuzz {

// The start-up model, as a fresh editor holds it.
inline Model freshModel() {
    Model m;
    initModel(m);
    return m;
}

// Every byte that a save would write: equal snapshots mean an unchanged model.
inline std::vector<uint8_t> snapshot(const Model& m, bool modelColours) { return writeKorv(m, modelColours); }

// Counts within the capacities and the tables, and every vertex index of a
// triangle or line inside 0 .. vertexCount - 1.
inline void checkTables(const Model& m) {
    FUZZ_CHECK(m.vertexCount >= 0 && m.triangleCount >= 0 && m.lineCount >= 0);
    FUZZ_CHECK(m.vertexCount <= m.vertexCapacity && m.triangleCount <= m.triangleCapacity &&
               m.lineCount <= m.lineCapacity);
    FUZZ_CHECK(m.vertices.size() == static_cast<size_t>(m.vertexCapacity) + 1);
    FUZZ_CHECK(m.projected.size() == m.vertices.size() && m.vertexMark.size() == m.vertices.size());
    FUZZ_CHECK(m.corner.size() == static_cast<size_t>(m.triangleCapacity) + 1);
    FUZZ_CHECK(m.attr.size() == m.corner.size() && m.colour.size() == m.corner.size() &&
               m.normal.size() == m.corner.size());
    FUZZ_CHECK(m.lines.size() == static_cast<size_t>(m.lineCapacity) + 1);
    for (int32_t t = 0; t < m.triangleCount; ++t)
        for (int32_t v : m.corner[t].v) FUZZ_CHECK(v >= 0 && v < m.vertexCount);
    for (int32_t l = 0; l < m.lineCount; ++l)
        for (int32_t v : m.lines[l].v) FUZZ_CHECK(v >= 0 && v < m.vertexCount);
}

// A mesh a reader accepted: it passes the import check, and a start-up model that
// takes it keeps sound tables.
inline Model committed(ImportedMesh& mesh) {
    FUZZ_CHECK(checkImportedMesh(mesh));
    Model m = freshModel();
    commitImportedMesh(m, mesh);
    checkTables(m);
    return m;
}

}  // namespace fuzz
