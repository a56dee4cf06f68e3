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
    NotFinite = 19,        // the change would make a coordinate infinite or NaN
    BadDrillSize = 20,     // a drill radius or slice size that cannot be used
    OutOfMemory = 21,      // a command needed more memory than could be had; nothing changed
    OpenCutChains = 22,    // the cap left cut edges that do not close; the count goes into the message
    PlaneNotDefined = 23,  // the three points of the plane cut lie on one line (or are not finite)
};
