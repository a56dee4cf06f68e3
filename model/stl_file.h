// STL as bytes: reading binary STL (and ASCII STL, recognised by content and turned
// into the binary layout), importing it into the model with exact-corner merging,
// and writing the model as binary STL. No file-system access here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "model/model.h"
#include "model/model_files.h"

constexpr size_t kStlHeaderBytes = 84;  // 80-byte header and the int32 count
constexpr size_t kStlRecordBytes = 50;  // normal, three corners, attribute word
constexpr size_t kStlMinFileBytes = 130;

// True when the file is exactly 84 + 50·N bytes for the count N at byte 80.
bool hasBinaryStlSize(std::span<const uint8_t> file);

// True when a file that starts with `head` (its first 84 bytes or more) and is
// `fileSize` bytes long may be ASCII STL: it starts with "solid" and is not sized
// like binary STL.
bool mayBeAsciiStl(std::span<const uint8_t> head, uint64_t fileSize);

// Parses ASCII STL text (one or more "solid" ... "endsolid" blocks of facets) into
// the equivalent binary STL bytes, colour words 0. Nothing when the text is not
// ASCII STL. A text cut off after a complete facet keeps the facets before it.
std::optional<std::vector<uint8_t>> asciiStlToBinary(std::span<const uint8_t> text);

// The bytes to read as binary STL: the file itself, or, for a file that starts
// with "solid", is not sized like binary STL and parses as ASCII STL, its binary
// equivalent (kept in `converted`). A file that starts with "solid" but neither
// parses as ASCII STL nor has room for the records its count announces (84 + 50·N
// bytes or more) is neither form, typically damaged text: the result is then
// empty.
std::span<const uint8_t> binaryStlBytes(std::span<const uint8_t> file, std::vector<uint8_t>& converted);

// Replaces the model with the triangles of an STL file. Identical corners (bit
// for bit) become one vertex, in order of first appearance. progress(i, N) runs
// before records 0, 128, 256, ...; when it returns true the import stops with the
// triangles read so far. Returns Status::InvalidFile for a binary file under 130
// bytes or a file that is neither binary nor ASCII STL (model untouched),
// Status::Canceled, Status::FileLoaded, or Status::None for a count below 1, which
// leaves the model untouched. A binary file shorter than its count gives the
// complete records.
// Lines and attributes are cleared; names and the current file name are kept.
Status importStl(Model& model, std::span<const uint8_t> file, const ImportProgress& progress);

// Fills `into` with the next bytes of a file, as many as it still has; `got` is
// the number read. False on a read error.
using StlReader = std::function<bool(std::span<uint8_t> into, size_t& got)>;
// importStl for a binary STL file read in blocks of a few megabytes rather than
// whole: `head` is its first 84 bytes, `fileLength` its length, and `read` gives
// the bytes after the head in order. The caller has ruled out ASCII STL
// (mayBeAsciiStl). Gives the model importStl gives for the same bytes, with the
// same progress calls and the same statuses; a read error stops the import like
// Esc (the triangles read so far stay) with Status::CantOpenFile.
Status importBinaryStl(Model& model, std::span<const uint8_t> head, uint64_t fileLength, const StlReader& read,
                       const ImportProgress& progress);

// Every triangle as binary STL: 80 blanks, count, then normal, corners, colour.
std::vector<uint8_t> writeStl(const Model& model);
