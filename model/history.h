// Undo and redo of model changes. The history keeps a shadow copy of everything a
// save writes (the rows below the counts, the counts, the part names, the file name
// and the colour flag) and records a change by comparing the model with it, so no
// command has to announce what it changes. Knows nothing of menus or the display.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/model.h"

// What a save writes besides the model tables.
struct DocumentState {
    std::string fileName;
    bool modelColours = false;
    std::string filePath;  // where " Save" writes (empty: the name)
    bool operator==(const DocumentState&) const = default;
};

// The tables compared, each as the bytes of its rows below the count (the part
// names as one fixed block).
enum class HistoryTable : uint8_t { Vertices, Corners, Attributes, Colours, Lines, PartNames };
constexpr int kHistoryTables = 6;

// One changed byte range of one table. Inside the part both states share, the
// range holds old XOR new (applying it flips either state into the other); a tail
// holds the rows that only the old (or only the new) state has.
enum class RunKind : uint8_t { Flip, OldTail, NewTail };
struct HistoryRun {
    HistoryTable table;
    RunKind kind;
    size_t offset;  // bytes from the start of the table
    size_t length;
    size_t dataAt;  // where its bytes start in the step's data
};

struct StepBytesFree {
    size_t length = 0;  // large blocks come from allocateLargeTable
    void operator()(uint8_t* bytes) const;
};

// One change: the table lengths before and after, the changed ranges, and the file
// name and colour flag on either side. A table that the change replaced for the
// most part (a file opened over the model) is kept whole instead: the shadow's
// table of the other side is moved into the step, and undo and redo swap it with
// the shadow's, so such a step copies nothing and holds no more than the runs would.
struct HistoryStep {
    uint64_t id = 0;  // names the state after this step
    std::array<size_t, kHistoryTables> oldLength{};
    std::array<size_t, kHistoryTables> newLength{};
    std::vector<HistoryRun> runs;                    // none for a table kept whole
    std::unique_ptr<uint8_t[], StepBytesFree> data;  // the runs' bytes, allocated once
    size_t dataSize = 0;
    uint8_t wholeTables = 0;  // one bit per HistoryTable kept whole
    // For each table kept whole, its rows on the side not at the head: the old state
    // while the step is done, the new one while it is undone.
    std::array<RowTable<uint8_t>, kHistoryTables> kept;
    DocumentState before;
    DocumentState after;
    size_t memory = 0;  // bytes this step holds, counted against the bound
};

// A quarter of the machine's memory, at most 2 GiB.
size_t defaultHistoryBound();

struct History {
    size_t memoryBound = defaultHistoryBound();
    bool started = false;
    std::array<RowTable<uint8_t>, kHistoryTables> shadow;  // the state at the head
    DocumentState shadowDocument;
    std::deque<HistoryStep> steps;  // oldest first
    size_t head = 0;                // steps before head are done, the rest can be redone
    size_t memory = 0;              // sum of the steps' memory
    uint64_t lastId = 0;
    uint64_t baseId = 0;  // the state before the oldest kept step
    // For each file (by the path " Save" writes to), the state last opened from it
    // or saved into it: going back to another file's state by undo finds that
    // file's saved state again.
    std::unordered_map<std::string, uint64_t> savedIds;
    bool savePending = false;
    // The tables the last undo or redo changed, one bit per HistoryTable.
    uint8_t replayedTables = 0;
    // A table's stamp moves on whenever the model's table is seen to differ from
    // its last recorded state (a change found by recordChange, an undo or redo
    // touching it, a new start), so whatever a reader derives from a table stays
    // valid while the table's stamp does.
    std::array<uint64_t, kHistoryTables> stamps{};
    // How many times the model was compared with the shadow: each comparison is a
    // pass over the whole model.
    uint64_t comparisons = 0;
};

// Forgets every step and takes the model as it is now as the saved state.
void startHistory(History& history, const Model& model, const DocumentState& document);
// Compares the model with the shadow and, when a table differs, records one step
// (dropping the steps that could have been redone, then the oldest steps while the
// memory bound is exceeded; the new step itself is always kept, so one change
// larger than the bound passes it by that step). When the memory for the step
// cannot be had, the oldest steps are given up first; with none left the change
// stays unrecorded and joins the next step. A file name or colour flag that changed on its own
// (save as, a display option) is taken over without a step. Starts the history on
// first use. Returns true when a step was recorded.
bool recordChange(History& history, const Model& model, const DocumentState& document);
// Puts the model back as it was before the last done step (or after the next undone
// one) and updates `document` where that step changed it; sets modelChanged. The
// model must equal the shadow (record first). False when there is nothing to do.
bool undoChange(History& history, Model& model, DocumentState& document);
bool redoChange(History& history, Model& model, DocumentState& document);
// The state at the next recordChange is the one on disk (a save, or an opened file)
// for the document of that record.
void markSaved(History& history);
// The document's file (as of the last record) was written by something other than
// a save of the model (an export onto it): no state of the history is what it
// holds now.
void forgetSavedState(History& history);
// True while the model differs from the state last opened from or saved into the
// document's file (as of the last record, undo or redo).
bool hasUnsavedChanges(const History& history);
// Names the model's state as of the last record, undo or redo (equal names, equal states).
uint64_t currentStateId(const History& history);
// Puts the model back as it was at the last record (the shadow): the way out of a
// command that ran out of memory half-way. Allocates nothing: the tables only grew
// since. Sets modelChanged. Does nothing before the history has started.
void restoreRecordedState(const History& history, Model& model);
// The stamp of `table` (see History::stamps).
inline uint64_t tableStamp(const History& history, HistoryTable table) {
    return history.stamps[static_cast<int>(table)];
}
// True when the last undo or redo changed `table`.
bool replayChanged(const History& history, HistoryTable table);
bool canUndo(const History& history);
bool canRedo(const History& history);
