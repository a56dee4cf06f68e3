// The KV model file as bytes: checking and loading both layouts (KORV, which the
// editor writes, and KVNE, which the converter writes) and writing the KORV
// layout. No file-system access here; see model_files.cpp.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "model/bytes.h"
#include "model/model.h"

// Counts above this are refused by every loader, so that reserving room (count +
// 4096 rows) and the single appends that follow cannot overflow an int32.
constexpr int64_t kMaxFileRows = INT32_MAX - 4 * kGrowStep;

enum class KvKind { Korv, Kvne };

constexpr size_t kKorvHeaderBytes = 20;  // "KORV" and four int32 fields
constexpr size_t kKvneHeaderBytes = 21;  // "KVNE", one byte that carries nothing, four fields

// The fixed header of either layout, read as it stands.
struct KvHeader {
    KvKind kind = KvKind::Korv;
    int32_t vertexCount = 0;
    int32_t triangleCount = 0;
    int32_t lineCount = 0;
    int32_t colourFlag = 0;
};

// Where each block of a checked KV file starts (byte offsets). A missing attribute
// block leaves attributes 0; names that the file does not hold become empty.
struct KvLayout {
    KvHeader header;
    size_t vertexAt = 0;
    size_t lineAt = 0;
    size_t triangleAt = 0;
    size_t colourAt = 0;  // only meaningful when colourFlag != 0
    bool hasAttributes = false;
    size_t attrAt = 0;
    size_t namesAt = 0;
    int namesHeld = 0;
};

// True when the bytes start with "KORV" or "KVNE".
bool hasKvMagic(std::span<const uint8_t> file);

// Reads the magic (and the skipped byte of KVNE) and the four header fields.
// False for another magic or a header cut short; counts are not checked here.
bool readKvHeader(bytes::Reader& in, KvHeader& header);

// True when every one of `count` int32 fields at `p` lies in 0 .. limit - 1.
bool indicesBelow(const uint8_t* p, size_t count, int32_t limit);

// Checks a whole KV file: non-negative counts, every block the layout needs
// present, every vertex index of triangles and lines inside the vertex block.
std::optional<KvLayout> checkKv(std::span<const uint8_t> file);

// Places the blocks of a file of `fileLength` bytes whose header (`headerBytes`
// long) has been read: checkKv without the index checks. Nothing when a count is
// negative or too large or the file ends inside a block it needs.
std::optional<KvLayout> layoutKv(const KvHeader& header, size_t headerBytes, uint64_t fileLength);

// The tables of a KV file read apart from the model: a load fills them, checks
// them and only then moves them into the model, so a refused file changes nothing.
// Each table is either the whole new model table (swapped in) or only the file's
// rows (copied in), whichever moves fewer rows; see prepareKvTables.
struct KvTables {
    RowTable<Vec3> vertices;
    RowTable<LineEnds> lines;
    RowTable<TriCorners> corner;
    RowTable<ColourWord> colour;  // only with a colour block
    RowTable<uint8_t> attr;       // only with an attribute block
    std::array<PartName, kPartGroups> names{};
};

// Sizes the tables for loading a file of this layout into `model`, without
// filling the rows the file provides.
void prepareKvTables(const Model& model, const KvLayout& layout, KvTables& tables);
// The bytes of the tables that the file's blocks after the header fill, in file
// order (an absent block is empty); the names piece holds the names the layout
// counts. `indices` marks the blocks of vertex indices (triangles, lines), which
// the loader checks with indicesBelow as it reads them. Only on a little-endian
// host, where the tables hold the file's bytes.
struct KvPiece {
    std::span<uint8_t> bytes;
    bool indices = false;
};
constexpr size_t kKvTablePieces = 6;
std::array<KvPiece, kKvTablePieces> kvTablePieces(KvTables& tables, const KvLayout& layout);
// Replaces the model with tables filled from an accepted file (they are emptied
// or swapped by this), as commitKv does.
void commitKvTables(Model& model, bool& modelColours, KvTables& tables, const KvLayout& layout);

// Replaces the model with the contents of a file that checkKv accepted. Sets
// modelColours from the colour flag (on only for 1); with flag 0 every triangle
// gets currentColour.
void commitKv(Model& model, bool& modelColours, std::span<const uint8_t> file, const KvLayout& layout);

// The whole model in the KORV layout: colour flag 1 when modelColours, else 2.
std::vector<uint8_t> writeKorv(const Model& model, bool modelColours);

// The same bytes as writeKorv, as pieces to be written one after the other: the
// header in `header` and every table in place, without copying. Only on a
// little-endian host, where the tables already hold the file's byte order.
constexpr size_t kKorvPieces = 7;
std::array<std::span<const uint8_t>, kKorvPieces> korvPieces(const Model& model, bool modelColours,
                                                             std::array<uint8_t, kKorvHeaderBytes>& header);
