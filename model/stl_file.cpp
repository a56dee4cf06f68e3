// STL import and export. The import merges corners through a hash of their 12
// bytes, which gives the same vertices in the same first-appearance order as
// searching all earlier vertices, in linear time.
#include "model/stl_file.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cstring>
#include <optional>
#include <string_view>

#include "model/bytes.h"
#include "model/kv_file.h"
#include "model/status.h"
#include "model/vertex_hash.h"

namespace {

// ---- ASCII STL --------------------------------------------------------------

bool isSpace(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

bool sameWord(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const char x = (a[i] >= 'A' && a[i] <= 'Z') ? static_cast<char>(a[i] + 32) : a[i];
        if (x != b[i]) return false;
    }
    return true;
}

struct TextCursor {
    std::string_view text;
    size_t pos = 0;

    // The next run of non-blank characters; empty at the end of the text.
    std::string_view word() {
        while (pos < text.size() && isSpace(static_cast<uint8_t>(text[pos]))) ++pos;
        const size_t start = pos;
        while (pos < text.size() && !isSpace(static_cast<uint8_t>(text[pos]))) ++pos;
        return text.substr(start, pos - start);
    }
    bool expect(std::string_view keyword) { return sameWord(word(), keyword); }
    bool number(float& out) {
        std::string_view w = word();
        if (!w.empty() && w[0] == '+') w.remove_prefix(1);
        if (w.empty()) return false;
        const auto [end, error] = std::from_chars(w.data(), w.data() + w.size(), out);
        return error == std::errc() && end == w.data() + w.size();
    }
    void skipLine() {
        while (pos < text.size() && text[pos] != '\n') ++pos;
    }
    bool atEnd() {
        while (pos < text.size() && isSpace(static_cast<uint8_t>(text[pos]))) ++pos;
        return pos == text.size();
    }
};

// Reads "normal n n n outer loop vertex x y z (x3) endloop endfacet" after the word
// "facet" and appends the 50-byte binary record.
bool readFacet(TextCursor& in, std::vector<uint8_t>& out) {
    float v[12];
    if (!in.expect("normal")) return false;
    for (int k = 0; k < 3; ++k)
        if (!in.number(v[k])) return false;
    if (!in.expect("outer") || !in.expect("loop")) return false;
    for (int c = 0; c < 3; ++c) {
        if (!in.expect("vertex")) return false;
        for (int k = 0; k < 3; ++k)
            if (!in.number(v[3 + 3 * c + k])) return false;
    }
    if (!in.expect("endloop") || !in.expect("endfacet")) return false;
    uint8_t record[kStlRecordBytes] = {};
    for (int k = 0; k < 12; ++k) bytes::storeF32(record + 4 * k, v[k]);
    out.insert(out.end(), record, record + kStlRecordBytes);
    return true;
}

bool startsWithSolid(std::span<const uint8_t> file) {
    return file.size() >= 5 && sameWord(std::string_view(reinterpret_cast<const char*>(file.data()), 5), "solid");
}

bool hasBinarySize(std::span<const uint8_t> head, uint64_t fileSize) {
    if (head.size() < kStlHeaderBytes) return false;
    const int64_t count = bytes::loadI32(head.data() + 80);
    return count >= 0 && fileSize == kStlHeaderBytes + kStlRecordBytes * static_cast<uint64_t>(count);
}

// True when the file holds at least the records its count announces; bytes after
// them are allowed. A count below 1 announces nothing and always fits.
bool countFitsSize(std::span<const uint8_t> file) {
    if (file.size() < kStlHeaderBytes) return false;
    const int64_t count = bytes::loadI32(file.data() + 80);
    return count < 1 || file.size() >= kStlHeaderBytes + kStlRecordBytes * static_cast<uint64_t>(count);
}

// ---- binary import ----------------------------------------------------------

// n / d rounded to the nearest integer, halves to the even neighbour.
int64_t roundedQuotient(int64_t n, int64_t d) {
    int64_t q = n / d;
    const int64_t r = n % d;
    if (2 * r > d || (2 * r == d && (q & 1) != 0)) ++q;
    return q;
}

int32_t clampRows(int64_t n) { return static_cast<int32_t>(std::min<int64_t>(n, kMaxFileRows)); }

// Adds the usual 8192 rows, but lets the storage under the vertex tables grow by a
// fifth at a time, so a long run of growths copies each row only a few times while
// the storage stays within a fifth of the table's own size.
void growVerticesAmortised(Model& m) {
    const size_t need = static_cast<size_t>(m.vertexCapacity) + 1 + kGrowStep;
    if (m.vertices.capacity() < need) {
        const size_t room = std::max(need, m.vertices.capacity() + m.vertices.capacity() / 5);
        m.vertices.reserve(room);
        m.projected.reserve(room);
        m.vertexMark.reserve(room);
    }
    growVertices(m);
}

// The corners met last, placed by some top bits of their hash, with their vertex
// index. Exporters write neighbouring triangles together, so a corner mostly comes
// back within a few rows of triangles: found here, it spares the random reads of
// the hash table and of the vertex table. A corner's index never changes during
// an import, so an entry whose bytes match is right however old it is.
class RecentCorners {
public:
    int32_t find(const Vec3& p, uint64_t h) const {
        const Entry& e = entries_[place(h)];
        return e.index >= 0 && std::memcmp(&e.corner, &p, sizeof(Vec3)) == 0 ? e.index : -1;
    }
    void keep(const Vec3& p, uint64_t h, int32_t index) { entries_[place(h)] = Entry{p, index}; }

private:
    static constexpr unsigned kBits = 12;  // 64 KiB of entries, which stay in the cache
    struct Entry {
        Vec3 corner;
        int32_t index;
    };
    static size_t place(uint64_t h) { return static_cast<size_t>(h >> 40) & ((size_t{1} << kBits) - 1); }
    std::vector<Entry> entries_ = std::vector<Entry>(size_t{1} << kBits, Entry{{0, 0, 0}, -1});
};

// Makes room for a file of `fileLength` bytes and empties the model for the import.
// Room is reserved from the length of the binary form: one triangle per 50 bytes
// and one vertex per 100 bytes covers most meshes without growth.
void startImport(Model& m, uint64_t fileLength) {
    const int64_t length = static_cast<int64_t>(std::min<uint64_t>(fileLength, INT64_MAX));
    ensureTriangleRoom(m, clampRows(roundedQuotient(length, 50)));
    ensureVertexRoom(m, clampRows(roundedQuotient(length, 100)));
    m.lineCount = 0;
    clearTriangleAttributes(m);
    m.vertexCount = 0;
    m.triangleCount = 0;
    m.modelChanged = true;
}

// Merges the records of a file announcing `count` of which `complete` are in the
// file (after startImport). The records come in blocks: nextBlock(records) points
// `records` at the next block and returns how many records it holds, 0 when no
// more can be had. progress runs before records 0, 128, 256, ... of the count.
template <typename NextBlock>
Status mergeRecords(Model& m, int32_t count, int64_t complete, NextBlock nextBlock, const ImportProgress& progress) {
    VertexHash hash;
    resetVertexHash(hash, std::min<int64_t>(complete, count) / 2 + 1);
    const uint8_t* block = nullptr;
    int64_t blockStart = 0;
    int64_t blockEnd = 0;
    std::optional<CornerLookahead> ahead;
    RecentCorners recent;
    Vec3* vertices = m.vertices.data();
    int32_t vertexCount = 0;
    Status status = Status::None;
    for (int32_t i = 0; i < count; ++i) {
        if ((i & 127) == 0 && progress && progress(i, count)) {
            status = Status::Canceled;
            break;
        }
        if (i >= complete) break;  // the file ends before its count: keep the complete records
        if (i == blockEnd) {
            const int64_t n = nextBlock(block);
            if (n == 0) break;
            blockStart = i;
            blockEnd = i + n;
            ahead.emplace(hash, block, n);
        }
        const uint8_t* record = block + kStlRecordBytes * static_cast<size_t>(i - blockStart);
        Vec3 corners[3];
        uint64_t hashes[3];
        ahead->next(i - blockStart, corners, hashes);
        TriCorners tri;
        for (int c = 0; c < 3; ++c) {
            const Vec3 p = corners[c];
            int32_t index = recent.find(p, hashes[c]);
            if (index >= 0) {
                tri.v[c] = index;
                continue;
            }
            index = findOrAddHashed(hash, vertices, p, hashes[c], vertexCount);
            if (index < 0) {
                index = vertexCount;
                vertices[vertexCount++] = p;
                m.vertexCount = vertexCount;
                if (vertexCount >= m.vertexCapacity) {
                    growVerticesAmortised(m);
                    vertices = m.vertices.data();
                }
            }
            recent.keep(p, hashes[c], index);
            tri.v[c] = index;
        }
        const int32_t t = m.triangleCount;
        m.corner[t] = tri;
        m.colour[t] = bytes::loadU16(record + 48);
        m.attr[t] = 0;
        m.triangleCount = t + 1;
        if (m.triangleCount >= m.triangleCapacity) growTriangles(m);
    }
    m.vertexCount = vertexCount;
    // A model came in (possibly cut short by the end of the file): say so.
    return status == Status::None ? Status::FileLoaded : status;
}

int64_t completeRecords(uint64_t fileLength) {
    return static_cast<int64_t>(std::min<uint64_t>((fileLength - kStlHeaderBytes) / kStlRecordBytes, INT64_MAX));
}

Status importRecords(Model& m, std::span<const uint8_t> stl, const ImportProgress& progress) {
    const int32_t count = bytes::loadI32(stl.data() + 80);
    if (count < 1) return Status::None;
    startImport(m, stl.size());
    const int64_t complete = completeRecords(stl.size());
    bool given = false;
    const auto wholeFile = [&](const uint8_t*& records) -> int64_t {
        if (given) return 0;
        given = true;
        records = stl.data() + kStlHeaderBytes;
        return complete;
    };
    return mergeRecords(m, count, complete, wholeFile, progress);
}

// Records read at a time by the streaming import: a few megabytes, which stay in
// the cache while they are merged, in one buffer for the whole file.
constexpr size_t kBlockRecords = 40000;

}  // namespace

