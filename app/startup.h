// Program start-up: settings, display set-up, derived sizes, start values of all
// state, and the optional model named on the command line.
#pragma once

#include <cstdint>
#include <string>

#include "app/settings.h"

struct Editor;
class Display;

// Render threads for the value of KORVEN_THREADS (null when it is not set): a whole
// number from 1 up, at most kMaxRenderThreads; anything else (unset, empty, 0, not
// a number) gives the processor's hardware threads, at most kMaxRenderThreads.
int32_t renderThreadCount(const char* setting);

// Reads the settings file (writing defaults when it is missing or empty), then
// starts as startEditorWith. False with a one-line reason when the settings or
// the display cannot be used.
bool startEditor(Editor& editor, Display& display, const SettingsFiles& settingsFiles, const std::string& commandLine,
                 std::string& error);

// Start-up with settings already read: opens the display in the mode, depth and
// detail level asked for, allocates the render buffers, sets every start value,
// and opens the command-line file when there is one. Leaves modelChanged set.
bool startEditorWith(Editor& editor, Display& display, const Settings& settings, const std::string& commandLine,
                     std::string& error);
