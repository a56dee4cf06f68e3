// Model store operations: appends with the last-vertex merge rule, growth by half
// again (exact rows, no hidden over-allocation), compaction and the part-group
// helpers.
#include "model/model.h"

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdio>
#include <cstring>

// The anonymous private mapping comes from the system already zeroed, which is why setRows skips
// the zero fill for tables that isLargeTable places here. A failed mapping throws std::bad_alloc,
// the same failure std::allocator reports for small tables.
void* allocateLargeTable(size_t bytes) {
    void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    // Advice only: where huge pages are off or used up, 4 KiB pages serve.
    ::madvise(p, bytes, MADV_HUGEPAGE);
    return p;
}

// The byte count must be the one the mapping was made with; RowAllocator::deallocate derives it
// from the same n as allocate did.
void freeLargeTable(void* p, size_t bytes) noexcept { ::munmap(p, bytes); }

// With neither source readable the result stays SIZE_MAX, so checkRoomForRows never refuses.
// MemAvailable is given in KiB: "MemAvailable: 2048 kB" yields 2097152 bytes.
size_t memoryAtHand() {
    size_t available = SIZE_MAX;
    if (FILE* info = std::fopen("/proc/meminfo", "r")) {
        char line[128];
        unsigned long long kib = 0;
        while (std::fgets(line, sizeof line, info) != nullptr)
            if (std::sscanf(line, "MemAvailable: %llu kB", &kib) == 1) {
                available = static_cast<size_t>(kib) * 1024;
                break;
            }
        std::fclose(info);
    }
    // Under an address-space limit, the first statm field is the process's size in pages. Room is
    // the limit less that size, or 0 once the size reaches the limit. The smaller bound wins: a 4
    // GiB limit with 1 GiB used caps the result at 3 GiB.
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        unsigned long long pages = 0;
        if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%llu", &pages) != 1) pages = 0;
            std::fclose(statm);
        }
        const size_t used = static_cast<size_t>(pages) * static_cast<size_t>(::sysconf(_SC_PAGESIZE));
        available = std::min(available, limit.rlim_cur > used ? static_cast<size_t>(limit.rlim_cur - used) : 0);
    }
    return available;
}

