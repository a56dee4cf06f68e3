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
    mesh.hasColours = false;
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

namespace {

// Gives the model's table `to` the mesh's rows: by exchanging the tables when the
// mesh's has room for all of the model's rows (no copy, and the mesh's memory is
// already touched), else by copying. Rows from `count` up are zero either way.
template <typename T>
void takeRows(RowTable<T>& to, RowTable<T>& from, size_t count) {
    const size_t rows = to.size();
    if (from.capacity() >= rows) {
        from.resize(rows);  // within the capacity: no new memory, no fill
        std::fill(from.begin() + static_cast<std::ptrdiff_t>(count), from.end(), T{});
        to.swap(from);
    } else {
        std::copy(from.begin(), from.begin() + static_cast<std::ptrdiff_t>(count), to.begin());
        std::fill(to.begin() + static_cast<std::ptrdiff_t>(count), to.end(), T{});
    }
}

}  // namespace

void commitImportedMesh(Model& model, ImportedMesh& mesh) {
    const auto v = static_cast<int32_t>(mesh.vertices.size());
    const auto t = static_cast<int32_t>(mesh.corners.size());
    const auto l = static_cast<int32_t>(mesh.lines.size());
    ensureVertexRoom(model, v);
    ensureTriangleRoom(model, t);
    ensureLineRoom(model, l);
    takeRows(model.vertices, mesh.vertices, static_cast<size_t>(v));
    takeRows(model.corner, mesh.corners, static_cast<size_t>(t));
    takeRows(model.colour, mesh.colours, static_cast<size_t>(t));
    takeRows(model.attr, mesh.groups, static_cast<size_t>(t));
    std::copy(mesh.lines.begin(), mesh.lines.end(), model.lines.begin());
    model.vertexCount = v;
    model.triangleCount = t;
    model.lineCount = l;
    model.partNames = mesh.partNames;
    model.modelChanged = true;
    clearImportedMesh(mesh);
}
