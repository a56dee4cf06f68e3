// STL2KV conversion. Corners are merged through the vertex hash in order of first
// appearance; each new vertex is given its bucket position at once, so the bucket
// order of the output and the bucket limit are known without searching buckets.
#include "converter/stl2kv.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "model/bytes.h"
#include "model/file_io.h"
#include "model/kv_file.h"
#include "model/stl_file.h"

namespace {

constexpr int32_t kReadBlock = 65536;      // records per read while streaming a source
constexpr int32_t kParallelFrom = 200000;  // triangles from which a second thread reads ahead
constexpr int32_t kProgressStep = 128;     // triangles between progress calls (a power of two)

// Binary STL: an 80-byte header, the int32 triangle count, then records of a
// 12-byte normal, three 12-byte corners and the 16-bit attribute word, which
// holds the colour.
constexpr size_t kStlCountAt = 80;
constexpr size_t kCornerBytes = 12;
constexpr size_t kRecordCornersAt = 12;  // after the normal
constexpr size_t kRecordColourAt = kRecordCornersAt + 3 * kCornerBytes;
static_assert(kStlCountAt + 4 == kStlHeaderBytes && kRecordColourAt + 2 == kStlRecordBytes);
static_assert(kRecordCornersAt == CornerLookahead::kCornersAt && kStlRecordBytes == CornerLookahead::kRecordBytes,
              "the lookahead hashes the corners that the merge stores");

// The KVNE layout written here: the header ("KVNE" and a byte that carries
// nothing, then the vertex count, the triangle count, line count 0 and colour
// flag 1), vertex rows of three floats, triangle rows of three int32 file
// indices, one attribute byte per triangle (all 0) and one 16-bit colour each.
constexpr char kKvneMagic[] = "KVNEW";
constexpr size_t kMagicBytes = sizeof kKvneMagic - 1;
constexpr size_t kVertexRowBytes = 12;
constexpr size_t kTriangleRowBytes = 12;
constexpr size_t kBytesPerTriangle = kTriangleRowBytes + 1 + 2;  // row, attribute, colour
static_assert(kMagicBytes + 4 * 4 == kKvneHeaderBytes);

int bucketOf(const Vec3& v) {
    // The byte sum does not depend on the byte order of the floats. The bytes are
    // added in 16-bit lanes (four bytes to a lane at most), then the lanes.
    uint64_t a;
    uint32_t b;
    std::memcpy(&a, &v, 8);
    std::memcpy(&b, reinterpret_cast<const uint8_t*>(&v) + 8, 4);
    constexpr uint64_t kEven = 0x00FF00FF00FF00FFull;
    const uint64_t lanes = (a & kEven) + ((a >> 8) & kEven) + (b & kEven) + ((b >> 8) & kEven);
    static_assert((kBucketCount & (kBucketCount - 1)) == 0, "the byte sum modulo a power of two");
    return static_cast<int>(((lanes * 0x0001000100010001ull) >> 48) & (kBucketCount - 1));
}

// Empties a table and reserves `rows` rows, backed by large pages when big.
template <typename T>
void reserveRows(RowTable<T>& table, size_t rows) {
    table.clear();
    table.reserve(rows);
    bytes::adviseLargePages(table.data(), table.capacity() * sizeof(T));
}

// Count checks shared by the in-memory and the streaming paths.
ConvertResult checkCount(int32_t count, uint64_t recordsPresent) {
    if (count < 1) return ConvertResult::SourceError;
    if (count > kMaxConvertTriangles) return ConvertResult::TooManyTriangles;
    if (recordsPresent < static_cast<uint64_t>(count)) return ConvertResult::SourceError;
    return ConvertResult::Done;
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

constexpr int kSlots = 3;  // blocks in flight

// Fills slot `slot` with block `block` of `recordCount` records and returns
// them (nullptr on a read error).
using BlockReader = std::function<const uint8_t*(int32_t block, int slot, int32_t recordCount)>;

// Blocks read by a helper thread while the main thread merges the ones before.
struct ReadAhead {
    std::mutex lock;
    std::condition_variable changed;
    int32_t read = 0;    // blocks read
    int32_t merged = 0;  // blocks merged (their slots free again)
    bool readError = false;
    bool stopped = false;
};

// A second thread doing `work`, or none where the system refuses one (the caller
// then does the work itself).
template <class F>
std::optional<std::thread> startHelper(F&& work) {
    try {
        return std::thread(std::forward<F>(work));
    } catch (const std::system_error&) { return std::nullopt; }
}

// Begins the conversion and merges `count` records, read block by block by a
// helper thread while the main thread merges the blocks before. Nothing, with
// nothing read, where no helper thread can be had.
std::optional<ConvertResult> mergeWithReader(Conversion& conv, int32_t count, const BlockReader& readBlock,
                                             const ConvertProgress& progress) {
    const int32_t blocks = (count + kReadBlock - 1) / kReadBlock;
    auto blockSize = [&](int32_t b) { return std::min(kReadBlock, count - b * kReadBlock); };
    ReadAhead ra;
    const uint8_t* slotRecords[kSlots] = {};
    std::optional<std::thread> helper = startHelper([&, blocks] {
        for (int32_t b = 0; b < blocks; ++b) {
            {
                std::unique_lock<std::mutex> hold(ra.lock);
                ra.changed.wait(hold, [&] { return ra.stopped || ra.merged + kSlots > b; });
                if (ra.stopped) return;
            }
            const uint8_t* records = readBlock(b, b % kSlots, blockSize(b));
            {
                const std::lock_guard<std::mutex> hold(ra.lock);
                slotRecords[b % kSlots] = records;
                if (!records)
                    ra.readError = true;
                else
                    ra.read = b + 1;
            }
            ra.changed.notify_all();
            if (!records) return;
        }
    });
    if (!helper) return std::nullopt;
    // The tables are made ready while the first blocks are being read.
    beginConversion(conv, count, conv.bucketRows);
    ConvertResult result = ConvertResult::Done;
    for (int32_t b = 0; b < blocks; ++b) {
        const uint8_t* records = nullptr;
        {
            std::unique_lock<std::mutex> hold(ra.lock);
            ra.changed.wait(hold, [&] { return ra.readError || ra.read > b; });
            if (ra.read > b) records = slotRecords[b % kSlots];
        }
        if (!records)
            result = ConvertResult::SourceError;
        else if (!addRecords(conv, records, blockSize(b), progress))
            result = ConvertResult::TooManyVertices;
        {
            const std::lock_guard<std::mutex> hold(ra.lock);
            ra.merged = b + 1;
            if (result != ConvertResult::Done) ra.stopped = true;
        }
        ra.changed.notify_all();
        if (result != ConvertResult::Done) break;
    }
    helper->join();
    return result;
}

// Whether a conversion of `count` triangles reads with a second thread.
bool useTwoThreads(const Conversion& conv, int32_t count) {
    if (conv.threads != 0) return conv.threads >= 2;
    return count >= kParallelFrom && std::thread::hardware_concurrency() > 1;
}

ConvertResult streamBinary(std::FILE* f, uint64_t fileSize, Conversion& conv, const ConvertProgress& progress) {
    uint8_t header[kStlHeaderBytes];
    if (std::fread(header, 1, kStlHeaderBytes, f) != kStlHeaderBytes) return ConvertResult::SourceError;
    const int32_t count = bytes::loadI32(header + kStlCountAt);
    const ConvertResult checked = checkCount(count, (fileSize - kStlHeaderBytes) / kStlRecordBytes);
    if (checked != ConvertResult::Done) return checked;
    if (useTwoThreads(conv, count)) {
        RowTable<uint8_t> blocks[kSlots];
        for (RowTable<uint8_t>& block : blocks) block.resize(static_cast<size_t>(kReadBlock) * kStlRecordBytes);
        const std::optional<ConvertResult> result = mergeWithReader(
            conv, count,
            [&](int32_t, int slot, int32_t n) -> const uint8_t* {
                return std::fread(blocks[slot].data(), kStlRecordBytes, static_cast<size_t>(n), f) ==
                               static_cast<size_t>(n)
                           ? blocks[slot].data()
                           : nullptr;
            },
            progress);
        if (result) return *result;
    }
    beginConversion(conv, count, conv.bucketRows);
    RowTable<uint8_t> block(static_cast<size_t>(kReadBlock) * kStlRecordBytes);  // read over, not filled
    for (int32_t done = 0; done < count;) {
        const int32_t n = std::min(kReadBlock, count - done);
        if (std::fread(block.data(), kStlRecordBytes, static_cast<size_t>(n), f) != static_cast<size_t>(n))
            return ConvertResult::SourceError;
        if (!addRecords(conv, block.data(), n, progress)) return ConvertResult::TooManyVertices;
        done += n;
    }
    return ConvertResult::Done;
}

ConvertResult convertInMemory(std::span<const uint8_t> file, Conversion& conv, const ConvertProgress& progress) {
    std::vector<uint8_t> converted;
    const std::span<const uint8_t> stl = binaryStlBytes(file, converted);
    if (stl.size() < kStlHeaderBytes) return ConvertResult::SourceError;
    const int32_t count = bytes::loadI32(stl.data() + kStlCountAt);
    const ConvertResult checked = checkCount(count, (stl.size() - kStlHeaderBytes) / kStlRecordBytes);
    if (checked != ConvertResult::Done) return checked;
    beginConversion(conv, count, conv.bucketRows);
    if (!addRecords(conv, stl.data() + kStlHeaderBytes, count, progress)) return ConvertResult::TooManyVertices;
    return ConvertResult::Done;
}

}  // namespace

void beginConversion(Conversion& conv, int32_t count, int32_t bucketRows) {
    conv.triangleCount = count;
    conv.bucketRows = bucketRows;
    conv.added = 0;
    const int64_t expected = count / 2 + 1024;  // a closed mesh has about half as many vertices as triangles
    resetVertexHash(conv.hash, expected);
    // Every row of these is written as the records come in: they are not filled first.
    reserveRows(conv.vertices, static_cast<size_t>(expected));
    reserveRows(conv.codes, static_cast<size_t>(expected));
    reserveRows(conv.corners, 3 * static_cast<size_t>(count));
    conv.corners.resize(3 * static_cast<size_t>(count));
    reserveRows(conv.colours, static_cast<size_t>(count));
    conv.colours.resize(static_cast<size_t>(count));
    std::fill(std::begin(conv.bucketFill), std::end(conv.bucketFill), 0);
}

bool addRecords(Conversion& conv, const uint8_t* records, int32_t recordCount, const ConvertProgress& progress) {
    int32_t index = conv.added;
    int32_t vertexCount = static_cast<int32_t>(conv.vertices.size());
    // Room for every corner of these records to be new, not filled; cut back to
    // the vertices found at the end.
    const size_t room = static_cast<size_t>(vertexCount) + 3 * static_cast<size_t>(recordCount);
    conv.vertices.resize(room);
    conv.codes.resize(room);
    Vec3* vertices = conv.vertices.data();
    int32_t* codes = conv.codes.data();
    int32_t* corners = conv.corners.data() + 3 * static_cast<size_t>(index);
    auto keep = [&](int32_t vertexRows) {
        conv.vertices.resize(static_cast<size_t>(vertexRows));
        conv.codes.resize(static_cast<size_t>(vertexRows));
    };
    CornerLookahead ahead(conv.hash, records, recordCount);
    for (int32_t r = 0; r < recordCount; ++r, ++index, records += kStlRecordBytes) {
        if ((index & (kProgressStep - 1)) == 0 && progress) progress(index, conv.triangleCount);
        Vec3 points[3];
        uint64_t hashes[3];
        ahead.next(r, points, hashes);
        for (int c = 0; c < 3; ++c) {
            // On a little-endian host the record holds the corner's bytes: compared
            // where they lie, not through a copy the loads would have to wait for.
            const uint8_t* corner = bytes::kLittleHost ? records + kRecordCornersAt + kCornerBytes * c
                                                       : reinterpret_cast<const uint8_t*>(&points[c]);
            int32_t found = findOrAddBytes(conv.hash, vertices, corner, hashes[c], vertexCount);
            if (found < 0) {
                const int bucket = bucketOf(points[c]);
                // A full bucket is refused before anything is stored in it.
                if (conv.bucketFill[bucket] >= conv.bucketRows) {
                    keep(vertexCount);
                    return false;
                }
                std::memcpy(&vertices[vertexCount], corner, sizeof(Vec3));
                codes[vertexCount] = conv.bucketFill[bucket]++ * kBucketCount + bucket;
                found = vertexCount++;
            }
            *corners++ = found;
        }
        conv.colours[static_cast<size_t>(index)] = bytes::loadU16(records + kRecordColourAt);
    }
    keep(vertexCount);
    conv.added = index;
    return true;
}

size_t kvnewBytes(const Conversion& conv) {
    return kKvneHeaderBytes + kVertexRowBytes * conv.vertices.size() +
           kBytesPerTriangle * static_cast<size_t>(conv.added);
}

namespace {

// The file index of each vertex from its code: its position in its bucket after
// the vertices of all lower-numbered buckets. `out` may be the codes themselves.
void fileIndices(const Conversion& conv, int32_t* out) {
    int32_t below[kBucketCount];  // vertices in all lower-numbered buckets
    int32_t total = 0;
    for (int b = 0; b < kBucketCount; ++b) {
        below[b] = total;
        total += conv.bucketFill[b];
    }
    const int32_t* codes = conv.codes.data();
    for (size_t i = 0; i < conv.vertices.size(); ++i)
        out[i] = (codes[i] / kBucketCount) + below[codes[i] % kBucketCount];
}

void storeHeader(const Conversion& conv, uint8_t* out) {
    std::memcpy(out, kKvneMagic, kMagicBytes);
    uint8_t* fields = out + kMagicBytes;
    bytes::storeI32(fields, static_cast<int32_t>(conv.vertices.size()));
    bytes::storeI32(fields + 4, conv.added);
    bytes::storeI32(fields + 8, 0);   // no lines
    bytes::storeI32(fields + 12, 1);  // the colour block follows
}

// The vertex block: each vertex at its file index.
void storeVertices(const Conversion& conv, const int32_t* fileIndex, uint8_t* out) {
    for (size_t i = 0; i < conv.vertices.size(); ++i) {
        uint8_t* row = out + kVertexRowBytes * static_cast<size_t>(fileIndex[i]);
        bytes::storeF32(row, conv.vertices[i].x);
        bytes::storeF32(row + 4, conv.vertices[i].y);
        bytes::storeF32(row + 8, conv.vertices[i].z);
    }
}

}  // namespace

void fillKvnew(const Conversion& conv, uint8_t* out) {
    const size_t v = conv.vertices.size();
    const size_t t = static_cast<size_t>(conv.added);
    RowTable<int32_t> fileIndex(v);
    fileIndices(conv, fileIndex.data());
    storeHeader(conv, out);
    uint8_t* vertexBlock = out + kKvneHeaderBytes;
    storeVertices(conv, fileIndex.data(), vertexBlock);
    uint8_t* triangleBlock = vertexBlock + kVertexRowBytes * v;
    for (size_t i = 0; i < 3 * t; ++i) bytes::storeI32(triangleBlock + 4 * i, fileIndex[conv.corners[i]]);
    uint8_t* attrBlock = triangleBlock + kTriangleRowBytes * t;
    std::memset(attrBlock, 0, t);
    bytes::storeBlock16(attrBlock + t, conv.colours.data(), t);
}

std::vector<uint8_t> writeKvnew(const Conversion& conv) {
    std::vector<uint8_t> out(kvnewBytes(conv));
    fillKvnew(conv, out.data());
    return out;
}

ConvertResult convertStl(std::span<const uint8_t> stl, std::vector<uint8_t>& out, const ConvertProgress& progress,
                         int32_t bucketRows, int threads) {
    Conversion conv;
    conv.bucketRows = bucketRows;
    conv.threads = threads;
    const ConvertResult result = convertInMemory(stl, conv, progress);
    if (result == ConvertResult::Done) out = writeKvnew(conv);
    return result;
}

ConvertResult readStlSource(const std::string& path, Conversion& conv, const ConvertProgress& progress) {
    FilePtr f(std::fopen(path.c_str(), "rb"));
    if (!f) return ConvertResult::SourceError;
    uint8_t head[kStlHeaderBytes];
    if (std::fseek(f.get(), 0, SEEK_END) != 0) return ConvertResult::SourceError;
    const long end = std::ftell(f.get());
    if (end < static_cast<long>(kStlHeaderBytes) || std::fseek(f.get(), 0, SEEK_SET) != 0 ||
        std::fread(head, 1, kStlHeaderBytes, f.get()) != kStlHeaderBytes || std::fseek(f.get(), 0, SEEK_SET) != 0)
        return ConvertResult::SourceError;
    const uint64_t size = static_cast<uint64_t>(end);
    // Binary records are streamed; only a file that may be ASCII STL is read whole.
    if (!mayBeAsciiStl(head, size)) return streamBinary(f.get(), size, conv, progress);
    f.reset();
    FileBytes file;
    if (!readWholeFile(path, file)) return ConvertResult::SourceError;
    return convertInMemory(file.view(), conv, progress);
}

ConvertResult writeConversion(Conversion& conv, const std::string& path) {
    // Written as pieces: only the vertex block is built apart; the codes become
    // file indices, the corners file indices and the colours file bytes in place.
    const size_t v = conv.vertices.size();
    const size_t t = static_cast<size_t>(conv.added);
    int32_t* fileIndex = conv.codes.data();
    fileIndices(conv, fileIndex);
    uint8_t header[kKvneHeaderBytes];
    storeHeader(conv, header);
    RowTable<uint8_t> vertexBlock;
    reserveRows(vertexBlock, kVertexRowBytes * v);
    vertexBlock.resize(kVertexRowBytes * v);
    int32_t* corners = conv.corners.data();
    auto convertCorners = [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i)
            bytes::storeI32(reinterpret_cast<uint8_t*>(corners + i), fileIndex[corners[i]]);
    };
    if (useTwoThreads(conv, conv.added)) {
        // A vertex row costs about two corners: the helper takes the vertex block
        // and the last third of the corners.
        const size_t split = 2 * t;
        auto helperShare = [&] {
            storeVertices(conv, fileIndex, vertexBlock.data());
            convertCorners(split, 3 * t);
        };
        std::optional<std::thread> helper = startHelper(helperShare);
        if (!helper) helperShare();
        convertCorners(0, split);
        if (helper) helper->join();
    } else {
        storeVertices(conv, fileIndex, vertexBlock.data());
        convertCorners(0, 3 * t);
    }
    if constexpr (!bytes::kLittleHost) {
        for (uint16_t& colour : conv.colours) bytes::storeU16(reinterpret_cast<uint8_t*>(&colour), uint16_t{colour});
    }
    // Fresh zero pages from the system: the attribute block costs no filling.
    const std::unique_ptr<uint8_t[], FreeBytes> zeros(static_cast<uint8_t*>(std::calloc(t, 1)));
    if (!zeros) return ConvertResult::OutputError;
    const std::span<const uint8_t> pieces[] = {
        {header, kKvneHeaderBytes},
        {vertexBlock.data(), kVertexRowBytes * v},
        {reinterpret_cast<const uint8_t*>(corners), kTriangleRowBytes * t},
        {zeros.get(), t},
        {reinterpret_cast<const uint8_t*>(conv.colours.data()), 2 * t},
    };
    const bool written = replaceFile(path, FilePieces(pieces));
    conv.codes.clear();  // no longer codes, corners or colours
    conv.corners.clear();
    conv.colours.clear();
    return written ? ConvertResult::Done : ConvertResult::OutputError;
}

ConvertResult convertStlFile(const std::string& baseName, const ConvertProgress& progress) {
    Conversion conv;
    const ConvertResult read = readStlSource(baseName + ".stl", conv, progress);
    if (read != ConvertResult::Done) return read;
    return writeConversion(conv, baseName + ".kv");
}

const char* resultMessage(ConvertResult result) {
    switch (result) {
        case ConvertResult::Done: return "";
        case ConvertResult::SourceError: return "source file error";
        case ConvertResult::TooManyTriangles: return "too many triangles";
        case ConvertResult::TooManyVertices: return "too many vertices";
        case ConvertResult::OutputError: return "output file error";
    }
    return "";
}
