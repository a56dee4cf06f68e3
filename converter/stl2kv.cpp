// STL2KV conversion. Corners are merged through the vertex hash in order of first
// appearance; each new vertex is given its bucket position at once, so the bucket
// order of the output and the bucket limit are known without searching buckets.
#include "converter/stl2kv.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "model/bytes.h"
#include "model/file_io.h"
#include "model/stl_file.h"

namespace {

constexpr int32_t kReadBlock = 65536;  // records per read while streaming a source
constexpr int32_t kPrefetchAhead = 8;  // records between a slot prefetch and its lookup

int bucketOf(const Vec3& v) {
    // The byte sum does not depend on the byte order of the floats.
    const auto* b = reinterpret_cast<const uint8_t*>(&v);
    unsigned sum = 0;
    for (int k = 0; k < 12; ++k) sum += b[k];
    return static_cast<int>(sum & 31);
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

ConvertResult streamBinary(std::FILE* f, uint64_t fileSize, Conversion& conv, const ConvertProgress& progress) {
    uint8_t header[kStlHeaderBytes];
    if (std::fread(header, 1, kStlHeaderBytes, f) != kStlHeaderBytes) return ConvertResult::SourceError;
    const int32_t count = bytes::loadI32(header + 80);
    const ConvertResult checked = checkCount(count, (fileSize - kStlHeaderBytes) / kStlRecordBytes);
    if (checked != ConvertResult::Done) return checked;
    beginConversion(conv, count, conv.bucketRows);
    std::vector<uint8_t> block(static_cast<size_t>(kReadBlock) * kStlRecordBytes);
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
    const int32_t count = bytes::loadI32(stl.data() + 80);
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
    const int64_t expected = count / 2 + 1024;  // a closed mesh has about half as many vertices as triangles
    resetVertexHash(conv.hash, expected);
    conv.vertices.clear();
    conv.vertices.reserve(static_cast<size_t>(expected));
    conv.codes.clear();
    conv.codes.reserve(static_cast<size_t>(expected));
    conv.corners.clear();
    conv.corners.reserve(3 * static_cast<size_t>(count));
    bytes::adviseLargePages(conv.corners.data(), conv.corners.capacity() * sizeof(int32_t));
    conv.colours.clear();
    conv.colours.reserve(static_cast<size_t>(count));
    std::fill(std::begin(conv.bucketFill), std::end(conv.bucketFill), 0);
}

bool addRecords(Conversion& conv, const uint8_t* records, int32_t recordCount, const ConvertProgress& progress) {
    int32_t index = static_cast<int32_t>(conv.colours.size());
    for (int32_t r = 0; r < recordCount; ++r, ++index, records += kStlRecordBytes) {
        if ((index & 127) == 0 && progress) progress(index, conv.triangleCount);
        if (r + kPrefetchAhead < recordCount)
            prefetchCorners(conv.hash, records + kPrefetchAhead * kStlRecordBytes + 12);
        for (int c = 0; c < 3; ++c) {
            Vec3 p;
            bytes::loadBlock32(records + 12 + 12 * c, &p, 1);
            const int32_t next = static_cast<int32_t>(conv.vertices.size());
            int32_t found = findOrAddVertex(conv.hash, conv.vertices.data(), p, next);
            if (found < 0) {
                const int bucket = bucketOf(p);
                // A full bucket is refused before anything is stored in it.
                if (conv.bucketFill[bucket] >= conv.bucketRows) return false;
                conv.vertices.push_back(p);
                conv.codes.push_back(conv.bucketFill[bucket]++ * kBucketCount + bucket);
                found = next;
            }
            conv.corners.push_back(found);
        }
        conv.colours.push_back(bytes::loadU16(records + 48));
    }
    return true;
}

std::vector<uint8_t> writeKvnew(const Conversion& conv) {
    const size_t v = conv.vertices.size();
    const size_t t = conv.colours.size();
    int32_t below[kBucketCount];  // vertices in all lower-numbered buckets
    int32_t total = 0;
    for (int b = 0; b < kBucketCount; ++b) {
        below[b] = total;
        total += conv.bucketFill[b];
    }
    std::vector<int32_t> fileIndex(v);
    for (size_t i = 0; i < v; ++i) fileIndex[i] = (conv.codes[i] / kBucketCount) + below[conv.codes[i] % kBucketCount];

    std::vector<uint8_t> out;
    bytes::reserveImage(out, 21 + 12 * v + 15 * t);
    out.resize(21 + 12 * v + 15 * t);  // zero-filled: the attribute block stays 0
    uint8_t* p = out.data();
    std::memcpy(p, "KVNEW", 5);
    bytes::storeI32(p + 5, static_cast<int32_t>(v));
    bytes::storeI32(p + 9, static_cast<int32_t>(t));
    bytes::storeI32(p + 13, 0);
    bytes::storeI32(p + 17, 1);
    uint8_t* vertexBlock = p + 21;
    for (size_t i = 0; i < v; ++i) {
        uint8_t* row = vertexBlock + 12 * static_cast<size_t>(fileIndex[i]);
        bytes::storeF32(row, conv.vertices[i].x);
        bytes::storeF32(row + 4, conv.vertices[i].y);
        bytes::storeF32(row + 8, conv.vertices[i].z);
    }
    uint8_t* triangleBlock = vertexBlock + 12 * v;
    for (size_t i = 0; i < 3 * t; ++i) bytes::storeI32(triangleBlock + 4 * i, fileIndex[conv.corners[i]]);
    uint8_t* colourBlock = triangleBlock + 13 * t;
    for (size_t i = 0; i < t; ++i) bytes::storeU16(colourBlock + 2 * i, conv.colours[i]);
    return out;
}

ConvertResult convertStl(std::span<const uint8_t> stl, std::vector<uint8_t>& out, const ConvertProgress& progress,
                         int32_t bucketRows) {
    Conversion conv;
    conv.bucketRows = bucketRows;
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

ConvertResult writeConversion(const Conversion& conv, const std::string& path) {
    const std::vector<uint8_t> out = writeKvnew(conv);
    return replaceFile(path, out) ? ConvertResult::Done : ConvertResult::OutputError;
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
