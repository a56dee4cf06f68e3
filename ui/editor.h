// The editor record: all program-wide state, one struct per subsystem. main owns
// one; every test builds a fresh one. The menus and commands below the start-up
// code work on it, so it lives with them.
#pragma once

#include <string>

#include "model/history.h"
#include "model/model.h"
#include "model/recovery.h"
#include "render/backdrop.h"
#include "render/camera.h"
#include "render/present.h"
#include "render/rasterizer.h"
#include "tools/mesh_repair.h"
#include "tools/transforms.h"
#include "ui/display_settings.h"
#include "ui/loop_state.h"
#include "ui/measure.h"
#include "ui/menu_state.h"
#include "ui/problem_marks.h"
#include "ui/values.h"

class Display;

struct Editor {
    Settings settings;
    Model model;
    Camera camera;
    RenderBuffers buffers;
    ColourTables colours;
    Backdrop backdrop;
    Values values;
    MenuState menus;
    FileListState fileList;
    LoopState loop;
    SelectionCentre selection;                   // of the selection as of the last render
    std::string currentFileName = "default.kv";  // as the user named it; shown on the status line
    // Where " Save" writes: the file's full path from the moment it was opened or
    // saved under its name, so that a later change of directory in the file
    // browser does not send the next save elsewhere. Empty: currentFileName.
    std::string currentFilePath;
    History history;         // undo and redo of the model; started by the first loop pass
    RecoveryStore recovery;  // off unless started with a directory
    MeasureState measure;
    RepairBuffers repairs;  // the check's and the repairs' working memory
    ProblemMarks marks;     // View's problem marks, listed in repairs.check's edge table
    Display* display = nullptr;
};
