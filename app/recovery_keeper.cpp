// Keeps this editor's recovery copy in step with the unsaved state of the history.
#include "app/recovery_keeper.h"

#include <cstdio>
#include <new>

#include "model/history.h"
#include "model/recovery.h"
#include "platform/display.h"
#include "ui/editor.h"

namespace {

// Builds the document description from the editor's current file name, its ModelColors option and
// its path; both the recorded change and the written copy take it from here.
DocumentState documentOf(const Editor& e) {
    return DocumentState{e.currentFileName, optionSet(e.values, Flag::ModelColors), e.currentFilePath};
}

void writeCopy(Editor& e) {
    RecoveryStore& r = e.recovery;
    // Without a display, the time of the previous write is passed again.
    const double now = e.display != nullptr ? e.display->seconds() : r.lastWrite;
    // A failed write is only reported on stderr; the editor keeps running and later calls try
    // again.
    if (writeRecoveryCopy(r, e.model, documentOf(e), currentStateId(e.history), now) != Status::FileSaved)
        std::fprintf(stderr, "korven: cannot write the recovery copy %s.kv\n", r.ownBase.c_str());
}

}  // namespace

void startRecovery(Editor& e, const std::string& directory) {
    if (directory.empty()) return;
    std::string error;
    const double now = e.display != nullptr ? e.display->seconds() : 0.0;
    if (!openRecoveryStore(e.recovery, directory, now, error)) {
        std::fprintf(stderr, "korven: recovery copies off: %s\n", error.c_str());
        return;
    }
    // Copies found in the store are announced only when no other status message is pending, so an
    // earlier message is not replaced.
    if (!e.recovery.found.empty() && e.loop.statusMessage == Status::None) {
        e.loop.statusMessage = Status::RecoveryFound;
        e.loop.overlayRequest = kRedrawFrame;
    }
}

void dropRecoveryWhenSaved(Editor& e) {
    // Nothing is removed unless a copy was written.
    if (e.recovery.written && !hasUnsavedChanges(e.history)) removeRecoveryCopy(e.recovery);
}

void recoverWhileIdle(Editor& e) {
    RecoveryStore& r = e.recovery;
    if (r.directory.empty() || !e.history.started) return;
    // The interval counts from the last write, e.g. a write at 100 s and now at 150 s gives 50 <
    // 60, so nothing is written yet.
    if (e.display->seconds() - r.lastWrite < kRecoveryInterval) return;
    // A copy already holding the current state id is not written again.
    if (!hasUnsavedChanges(e.history) || (r.written && r.writtenState == currentStateId(e.history))) return;
    writeCopy(e);
}

void recoverOnEnd(Editor& e) {
    RecoveryStore& r = e.recovery;
    if (r.directory.empty()) return;
    // Before the first pass the model is the one the editor started with.
    bool unsaved = false;
    if (e.history.started) {
        try {
            // Recording first puts the last edits into the history, so the unsaved check below
            // sees them.
            recordChange(e.history, e.model, documentOf(e));
            unsaved = hasUnsavedChanges(e.history);
        } catch (const std::bad_alloc&) {
            unsaved = true;  // the copy is written from the model itself
        }
    }
    if (!unsaved) return closeRecoveryStore(r);
    // A copy that already holds the current state is left as it is.
    if (!r.written || r.writtenState != currentStateId(e.history)) writeCopy(e);
}
