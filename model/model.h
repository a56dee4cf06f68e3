// The one model the editor works on: parallel tables of vertices, triangles and
// lines that only grow, the 100 part names and the colour given to new triangles.
// Knows nothing of the menus, the display or the renderer.
#pragma once

#include <algorithm>
#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

struct Vec3 {
    float x, y, z;
};
struct TriCorners {
    int32_t v[3];
};
struct LineEnds {
    int32_t v[2];
};
static_assert(sizeof(Vec3) == 12 && sizeof(TriCorners) == 12 && sizeof(LineEnds) == 8,
              "model rows are written to files as raw blocks");

using ColourWord = uint16_t;

// The colour word of three 5-bit channels (each value taken modulo 32).
constexpr ColourWord packColour(int32_t red, int32_t green, int32_t blue) {
    return static_cast<ColourWord>(((red & 31) << 10) + ((green & 31) << 5) + (blue & 31));
}
using PartName = std::array<char, 12>;

constexpr uint8_t kSelectedBit = 0x80;
constexpr int32_t kStartCapacity = 8191;
constexpr int32_t kGrowStep = 8192;
constexpr int kPartGroups = 100;

// Memory for large tables straight from the system, in huge pages where the system
// gives them: fresh memory costs one fault per page, and a table of millions of
// rows touched for the first time otherwise spends most of its time in faults of
// 4 KiB pages. Throws std::bad_alloc when the memory cannot be had. From a
// megabyte up, so that the byte tables of a model of millions of triangles (the
// removal marks) are zero without being filled and cost nothing until touched.
constexpr size_t kLargeTableBytes = size_t{1} << 20;
// Whether a table of n rows of T comes from allocateLargeTable, whose memory is
// fresh from the system and so already zero.
template <typename T>
constexpr bool isLargeTable(size_t n) {
    return n >= kLargeTableBytes / sizeof(T);
}
void* allocateLargeTable(size_t bytes);
void freeLargeTable(void* p, size_t bytes) noexcept;
// Bytes the process can still take without the system swapping or refusing: the
// memory the system reports available, within what the address-space limit leaves.
size_t memoryAtHand();

// Allocates table rows without filling them: rows that are about to be
// overwritten (a file read straight into a table) cost no zero fill. Rows given a
// value are constructed from it as usual. Large tables come from
// allocateLargeTable.
template <typename T>
struct RowAllocator : std::allocator<T> {
    using value_type = T;
    RowAllocator() = default;
    template <typename U>
    RowAllocator(const RowAllocator<U>&) noexcept {}
    template <typename U>
    struct rebind {
        using other = RowAllocator<U>;
    };
    T* allocate(size_t n) {
        if (isLargeTable<T>(n)) {
            if (n > SIZE_MAX / sizeof(T)) throw std::bad_array_new_length();
            return static_cast<T*>(allocateLargeTable(n * sizeof(T)));
        }
        return std::allocator<T>::allocate(n);
    }
    void deallocate(T* p, size_t n) noexcept {
        if (isLargeTable<T>(n))
            freeLargeTable(p, n * sizeof(T));
        else
            std::allocator<T>::deallocate(p, n);
    }
    template <typename U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};
// A model table. resize() leaves new rows unfilled; the model's own growth
// fills them with zeros (see ensureVertexRoom).
template <typename T>
using RowTable = std::vector<T, RowAllocator<T>>;

// A capacity is the highest row index a table can hold: capacity + 1 rows exist.
// Rows from the count upwards are free space with undefined contents.
struct Model {
    RowTable<Vec3> vertices;
    RowTable<Vec3> projected;  // px, py, pz; refreshed by the renderer
    RowTable<int32_t> vertexMark;
    RowTable<TriCorners> corner;
    RowTable<Vec3> normal;
    RowTable<uint8_t> attr;  // bits 0-6 part group, bit 7 selected
    // Set by a command for the triangles it removes, cleared by compactTriangles.
    // Kept apart from attr, so no group value read from a file can vanish by accident.
    RowTable<uint8_t> removalMark;
    RowTable<ColourWord> colour;
    RowTable<LineEnds> lines;

