// The one-shot status messages that file operations and commands report; the
// overlay prints their fixed texts.
#pragma once

#include <cstdint>

enum class Status : uint8_t {
    None = 0,
    Canceled = 1,
    NotKvFile = 2,
    InvalidFile = 3,
    FileSaved = 5,
    FileLoaded = 6,
    ModelCleared = 8,
    Deleted = 9,
    NothingSelected = 11,
    ScreenshotSaved = 12,
    CantOpenFile = 13,
    VertsCleaned = 14,
    Undone = 15,
    Redone = 16,
    NothingToUndo = 17,
    NothingToRedo = 18,
    NotFinite = 19,      // the change would make a coordinate infinite or NaN
    BadDrillSize = 20,   // a drill radius or slice size that cannot be used
    OutOfMemory = 21,    // a command needed more memory than could be had; nothing changed
    GroupsRanOut = 22,   // split shells: more shells than free part groups
    RecoveryFound = 23,  // an editor that ended left unsaved work behind
    RecoveryLoaded = 24,
    NoRecoveryCopy = 25,
    // The check's verdict and the repairs' outcomes.
    ModelClosed = 26,
    OpenEdgesFound = 27,
    NonManifoldFound = 28,
    FlippedFound = 29,
    RepairPutBack = 30,  // the repair's result was not better; the model is as it was
    NothingToRepair = 31,
    OpenCutChains = 32,    // the cap left cut edges that do not close; the count goes into the message
    PlaneNotDefined = 33,  // the three points of the plane cut lie on one line (or are not finite)
    NotWithStereo = 34,    // the parallel projection and the stereo pair are not shown together
};
