// File-level entry points for model files: each reads the file (a KV model's
// blocks straight into tables of their own, a part file's header and then the
// blocks it announces, other files whole), hands it to the format code, and
// changes the model only when the format code has accepted it;
// writers go through replaceFile so a failed write keeps the old file.
#include "model/model_files.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <new>
#include <optional>

#include "model/file_io.h"
#include "model/kv_file.h"
#include "model/mesh_import.h"
#include "model/obj_file.h"
#include "model/part_file.h"
#include "model/ply_file.h"
#include "model/status.h"
#include "model/stl_file.h"
#include "model/threemf_file.h"

namespace {

Status writeReplacing(const std::string& name, const std::vector<uint8_t>& bytes, Status success) {
    return replaceFile(name, bytes) ? success : Status::CantOpenFile;
}

// The name's extension after its last dot, in lower case; empty when there is none.
std::string extensionOf(const std::string& name) {
    const size_t dot = name.rfind('.');
    const size_t slash = name.find_last_of("/\\");
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string ext = name.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext;
}

// The folder part of a path name, with its separator ("" for a bare name).
std::string folderOf(const std::string& name) {
    const size_t slash = name.rfind('/');
    return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

// The material library an OBJ names, read from the OBJ's own folder: a name with
// folders in it (either separator) counts by its last part only, so nothing outside
// that folder is ever read. Empty when there is none or it cannot be read.
FileBytes readMaterialLibrary(const std::string& objName, std::span<const uint8_t> obj) {
    FileBytes mtl;
    std::string lib = objMaterialLibrary(obj);
    const size_t slash = lib.find_last_of("/\\");
    if (slash != std::string::npos) lib.erase(0, slash + 1);
    if (lib.empty() || lib == "." || lib == "..") return mtl;
    if (!readWholeFile(folderOf(objName) + lib, mtl)) mtl = FileBytes{};
    return mtl;
}

// An exchange-format file read whole by `read` and moved into the model only when
// accepted; a file that coloured its triangles turns modelColours on, one without
// colours leaves it as it was.
template <typename Read>
Status importMesh(Model& model, bool& modelColours, Read read) {
    ImportedMesh mesh;
    try {
        const Status status = read(mesh);
        if (status != Status::FileLoaded) return status;
        modelColours = modelColours || mesh.hasColours;
        commitImportedMesh(model, mesh);
    } catch (const std::bad_alloc&) {
        return Status::CantOpenFile;  // more than the memory that can be had
    }
    return Status::FileLoaded;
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
    std::span<const uint8_t> read(head.data(), headBytes);
    std::array<uint8_t, kStlHeaderBytes> stlHead{};
    if (!hasKvMagic(read) && extensionOf(name) != "obj") {
        // Binary STL, the common large file, streams into the model in blocks: its
        // first 84 bytes tell it from the other formats without the whole file.
        std::copy(read.begin(), read.end(), stlHead.begin());
        size_t more = 0;
        if (!file.read(std::span<uint8_t>(stlHead).subspan(headBytes), more)) return Status::CantOpenFile;
        read = std::span<const uint8_t>(stlHead.data(), headBytes + more);
        if (read.size() == kStlHeaderBytes && !hasPlyMagic(read) && !hasZipMagic(read) &&
            !mayBeAsciiStl(read, file.size()))
            return importBinaryStl(
                model, read, file.size(),
                [&file](std::span<uint8_t> into, size_t& got) { return file.read(into, got); }, progress);
    }
    if (!bytes::kLittleHost || !hasKvMagic(read)) {
        FileBytes whole;
        if (!file.readRest(read, whole)) return Status::CantOpenFile;
        const std::span<const uint8_t> bytes = whole.view();
        if (hasPlyMagic(bytes))
            return importMesh(model, modelColours, [&](ImportedMesh& mesh) { return readPly(bytes, mesh); });
        if (hasZipMagic(bytes))
            return importMesh(model, modelColours, [&](ImportedMesh& mesh) {
                const Status status = read3mf(bytes, mesh);
                if (status != Status::FileLoaded) return status;
                return checkImportedMesh(mesh) ? Status::FileLoaded : Status::InvalidFile;
            });
        if (!hasKvMagic(bytes) && extensionOf(name) == "obj") {
            const FileBytes mtl = readMaterialLibrary(name, bytes);
            return importMesh(model, modelColours,
                              [&](ImportedMesh& mesh) { return readObj(bytes, mtl.view(), mesh); });
        }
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

bool isExchangeModelFile(const std::string& name) {
    InputFile file;
    if (!file.open(name)) return false;
    std::array<uint8_t, 8> head{};
    size_t got = 0;
    if (!file.read(head, got)) return false;
    const std::span<const uint8_t> read(head.data(), got);
    if (hasKvMagic(read)) return false;
    return hasPlyMagic(read) || hasZipMagic(read) || extensionOf(name) == "obj";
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

bool exportableName(const std::string& name) {
    const std::string ext = extensionOf(name);
    return ext == "stl" || ext == "obj" || ext == "ply" || ext == "3mf";
}

Status exportByExtension(const Model& model, const std::string& name) {
    const std::string ext = extensionOf(name);
    if (ext == "stl") return exportStl(model, name);
    if (ext == "ply")
        return replaceFileFrom(name, [&model](ByteSink& sink) { return writePly(model, sink); }) ? Status::FileSaved
                                                                                                 : Status::CantOpenFile;
    if (ext == "obj") {
        // The library beside the OBJ, under the OBJ's name with .mtl for .obj.
        const std::string mtlName = name.substr(0, name.size() - 3) + "mtl";
        const size_t slash = mtlName.rfind('/');
        const ObjText text = writeObj(model, slash == std::string::npos ? mtlName : mtlName.substr(slash + 1));
        if (!replaceFile(mtlName, text.mtl)) return Status::CantOpenFile;
        return replaceFile(name, text.obj) ? Status::FileSaved : Status::CantOpenFile;
    }
    if (ext == "3mf") return export3mf(model, name);
    return Status::CantOpenFile;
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
