// OBJ as bytes: reading the geometry, groups, material colours and lines of an OBJ
// text (with the text of its material library) into an ImportedMesh, and writing a
// model as OBJ text plus the material library of its colours. No file-system access.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "model/mesh_import.h"
#include "model/model.h"
#include "model/status.h"

// The material library the OBJ text names: the rest of its first "mtllib" line,
// trimmed; empty when there is none.
std::string objMaterialLibrary(std::span<const uint8_t> obj);

// Reads OBJ text into `mesh` (cleared first). `mtl` is the text of the material
// library, possibly empty. Kept: "v" (x y z; r g b after them become vertex colours
// when every vertex has them), "f" in any of the v, v/vt, v//vn, v/vt/vn forms with
// absolute or negative (relative) indices, polygons fanned in order when convex and
// ear-clipped in their dominant plane otherwise, "l" as lines, "o"/"g" names as part
// groups (the first 100 distinct names in order; faces under later names go to group
// 0), "usemtl" with the material's Kd as the colour. Anything else is skipped.
// Returns Status::FileLoaded, or Status::InvalidFile for bad syntax, an index out of
// range, a coordinate that is not finite or counts the model cannot hold; the mesh
// is then not to be used.
Status readObj(std::span<const uint8_t> obj, std::span<const uint8_t> mtl, ImportedMesh& mesh);

struct ObjText {
    RowTable<uint8_t> obj;
    RowTable<uint8_t> mtl;
};

// The model as OBJ text naming `mtlFileName` as its material library, and that
// library: every vertex in order (floats in their shortest round-trip form), then
// per part group an "o" with its name and its triangles with one material per
// colour word, then the lines. Groups are written in number order with every group
// below the highest one used, so that they come back with their numbers; a name
// that is empty, unusable in the text or repeated goes out as "part<g>". Triangles
// keep their order within a group.
ObjText writeObj(const Model& model, const std::string& mtlFileName);
