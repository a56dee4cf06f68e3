// The editor record: all program-wide state, one struct per subsystem. main owns
// one; every test builds a fresh one.
#pragma once

#include <string>

#include "app/loop_state.h"
#include "app/settings.h"
#include "model/history.h"
#include "model/model.h"
#include "render/backdrop.h"
#include "render/camera.h"
#include "render/present.h"
#include "render/rasterizer.h"
#include "ui/menu_state.h"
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
    std::string currentFileName = "default.kv";
    History history;  // undo and redo of the model; started by the first loop pass
    Display* display = nullptr;
};
