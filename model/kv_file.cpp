// KV model file: the checker finds every block and refuses damaged files before
// anything is changed; the commit copies the blocks into the model tables; the
// writer lays the tables out in the KORV order.
#include "model/kv_file.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

constexpr size_t kNameBytes = 12;
constexpr size_t kNamesBlock = kNameBytes * kPartGroups;

bool countsUsable(const KvHeader& h) {
    auto usable = [](int32_t n) { return n >= 0 && n <= kMaxFileRows; };
    return usable(h.vertexCount) && usable(h.triangleCount) && usable(h.lineCount);
}

// The blocks of a file of a known length, taken one after the other.
struct Blocks {
    uint64_t pos = 0;
    uint64_t length = 0;

    uint64_t remaining() const { return length - pos; }
    // Takes the next block of `size` bytes, or fails when the file ends inside it.
    bool take(uint64_t size, size_t& at) {
        if (size > remaining()) return false;
        at = static_cast<size_t>(pos);
        pos += size;
        return true;
    }
};

bool korvBlocks(Blocks& in, KvLayout& layout) {
    const KvHeader& h = layout.header;
    const uint64_t t = static_cast<uint64_t>(h.triangleCount);
    if (!in.take(12ull * static_cast<uint64_t>(h.vertexCount), layout.vertexAt)) return false;
    if (!in.take(8ull * static_cast<uint64_t>(h.lineCount), layout.lineAt)) return false;
    if (!in.take(12ull * t, layout.triangleAt)) return false;
    if (h.colourFlag != 0 && !in.take(2ull * t, layout.colourAt)) return false;
    // A file that ends right after its colours (a part file) has no attributes and
    // no names; a file that ends inside the attribute block is damaged.
    if (in.remaining() == 0) return true;
    if (!in.take(t, layout.attrAt)) return false;
    layout.hasAttributes = true;
    layout.namesAt = static_cast<size_t>(in.pos);
    return true;
}

bool kvneBlocks(Blocks& in, KvLayout& layout) {
    const KvHeader& h = layout.header;
    const uint64_t t = static_cast<uint64_t>(h.triangleCount);
    if (!in.take(12ull * static_cast<uint64_t>(h.vertexCount), layout.vertexAt)) return false;
    if (!in.take(12ull * t, layout.triangleAt)) return false;
    if (!in.take(t, layout.attrAt)) return false;
    layout.hasAttributes = true;
    if (h.colourFlag != 0 && !in.take(2ull * t, layout.colourAt)) return false;
    if (!in.take(8ull * static_cast<uint64_t>(h.lineCount), layout.lineAt)) return false;
    layout.namesAt = static_cast<size_t>(in.pos);
    return true;
}

}  // namespace

bool hasKvMagic(std::span<const uint8_t> file) {
    return file.size() >= 4 && (std::memcmp(file.data(), "KORV", 4) == 0 || std::memcmp(file.data(), "KVNE", 4) == 0);
}

bool readKvHeader(bytes::Reader& in, KvHeader& header) {
    if (!in.has(4)) return false;
    if (std::memcmp(in.here(), "KORV", 4) == 0) {
        header.kind = KvKind::Korv;
        in.skip(4);
    } else if (std::memcmp(in.here(), "KVNE", 4) == 0) {
        header.kind = KvKind::Kvne;
        if (!in.skip(5)) return false;  // the fifth byte carries nothing
    } else {
        return false;
    }
    return in.readI32(header.vertexCount) && in.readI32(header.triangleCount) && in.readI32(header.lineCount) &&
           in.readI32(header.colourFlag);
}

bool indicesBelow(const uint8_t* p, size_t count, int32_t limit) {
    // An index v is inside 0 .. limit - 1 exactly when neither v nor limit - 1 - v
    // is negative, so one OR of both over all indices has its sign bit clear. In
    // unsigned arithmetic nothing overflows, and the loop runs four indices per
    // instruction without any branch.
    const uint32_t last = static_cast<uint32_t>(limit) - 1;
    uint32_t any = 0;
    for (size_t i = 0; i < count; ++i) {
        const uint32_t v = bytes::loadU32(p + 4 * i);
        any |= v | (last - v);
    }
    return (any >> 31) == 0;
}

std::optional<KvLayout> layoutKv(const KvHeader& header, size_t headerBytes, uint64_t fileLength) {
    KvLayout layout;
    layout.header = header;
    if (!countsUsable(header) || fileLength < headerBytes) return std::nullopt;
    Blocks in{headerBytes, fileLength};
    const bool blocksPresent = header.kind == KvKind::Korv ? korvBlocks(in, layout) : kvneBlocks(in, layout);
    if (!blocksPresent) return std::nullopt;
    if (layout.hasAttributes)
        layout.namesHeld =
            static_cast<int>(std::min<uint64_t>(kPartGroups, (fileLength - layout.namesAt) / kNameBytes));
    return layout;
}

