// Part files: writing the selection with its vertices renumbered through the
// vertex marks, and appending a part (or a whole KV file) after checking it.
#include "model/part_file.h"

#include <algorithm>
#include <cstring>

#include "model/bytes.h"
#include "model/status.h"

// The vertex marks drive the write. Each mark equal to 1 is counted as a vertex to write. The
// value returned by markSelectedVertices is written as the second header field and sized at 14
// bytes a row, 12 for the corners and 2 for the colour.
std::vector<uint8_t> writePart(Model& model) {
    const int32_t selected = markSelectedVertices(model);
    int32_t written = 0;
    for (int32_t v = 0; v < model.vertexCount; ++v)
        if (model.vertexMark[v] == 1) ++written;

    std::vector<uint8_t> out;
    // The 20 header bytes are the 4 magic bytes and four 32-bit fields. For example, 3 vertices
    // and 1 triangle reserve 20 + 36 + 14 = 70 bytes.
    bytes::reserveImage(out, 20 + 12 * static_cast<size_t>(written) + 14 * static_cast<size_t>(selected));
    bytes::Writer w{out};
    w.raw("KORV", 4);
    w.i32(written);
    w.i32(selected);
    w.i32(0);
    w.i32(1);
    // The marks become the renumbering table: old vertex index -> file row.
    int32_t row = 0;
    for (int32_t v = 0; v < model.vertexCount; ++v) {
        if (model.vertexMark[v] != 1) continue;
        w.block32(&model.vertices[v], 1);
        // The mark is read as 1 before it is replaced by its row. The loop never looks back, so a
        // vertex that was given row 1 is not written a second time.
        model.vertexMark[v] = row++;
    }
    for (int32_t t = 0; t < model.triangleCount; ++t) {
        if (!isSelected(model, t)) continue;
        // The corners of selected triangles read the file rows that the loop above left in the
        // marks.
        for (int32_t v : model.corner[t].v) w.i32(model.vertexMark[v]);
    }
    // Colours follow all the corners as one block, in the same triangle order.
    for (int32_t t = 0; t < model.triangleCount; ++t)
        if (isSelected(model, t)) w.u16(model.colour[t]);
    return out;
}

Status placePart(std::span<const uint8_t> head, uint64_t fileLength, const Model& model, PartLayout& layout) {
    if (!hasKvMagic(head)) return Status::NotKvFile;
    bytes::Reader in{head};
    KvHeader& h = layout.header;
    if (!readKvHeader(in, h)) return Status::InvalidFile;
    // Negative counts are refused here, before they can shrink any offset sum below.
    if (h.vertexCount < 0 || h.triangleCount < 0 || h.lineCount < 0) return Status::InvalidFile;
    // The sums are taken in 64 bits, so a count near the 32-bit limit cannot wrap before the
    // comparison.
    if (int64_t{model.vertexCount} + h.vertexCount > kMaxFileRows ||
        int64_t{model.triangleCount} + h.triangleCount > kMaxFileRows)
        return Status::InvalidFile;

    // Counts are below 2^31, so no sum here comes near overflowing 64 bits.
    const uint64_t t = static_cast<uint64_t>(h.triangleCount);
    // Blocks start right after the header, at whatever position readKvHeader left the reader.
    uint64_t at = in.pos;
    layout.vertexAt = static_cast<size_t>(at);
    at += 12 * static_cast<uint64_t>(h.vertexCount);
    // Lines sit between vertices and triangles only in the KORV layout; a part
    // load never reads them.
    if (h.kind == KvKind::Korv) at += 8 * static_cast<uint64_t>(h.lineCount);
    // Offsets are clamped to the file length, so even on the failing return below no stored offset
    // points past the file.
    layout.triangleAt = static_cast<size_t>(std::min(at, fileLength));
    at += 12 * t;
    layout.hasColours = h.colourFlag == 1;
    if (layout.hasColours) {
        // KVNE files carry one attribute byte per triangle before the colours. For example, with 2
        // vertices and 4 triangles after a header of H bytes, triangleAt is H+24, colourAt is H+76
        // and end is H+84.
        if (h.kind == KvKind::Kvne) at += t;  // attribute bytes
        layout.colourAt = static_cast<size_t>(std::min(at, fileLength));
        at += 2 * t;
    }
    if (at > fileLength) return Status::InvalidFile;
    layout.end = static_cast<size_t>(at);
    return Status::None;
}

Status checkPart(std::span<const uint8_t> file, const Model& model, PartLayout& layout) {
    const Status placed = placePart(file, file.size(), model, layout);
    if (placed != Status::None) return placed;
    const size_t indices = 3 * static_cast<size_t>(layout.header.triangleCount);
    // placePart has already held the triangle block within file.size(), so the 3·t corner indices
    // can be read. Each one must be below the file's own vertex count.
    if (!indicesBelow(file.data() + layout.triangleAt, indices, layout.header.vertexCount)) return Status::InvalidFile;
    return Status::None;
}

// The file and layout are expected to have passed checkPart together. Room is made first, then
// rows are written, and the counts are raised last.
void commitPart(Model& model, std::span<const uint8_t> file, const PartLayout& layout, int group) {
    const KvHeader& h = layout.header;
    const int32_t v0 = model.vertexCount;
    const int32_t t0 = model.triangleCount;
    ensureVertexRoom(model, v0 + h.vertexCount);
    ensureTriangleRoom(model, t0 + h.triangleCount);

    bytes::loadBlock32(file.data() + layout.vertexAt, model.vertices.data() + v0, static_cast<size_t>(h.vertexCount));
    const uint8_t* p = file.data() + layout.triangleAt;
    const uint8_t attr = static_cast<uint8_t>(group);
    for (int32_t j = 0; j < h.triangleCount; ++j, p += 12) {
        TriCorners& c = model.corner[t0 + j];
        // Part indices are file rows, so each is shifted by the old vertex count. For example,
        // with v0 = 100, index 2 becomes vertex 102.
        for (int k = 0; k < 3; ++k) c.v[k] = bytes::loadI32(p + 4 * k) + v0;
        model.attr[t0 + j] = attr;
        // currentColour is the fallback. It stays only when the file has no colour block, which
        // overwrites these rows below.
        model.colour[t0 + j] = model.currentColour;
    }
    if (layout.hasColours)
        bytes::loadBlock16(file.data() + layout.colourAt, model.colour.data() + t0,
                           static_cast<size_t>(h.triangleCount));
    // The counts change only after every new row is filled, so the model never counts rows it has
    // not written.
    model.vertexCount = v0 + h.vertexCount;
    model.triangleCount = t0 + h.triangleCount;
    model.modelChanged = true;
}
