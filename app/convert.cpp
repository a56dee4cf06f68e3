// The headless conversion: open (as File, Open does), make printable when asked,
// then save as KV or export (STL, OBJ, PLY, 3MF) by the output's extension. Knows
// nothing of the display or the menus.
#include "app/convert.h"

#include <algorithm>
#include <cctype>
#include <new>

#include "model/model.h"
#include "model/model_files.h"
#include "tools/mesh_repair.h"

namespace {

enum class OutputFormat { Kv, ByExtension, Unknown };

OutputFormat formatOf(const std::string& name) {
    const size_t dot = name.rfind('.');
    const size_t slash = name.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return OutputFormat::Unknown;
    std::string ext = name.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    if (ext == "kv") return OutputFormat::Kv;
    return exportableName(name) ? OutputFormat::ByExtension : OutputFormat::Unknown;
}

}  // namespace

const char* fileErrorReason(Status status, bool reading) {
    switch (status) {
        case Status::NotKvFile:
        case Status::InvalidFile: return "not a valid model file";
        case Status::OutOfMemory: return "not enough memory";
        case Status::NotFinite: return "a coordinate is not finite";
        default: return reading ? "cannot open the file" : "cannot write the file";
    }
}

namespace {

// "Make printable" as the Repair menu runs it with its fields at 0: welding within
// 1e-5 of the box's diagonal and filling holes of any size.
void makeModelPrintable(Model& model) {
    RepairBuffers buffers;
    makePrintable(model, buffers, defaultWeldTolerance(checkMesh(buffers.check, model)), 0);
}

}  // namespace

int convertModel(const std::string& in, const std::string& out, std::string& message, bool repair) {
    const OutputFormat format = formatOf(out);
    if (format == OutputFormat::Unknown) {
        message = out + ": unknown output type (give a name ending in .kv, .stl, .obj, .ply or .3mf)";
        return kConvertUsage;
    }
    Model model;
    bool modelColours = false;
    std::string loadedName;
    Status opened = Status::OutOfMemory;
    try {
        initModel(model);
        opened = openModelFile(model, modelColours, loadedName, in, nullptr);
        if (opened == Status::FileLoaded && repair) {
            opened = Status::OutOfMemory;  // what is said if the repair runs out of memory
            makeModelPrintable(model);
            opened = Status::FileLoaded;
        }
    } catch (const std::bad_alloc&) {}
    if (opened != Status::FileLoaded) {
        message = in + ": " + fileErrorReason(opened, true);
        return kConvertFileError;
    }
    const Status saved =
        format == OutputFormat::Kv ? saveModel(model, modelColours, out) : exportByExtension(model, out);
    if (saved != Status::FileSaved) {
        message = out + ": " + fileErrorReason(saved, false);
        return kConvertFileError;
    }
    return kConvertDone;
}
