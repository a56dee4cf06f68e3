// Command items (kind 3) dispatched by command code: quitting, closing a menu, the
// preset views, the file commands (open, save, save as, export, part files), " New"
// and the part-group commands. Each ends by setting the loop flags that make the
// next pass redraw, and returns where event handling continues.
#include "ui/commands.h"

#include <cstdio>

#include "platform/display.h"
#include "app/editor.h"
#include "platform/keys.h"
#include "model/model_files.h"
#include "model/status.h"
#include "render/camera.h"
#include "tools/cutting.h"
#include "tools/triangle_tools.h"
#include "tools/vertex_edit.h"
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
        e.loop.statusMessage = saveModel(e.model, optionSet(e.values, Flag::ModelColors), e.currentFileName);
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

// The triangle tools start with no corner chosen; the auto tool keeps its picks.
Next startTool(Editor& e, Tool tool) {
    if (tool != Tool::AutoTriangle) {
        e.loop.pick[2] = -1;
        e.loop.pickCount = 0;
    }
    e.loop.activeTool = tool;
    e.loop.overlayRequest = 1;
    return Next::Bookkeeping;
}

// The delete commands show "Deleted!" only when they removed something.
Next deleted(Editor& e, bool removed) {
    if (removed) {
        e.loop.statusMessage = Status::Deleted;
        e.loop.renderRequest = true;
    }
    return Next::Bookkeeping;
}

Next geometryChanged(Editor& e) {
    e.model.modelChanged = true;
    e.loop.renderRequest = true;
    return Next::Bookkeeping;
}

// The vertex editor's commands act on pick 2, the vertex last pointed at.
Next vertexCommand(Editor& e, int commandCode) {
    LoopState& L = e.loop;
    Model& m = e.model;
    switch (commandCode) {
        case Command::MoveToAbsolute:
            if (moveVertexTo(m, L.pick[2], readPoint(e.values, Slot::X1))) return geometryChanged(e);
            break;
        case Command::MoveToOffset:
            if (moveVertexBy(m, L.pick[2], readPoint(e.values, Slot::X5))) return geometryChanged(e);
            break;
        case Command::DeleteVert:
            if (deleteVertex(m, L.pick[2])) {
                L.pick[2] = -1;
                L.statusMessage = Status::Deleted;
                return geometryChanged(e);
            }
            break;
        case Command::CreateAtOffset:
            createVertexAtOffset(m, readPoint(e.values, Slot::X1), readPoint(e.values, Slot::X5));
            L.renderRequest = true;
            break;
        case Command::VertCleanup:
            mergeVertices(m, 0);
            L.statusMessage = Status::VertsCleaned;
            L.renderRequest = true;
            break;
        default:
            break;
    }
    return Next::Bookkeeping;
}

Next slice(Editor& e, CutAxis axis, int slot) {
    guillotine(e.model, axis, floatSlot(e.values, slot));
    return geometryChanged(e);
}

Next confirm(Editor& e) {
    if (e.model.triangleCount > 0 && e.menus.activeMenu == kMenuDrillPress) {
        if (drillPress(e.model, floatSlot(e.values, Slot::X1), floatSlot(e.values, Slot::Y1),
                       floatSlot(e.values, Slot::Radius1), floatSlot(e.values, Slot::SliceSize)))
            return geometryChanged(e);
        return Next::Bookkeeping;
    }
    e.loop.overlayRequest = 1;
    return Next::ToolStep;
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
            L.statusMessage = saveModel(e.model, optionSet(e.values, Flag::ModelColors), e.currentFileName);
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
        case Command::DeleteLastVert:
            return deleted(e, deleteLastVertex(e.model));
        case Command::DeleteLastTri:
            return deleted(e, deleteLastTriangle(e.model));
        case Command::DeleteLastLine:
            return deleted(e, deleteLastLine(e.model));
        case Command::ManualTriangle:
            return startTool(e, Tool::ManualTriangle);
        case Command::ManualFan:
            return startTool(e, Tool::ManualFan);
        case Command::AutoTriangle:
            return startTool(e, Tool::AutoTriangle);
        case Command::MoveToAbsolute:
        case Command::MoveToOffset:
        case Command::DeleteVert:
        case Command::CreateAtOffset:
        case Command::VertCleanup:
            return vertexCommand(e, commandCode);
        case Command::SliceXy:
            return slice(e, CutAxis::Z, Slot::Z1);
        case Command::SliceYz:
            return slice(e, CutAxis::X, Slot::X1);
        case Command::SliceXz:
            return slice(e, CutAxis::Y, Slot::Y1);
        case Command::Confirm:
            return confirm(e);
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
    e.loop.statusMessage = openModelFile(e.model, modelColours, e.currentFileName, name, progress);
    setOption(e.values, Flag::ModelColors, modelColours);
}
