// Command items (kind 3) dispatched by command code: quitting, closing a menu, the
// preset views, the file commands (open, save, save as, export, part files), " New"
// and the part-group commands. Each ends by setting the loop flags that make the
// next pass redraw, and returns where event handling continues.
#include "ui/commands.h"

#include <cstdio>

#include "platform/display.h"
#include "app/editor.h"
#include "platform/keys.h"
#include "model/history.h"
#include "model/model_files.h"
#include "model/status.h"
#include "render/camera.h"
#include "ui/file_browser.h"
#include "ui/menu_tables.h"
#include "ui/navigation.h"

namespace {

// Asks for a file name; an empty answer reports "Canceled." and gives nothing.
bool askFileName(Editor& e, const char* title, std::string& name) {
    name = askText(e, title);
    if (name.empty()) e.loop.statusMessage = Status::Canceled;
    return !name.empty();
}

// " Save" and " save As": a complete save makes the model the saved state of the history.
void saveCurrentFile(Editor& e) {
    e.loop.statusMessage = saveModel(e.model, optionSet(e.values, Flag::ModelColors), e.currentFileName);
    if (e.loop.statusMessage == Status::FileSaved) markSaved(e.history);
}

// The commands that write a file end with their message on a freshly presented frame.
Next fileWritten(Editor& e) {
    e.loop.overlayRequest = 1;
    return Next::Bookkeeping;
}

Next modelReplaced(Editor& e) {
    e.model.modelChanged = true;
    e.loop.renderRequest = true;
    return Next::Bookkeeping;
}

Next promptOpen(Editor& e) {
    std::string name;
    if (askFileName(e, "    OPEN  - enter filename    ", name)) openModelFileCommand(e, name);
    return modelReplaced(e);
}

Next saveAs(Editor& e) {
    std::string name;
    if (askFileName(e, "    SAVE  - enter filename    ", name)) {
        e.currentFileName = name;
        saveCurrentFile(e);
    }
    return fileWritten(e);
}

Next exportModel(Editor& e) {
    std::string name;
    if (askFileName(e, "   export - enter filename    ", name)) e.loop.statusMessage = exportStl(e.model, name);
    return fileWritten(e);
}

Next saveSelectionAsPart(Editor& e) {
    if (markSelectedVertices(e.model) == 0) {
        e.loop.statusMessage = Status::NothingSelected;
        return fileWritten(e);
    }
    std::string name;
    if (askFileName(e, "   SAVE PART enter filename   ", name)) e.loop.statusMessage = savePart(e.model, name);
    return fileWritten(e);
}

Next loadPartFile(Editor& e) {
    std::string name;
    if (askFileName(e, "   LOAD PART enter filename   ", name))
        e.loop.statusMessage = loadPart(e.model, name, e.menus.groupSelector[kMenuEdit]);
    return modelReplaced(e);
}

}  // namespace

Next runCommand(Editor& e, int commandCode) {
    LoopState& L = e.loop;
    switch (commandCode) {
        case Command::Quit:
            throw QuitRequest{};
        case Command::FilenameEntry:
            return promptOpen(e);
        case Command::Save:
            saveCurrentFile(e);
            return fileWritten(e);
        case Command::SaveAs:
            return saveAs(e);
        case Command::Close:
            closeMenu(e.menus, e.menus.activeMenu);
            L.overlayRequest = 1;
            return Next::ToolStep;
        case Command::FrontView:
        case Command::BackView:
        case Command::TopView:
        case Command::BottomView:
        case Command::LeftSideView:
        case Command::RightSideView:
            applyViewPreset(e.camera, commandCode);
            L.renderRequest = true;
            return Next::Bookkeeping;
        case Command::ExportStl:
            return exportModel(e);
        case Command::New:
            clearModel(e.model);
            L.statusMessage = Status::ModelCleared;
            return modelReplaced(e);
        case Command::PartGroup:
            stepGroupSelector(e.menus, e.menus.activeMenu, e.menus.hitSide);
            L.overlayRequest = 1;
            return Next::ToolStep;
        case Command::ReassignTo:
            reassignSelected(e.model, e.menus.groupSelector[kMenuActions]);
            L.overlayRequest = 1;
            return Next::ToolStep;
        case Command::LoadPart:
            return loadPartFile(e);
        case Command::SavePart:
            return saveSelectionAsPart(e);
        case Command::PrevNextPage:
            return pageFileList(e);
        case Command::CurrentPath:
            return askFileListPath(e);
        default:
            // Commands without a handler only redraw the menus.
            L.overlayRequest = 1;
            return Next::ToolStep;
    }
}

void openModelFileCommand(Editor& e, const std::string& name) {
    Display& d = *e.display;
    const auto& ui = e.colours.uiColour;
    // The STL import shows its progress on the status row and stops on Esc.
    const ImportProgress progress = [&](int32_t index, int32_t count) {
        char text[80];
        std::snprintf(text, sizeof text, "importing stl... %s%d/%s%d (ESC to cancel)", index < 0 ? "" : " ", index,
                      count < 0 ? "" : " ", count);
        d.setColours(ui[5], ui[0]);
        d.locate(23, 1);
        d.print(text);
        return takeKey(d) == Key::kEsc;
    };
    bool modelColours = optionSet(e.values, Flag::ModelColors);
    std::string loadedName;  // set only by a KV load: the model is then that file's
    e.loop.statusMessage = openModelFile(e.model, modelColours, loadedName, name, progress);
    setOption(e.values, Flag::ModelColors, modelColours);
    if (!loadedName.empty()) {
        e.currentFileName = loadedName;
        markSaved(e.history);
    }
}
