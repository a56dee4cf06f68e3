// File-level entry points for model files: each reads the whole file, hands the
// bytes to the format code, and changes the model only when the format code has
// accepted them; writers go through replaceFile so a failed write keeps the old file.
#include "model/model_files.h"

#include "model/file_io.h"
#include "model/kv_file.h"
#include "model/part_file.h"
#include "model/status.h"
#include "model/stl_file.h"

namespace {

Status writeReplacing(const std::string& name, const std::vector<uint8_t>& bytes, Status success) {
    return replaceFile(name, bytes) ? success : Status::CantOpenFile;
}

}  // namespace

Status openModelFile(Model& model, bool& modelColours, std::string& currentFileName, const std::string& name,
                  const ImportProgress& progress) {
    FileBytes file;
    if (!readWholeFile(name, file)) return Status::CantOpenFile;
    if (!hasKvMagic(file.view())) return importStl(model, file.view(), progress);
    const std::optional<KvLayout> layout = checkKv(file.view());
    if (!layout) return Status::InvalidFile;
    commitKv(model, modelColours, file.view(), *layout);
    currentFileName = name;
    return Status::FileLoaded;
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
    FileBytes file;
    if (!readWholeFile(name, file)) return Status::CantOpenFile;
    PartLayout layout;
    const Status status = checkPart(file.view(), model, layout);
    if (status != Status::None) return status;
    commitPart(model, file.view(), layout, group);
    return Status::FileLoaded;
}
