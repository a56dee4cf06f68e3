// Undo history: block-wise comparison of the model with its shadow copy, steps of
// changed byte ranges, and replaying them in either direction. Touches only the
// model tables that a save writes; normals and scratch tables are rebuilt by the
// loop after modelChanged.
#include "model/history.h"

#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Unchanged blocks are skipped with one memcmp each; inside a changed block only
// the span from its first to its last differing byte is kept.
constexpr size_t kBlockBytes = 1024;
// Two changed spans closer than this share one run (a run header costs about as much).
constexpr size_t kJoinGap = 48;
constexpr size_t kMaxBound = size_t{2} << 30;
constexpr size_t kFallbackBound = size_t{256} << 20;

size_t rowBytes(HistoryTable table) {
    switch (table) {
        case HistoryTable::Vertices: return sizeof(Vec3);
        case HistoryTable::Corners: return sizeof(TriCorners);
        case HistoryTable::Attributes: return 1;
        case HistoryTable::Colours: return sizeof(ColourWord);
        case HistoryTable::Lines: return sizeof(LineEnds);
        case HistoryTable::PartNames: return sizeof(PartName) * kPartGroups;
    }
    return 1;
}

int32_t rowsInUse(const Model& m, HistoryTable table) {
    switch (table) {
        case HistoryTable::Vertices: return m.vertexCount;
        case HistoryTable::Corners:
        case HistoryTable::Attributes:
        case HistoryTable::Colours: return m.triangleCount;
        case HistoryTable::Lines: return m.lineCount;
        case HistoryTable::PartNames: return 1;
    }
    return 0;
}

const uint8_t* tableBytes(const Model& m, HistoryTable table) {
    switch (table) {
        case HistoryTable::Vertices: return reinterpret_cast<const uint8_t*>(m.vertices.data());
        case HistoryTable::Corners: return reinterpret_cast<const uint8_t*>(m.corner.data());
        case HistoryTable::Attributes: return m.attr.data();
        case HistoryTable::Colours: return reinterpret_cast<const uint8_t*>(m.colour.data());
        case HistoryTable::Lines: return reinterpret_cast<const uint8_t*>(m.lines.data());
        case HistoryTable::PartNames: return reinterpret_cast<const uint8_t*>(m.partNames.data());
    }
    return nullptr;
}

uint8_t* tableBytes(Model& m, HistoryTable table) {
    return const_cast<uint8_t*>(tableBytes(static_cast<const Model&>(m), table));
}

size_t lengthInUse(const Model& m, HistoryTable table) {
    return static_cast<size_t>(rowsInUse(m, table)) * rowBytes(table);
}

HistoryTable tableAt(int index) { return static_cast<HistoryTable>(index); }

// Sets the counts from the table lengths of a state, first making room so the row
// at each count exists (capacities only grow, so this is normally already true).
void setCounts(Model& m, const std::array<size_t, kHistoryTables>& length) {
    const auto rows = [&](HistoryTable t) { return static_cast<int32_t>(length[static_cast<int>(t)] / rowBytes(t)); };
    const int32_t vertices = rows(HistoryTable::Vertices);
    const int32_t triangles = rows(HistoryTable::Corners);
    const int32_t lines = rows(HistoryTable::Lines);
    ensureVertexRoom(m, vertices + 1);
    ensureTriangleRoom(m, triangles + 1);
    ensureLineRoom(m, lines + 1);
    m.vertexCount = vertices;
    m.triangleCount = triangles;
    m.lineCount = lines;
}

// target ^= flip, eight bytes at a time.
void xorInto(uint8_t* target, const uint8_t* flip, size_t length) {
    size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        uint64_t a, b;
        std::memcpy(&a, target + i, 8);
        std::memcpy(&b, flip + i, 8);
        a ^= b;
        std::memcpy(target + i, &a, 8);
    }
    for (; i < length; ++i) target[i] ^= flip[i];
}

// flip = now ^ was, then was = now; in pieces that stay in the cache between passes.
void flipAndTake(uint8_t* flip, const uint8_t* now, uint8_t* was, size_t length) {
    constexpr size_t kPiece = 16384;
    for (size_t at = 0; at < length; at += kPiece) {
        const size_t n = std::min(kPiece, length - at);
        std::memcpy(flip + at, was + at, n);
        xorInto(flip + at, now + at, n);
        std::memcpy(was + at, now + at, n);
    }
}