bool hasBinaryStlSize(std::span<const uint8_t> file) { return hasBinarySize(file, file.size()); }

bool mayBeAsciiStl(std::span<const uint8_t> head, uint64_t fileSize) {
    return startsWithSolid(head) && !hasBinarySize(head, fileSize);
}

std::optional<std::vector<uint8_t>> asciiStlToBinary(std::span<const uint8_t> text) {
    if (!startsWithSolid(text)) return std::nullopt;
    TextCursor in{std::string_view(reinterpret_cast<const char*>(text.data()), text.size())};
    std::vector<uint8_t> out(kStlHeaderBytes, 0x20);
    int64_t facets = 0;
    bool inSolid = false;
    while (!in.atEnd()) {
        const std::string_view w = in.word();
        if (!inSolid) {
            if (!sameWord(w, "solid")) return std::nullopt;
            in.skipLine();  // the solid's name runs to the end of the line
            inSolid = true;
        } else if (sameWord(w, "endsolid")) {
            in.skipLine();
            inSolid = false;
        } else if (sameWord(w, "facet")) {
            if (!readFacet(in, out) || ++facets > kMaxFileRows) return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    // A text that stops after a facet without its "endsolid" is accepted; one that
    // stops before any facet is not, so that a binary header beginning with
    // "solid" is never taken for an empty ASCII file.
    if (inSolid && facets == 0) return std::nullopt;
    bytes::storeI32(out.data() + 80, static_cast<int32_t>(facets));
    return out;
}

std::span<const uint8_t> binaryStlBytes(std::span<const uint8_t> file, std::vector<uint8_t>& converted) {
    if (!mayBeAsciiStl(file, file.size())) return file;
    std::optional<std::vector<uint8_t>> ascii = asciiStlToBinary(file);
    if (ascii) {
        converted = std::move(*ascii);
        return converted;
    }
    // A binary header that happens to start with "solid" announces records the
    // file holds; text that failed to parse reads as a count far beyond its size.
    if (countFitsSize(file)) return file;
    return {};
}

Status importStl(Model& model, std::span<const uint8_t> file, const ImportProgress& progress) {
    std::vector<uint8_t> converted;
    const std::span<const uint8_t> stl = binaryStlBytes(file, converted);
    // The minimum length is a rule of the binary form: one ASCII facet takes less.
    const bool ascii = !converted.empty();
    if (!ascii && file.size() < kStlMinFileBytes) return Status::InvalidFile;
    if (stl.size() < kStlHeaderBytes) return Status::InvalidFile;
    return importRecords(model, stl, progress);
}

Status importBinaryStl(Model& model, std::span<const uint8_t> head, uint64_t fileLength, const StlReader& read,
                       const ImportProgress& progress) {
    assert(head.size() == kStlHeaderBytes && fileLength >= kStlHeaderBytes && "the header has been read");
    if (fileLength < kStlMinFileBytes) return Status::InvalidFile;
    const int32_t count = bytes::loadI32(head.data() + 80);
    if (count < 1) return Status::None;
    startImport(model, fileLength);
    const int64_t complete = completeRecords(fileLength);
    const int64_t wanted = std::min<int64_t>(complete, count);
    RowTable<uint8_t> buffer;
    buffer.resize(kStlRecordBytes * static_cast<size_t>(std::min<int64_t>(wanted, kBlockRecords)));
    int64_t taken = 0;
    bool failed = false;
    // Each block is read whole; a file that shrank meanwhile gives its complete
    // records and then no more.
    const auto nextBlock = [&](const uint8_t*& records) -> int64_t {
        const int64_t n = std::min<int64_t>(wanted - taken, kBlockRecords);
        if (n <= 0) return 0;
        const std::span<uint8_t> into(buffer.data(), kStlRecordBytes * static_cast<size_t>(n));
        size_t got = 0;
        if (!read(into, got)) {
            failed = true;
            got = 0;
        }
        const int64_t whole = static_cast<int64_t>(got / kStlRecordBytes);
        taken = whole < n ? wanted : taken + whole;
        records = buffer.data();
        return whole;
    };
    const Status status = mergeRecords(model, count, complete, nextBlock, progress);
    return failed ? Status::CantOpenFile : status;
}

std::vector<uint8_t> writeStl(const Model& model) {
    const size_t t = static_cast<size_t>(model.triangleCount);
    std::vector<uint8_t> out;
    bytes::reserveImage(out, kStlHeaderBytes + kStlRecordBytes * t);
    out.resize(kStlHeaderBytes + kStlRecordBytes * t);
    std::memset(out.data(), 0x20, 80);
    bytes::storeI32(out.data() + 80, model.triangleCount);
    uint8_t* p = out.data() + kStlHeaderBytes;
    for (size_t i = 0; i < t; ++i, p += kStlRecordBytes) {
        const Vec3& n = model.normal[i];
        bytes::storeF32(p, n.x);
        bytes::storeF32(p + 4, n.y);
        bytes::storeF32(p + 8, n.z);
        for (int c = 0; c < 3; ++c) {
            const Vec3& v = model.vertices[model.corner[i].v[c]];
            bytes::storeF32(p + 12 + 12 * c, v.x);
            bytes::storeF32(p + 16 + 12 * c, v.y);
            bytes::storeF32(p + 20 + 12 * c, v.z);
        }
        bytes::storeU16(p + 48, model.colour[i]);
    }
    return out;
}
