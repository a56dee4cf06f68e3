// Start-up in the order the rest of the program relies on: colour tables, menus,
// settings, display, render buffers, model, values and camera, then the command line.
#include "app/startup.h"

#include <algorithm>
#include <cstdlib>

#include "platform/display.h"
#include "ui/commands.h"
#include "ui/editor.h"
#include "ui/navigation.h"

namespace {

// Pixel size and text grid of the numbered modes 13 to 21; mode m uses entry m - 13.
struct NumberedMode {
    int width, height, columns, rows;
};
constexpr NumberedMode kModes[] = {
    {320, 200, 40, 25}, {320, 240, 40, 30},  {400, 300, 50, 37},   {512, 384, 64, 24},    {640, 400, 80, 25},
    {640, 480, 80, 30}, {800, 600, 100, 37}, {1024, 768, 128, 48}, {1280, 1024, 160, 64},
};

bool setUpDisplay(Settings& s, Display& display, std::string& error) {
    display.setWindowScale(s.scale);
    // A larger mode is read as width * 10000 + height, e.g. 11520864 gives 1152 x 864, while 640
    // gives width 0 and is refused.
    if (s.mode > 21) {
        const int width = s.mode / 10000;
        const int height = s.mode - width * 10000;
        if (width <= 0 || height <= 0) {
            error = "mode " + std::to_string(s.mode) + " gives a screen of " + std::to_string(width) + "x" +
                    std::to_string(height) + " pixels";
            return false;
        }
        if (!display.open(width, height, s.cdep, error)) return false;
        // Only screens taller than 400 pixels get a grid of 16-pixel rows.
        if (height > 400) display.setGrid(width / kCellWidth, height / 16);
    } else if (s.mode >= 13) {
        const NumberedMode& m = kModes[s.mode - 13];
        if (!display.open(m.width, m.height, s.cdep, error)) return false;
        // The grid is set only when the rows come out 16 pixels high, e.g. 600 / 37 = 16 for mode
        // 19, but not 200 / 25 = 8 for mode 13.
        if (m.height / m.rows == 16) display.setGrid(m.columns, m.rows);
    } else {
        error = "mode " + std::to_string(s.mode) + " is not a screen mode (13 to 21, or width * 10000 + height)";
        return false;
    }

    if (s.rdet != 0 && s.rdet != 2) s.rdet = 1;  // any other level behaves as normal
    s.screenWidth = display.width();
    s.screenHeight = display.height();
    // A requested depth of 4 is kept; otherwise the depth comes from the opened display.
    s.colourDepth = s.cdep == 4 ? 4 : display.depth();
    // The render width follows the detail level, e.g. 800 pixels render at 400 for level 0 and
    // 1600 for level 2.
    if (s.rdet == 0) {
        s.renderScale = 0.5f;
        s.renderWidth = s.screenWidth >> 1;
    } else if (s.rdet == 2) {
        s.renderScale = 2.0f;
        s.renderWidth = s.screenWidth * 2;
    } else {
        s.renderScale = 1.0f;
        s.renderWidth = s.screenWidth;
    }
    s.textColumns = display.columns();
    s.textRows = display.rows();
    // Row height comes from the display's row count, e.g. 600 / 37 = 16.
    s.rowHeight = s.screenHeight / s.textRows;
    return true;
}

}  // namespace

int32_t renderThreadCount(const char* setting) {
    if (setting == nullptr || *setting == '\0') return defaultRenderThreads();
    int64_t n = 0;
    for (const char* p = setting; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return defaultRenderThreads();
        // Capping at each digit keeps a long digit string from overflowing n.
        n = std::min<int64_t>(n * 10 + (*p - '0'), kMaxRenderThreads);
    }
    // An explicit 0 falls back to the hardware default, as a bad string does.
    return n == 0 ? defaultRenderThreads() : static_cast<int32_t>(n);
}

bool startEditor(Editor& editor, Display& display, const SettingsFiles& settingsFiles, const std::string& commandLine,
                 std::string& error) {
    Settings settings;
    if (!readSettingsFile(settingsFiles.path, settings, error, settingsFiles.systemDefaults)) return false;
    return startEditorWith(editor, display, settings, commandLine, error);
}

bool startEditorWith(Editor& e, Display& display, const Settings& settings, const std::string& commandLine,
                     std::string& error) {
    e.display = &display;
    buildColourTables(e.colours);
    initMenus(e.menus);
    e.fileList = FileListState{};

    e.settings = settings;
    // The display is set up before the buffers and camera, because their sizes come from it.
    if (!setUpDisplay(e.settings, display, error)) return false;
    const Settings& s = e.settings;

    initRenderBuffers(e.buffers, s.renderWidth, s.screenHeight);
    setRenderThreads(e.buffers, renderThreadCount(std::getenv("KORVEN_THREADS")));
    setupDepthColours(e.colours, display, s.colourDepth);

    initModel(e.model);
    e.backdrop = Backdrop{};

    initValues(e.values);
    initCamera(e.camera, s.renderWidth, s.screenHeight, s.renderScale);
    e.loop = LoopState{};
    // The snapshot is taken after LoopState is reset, since the reset would clear it.
    e.loop.cameraSnapshot = takeSnapshot(e.camera, 0.0f, 0.0f);
    e.model.modelChanged = true;

    e.currentFileName = "default.kv";
    e.currentFilePath.clear();
    if (!commandLine.empty()) {
        openModelFileCommand(e, commandLine);
        // The flag is set again after the command-line open.
        e.model.modelChanged = true;
    }
    return true;
}
