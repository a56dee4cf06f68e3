// Fuzz target for the STL2KV conversion: the in-memory conversion and the
// streaming file path must agree, and a finished conversion must be a KVNE file
// that the editor's loader accepts, with every triangle's corners bit for bit as
// in the source and the vertices grouped by bucket in order of first appearance.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>

#include "converter/stl2kv.h"
#include "fuzz_support.h"
#include "model/bytes.h"
#include "model/stl_file.h"

namespace {

int bucketOf(const uint8_t* corner) {
    unsigned sum = 0;
    for (int k = 0; k < 12; ++k) sum += corner[k];
    return static_cast<int>(sum & 31);
}

// The source file of the streaming path, one per process, removed at exit.
struct SourceFile {
    std::string path = "/tmp/korven-stl2kv-fuzz-" + std::to_string(::getpid()) + ".stl";
    ~SourceFile() { std::remove(path.c_str()); }
};

const std::string& sourcePath() {
    static const SourceFile source;
    return source.path;
}

bool writeSource(std::span<const uint8_t> file) {
    std::FILE* f = std::fopen(sourcePath().c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(file.data(), 1, file.size(), f) == file.size();
    return std::fclose(f) == 0 && ok;
}

void checkOutput(std::span<const uint8_t> file, const std::vector<uint8_t>& out) {
    std::vector<uint8_t> converted;
    const std::span<const uint8_t> stl = binaryStlBytes(file, converted);
    const int32_t count = bytes::loadI32(stl.data() + 80);

    const std::optional<KvLayout> layout = checkKv(out);
    FUZZ_CHECK(layout.has_value());
    const KvHeader& h = layout->header;
    FUZZ_CHECK(h.kind == KvKind::Kvne && h.triangleCount == count && h.lineCount == 0 && h.colourFlag == 1);
    FUZZ_CHECK(std::memcmp(out.data(), "KVNEW", 5) == 0);
    FUZZ_CHECK(out.size() == 21 + 12 * static_cast<size_t>(h.vertexCount) + 15 * static_cast<size_t>(count));

    // Distinct corners in order of first appearance, and the file's vertex rows.
    std::vector<std::array<uint8_t, 12>> distinct;
    const uint8_t* vertexRows = out.data() + layout->vertexAt;
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* record = stl.data() + kStlHeaderBytes + kStlRecordBytes * static_cast<size_t>(i);
        for (int c = 0; c < 3; ++c) {
            const uint8_t* corner = record + 12 + 12 * c;
            const int32_t index = bytes::loadI32(out.data() + layout->triangleAt + 12 * static_cast<size_t>(i) + 4 * c);
            FUZZ_CHECK(std::memcmp(vertexRows + 12 * static_cast<size_t>(index), corner, 12) == 0);
            std::array<uint8_t, 12> key;
            std::memcpy(key.data(), corner, 12);
            if (std::find(distinct.begin(), distinct.end(), key) == distinct.end()) distinct.push_back(key);
        }
        FUZZ_CHECK(out[layout->attrAt + static_cast<size_t>(i)] == 0);
        FUZZ_CHECK(bytes::loadU16(out.data() + layout->colourAt + 2 * static_cast<size_t>(i)) ==
                   bytes::loadU16(record + 48));
    }
    FUZZ_CHECK(distinct.size() == static_cast<size_t>(h.vertexCount));
    // Bucket 0's vertices first, each bucket in order of first appearance.
    size_t row = 0;
    for (int b = 0; b < kBucketCount; ++b)
        for (const auto& key : distinct)
            if (bucketOf(key.data()) == b) {
                FUZZ_CHECK(std::memcmp(vertexRows + 12 * row, key.data(), 12) == 0);
                ++row;
            }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> file(data, size);
    // Small buckets, chosen from the last byte, reach the full-bucket refusal.
    const int32_t bucketRows = (size == 0 || (data[size - 1] & 7) == 0) ? kBucketRows : (data[size - 1] & 7);
    int32_t lastIndex = -1;
    const ConvertProgress progress = [&](int32_t index, int32_t count) {
        FUZZ_CHECK(index % 128 == 0 && index > lastIndex && index < count);
        lastIndex = index;
    };

    std::vector<uint8_t> out;
    const ConvertResult result = convertStl(file, out, progress, bucketRows);
    if (result == ConvertResult::Done)
        checkOutput(file, out);
    else
        FUZZ_CHECK(out.empty() && result != ConvertResult::OutputError);

    // The streaming reader gives the same result and the same bytes.
    FUZZ_CHECK(writeSource(file));
    Conversion conv;
    conv.bucketRows = bucketRows;
    const ConvertResult streamed = readStlSource(sourcePath(), conv, nullptr);
    FUZZ_CHECK(streamed == result);
    if (streamed == ConvertResult::Done) FUZZ_CHECK(writeKvnew(conv) == out);
    return 0;
}