// First pass over one table: the changed spans of the part both states share, then
// a tail for rows only one side has. Runs only; no bytes are copied yet.
void findRuns(std::vector<HistoryRun>& runs, HistoryTable table, const uint8_t* now, const uint8_t* was,
              size_t oldLength, size_t newLength) {
    const size_t shared = std::min(oldLength, newLength);
    bool open = false;
    size_t start = 0, end = 0;
    for (size_t at = 0; at < shared; at += kBlockBytes) {
        const size_t n = std::min(kBlockBytes, shared - at);
        if (std::memcmp(now + at, was + at, n) == 0) continue;
        size_t first = at;
        while (now[first] == was[first]) ++first;
        size_t last = at + n;
        while (now[last - 1] == was[last - 1]) --last;
        if (open && first <= end + kJoinGap) {
            end = last;
            continue;
        }
        if (open) runs.push_back(HistoryRun{table, RunKind::Flip, start, end - start, 0});
        open = true;
        start = first;
        end = last;
    }
    if (open) runs.push_back(HistoryRun{table, RunKind::Flip, start, end - start, 0});
    if (newLength > oldLength) runs.push_back(HistoryRun{table, RunKind::NewTail, oldLength, newLength - oldLength, 0});
    if (oldLength > newLength) runs.push_back(HistoryRun{table, RunKind::OldTail, newLength, oldLength - newLength, 0});
}

// Room for a step's bytes (never empty, so every step owns an allocation); large
// steps in huge pages like the model's tables.
std::unique_ptr<uint8_t[], StepBytesFree> allocateStepBytes(size_t length) {
    if (length >= kLargeTableBytes) return {static_cast<uint8_t*>(allocateLargeTable(length)), StepBytesFree{length}};
    void* p = std::malloc(length > 0 ? length : 1);
    if (p == nullptr) throw std::bad_alloc();
    return {static_cast<uint8_t*>(p), StepBytesFree{length}};
}

// Second pass: the step's bytes in one exact allocation, and the shadow brought up
// to the model.
void takeRuns(HistoryStep& step, std::array<RowTable<uint8_t>, kHistoryTables>& shadow, const Model& m) {
    size_t total = 0;
    for (HistoryRun& run : step.runs) {
        run.dataAt = total;
        total += run.length;
    }
    step.data = allocateStepBytes(total);
    step.dataSize = total;
    for (const HistoryRun& run : step.runs) {
        RowTable<uint8_t>& was = shadow[static_cast<int>(run.table)];
        const uint8_t* now = tableBytes(m, run.table);
        uint8_t* bytes = step.data.get() + run.dataAt;
        switch (run.kind) {
            case RunKind::Flip: flipAndTake(bytes, now + run.offset, was.data() + run.offset, run.length); break;
            case RunKind::NewTail:
                std::memcpy(bytes, now + run.offset, run.length);
                was.insert(was.end(), bytes, bytes + run.length);
                break;
            case RunKind::OldTail:
                std::memcpy(bytes, was.data() + run.offset, run.length);
                was.resize(run.offset);
                break;
        }
    }
}

uint64_t currentId(const History& h) { return h.head > 0 ? h.steps[h.head - 1].id : h.baseId; }

void dropRedoSteps(History& h) {
    while (h.steps.size() > h.head) {
        h.memory -= h.steps.back().memory;
        h.steps.pop_back();
    }
}

void dropOldest(History& h) {
    h.baseId = h.steps.front().id;
    h.memory -= h.steps.front().memory;
    h.steps.pop_front();
    if (h.head > 0) --h.head;
}

size_t stepMemory(const HistoryStep& s) {
    size_t kept = 0;
    for (const RowTable<uint8_t>& table : s.kept) kept += table.capacity();
    return sizeof(HistoryStep) + s.dataSize + kept + s.runs.capacity() * sizeof(HistoryRun) +
           s.before.fileName.capacity() + s.after.fileName.capacity() + s.before.filePath.capacity() +
           s.after.filePath.capacity();
}

bool keptWhole(const HistoryStep& step, int table) { return (step.wholeTables >> table & 1) != 0; }

// The key of a document's file in savedIds: the path " Save" writes to.
const std::string& fileKey(const DocumentState& d) { return d.filePath.empty() ? d.fileName : d.filePath; }

void resolveSave(History& h) {
    if (!h.savePending) return;
    h.savePending = false;
    h.savedIds[fileKey(h.shadowDocument)] = currentId(h);
}

