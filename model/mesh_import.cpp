// Moving a checked exchange-format mesh into the model.
#include "model/mesh_import.h"

#include <algorithm>
#include <cmath>
#include <cstring>

void clearImportedMesh(ImportedMesh& mesh) {
    mesh.vertices.clear();
    mesh.corners.clear();
    mesh.colours.clear();
    mesh.groups.clear();
    mesh.lines.clear();
    mesh.partNames = {};
    std::memcpy(mesh.partNames[0].data(), "default     ", 12);
}

bool checkImportedMesh(const ImportedMesh& mesh) {
    const size_t t = mesh.corners.size();
    if (mesh.colours.size() != t || mesh.groups.size() != t) return false;
    // The model's tables keep room above the count, within 32-bit rows.
    constexpr size_t kMaxRows = static_cast<size_t>(kMaxCapacity - kRoomAbove);
    if (mesh.vertices.size() > kMaxRows || t > kMaxRows || mesh.lines.size() > kMaxRows) return false;
    for (const Vec3& p : mesh.vertices)
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return false;
    const auto vertexCount = static_cast<int64_t>(mesh.vertices.size());
    const auto valid = [vertexCount](int32_t v) { return v >= 0 && v < vertexCount; };
    for (const TriCorners& c : mesh.corners)
        if (!valid(c.v[0]) || !valid(c.v[1]) || !valid(c.v[2])) return false;
    for (const LineEnds& l : mesh.lines)
        if (!valid(l.v[0]) || !valid(l.v[1])) return false;
    return std::all_of(mesh.groups.begin(), mesh.groups.end(), [](uint8_t g) { return g < kPartGroups; });
}

void commitImportedMesh(Model& model, ImportedMesh& mesh) {
    const auto v = static_cast<int32_t>(mesh.vertices.size());
    const auto t = static_cast<int32_t>(mesh.corners.size());
    const auto l = static_cast<int32_t>(mesh.lines.size());
    ensureVertexRoom(model, v);
    ensureTriangleRoom(model, t);
    ensureLineRoom(model, l);
    std::copy(mesh.vertices.begin(), mesh.vertices.end(), model.vertices.begin());
    std::copy(mesh.corners.begin(), mesh.corners.end(), model.corner.begin());
    std::copy(mesh.colours.begin(), mesh.colours.end(), model.colour.begin());
    std::copy(mesh.groups.begin(), mesh.groups.end(), model.attr.begin());
    std::copy(mesh.lines.begin(), mesh.lines.end(), model.lines.begin());
    std::fill(model.attr.begin() + t, model.attr.end(), uint8_t{0});
    model.vertexCount = v;
    model.triangleCount = t;
    model.lineCount = l;
    model.partNames = mesh.partNames;
    model.modelChanged = true;
    clearImportedMesh(mesh);
}
