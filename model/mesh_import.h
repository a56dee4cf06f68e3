// A model read from an exchange format (OBJ, PLY, 3MF), held apart from the
// editor's model until the whole file has been read and checked: a reader fills an
// ImportedMesh, checkImportedMesh judges it, and commitImportedMesh moves it in.
// A file refused at any point leaves the editor's model as it was.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "model/model.h"

struct ImportedMesh {
    RowTable<Vec3> vertices;
    RowTable<TriCorners> corners;
    RowTable<ColourWord> colours;  // one per triangle
    RowTable<uint8_t> groups;      // one per triangle: part group 0..99, never selected
    std::vector<LineEnds> lines;
    std::array<PartName, kPartGroups> partNames{};
    bool hasColours = false;  // the file gave the triangles colours of their own
};

// Empties the tables, keeping their memory, names part group 0 "default" and
// clears hasColours.
void clearImportedMesh(ImportedMesh& mesh);

// True when the mesh can become the model: the triangle tables agree in length,
// every corner and line end names a vertex, every group is below kPartGroups,
// every coordinate is finite and the counts fit the model's 32-bit rows.
bool checkImportedMesh(const ImportedMesh& mesh);

// Replaces the model's tables with the mesh's (the mesh is left empty): counts,
// capacities with the usual room above, part names, no triangle selected,
// modelChanged set. The caller has checked the mesh. A mesh table reserved with
// room for the model's rows (its count and kRoomAbove + 1 more, or the model's
// larger capacity) is handed over without a copy.
void commitImportedMesh(Model& model, ImportedMesh& mesh);
