// PLY as bytes: reading ASCII and binary (little- and big-endian) PLY into an
// ImportedMesh, and writing a model as binary little-endian PLY with per-face
// colours and part groups. No file-system access.
#pragma once

#include <cstdint>
#include <span>

#include "model/byte_sink.h"
#include "model/mesh_import.h"
#include "model/model.h"
#include "model/status.h"

// True when the bytes start with the PLY magic line ("ply" and a line end).
bool hasPlyMagic(std::span<const uint8_t> file);

// Reads a PLY file into `mesh` (cleared first). Kept: the "vertex" element's x, y, z
// (any numeric type; a vertex element without all three is refused), the "face" element's vertex_indices (or
// vertex_index) list of any types, polygons fanned in order when convex and ear-clipped otherwise, red, green, blue of
// faces or else of vertices (integer types as 0-255, float types as 0-1), the face property "part" as the part group
// (0-99, else 0), and the "edge" element's vertex1, vertex2 as lines. Other elements and properties are skipped by
// their declared types. Returns Status::FileLoaded, or Status::InvalidFile for a
// bad header, data cut short, counts past the end of the file, an index out of
// range or a coordinate that is not finite; the mesh is then not to be used.
Status readPly(std::span<const uint8_t> file, ImportedMesh& mesh);

// The model as binary little-endian PLY: every vertex (float x, y, z), every
// triangle (uchar count, int indices, uchar red, green, blue, uchar part), and the
// lines as an "edge" element (int vertex1, vertex2) when there are any.
RowTable<uint8_t> writePly(const Model& model);
// The same bytes given to `sink` a buffer at a time, so that a save never holds
// the whole file; false when the sink refused bytes.
bool writePly(const Model& model, ByteSink& sink);
