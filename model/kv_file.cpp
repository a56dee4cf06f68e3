// KV model file: the checker finds every block and refuses damaged files before
// anything is changed; the commit copies the blocks into the model tables; the
// writer lays the tables out in the KORV order.
#include "model/kv_file.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t kNameBytes = 12;
constexpr size_t kNamesBlock = kNameBytes * kPartGroups;

bool countsUsable(const KvHeader& h) {
    auto usable = [](int32_t n) { return n >= 0 && n <= kMaxFileRows; };
    return usable(h.vertexCount) && usable(h.triangleCount) && usable(h.lineCount);
}

// Takes the next block of `size` bytes, or fails when the file ends inside it.
bool takeBlock(bytes::Reader& in, uint64_t size, size_t& at) {
    at = in.pos;
    return in.skip(size);
}

bool checkKorvBlocks(bytes::Reader& in, KvLayout& layout) {
    const KvHeader& h = layout.header;
    const uint64_t t = static_cast<uint64_t>(h.triangleCount);
    if (!takeBlock(in, 12ull * static_cast<uint64_t>(h.vertexCount), layout.vertexAt)) return false;
    if (!takeBlock(in, 8ull * static_cast<uint64_t>(h.lineCount), layout.lineAt)) return false;
    if (!takeBlock(in, 12ull * t, layout.triangleAt)) return false;
    if (h.colourFlag != 0 && !takeBlock(in, 2ull * t, layout.colourAt)) return false;
    // A file that ends right after its colours (a part file) has no attributes and
    // no names; a file that ends inside the attribute block is damaged.
    if (in.remaining() == 0) return true;
    if (!takeBlock(in, t, layout.attrAt)) return false;
    layout.hasAttributes = true;
    layout.namesAt = in.pos;
    return true;
}

bool checkKvneBlocks(bytes::Reader& in, KvLayout& layout) {
    const KvHeader& h = layout.header;
    const uint64_t t = static_cast<uint64_t>(h.triangleCount);
    if (!takeBlock(in, 12ull * static_cast<uint64_t>(h.vertexCount), layout.vertexAt)) return false;
    if (!takeBlock(in, 12ull * t, layout.triangleAt)) return false;
    if (!takeBlock(in, t, layout.attrAt)) return false;
    layout.hasAttributes = true;
    if (h.colourFlag != 0 && !takeBlock(in, 2ull * t, layout.colourAt)) return false;
    if (!takeBlock(in, 8ull * static_cast<uint64_t>(h.lineCount), layout.lineAt)) return false;
    layout.namesAt = in.pos;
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
    // Taken as unsigned, a negative index is above any limit. Blocks of eight
    // without early exit let the compiler compare four indices per instruction.
    const uint32_t bound = static_cast<uint32_t>(limit);
    uint32_t bad = 0;
    size_t i = 0;
    for (; i + 8 <= count; i += 8)
        for (size_t k = 0; k < 8; ++k) bad |= bytes::loadU32(p + 4 * (i + k)) >= bound;
    for (; i < count; ++i) bad |= bytes::loadU32(p + 4 * i) >= bound;
    return bad == 0;
}

std::optional<KvLayout> checkKv(std::span<const uint8_t> file) {
    bytes::Reader in{file};
    KvLayout layout;
    if (!readKvHeader(in, layout.header) || !countsUsable(layout.header)) return std::nullopt;
    const bool blocksPresent =
        layout.header.kind == KvKind::Korv ? checkKorvBlocks(in, layout) : checkKvneBlocks(in, layout);
    if (!blocksPresent) return std::nullopt;
    const KvHeader& h = layout.header;
    if (!indicesBelow(file.data() + layout.triangleAt, 3 * static_cast<size_t>(h.triangleCount), h.vertexCount) ||
        !indicesBelow(file.data() + layout.lineAt, 2 * static_cast<size_t>(h.lineCount), h.vertexCount))
        return std::nullopt;
    if (layout.hasAttributes)
        layout.namesHeld = static_cast<int>(std::min<size_t>(kPartGroups, (file.size() - layout.namesAt) / kNameBytes));
    return layout;
}

void commitKv(Model& model, bool& modelColours, std::span<const uint8_t> file, const KvLayout& layout) {
    const KvHeader& h = layout.header;
    const uint8_t* base = file.data();
    const size_t v = static_cast<size_t>(h.vertexCount);
    const size_t t = static_cast<size_t>(h.triangleCount);
    const size_t l = static_cast<size_t>(h.lineCount);

    ensureVertexRoom(model, h.vertexCount);
    ensureTriangleRoom(model, h.triangleCount);
    ensureLineRoom(model, h.lineCount);
    model.vertexCount = h.vertexCount;
    model.triangleCount = h.triangleCount;
    model.lineCount = h.lineCount;
    model.modelChanged = true;

    bytes::loadBlock32(base + layout.vertexAt, model.vertices.data(), v);
    bytes::loadBlock32(base + layout.lineAt, model.lines.data(), l);
    bytes::loadBlock32(base + layout.triangleAt, model.corner.data(), t);
    modelColours = h.colourFlag == 1;
    if (h.colourFlag == 0)
        std::fill_n(model.colour.begin(), t, model.currentColour);
    else
        bytes::loadBlock16(base + layout.colourAt, model.colour.data(), t);
    if (layout.hasAttributes)
        std::memcpy(model.attr.data(), base + layout.attrAt, t);
    else
        std::fill_n(model.attr.begin(), t, uint8_t{0});

    for (int g = 0; g < kPartGroups; ++g) {
        PartName name{};
        if (g < layout.namesHeld) std::memcpy(name.data(), base + layout.namesAt + kNameBytes * g, kNameBytes);
        model.partNames[g] = name;
    }
}

namespace {

template <typename T>
std::span<const uint8_t> tableBytes(const std::vector<T>& table, int32_t rows) {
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