    int32_t vertexCount = 0;
    int32_t triangleCount = 0;
    int32_t lineCount = 0;
    int32_t vertexCapacity = 0;
    int32_t triangleCapacity = 0;
    int32_t lineCapacity = 0;

    std::array<PartName, kPartGroups> partNames{};
    ColourWord currentColour = 0x294A;
    bool modelChanged = false;  // geometry changed: normals are rebuilt before the next frame
};

// Allocates the start capacities and fills the built-in start-up scene:
// pyramid, square frame, part name 0 "default", modelChanged set.
void initModel(Model& model);

// Appends p unless it equals the last vertex; returns the index holding p.
int32_t addVertex(Model& model, Vec3 p);
// Single appends of one row, without the last-vertex merge: the table grows by a
// step when the count reaches the capacity, so the row at the count always exists.
int32_t appendVertexRow(Model& model, Vec3 p);
// The new triangle is not marked for removal.
void appendTriangleRow(Model& model, int32_t a, int32_t b, int32_t c, uint8_t attr, ColourWord colour);
void addLine(Model& model, Vec3 p1, Vec3 p2);
// New triangles take part group `group` (0..99, unselected) and currentColour.
void addTriangle(Model& model, Vec3 p1, Vec3 p2, Vec3 p3, int group = 0);
enum class Winding { A, B };
void addQuad(Model& model, Vec3 p1, Vec3 p2, Vec3 p3, Vec3 p4, Winding winding, int group = 0);

// The capacity a table grows to when it is full: by half again, at least 8192 rows,
// so that a table built up one row at a time is copied a bounded number of times
// per row (linear overall). Capped where the row count must stay a 32-bit index.
constexpr int32_t kMaxCapacity = INT32_MAX - 1;
constexpr int32_t grownCapacity(int32_t capacity) {
    const int64_t grown = int64_t{capacity} + std::max<int64_t>(kGrowStep, capacity / 2);
    return static_cast<int32_t>(std::min<int64_t>(grown, kMaxCapacity));
}
// Guarantee rows 0..n-1 exist (capacity becomes exactly n + 4096, lines n + 1024:
// a file's tables are reserved once at their size); rows added by growth are zero.
constexpr int32_t kRoomAbove = 4096;
constexpr int32_t kLineRoomAbove = 1024;
// The capacity a table of `capacity` has after making room for n rows.
inline int32_t capacityFor(int32_t n, int32_t capacity, int32_t above) { return n > capacity ? n + above : capacity; }
void ensureVertexRoom(Model& model, int32_t n);
void ensureTriangleRoom(Model& model, int32_t n);
void ensureLineRoom(Model& model, int32_t n);
// Grow to grownCapacity; growing triangles sets modelChanged, so the normals of
// the new rows are computed before the next frame.
void growVertices(Model& model);
void growTriangles(Model& model);
void growLines(Model& model);

// " New": empties the tables (capacities and names stay); sets modelChanged.
void clearModel(Model& model);
void clearTriangleAttributes(Model& model);
// Marks triangle t for removal by the next compactTriangles.
inline void markForRemoval(Model& model, int32_t t) { model.removalMark[t] = 1; }
// Removes every triangle marked for removal, keeping the order of the others;
// clears the marks. Linear.
void compactTriangles(Model& model);
// vertexMark := 1 for corners of selected triangles, 0 elsewhere; returns selected count.
int32_t markSelectedVertices(Model& model);

// Moves every selected triangle into part group `group`; they stay selected.
void reassignSelected(Model& model, int group);
void selectGroup(Model& model, int group, bool unselect);
void renamePart(Model& model, int group, std::string_view text);  // first 12 bytes, NUL padded
// currentColour from the default-colour values red, green, blue (each masked to 5 bits).
void updateCurrentColour(Model& model, int32_t red, int32_t green, int32_t blue);

inline bool isVertex(const Model& model, int32_t v) { return v >= 0 && v < model.vertexCount; }

inline bool isSelected(const Model& model, int32_t t) { return (model.attr[t] & kSelectedBit) != 0; }