// Replays a step onto the model and the shadow: a table kept whole trades places
// with the shadow's and is copied into the model; the others take the flips, then
// the tail of the target side. Counts and lengths become the target's.
void replay(History& h, Model& m, HistoryStep& step, bool forward) {
    const auto& target = forward ? step.newLength : step.oldLength;
    const RunKind tail = forward ? RunKind::NewTail : RunKind::OldTail;
    setCounts(m, target);
    h.replayedTables = 0;
    for (int t = 0; t < kHistoryTables; ++t) {
        if (!keptWhole(step, t)) {
            h.shadow[t].resize(target[t]);
            continue;
        }
        step.kept[t].swap(h.shadow[t]);
        assert(h.shadow[t].size() == target[t] && "a table kept whole holds the rows of its side");
        if (!h.shadow[t].empty()) std::memcpy(tableBytes(m, tableAt(t)), h.shadow[t].data(), h.shadow[t].size());
        ++h.stamps[t];
        h.replayedTables |= static_cast<uint8_t>(1u << t);
    }
    // The step now holds the other side's tables.
    h.memory -= step.memory;
    step.memory = stepMemory(step);
    h.memory += step.memory;
    for (const HistoryRun& run : step.runs) {
        const int t = static_cast<int>(run.table);
        uint8_t* model = tableBytes(m, run.table) + run.offset;
        uint8_t* shadow = h.shadow[t].data() + run.offset;
        const uint8_t* bytes = step.data.get() + run.dataAt;
        if ((h.replayedTables >> t & 1) == 0) ++h.stamps[t];
        h.replayedTables |= static_cast<uint8_t>(1u << t);
        if (run.kind == RunKind::Flip) {
            xorInto(model, bytes, run.length);
            xorInto(shadow, bytes, run.length);
        } else if (run.kind == tail) {
            std::memcpy(model, bytes, run.length);
            std::memcpy(shadow, bytes, run.length);
        }
    }
    m.modelChanged = true;
}

// The fields of the document that the step changed take the side replayed to.
void replayDocument(History& h, const HistoryStep& step, DocumentState& document, bool forward) {
    const DocumentState& to = forward ? step.after : step.before;
    if (step.before.fileName != step.after.fileName) document.fileName = to.fileName;
    if (step.before.filePath != step.after.filePath) document.filePath = to.filePath;
    if (step.before.modelColours != step.after.modelColours) document.modelColours = to.modelColours;
    h.shadowDocument = document;
}

}  // namespace

void StepBytesFree::operator()(uint8_t* bytes) const {
    if (length >= kLargeTableBytes)
        freeLargeTable(bytes, length);
    else
        std::free(bytes);
}

size_t defaultHistoryBound() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) return kFallbackBound;
    const size_t quarter = static_cast<size_t>(pages) / 4 * static_cast<size_t>(pageSize);
    return std::min(quarter, kMaxBound);
}

void startHistory(History& h, const Model& m, const DocumentState& document) {
    for (int t = 0; t < kHistoryTables; ++t) {
        const uint8_t* bytes = tableBytes(m, tableAt(t));
        h.shadow[t].assign(bytes, bytes + lengthInUse(m, tableAt(t)));
    }
    h.shadowDocument = document;
    h.steps.clear();
    h.head = 0;
    h.memory = 0;
    h.baseId = ++h.lastId;
    h.savedIds.clear();
    h.savedIds[fileKey(document)] = h.baseId;
    h.savePending = false;
    h.replayedTables = 0;
    for (uint64_t& stamp : h.stamps) ++stamp;
    h.started = true;
}

namespace {

bool recordOnce(History& h, const Model& m, const DocumentState& document);

}  // namespace

bool recordChange(History& h, const Model& m, const DocumentState& document) {
    for (;;) {
        try {
            return recordOnce(h, m, document);
        } catch (const std::bad_alloc&) {
            // The shadow is brought up to the model only after every allocation of
            // the step succeeded, so it still holds the last recorded state.
            if (h.steps.empty()) return false;
            if (h.head == 0)
                dropRedoSteps(h);
            else
                dropOldest(h);
        }
    }
}

void restoreRecordedState(const History& h, Model& m) {
    if (!h.started) return;
    std::array<size_t, kHistoryTables> length{};
    for (int t = 0; t < kHistoryTables; ++t) length[t] = h.shadow[t].size();
    setCounts(m, length);
    for (int t = 0; t < kHistoryTables; ++t)
        if (!h.shadow[t].empty()) std::memcpy(tableBytes(m, tableAt(t)), h.shadow[t].data(), h.shadow[t].size());
    m.modelChanged = true;
}

