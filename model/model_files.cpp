// File-level entry points for model files: each reads the file (a KV model's
// blocks straight into tables of their own, a part file's header and then the
// blocks it announces, other files whole), hands it to the format code, and
// changes the model only when the format code has accepted it;
// writers go through replaceFile so a failed write keeps the old file.
#include "model/model_files.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <optional>

#include "model/file_io.h"
#include "model/kv_file.h"
#include "model/part_file.h"
#include "model/status.h"
#include "model/stl_file.h"

namespace {

Status writeReplacing(const std::string& name, const std::vector<uint8_t>& bytes, Status success) {
    return replaceFile(name, bytes) ? success : Status::CantOpenFile;
}

// Bytes read and checked at a time: the check of the vertex indices finds them
// still in the cache.
constexpr size_t kCheckedChunk = size_t{256} << 10;

}  // namespace

Status loadKvFile(InputFile& file, std::span<const uint8_t> head, Model& model, bool& modelColours,
                  const WorkProgress& loading) {
    bytes::Reader in{head};
    KvHeader header;
    if (!readKvHeader(in, header)) return Status::InvalidFile;
    std::optional<KvLayout> layout = layoutKv(header, in.pos, file.size());
    if (!layout) return Status::InvalidFile;
    KvTables tables;
    try {
        prepareKvTables(model, *layout, tables);
    } catch (const std::bad_alloc&) {
        return Status::CantOpenFile;  // more than the memory that can be had
    }
    bool indicesValid = true;
    size_t got = 0;
    bool shrank = false;
    for (const KvPiece& piece : kvTablePieces(tables, *layout)) {
        for (size_t at = 0; at < piece.bytes.size() && !shrank; at += kCheckedChunk) {
            const std::span<uint8_t> chunk = piece.bytes.subspan(at, std::min(kCheckedChunk, piece.bytes.size() - at));
            size_t n = 0;
            if (!file.read(chunk, n)) return Status::CantOpenFile;
            got += n;
            if (loading) loading(got, file.size() - in.pos);
            if (piece.indices) indicesValid = indicesBelow(chunk.data(), n / 4, header.vertexCount) && indicesValid;
            shrank = n < chunk.size();
        }
    }
    // A file that shrank while being read is judged by the bytes it still had.
    if (shrank) layout = layoutKv(header, in.pos, in.pos + got);
    if (!layout || !indicesValid) return Status::InvalidFile;
    commitKvTables(model, modelColours, tables, *layout);
    return Status::FileLoaded;
}

Status openModelFile(Model& model, bool& modelColours, std::string& currentFileName, const std::string& name,
                     const ImportProgress& progress, const WorkProgress& loading) {
    InputFile file;
    if (!file.open(name)) return Status::CantOpenFile;
    std::array<uint8_t, kKvneHeaderBytes> head{};
    size_t headBytes = 0;
    // The KORV header; the KVNE header is one byte longer.
    if (!file.read(std::span<uint8_t>(head).first(kKorvHeaderBytes), headBytes)) return Status::CantOpenFile;
    if (headBytes == kKorvHeaderBytes && std::memcmp(head.data(), "KVNE", 4) == 0) {
        size_t more = 0;
        if (!file.read(std::span<uint8_t>(head).subspan(kKorvHeaderBytes), more)) return Status::CantOpenFile;
        headBytes += more;
    }
    const std::span<const uint8_t> read(head.data(), headBytes);
    if (!bytes::kLittleHost || !hasKvMagic(read)) {
        FileBytes whole;
        if (!file.readRest(read, whole)) return Status::CantOpenFile;
        if (!hasKvMagic(whole.view())) return importStl(model, whole.view(), progress);
        const std::optional<KvLayout> layout = checkKv(whole.view());
        if (!layout) return Status::InvalidFile;
        commitKv(model, modelColours, whole.view(), *layout);
        currentFileName = name;
        return Status::FileLoaded;
    }
    const Status status = loadKvFile(file, read, model, modelColours, loading);
    if (status == Status::FileLoaded) currentFileName = name;
    return status;
}

Status saveModel(const Model& model, bool modelColours, const std::string& name) {
    if constexpr (bytes::kLittleHost) {
        // The tables are written where they stand, without a copy of the file.
        std::array<uint8_t, kKorvHeaderBytes> header;
        const auto pieces = korvPieces(model, modelColours, header);
        return replaceFile(name, FilePieces(pieces), TempFile::UnnamedWhereSupported) ? Status::FileSaved
                                                                                      : Status::CantOpenFile;
    }
    return writeReplacing(name, writeKorv(model, modelColours), Status::FileSaved);
}

Status exportStl(const Model& model, const std::string& name) {
    return writeReplacing(name, writeStl(model), Status::FileSaved);
}

Status savePart(Model& model, const std::string& name) {
    return writeReplacing(name, writePart(model), Status::FileSaved);
}

Status loadPart(Model& model, const std::string& name, int group) {
    InputFile file;
    if (!file.open(name)) return Status::CantOpenFile;
    std::array<uint8_t, kKvneHeaderBytes> head{};
    size_t headBytes = 0;
    if (!file.read(head, headBytes)) return Status::CantOpenFile;
    const std::span<const uint8_t> read(head.data(), headBytes);
    // The header's counts are held against the file's length before anything is
    // allocated; then only the blocks the load uses are read (a whole model's
    // attributes and part names are not).
    PartLayout layout;
    Status status = placePart(read, file.size(), model, layout);
    if (status != Status::None) return status;
    FileBytes blocks;
    if (!file.readRest(read, blocks, layout.end)) return Status::CantOpenFile;
    // A file that shrank while being read fails this check.
    status = checkPart(blocks.view(), model, layout);
    if (status != Status::None) return status;
    commitPart(model, blocks.view(), layout, group);
    return Status::FileLoaded;
}