namespace {

// Resize to exactly `rows` without the geometric over-allocation of resize();
// rows added are zero. A large table moved into fresh memory is zero already:
// filling it again would only touch every page before it is needed.
template <typename T>
void setRows(RowTable<T>& table, int32_t rows) {
    // had is the old row count, so only rows past it need zeroing.
    const size_t had = table.size();
    bool zero = false;
    // Growth past capacity builds a new vector reserved to exactly rows, avoiding resize's
    // geometric growth. The old rows are copied in and the swap returns the old memory to the
    // allocator.
    if (static_cast<size_t>(rows) > table.capacity()) {
        RowTable<T> bigger;
        bigger.reserve(static_cast<size_t>(rows));
        // For Vec3 this holds from 87381 rows (1 MiB / 12). Fresh mapped rows beyond had are zero,
        // so the fill below is skipped.
        zero = isLargeTable<T>(bigger.capacity());
        bigger.resize(had);
        std::copy(table.begin(), table.end(), bigger.begin());
        table.swap(bigger);
    }
    // RowAllocator's construct leaves new rows unset, so they are filled here unless they came
    // fresh from the system.
    table.resize(static_cast<size_t>(rows));
    if (!zero && table.size() > had) std::fill(table.begin() + static_cast<std::ptrdiff_t>(had), table.end(), T{});
}

// Table growth that the memory at hand cannot hold is refused before anything is
// allocated (std::bad_alloc), rather than left to the system, which promises memory
// it may not have and ends the process when it is touched. The undo history keeps
// a copy of what a command adds, so twice the growth must fit.
constexpr size_t kVertexRowBytes = sizeof(Vec3) * 2 + sizeof(int32_t);
// One triangle row across every table setTriangleCapacity resizes: 12 + 12 + 1 + 1 + 2 = 28 bytes.
constexpr size_t kTriangleRowBytes = sizeof(TriCorners) + sizeof(Vec3) + 2 * sizeof(uint8_t) + sizeof(ColourWord);

// Capacity is the highest index, so rows is capacity + 1. Growing from 8192 rows to capacity 12287
// adds 4096 × 28 × 2 = 229376 bytes. That is under kLargeTableBytes, so /proc is not read.
void checkRoomForRows(size_t oldRows, int32_t capacity, size_t rowBytes) {
    const size_t rows = static_cast<size_t>(capacity) + 1;
    if (rows <= oldRows) return;
    const size_t bytes = (rows - oldRows) * rowBytes * 2;
    if (bytes >= kLargeTableBytes && bytes > memoryAtHand()) throw std::bad_alloc();
}

// Each capacity is set only once all of its tables have the rows: an allocation
// that fails half-way leaves the capacity true to the smallest table.
void setVertexCapacity(Model& m, int32_t capacity) {
    // The check runs before any table changes, so a refusal leaves every vertex table and
    // vertexCapacity as they were.
    checkRoomForRows(m.vertices.size(), capacity, kVertexRowBytes);
    setRows(m.vertices, capacity + 1);
    setRows(m.projected, capacity + 1);
    setRows(m.vertexMark, capacity + 1);
    m.vertexCapacity = capacity;
}

void setTriangleCapacity(Model& m, int32_t capacity) {
    checkRoomForRows(m.corner.size(), capacity, kTriangleRowBytes);
    setRows(m.corner, capacity + 1);
    setRows(m.attr, capacity + 1);
    setRows(m.removalMark, capacity + 1);
    setRows(m.colour, capacity + 1);
    // The normals are derived data: they are rebuilt before the next frame.
    setRows(m.normal, capacity + 1);
    m.triangleCapacity = capacity;
    // New normal rows hold nothing useful until the normals are rebuilt for the next frame.
    m.modelChanged = true;
}

void setLineCapacity(Model& m, int32_t capacity) {
    setRows(m.lines, capacity + 1);
    m.lineCapacity = capacity;
}

// Exact float equality: 0 and -0 match, and a NaN coordinate never matches, so such a vertex is
// never merged.
bool sameVertex(Vec3 a, Vec3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// The stored attr is the bare group with the selected bit clear.
void appendTriangle(Model& m, int32_t a, int32_t b, int32_t c, int group) {
    assert(group >= 0 && group < kPartGroups && "part group out of range");
    appendTriangleRow(m, a, b, c, static_cast<uint8_t>(group), m.currentColour);
}

}  // namespace

// Tables are allocated only on the first call; later calls overwrite rows 0..8 of the existing
// tables. The 8192 start rows are enough to write the scene directly, without the appends' growth
// checks.
void initModel(Model& m) {
    if (m.vertexCapacity == 0) {
        setVertexCapacity(m, kStartCapacity);
        setTriangleCapacity(m, kStartCapacity);
        setLineCapacity(m, kStartCapacity);
    }
    m.partNames = {};
    std::memcpy(m.partNames[0].data(), "default     ", 12);
    m.currentColour = 0x294A;

    // Rows 0-3 form the base square at z 0, row 4 is the apex at z 20, and rows 5-8 form a wider
    // square at z 30 that only the lines use.
    static constexpr Vec3 kVertices[] = {
        {-10, -10, 0},  {10, -10, 0},  {10, 10, 0},  {-10, 10, 0},  {0, 0, 20},
        {-20, -20, 30}, {20, -20, 30}, {20, 20, 30}, {-20, 20, 30},
    };
    static constexpr TriCorners kTriangles[] = {
        {{0, 3, 2}}, {{2, 1, 0}}, {{0, 1, 4}}, {{1, 2, 4}}, {{2, 3, 4}}, {{3, 0, 4}},
    };
    static constexpr LineEnds kLines[] = {{{5, 6}}, {{6, 7}}, {{7, 8}}, {{8, 5}}};
    m.vertexCount = 9;
    std::copy(std::begin(kVertices), std::end(kVertices), m.vertices.begin());
    m.triangleCount = 6;
    std::copy(std::begin(kTriangles), std::end(kTriangles), m.corner.begin());
    // The six triangles take group 0, unselected, and colour 0, not currentColour.
    std::fill_n(m.attr.begin(), 6, uint8_t{0});
    std::fill_n(m.colour.begin(), 6, ColourWord{0});
    m.lineCount = 4;
    std::copy(std::begin(kLines), std::end(kLines), m.lines.begin());
    m.modelChanged = true;
}

// Only the last vertex is compared, so a shared point between consecutive calls is merged.
// addLine(a, b) then addLine(b, c) reuses b's row, but earlier duplicates become new rows.
int32_t addVertex(Model& m, Vec3 p) {
    if (m.vertexCount > 0 && sameVertex(m.vertices[m.vertexCount - 1], p)) return m.vertexCount - 1;
    return appendVertexRow(m, p);
}

// With capacity 8191, writing row 8190 brings the count to 8191 and triggers growth to 16383. This
// keeps row vertexCount writable.
int32_t appendVertexRow(Model& m, Vec3 p) {
    const int32_t index = m.vertexCount;
    m.vertices[index] = p;
    m.vertexCount++;
    if (m.vertexCount >= m.vertexCapacity) growVertices(m);
    return index;
}

// The mark is reset because rows at or above the count may hold anything left behind.
void appendTriangleRow(Model& m, int32_t a, int32_t b, int32_t c, uint8_t attr, ColourWord colour) {
    const int32_t t = m.triangleCount;
    m.corner[t] = TriCorners{{a, b, c}};
    m.attr[t] = attr;
    m.colour[t] = colour;
    m.removalMark[t] = 0;
    m.triangleCount++;
    if (m.triangleCount >= m.triangleCapacity) growTriangles(m);
}

// Both ends can be the same row when p1 equals p2.
void addLine(Model& m, Vec3 p1, Vec3 p2) {
    const int32_t i1 = addVertex(m, p1);
    const int32_t i2 = addVertex(m, p2);
    m.lines[m.lineCount] = LineEnds{{i1, i2}};
    m.lineCount++;
    if (m.lineCount >= m.lineCapacity) growLines(m);
}

void addTriangle(Model& m, Vec3 p1, Vec3 p2, Vec3 p3, int group) {
    const int32_t i1 = addVertex(m, p1);
    const int32_t i2 = addVertex(m, p2);
    const int32_t i3 = addVertex(m, p3);
    appendTriangle(m, i1, i2, i3, group);
}

void addQuad(Model& m, Vec3 p1, Vec3 p2, Vec3 p3, Vec3 p4, Winding winding, int group) {
    const int32_t i1 = addVertex(m, p1);
    const int32_t i2 = addVertex(m, p2);
    const int32_t i3 = addVertex(m, p3);
    const int32_t i4 = addVertex(m, p4);
    if (m.triangleCount > m.triangleCapacity - 2) growTriangles(m);
    // Both windings split along p1–p3; B gives each triangle the opposite orientation.
    if (winding == Winding::A) {
        appendTriangle(m, i1, i2, i3, group);
        appendTriangle(m, i3, i4, i1, group);
    } else {
        appendTriangle(m, i1, i4, i3, group);
        appendTriangle(m, i3, i2, i1, group);
    }
}

// Example: n 100000 against capacity 8191 gives capacity 104096. When n fits, nothing is
// allocated.
void ensureVertexRoom(Model& m, int32_t n) {
    if (n > m.vertexCapacity) setVertexCapacity(m, capacityFor(n, m.vertexCapacity, kRoomAbove));
}
void ensureTriangleRoom(Model& m, int32_t n) {
    if (n > m.triangleCapacity) setTriangleCapacity(m, capacityFor(n, m.triangleCapacity, kRoomAbove));
}
void ensureLineRoom(Model& m, int32_t n) {
    if (n > m.lineCapacity) setLineCapacity(m, capacityFor(n, m.lineCapacity, kLineRoomAbove));
}

// 8191 grows by the 8192 minimum to 16383; 100000 grows by half to 150000.
void growVertices(Model& m) { setVertexCapacity(m, grownCapacity(m.vertexCapacity)); }
void growTriangles(Model& m) { setTriangleCapacity(m, grownCapacity(m.triangleCapacity)); }
void growLines(Model& m) { setLineCapacity(m, grownCapacity(m.lineCapacity)); }

// attr is zeroed over the whole table, clearing groups and selection. Other tables keep their
// rows, contents and capacities.
void clearModel(Model& m) {
    clearTriangleAttributes(m);
    m.lineCount = 0;
    m.vertexCount = 0;
    m.triangleCount = 0;
    m.modelChanged = true;
}

void clearTriangleAttributes(Model& m) { std::fill(m.attr.begin(), m.attr.end(), uint8_t{0}); }

// The write index never passes the read index, so a row is only copied over rows already read.
// Marks 0,1,0 move row 2 to row 1 and leave a count of 2, with all marks below it 0.
void compactTriangles(Model& m) {
    int32_t w = 0;
    for (int32_t r = 0; r < m.triangleCount; ++r) {
        if (m.removalMark[r] != 0) {
            m.removalMark[r] = 0;
            continue;
        }
        if (r != w) {
            m.corner[w] = m.corner[r];
            m.normal[w] = m.normal[r];
            m.attr[w] = m.attr[r];
            m.colour[w] = m.colour[r];
        }
        ++w;
    }
    m.triangleCount = w;
}

// Marks are reset only up to vertexCount. The count is of selected triangles, and a corner shared
// by several of them is simply marked again.
int32_t markSelectedVertices(Model& m) {
    std::fill_n(m.vertexMark.begin(), m.vertexCount, 0);
    int32_t count = 0;
    for (int32_t t = 0; t < m.triangleCount; ++t) {
        if (!isSelected(m, t)) continue;
        for (int32_t v : m.corner[t].v) m.vertexMark[v] = 1;
        ++count;
    }
    return count;
}

// Adding 128 sets kSelectedBit: group 5 is stored as 133.
void reassignSelected(Model& m, int group) {
    assert(group >= 0 && group < kPartGroups && "part group out of range");
    const uint8_t value = static_cast<uint8_t>(group + 128);
    for (int32_t t = 0; t < m.triangleCount; ++t)
        if (isSelected(m, t)) m.attr[t] = value;
}

// Masking with 127 drops the selected bit, so selected and unselected triangles of the group both
// match.
void selectGroup(Model& m, int group, bool unselect) {
    for (int32_t t = 0; t < m.triangleCount; ++t) {
        if ((m.attr[t] & 127) != group) continue;
        if (unselect)
            m.attr[t] &= static_cast<uint8_t>(~kSelectedBit);
        else
            m.attr[t] |= kSelectedBit;
    }
}

// The name starts zeroed, so a short text is NUL padded; bytes past 12 are dropped.
void renamePart(Model& m, int group, std::string_view text) {
    PartName name{};
    std::copy_n(text.begin(), std::min<size_t>(text.size(), name.size()), name.begin());
    m.partNames[group] = name;
}

// (10, 10, 10) packs to 10·1024 + 10·32 + 10 = 0x294A, the start-up colour.
void updateCurrentColour(Model& m, int32_t red, int32_t green, int32_t blue) {
    m.currentColour = packColour(red, green, blue);
}
