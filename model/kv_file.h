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

// Replaces the model with the contents of a file that checkKv accepted. Sets
// modelColours from the colour flag (on only for 1); with flag 0 every triangle
// gets currentColour.
void commitKv(Model& model, bool& modelColours, std::span<const uint8_t> file, const KvLayout& layout);

// The whole model in the KORV layout: colour flag 1 when modelColours, else 2.
std::vector<uint8_t> writeKorv(const Model& model, bool modelColours);

// The same bytes as writeKorv, as pieces to be written one after the other: the
// header in `header` and every table in place, without copying. Only on a
// little-endian host, where the tables already hold the file's byte order.
constexpr size_t kKorvHeaderBytes = 20;
constexpr size_t kKorvPieces = 7;
std::array<std::span<const uint8_t>, kKorvPieces> korvPieces(const Model& model, bool modelColours,
                                                            std::array<uint8_t, kKorvHeaderBytes>& header);