std::optional<KvLayout> checkKv(std::span<const uint8_t> file) {
    bytes::Reader in{file};
    KvHeader header;
    if (!readKvHeader(in, header)) return std::nullopt;
    const std::optional<KvLayout> layout = layoutKv(header, in.pos, file.size());
    if (!layout) return std::nullopt;
    const KvHeader& h = layout->header;
    if (!indicesBelow(file.data() + layout->triangleAt, 3 * static_cast<size_t>(h.triangleCount), h.vertexCount) ||
        !indicesBelow(file.data() + layout->lineAt, 2 * static_cast<size_t>(h.lineCount), h.vertexCount))
        return std::nullopt;
    return layout;
}

namespace {

// Sizes the staging table for `rows` rows of a file block bound for `table`, whose
// capacity is `capacity` and becomes `after`. When the block fills most of the
// table (or the table grows), the staging table is the whole new table: the rows
// above the block are copied from the old table, or zero where the table grows,
// and the commit swaps it in. Otherwise it holds only the block, which the commit
// copies into the table.
template <typename T>
void stageRows(RowTable<T>& staged, const RowTable<T>& table, int32_t rows, int32_t capacity, int32_t after) {
    const size_t n = static_cast<size_t>(rows);
    const bool grows = after != capacity;
    const size_t whole = grows ? static_cast<size_t>(after) + 1 : table.size();
    const bool swap = grows || whole - n <= n;
    const size_t size = swap ? whole : n;
    staged.clear();
    staged.reserve(size);
    bytes::adviseLargePages(staged.data(), size * sizeof(T));
    staged.resize(size);  // not filled: the file's rows are read over them
    if (!swap) return;
    if (grows)
        std::fill(staged.begin() + static_cast<std::ptrdiff_t>(n), staged.end(), T{});
    else
        std::copy(table.begin() + static_cast<std::ptrdiff_t>(n), table.end(),
                  staged.begin() + static_cast<std::ptrdiff_t>(n));
}

// Moves the staged rows into the model table: a whole staged table is swapped in,
// the block alone is copied over the table's first rows.
template <typename T>
void placeRows(RowTable<T>& table, RowTable<T>& staged, int32_t rows) {
    if (staged.size() != static_cast<size_t>(rows) || table.size() < staged.size())
        table.swap(staged);
    else
        std::copy(staged.begin(), staged.end(), table.begin());
}

template <typename T>
std::span<uint8_t> rowBytes(RowTable<T>& table, size_t rows) {
    return {reinterpret_cast<uint8_t*>(table.data()), sizeof(T) * rows};
}

}  // namespace

void prepareKvTables(const Model& model, const KvLayout& layout, KvTables& tables) {
    const KvHeader& h = layout.header;
    const int32_t vertexRoom = capacityFor(h.vertexCount, model.vertexCapacity, kRoomAbove);
    const int32_t triangleRoom = capacityFor(h.triangleCount, model.triangleCapacity, kRoomAbove);
    const int32_t lineRoom = capacityFor(h.lineCount, model.lineCapacity, kLineRoomAbove);
    stageRows(tables.vertices, model.vertices, h.vertexCount, model.vertexCapacity, vertexRoom);
    stageRows(tables.lines, model.lines, h.lineCount, model.lineCapacity, lineRoom);
    stageRows(tables.corner, model.corner, h.triangleCount, model.triangleCapacity, triangleRoom);
    if (h.colourFlag != 0)
        stageRows(tables.colour, model.colour, h.triangleCount, model.triangleCapacity, triangleRoom);
    if (layout.hasAttributes) stageRows(tables.attr, model.attr, h.triangleCount, model.triangleCapacity, triangleRoom);
}

std::array<KvPiece, kKvTablePieces> kvTablePieces(KvTables& tables, const KvLayout& layout) {
    const KvHeader& h = layout.header;
    const size_t v = static_cast<size_t>(h.vertexCount);
    const size_t t = static_cast<size_t>(h.triangleCount);
    const size_t l = static_cast<size_t>(h.lineCount);
    const KvPiece vertices{rowBytes(tables.vertices, v), false};
    const KvPiece lines{rowBytes(tables.lines, l), true};
    const KvPiece corners{rowBytes(tables.corner, t), true};
    const KvPiece colours{h.colourFlag != 0 ? rowBytes(tables.colour, t) : std::span<uint8_t>(), false};
    const KvPiece attrs{layout.hasAttributes ? rowBytes(tables.attr, t) : std::span<uint8_t>(), false};
    static_assert(sizeof(tables.names) == kNamesBlock);
    const KvPiece names{
        {reinterpret_cast<uint8_t*>(tables.names.data()), kNameBytes * static_cast<size_t>(layout.namesHeld)}, false};
    if (h.kind == KvKind::Korv) return {vertices, lines, corners, colours, attrs, names};
    return {vertices, corners, attrs, colours, lines, names};
}