namespace {

bool recordOnce(History& h, const Model& m, const DocumentState& document) {
    if (!h.started) {
        startHistory(h, m, document);
        return false;
    }
    ++h.comparisons;
    HistoryStep step;
    std::array<bool, kHistoryTables> touched{};
    for (int t = 0; t < kHistoryTables; ++t) {
        const HistoryTable table = tableAt(t);
        step.oldLength[t] = h.shadow[t].size();
        step.newLength[t] = lengthInUse(m, table);
        const size_t first = step.runs.size();
        findRuns(step.runs, table, tableBytes(m, table), h.shadow[t].data(), step.oldLength[t], step.newLength[t]);
        touched[t] = step.runs.size() > first;
        // Runs that would hold more bytes than the old table: the step keeps the old
        // table itself, moved out of the shadow, and the shadow takes a copy of the
        // model's, so the new rows are copied once instead of twice.
        size_t bytes = 0;
        for (size_t r = first; r < step.runs.size(); ++r) bytes += step.runs[r].length;
        if (bytes > step.oldLength[t]) {
            step.runs.resize(first);
            step.wholeTables |= static_cast<uint8_t>(1u << t);
        }
    }
    // A changed count always leaves a tail run, so no runs means no change.
    const bool changed = std::find(touched.begin(), touched.end(), true) != touched.end();
    // Stamped before anything can fail: a change that cannot be recorded yet is
    // still a change of the model.
    for (int t = 0; t < kHistoryTables; ++t) h.stamps[t] += touched[t] ? 1 : 0;
    if (changed) {
        step.before = h.shadowDocument;
        step.after = document;
        step.runs.shrink_to_fit();
        // Everything that may fail to allocate comes before the shadow changes: the
        // room for the shadow's new rows (or its new copy of a table kept whole),
        // the step's place in the list and (first in takeRuns) the step's bytes.
        std::array<RowTable<uint8_t>, kHistoryTables> copies;
        for (int t = 0; t < kHistoryTables; ++t) {
            if (!keptWhole(step, t)) {
                h.shadow[t].reserve(step.newLength[t]);
                continue;
            }
            const uint8_t* bytes = tableBytes(m, tableAt(t));
            copies[t].assign(bytes, bytes + step.newLength[t]);
        }
        dropRedoSteps(h);
        h.steps.emplace_back();
        try {
            takeRuns(step, h.shadow, m);
        } catch (const std::bad_alloc&) {
            h.steps.pop_back();
            throw;
        }
        for (int t = 0; t < kHistoryTables; ++t) {
            if (!keptWhole(step, t)) continue;
            step.kept[t] = std::move(h.shadow[t]);
            h.shadow[t] = std::move(copies[t]);
        }
        step.id = ++h.lastId;
        step.memory = stepMemory(step);
        h.memory += step.memory;
        h.steps.back() = std::move(step);
        h.head = h.steps.size();
        while (h.memory > h.memoryBound && h.steps.size() > 1) dropOldest(h);
    }
    h.shadowDocument = document;
    resolveSave(h);
    return changed;
}

}  // namespace

bool undoChange(History& h, Model& m, DocumentState& document) {
    if (!canUndo(h)) return false;
    HistoryStep& step = h.steps[h.head - 1];
    replay(h, m, step, false);
    replayDocument(h, step, document, false);
    --h.head;
    return true;
}

bool redoChange(History& h, Model& m, DocumentState& document) {
    if (!canRedo(h)) return false;
    HistoryStep& step = h.steps[h.head];
    replay(h, m, step, true);
    replayDocument(h, step, document, true);
    ++h.head;
    return true;
}

void markSaved(History& h) { h.savePending = true; }

void forgetSavedState(History& h) { h.savedIds.erase(fileKey(h.shadowDocument)); }

bool hasUnsavedChanges(const History& h) {
    const auto saved = h.savedIds.find(fileKey(h.shadowDocument));
    return saved == h.savedIds.end() || saved->second != currentId(h);
}

uint64_t currentStateId(const History& h) { return currentId(h); }

bool replayChanged(const History& h, HistoryTable table) {
    return (h.replayedTables >> static_cast<int>(table) & 1) != 0;
}
bool canUndo(const History& h) { return h.head > 0; }
bool canRedo(const History& h) { return h.head < h.steps.size(); }
