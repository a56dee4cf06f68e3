// The editor's side of recovery copies: opening the store at start-up, keeping the
// copy while changes stay unsaved (written while the user is idle, at most once a
// minute), dropping it once nothing is unsaved, and writing it as the editor ends.
#pragma once

#include <string>

struct Editor;

// The least time between two copies written while the user is idle.
constexpr double kRecoveryInterval = 60.0;

// Opens the recovery store in `directory` (empty: recovery stays off). A directory
// that cannot be written turns recovery off with one line on stderr; the editor
// works on. A copy left by an editor that ended is announced on the status row.
void startRecovery(Editor& editor, const std::string& directory);
// After each handled event: a model with nothing unsaved needs no copy.
void dropRecoveryWhenSaved(Editor& editor);
// While the user is idle: writes the copy when the model has changes the copy does
// not hold and the last write is at least kRecoveryInterval ago.
void recoverWhileIdle(Editor& editor);
// As the editor ends: records the last change, then writes the copy when anything
// is unsaved, or removes the copy and its lock when nothing is.
void recoverOnEnd(Editor& editor);
