// STL2KV conversion: one STL file (binary, or ASCII by content) into a KV file in
// the KVNE layout, vertices ordered by 32 buckets of their byte sum. Shares the
// file-layout code of the model library but nothing of the editor.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "model/model.h"
#include "model/vertex_hash.h"

constexpr int32_t kMaxConvertTriangles = 6000000;
constexpr int kBucketCount = 32;
constexpr int32_t kBucketRows = 4194304;

enum class ConvertResult { Done, SourceError, TooManyTriangles, TooManyVertices, OutputError };

// Called before triangles 0, 128, 256, ... with the index and the count.
using ConvertProgress = std::function<void(int32_t index, int32_t count)>;

// The conversion so far. Each distinct corner gets a code = (position in its
// bucket) * 32 + bucket, where the bucket is the sum of its 12 bytes modulo 32
// and the position counts the earlier distinct corners of the same bucket.
struct Conversion {
    int32_t triangleCount = 0;  // N from the source
    int32_t bucketRows = kBucketRows;
    int32_t added = 0;  // triangles merged so far
    int threads = 0;    // merging threads: 0 = two for large sources where the machine has two cores
    VertexHash hash;
    RowTable<Vec3> vertices;     // distinct corners in order of first appearance
    RowTable<int32_t> codes;     // the code of each of those vertices
    RowTable<int32_t> corners;   // three first-appearance indices per triangle (3N rows)
    RowTable<uint16_t> colours;  // N rows
    int32_t bucketFill[kBucketCount] = {};
};

// Prepares a conversion of `count` triangles.
void beginConversion(Conversion& conv, int32_t count, int32_t bucketRows = kBucketRows);
// Merges the corners of `records` (50-byte STL records) into the conversion.
// False when a bucket would hold more than bucketRows vertices.
bool addRecords(Conversion& conv, const uint8_t* records, int32_t recordCount, const ConvertProgress& progress);
// The output file: "KVNEW", V, T, 0, 1, vertices bucket by bucket, triangles as
// file indices, T zero attribute bytes, colours.
std::vector<uint8_t> writeKvnew(const Conversion& conv);
// The length of that file, and the file written into `out` (that many bytes,
// every one of them set).
size_t kvnewBytes(const Conversion& conv);
void fillKvnew(const Conversion& conv, uint8_t* out);

// Whole conversion in memory, from the bytes of an STL file to the bytes of the
// KV file. SourceError: no count, count below 1, fewer records than the count, or
// a file that starts with "solid" but is neither ASCII nor binary STL.
ConvertResult convertStl(std::span<const uint8_t> stl, std::vector<uint8_t>& out, const ConvertProgress& progress,
                         int32_t bucketRows = kBucketRows, int threads = 0);

// Reads and merges the source file, streaming binary records in blocks.
ConvertResult readStlSource(const std::string& path, Conversion& conv, const ConvertProgress& progress);
// Writes the output beside `path` and renames it over `path` when complete
// (through a symbolic link to its target; nothing is left if the run is cut short).
// The conversion's codes, corners and colours are turned into file bytes in
// place and emptied: the conversion is spent.
ConvertResult writeConversion(Conversion& conv, const std::string& path);
// readStlSource then writeConversion: B + ".stl" into B + ".kv".
ConvertResult convertStlFile(const std::string& baseName, const ConvertProgress& progress);

// The console line for a result other than Done.
const char* resultMessage(ConvertResult result);