void commitKvTables(Model& model, bool& modelColours, KvTables& tables, const KvLayout& layout) {
    const KvHeader& h = layout.header;
    const size_t t = static_cast<size_t>(h.triangleCount);
    placeRows(model.vertices, tables.vertices, h.vertexCount);
    placeRows(model.lines, tables.lines, h.lineCount);
    placeRows(model.corner, tables.corner, h.triangleCount);
    if (h.colourFlag != 0) placeRows(model.colour, tables.colour, h.triangleCount);
    if (layout.hasAttributes) placeRows(model.attr, tables.attr, h.triangleCount);
    // The tables swapped in already have their new size; these grow the others.
    ensureVertexRoom(model, h.vertexCount);
    ensureTriangleRoom(model, h.triangleCount);
    ensureLineRoom(model, h.lineCount);
    model.vertexCount = h.vertexCount;
    model.triangleCount = h.triangleCount;
    model.lineCount = h.lineCount;
    model.modelChanged = true;

    modelColours = h.colourFlag == 1;
    if (h.colourFlag == 0) std::fill_n(model.colour.begin(), t, model.currentColour);
    if (!layout.hasAttributes) std::fill_n(model.attr.begin(), t, uint8_t{0});
    for (int g = 0; g < kPartGroups; ++g) model.partNames[g] = g < layout.namesHeld ? tables.names[g] : PartName{};
}

void commitKv(Model& model, bool& modelColours, std::span<const uint8_t> file, const KvLayout& layout) {
    const KvHeader& h = layout.header;
    const uint8_t* base = file.data();
    const size_t t = static_cast<size_t>(h.triangleCount);
    KvTables tables;
    prepareKvTables(model, layout, tables);
    bytes::loadBlock32(base + layout.vertexAt, tables.vertices.data(), static_cast<size_t>(h.vertexCount));
    bytes::loadBlock32(base + layout.lineAt, tables.lines.data(), static_cast<size_t>(h.lineCount));
    bytes::loadBlock32(base + layout.triangleAt, tables.corner.data(), t);
    if (h.colourFlag != 0) bytes::loadBlock16(base + layout.colourAt, tables.colour.data(), t);
    if (layout.hasAttributes && t != 0) std::memcpy(tables.attr.data(), base + layout.attrAt, t);
    if (layout.namesHeld > 0)
        std::memcpy(tables.names.data(), base + layout.namesAt, kNameBytes * static_cast<size_t>(layout.namesHeld));
    commitKvTables(model, modelColours, tables, layout);
}

namespace {

template <typename T>
std::span<const uint8_t> tableBytes(const RowTable<T>& table, int32_t rows) {
    return {reinterpret_cast<const uint8_t*>(table.data()), sizeof(T) * static_cast<size_t>(rows)};
}

}  // namespace

std::array<std::span<const uint8_t>, kKorvPieces> korvPieces(const Model& model, bool modelColours,
                                                             std::array<uint8_t, kKorvHeaderBytes>& header) {
    std::memcpy(header.data(), "KORV", 4);
    bytes::storeI32(header.data() + 4, model.vertexCount);
    bytes::storeI32(header.data() + 8, model.triangleCount);
    bytes::storeI32(header.data() + 12, model.lineCount);
    bytes::storeI32(header.data() + 16, modelColours ? 1 : 2);
    static_assert(sizeof(model.partNames) == kNamesBlock);
    return {std::span<const uint8_t>(header),
            tableBytes(model.vertices, model.vertexCount),
            tableBytes(model.lines, model.lineCount),
            tableBytes(model.corner, model.triangleCount),
            tableBytes(model.colour, model.triangleCount),
            tableBytes(model.attr, model.triangleCount),
            {reinterpret_cast<const uint8_t*>(model.partNames.data()), kNamesBlock}};
}

std::vector<uint8_t> writeKorv(const Model& model, bool modelColours) {
    const size_t v = static_cast<size_t>(model.vertexCount);
    const size_t t = static_cast<size_t>(model.triangleCount);
    const size_t l = static_cast<size_t>(model.lineCount);
    std::vector<uint8_t> out;
    bytes::reserveImage(out, 20 + 12 * v + 8 * l + 15 * t + kNamesBlock);
    bytes::Writer w{out};
    w.raw("KORV", 4);
    w.i32(model.vertexCount);
    w.i32(model.triangleCount);
    w.i32(model.lineCount);
    w.i32(modelColours ? 1 : 2);
    w.block32(model.vertices.data(), v);
    w.block32(model.lines.data(), l);
    w.block32(model.corner.data(), t);
    w.block16(model.colour.data(), t);
    w.raw(model.attr.data(), t);
    for (const PartName& name : model.partNames) w.raw(name.data(), kNameBytes);
    return out;
}
