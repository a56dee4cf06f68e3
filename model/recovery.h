// Recovery copies: while the model has unsaved changes, the editor keeps a copy of
// it (a KORV file, and beside it the name of the file it belongs to) in one state
// directory. Each running editor owns one copy, named after its process and start
// time and guarded by a lock it holds until it ends, so editors never overwrite each
// other's copies and a copy whose lock is free was left by an editor that ended.
// Knows nothing of menus, the loop or the display.
#pragma once

#include <cstdint>
#include <string>

#include "model/history.h"
#include "model/model.h"
#include "model/status.h"

struct RecoveryStore {
    std::string directory;      // empty: recovery is off
    std::string ownBase;        // this editor's copy without its extension
    int lockFd = -1;            // held open for the editor's lifetime
    bool written = false;       // this editor's copy is on disk
    uint64_t writtenState = 0;  // the history state it holds
    double lastWrite = 0.0;     // clock seconds of the last write (or of the start)
    std::string found;          // a copy left by an editor that ended (empty: none)
};

// Where recovery copies live: $XDG_STATE_HOME/korven, else $HOME/.local/state/korven
// (an unset or relative XDG_STATE_HOME is ignored). Empty when neither is known.
std::string recoveryDirectory(const char* xdgStateHome, const char* home);

// Creates the directory if needed, takes this editor's own lock and looks for a copy
// left behind. False (recovery stays off, `error` says why) when the directory
// cannot be made or written.
bool openRecoveryStore(RecoveryStore& store, const std::string& directory, double now, std::string& error);

// Writes (or replaces) this editor's copy of the model and its document; each file
// reaches the disk whole before it takes its name. `state` names the history state
// written. Returns FileSaved or CantOpenFile.
Status writeRecoveryCopy(RecoveryStore& store, const Model& model, const DocumentState& document, uint64_t state,
                         double now);
// Removes this editor's copy (nothing when it has none).
void removeRecoveryCopy(RecoveryStore& store);
// Removes this editor's copy and lock: the editor ends with nothing unsaved.
void closeRecoveryStore(RecoveryStore& store);

// Loads the copy found at start-up into the model (checked whole first: a damaged
// copy leaves the model as it was) and gives back the document it belongs to; on
// success the copy is removed and the next one left behind, if any, becomes `found`.
Status loadRecoveryCopy(RecoveryStore& store, Model& model, DocumentState& document);
