// 3MF packages as bytes: reading the model part of a package (a ZIP holding XML,
// parsed by expat as it is inflated) into an ImportedMesh, and writing the model as
// a package to a byte sink. The file-level wrappers at the end go through the safe
// file writer. Knows nothing of the menus.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "model/byte_sink.h"
#include "model/mesh_import.h"
#include "model/model.h"
#include "model/status.h"

// The package's inflated model part may be at most this many times the package's
// size: a package that claims more (a zip bomb) is refused before anything is
// allocated for it. Real model parts inflate to a tenth of that or less.
constexpr uint64_t kMaxInflateRatio = 32;
// The mesh a package expands to (objects placed several times by components and
// build items) may take at most this many times the package's size in the model's
// tables, plus kMeshAllowance for the smallest packages.
constexpr uint64_t kMaxMeshRatio = 32;
constexpr uint64_t kMeshAllowance = uint64_t{1} << 20;

// The colour given to triangles without a colour: the model's start colour.
constexpr ColourWord kUncolouredWord = 0x294A;

// True when the bytes start like a ZIP package (a local file header).
bool hasZipMagic(std::span<const uint8_t> file);

// Reads the model part named by the package's start relationship (_rels/.rels), or
// 3D/3dmodel.model when there is none, into `mesh`: every build item's object with
// its transform, objects becoming part groups in order of first placement (their
// names as part names), colours from base materials and colour groups, the unit
// scaled to millimetres. Status::FileLoaded, Status::InvalidFile for any damage, or
// Status::CantOpenFile when the memory cannot be had (the mesh is then in no
// particular state). The caller still checks the mesh.
Status read3mf(std::span<const uint8_t> file, ImportedMesh& mesh);
// The same; `fastRows` false reads every vertex and triangle through expat instead
// of the fast path for rows in their plain form, which must give the same result.
Status read3mfWith(std::span<const uint8_t> file, ImportedMesh& mesh, bool fastRows);

// Writes the model as a 3MF package: one object per used part group, named after
// it, colours as base materials, millimetres, coordinates in the shortest form that
// reads back to the same float. False when the sink refused bytes.
bool write3mf(const Model& model, ByteSink& sink);

// The colour a colour word is written as, "#RRGGBB", and back: each 5-bit channel
// widens to 8 bits by repeating its top bits; bit 15, which no channel holds, is
// carried in the lowest bit of red. Any other colour reads as the nearest word.
void colourText(ColourWord word, char out[8]);
bool parseColourText(std::string_view text, ColourWord& word);

// ---- file level ---------------------------------------------------------------

// Replaces the model with the 3MF package in `file` when it reads and checks;
// Status::FileLoaded, else Status::InvalidFile (or Status::CantOpenFile when out of
// memory) with the model untouched.
Status import3mf(Model& model, std::span<const uint8_t> file);
// Writes the model as a 3MF package through the safe file writer:
// Status::FileSaved or Status::CantOpenFile.
Status export3mf(const Model& model, const std::string& name);
