// Model files at the file-system level: open (KV either layout, PLY by content,
// OBJ by name, or STL), save (KORV layout), STL export and export by extension
// (STL, OBJ, PLY), part files. Every loader checks the whole file
// before it changes the model; every writer writes a new file next to the target
// and renames it over the old one only when it is complete. Each returns the
// status message to show.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "model/model.h"
#include "model/status.h"

class InputFile;

// Called before triangles 0, 128, 256, ... of an STL import with the index and the
// count; returns true when the user cancelled (Esc).
using ImportProgress = std::function<bool(int32_t index, int32_t count)>;
// Called now and then during a long KV load with the bytes read so far and the
// bytes to read in all; it may show them, and must not touch the model.
using WorkProgress = std::function<void(uint64_t done, uint64_t total)>;

// Loads a KV file (KORV or KVNE) or imports a PLY file (by its magic), an OBJ file
// (a name ending in .obj, any case; its material library is read from the OBJ's
// own folder, a missing one giving no colours) or an STL file (binary, or ASCII by
// content). A KV load sets currentFileName and the model-colours option from the
// colour flag; the imports leave currentFileName as it was, and an OBJ, PLY or 3MF
// file that coloured its triangles turns the model-colours option on (one without
// colours, and STL, leave it as it was).
Status openModelFile(Model& model, bool& modelColours, std::string& currentFileName, const std::string& name,
                     const ImportProgress& progress, const WorkProgress& loading = {});
// Whether openModelFile would read `name` as one of the exchange formats it reads
// whole and then parses (PLY, 3MF, OBJ), judged by the same first bytes and name:
// those loads report no progress of their own. False for KV, STL and a file that
// cannot be read.
bool isExchangeModelFile(const std::string& name);
// The KV load of openModelFile after the header (`head`, the file's first bytes)
// has been read: the blocks are read straight into tables of their own, a few
// hundred kilobytes at a time so the vertex indices are checked while in the
// cache, and move into the model only when the whole file is accepted. A file
// that shrinks while being read is judged by the bytes it still had. Only on a
// little-endian host.
Status loadKvFile(InputFile& file, std::span<const uint8_t> head, Model& model, bool& modelColours,
                  const WorkProgress& loading = {});

// Writes the whole model in the KORV layout (colour flag 1 when modelColours, else 2).
Status saveModel(const Model& model, bool modelColours, const std::string& name);
// Writes every triangle as binary STL (80 blanks, count, normal, corners, colour).
Status exportStl(const Model& model, const std::string& name);
// True when exportByExtension knows the name's extension.
bool exportableName(const std::string& name);
// Writes the model in the format the name's extension (any case) says: .stl as
// exportStl, .obj with its material library beside it (the name with .mtl in place
// of .obj), .ply binary little-endian. Status::CantOpenFile for any other name or
// a failed write (an OBJ whose library was written keeps it).
Status exportByExtension(const Model& model, const std::string& name);
// Writes the selected triangles and their vertices as a part file (the caller has
// checked that something is selected).
Status savePart(Model& model, const std::string& name);
// Appends the triangles of a part file or KV file, in part group `group`.
Status loadPart(Model& model, const std::string& name, int group);
