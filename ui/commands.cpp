// Command items (kind 3) dispatched by command code: quitting, closing a menu, the
// preset views, the file commands (open, save, save as, export, part files), " New",
// the part-group commands, primitives, selection, the transforms of the selection,
// screenshots, the backdrop, the benchmark, the mouse light, the connected shells
// and the measure tool. Each unpacks its value slots and options, calls the
// operation, ends by setting the loop flags that make the next pass redraw, and
// returns where event handling continues.
#include "ui/commands.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <type_traits>

#include "model/history.h"
#include "model/model_files.h"
#include "model/recovery.h"
#include "model/status.h"
#include "platform/display.h"
#include "platform/keys.h"
#include "render/backdrop.h"
#include "render/camera.h"
#include "render/screenshot.h"
#include "tools/connected.h"
#include "tools/cutting.h"
#include "tools/mesh_repair.h"
#include "tools/plane_cut.h"
#include "tools/primitives.h"
#include "tools/selection.h"
#include "tools/transforms.h"
#include "tools/triangle_tools.h"
#include "tools/vertex_edit.h"
#include "tools/view_box.h"
#include "ui/editor.h"
#include "ui/file_browser.h"
#include "ui/menu_tables.h"
#include "ui/navigation.h"
#include "ui/progress.h"
#include "ui/prompt.h"

namespace {

// A command whose work grows with the model runs beside the loop's thread, which
// shows a bar on the status row when it takes longer than half a second and keeps
// the window answering. The command itself never touches the display.
template <class Work>
auto busy(Editor& e, std::string_view what, Work&& work) {
    using Result = decltype(work());
    if constexpr (std::is_void_v<Result>) {
        runWithProgress(e, what, [&](std::atomic<int32_t>&) { work(); });
    } else {
        Result result{};
        runWithProgress(e, what, [&](std::atomic<int32_t>&) { result = work(); });
        return result;
    }
}

// The file " Save" writes to from now on: `name` as typed, resolved against the
// working directory of this moment.
void setCurrentFile(Editor& e, const std::string& name) {
    e.currentFileName = name;
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(name, ec);
    e.currentFilePath = ec ? name : full.string();
}

const std::string& savePath(const Editor& e) {
    return e.currentFilePath.empty() ? e.currentFileName : e.currentFilePath;
}

// Asks for a file name; an empty answer reports "Canceled." and gives nothing.
bool askFileName(Editor& e, const char* title, std::string& name) {
    name = askText(e, title);
    if (name.empty()) e.loop.statusMessage = Status::Canceled;
    return !name.empty();
}

// " Save" and " save As": a complete save makes the model the saved state of the history.
void saveCurrentFile(Editor& e) {
    const bool modelColours = optionSet(e.values, Flag::ModelColors);
    const std::string& path = savePath(e);
    e.loop.statusMessage = busy(e, "Saving", [&] { return saveModel(e.model, modelColours, path); });
    if (e.loop.statusMessage == Status::FileSaved) markSaved(e.history);
}

// An export or part file written over the file the model was opened from or saved
// to: that file no longer holds any state of the model's history.
void noteWrittenOver(Editor& e, const std::string& name) {
    if (e.loop.statusMessage != Status::FileSaved) return;
    std::error_code ec;
    if (std::filesystem::equivalent(name, savePath(e), ec)) forgetSavedState(e.history);
}

// The commands that write a file end with their message on a freshly presented frame.
Next fileWritten(Editor& e) {
    e.loop.overlayRequest = kRedrawFrame;
    return Next::Bookkeeping;
}

// A command that changed the geometry (or replaced the model) redraws it.
Next geometryChanged(Editor& e) {
    e.model.modelChanged = true;
    e.loop.renderRequest = true;
    return Next::Bookkeeping;
}

Next promptOpen(Editor& e) {
    std::string name;
    if (askFileName(e, "    OPEN  - enter filename    ", name)) openModelFileCommand(e, name);
    return geometryChanged(e);
}

Next saveAs(Editor& e) {
    std::string name;
    if (askFileName(e, "    SAVE  - enter filename    ", name)) {
        setCurrentFile(e, name);
        saveCurrentFile(e);
    }
    return fileWritten(e);
}

// " exPort stl" (exportStl) and " eXport as" (exportByExtension: STL, OBJ with its
// material library, or PLY by the name's extension).
Next exportModel(Editor& e, const char* title, Status (*write)(const Model&, const std::string&)) {
    std::string name;
    if (askFileName(e, title, name)) {
        e.loop.statusMessage = busy(e, "Export", [&] { return write(e.model, name); });
        noteWrittenOver(e, name);
    }
    return fileWritten(e);
}

Next saveSelectionAsPart(Editor& e) {
    if (markSelectedVertices(e.model) == 0) {
        e.loop.statusMessage = Status::NothingSelected;
        return fileWritten(e);
    }
    std::string name;
    if (askFileName(e, "   SAVE PART enter filename   ", name)) {
        e.loop.statusMessage = busy(e, "Saving", [&] { return savePart(e.model, name); });
        noteWrittenOver(e, name);
    }
    return fileWritten(e);
}

Next loadPartFile(Editor& e) {
    std::string name;
    if (askFileName(e, "   LOAD PART enter filename   ", name))
        e.loop.statusMessage =
            busy(e, "Loading", [&] { return loadPart(e.model, name, e.menus.groupSelector[kMenuEdit]); });
    return geometryChanged(e);
}

bool primitiveOfMenu(int menu, PrimitiveKind& kind) {
    static constexpr struct {
        int menu;
        PrimitiveKind kind;
    } kKinds[] = {{kMenuNewVertex, PrimitiveKind::Vertex},     {kMenuNewLine, PrimitiveKind::Line},
                  {kMenuNewTriangle, PrimitiveKind::Triangle}, {kMenuNewQuad, PrimitiveKind::Quad},
                  {kMenuNewCube, PrimitiveKind::Cube},         {kMenuNewDisc, PrimitiveKind::Disc},
                  {kMenuNewCylinder, PrimitiveKind::Cylinder}, {kMenuNewCone, PrimitiveKind::Cone},
                  {kMenuNewRing, PrimitiveKind::Ring}};
    for (const auto& k : kKinds)
        if (k.menu == menu) {
            kind = k.kind;
            return true;
        }
    return false;
}

// ".... create ....": the primitive of the submenu it was activated in.
Next createCommand(Editor& e) {
    PrimitiveKind kind;
    if (!primitiveOfMenu(e.menus.activeMenu, kind)) {
        e.loop.overlayRequest = kRedrawFrame;
        return Next::ToolStep;
    }
    const Values& v = e.values;
    PrimitiveInput in;
    in.p1 = readPoint(v, Slot::X1);
    in.p2 = readPoint(v, Slot::X2);
    in.p3 = readPoint(v, Slot::X3);
    in.p4 = readPoint(v, Slot::X4);
    in.size = floatSlot(v, Slot::Size);
    in.radius1 = floatSlot(v, Slot::Radius1);
    in.radius2 = floatSlot(v, Slot::Radius2);
    in.height = floatSlot(v, Slot::Height);
    in.sides = intSlot(v, Slot::Sides);
    in.group = e.menus.groupSelector[kMenuCreatePrimitive];
    if (createPrimitive(e.model, kind, in))
        e.model.modelChanged = true;
    else
        e.loop.renderRequest = true;
    // A chain of lines: the next one starts where this one ended.
    if (kind == PrimitiveKind::Line && optionSet(v, Flag::PlotChain)) storePoint(e.values, Slot::X1, in.p2);
    return Next::ToolStep;
}

// The end of a command that needs a selection: "Nothing selected!" when there was
// none, and a refusal when the result would not have been finite.
Next selectionChanged(Editor& e, int32_t selected) {
    if (selected == 0 || selected == kNotFinite) {
        e.loop.statusMessage = selected == 0 ? Status::NothingSelected : Status::NotFinite;
        e.loop.overlayRequest = kRedrawFrame;
    } else {
        e.model.modelChanged = true;
    }
    return Next::ToolStep;
}

Next flipCommand(Editor& e, Axis axis) { return selectionChanged(e, flipSelection(e.model, axis, e.selection.centre)); }

// "....confirm.....": the transform of the submenu it was activated in.
Next confirmCommand(Editor& e) {
    Model& m = e.model;
    const Values& v = e.values;
    if (m.triangleCount > 0 && e.menus.activeMenu == kMenuDrillPress) {
        if (drillPress(m, floatSlot(v, Slot::X1), floatSlot(v, Slot::Y1), floatSlot(v, Slot::Radius1),
                       floatSlot(v, Slot::SliceSize)))
            return geometryChanged(e);
        e.loop.statusMessage = Status::BadDrillSize;
        e.loop.overlayRequest = kRedrawFrame;
        return Next::Bookkeeping;
    }
    e.loop.overlayRequest = kRedrawFrame;
    if (m.triangleCount == 0) {
        // An empty model has nothing to move, turn or delete.
        if (e.menus.activeMenu != kMenuDrillPress) e.loop.statusMessage = Status::NothingSelected;
        return Next::ToolStep;
    }
    const Vec3 x1 = readPoint(v, Slot::X1);
    const Vec3 target = moveOffset(readPoint(v, Slot::X5), optionSet(v, Flag::AbsoluteCo), e.selection);
    switch (e.menus.activeMenu) {
        case kMenuChangeColour:
            colourSelection(m, intSlot(v, Slot::ChangeRed), intSlot(v, Slot::ChangeGreen),
                            intSlot(v, Slot::ChangeBlue));
            e.loop.renderRequest = true;
            return Next::ToolStep;
        case kMenuMove: return selectionChanged(e, moveSelection(m, target));
        case kMenuDuplicate:
            return selectionChanged(
                e, duplicateSelection(m, target, optionSet(v, Flag::ConnectEdges), optionSet(v, Flag::UnselectDupe)));
        case kMenuRotate:
            return selectionChanged(e, rotateSelection(m, x1, floatSlot(v, Slot::XyAngle), floatSlot(v, Slot::XzAngle),
                                                       floatSlot(v, Slot::YzAngle)));
        case kMenuScale:
            return selectionChanged(e, scaleSelection(m, x1,
                                                      Vec3{floatSlot(v, Slot::XScale), floatSlot(v, Slot::YScale),
                                                           floatSlot(v, Slot::ZScale)}));
        case kMenuDelete:
            if (deleteSelection(m, optionSet(v, Flag::RemoveVerts)) == 0) return selectionChanged(e, 0);
            e.loop.statusMessage = Status::Deleted;
            e.loop.renderRequest = true;
            return Next::ToolStep;
        default: return Next::ToolStep;
    }
}

// An empty name removes the backdrop without a message. A file that cannot be
// read leaves the picture as it is until the next redraw.
Next loadBackdropFile(Editor& e) {
    LoopState& L = e.loop;
    e.backdrop.loaded = false;
    const std::string name = askText(e, "   backdrop - enter filename  ");
    L.overlayRequest = kRedrawFrame;
    if (name.empty()) {
        L.renderRequest = true;
        return Next::Bookkeeping;
    }
    const BackdropLoad result = loadBackdrop(e.backdrop, name);
    // A file that opens but is no picture the backdrop takes is invalid, not unopenable.
    L.statusMessage = result == BackdropLoad::Loaded    ? Status::FileLoaded
                      : result == BackdropLoad::Refused ? Status::InvalidFile
                                                        : Status::CantOpenFile;
    if (result != BackdropLoad::CantOpen) L.renderRequest = true;
    return Next::Bookkeeping;
}

// The triangle tools start with no corner chosen; the auto tool keeps its picks.
Next startTool(Editor& e, Tool tool) {
    if (tool != Tool::AutoTriangle) {
        e.loop.pick[2] = -1;
        e.loop.pickCount = 0;
    }
    e.loop.activeTool = tool;
    e.loop.overlayRequest = kRedrawFrame;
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

// The check's figures into the read-only fields of the check menu.
void showFigures(Values& v, const CheckFigures& f) {
    storeSlot(v, Slot::CheckTriangles, static_cast<double>(f.triangles));
    storeSlot(v, Slot::Shells, static_cast<double>(f.shells));
    storeSlot(v, Slot::OpenEdges, static_cast<double>(f.openEdges));
    storeSlot(v, Slot::NonManifoldEdges, static_cast<double>(f.nonManifoldEdges));
    storeSlot(v, Slot::FlippedEdges, static_cast<double>(f.flippedEdges));
    storeSlot(v, Slot::Degenerate, static_cast<double>(f.degenerate));
    storeSlot(v, Slot::Duplicates, static_cast<double>(f.duplicates));
    storeSlot(v, Slot::BoxX, f.boxX);
    storeSlot(v, Slot::BoxY, f.boxY);
    storeSlot(v, Slot::BoxZ, f.boxZ);
    storeSlot(v, Slot::Area, f.area);
    storeSlot(v, Slot::Volume, f.volume);
}

// "Model is closed." or the first kind of edge defect found.
Status verdict(const CheckFigures& f) {
    if (f.openEdges > 0) return Status::OpenEdgesFound;
    if (f.nonManifoldEdges > 0) return Status::NonManifoldFound;
    if (f.flippedEdges > 0) return Status::FlippedFound;
    return Status::ModelClosed;
}

Next checkCommand(Editor& e) {
    const CheckFigures f = checkMesh(e.repairs.check, e.model);
    showFigures(e.values, f);
    e.loop.statusMessage = verdict(f);
    e.loop.overlayRequest = kRedrawFrame;
    return Next::Bookkeeping;
}

// Selects exactly the triangles with a problem edge or that are degenerate or a
// later duplicate.
Next selectProblemsCommand(Editor& e) {
    Model& m = e.model;
    checkMesh(e.repairs.check, m);
    for (int32_t t = 0; t < m.triangleCount; ++t) {
        if (e.repairs.check.problems[t] != 0)
            m.attr[t] |= kSelectedBit;
        else
            m.attr[t] &= static_cast<uint8_t>(~kSelectedBit);
    }
    e.loop.renderRequest = true;
    return Next::Bookkeeping;
}

// Make printable welds within the tolerance field, or, while it is 0, within
// 1e-5 of the model box's diagonal.
float printableTolerance(Editor& e) {
    const float typed = floatSlot(e.values, Slot::WeldTolerance);
    return typed > 0.0f ? typed : defaultWeldTolerance(checkMesh(e.repairs.check, e.model));
}

Next repairCommand(Editor& e, Command commandCode) {
    Model& m = e.model;
    RepairBuffers& r = e.repairs;
    const int32_t largestHole = std::max(intSlot(e.values, Slot::LargestHole), 0);
    const float weldTolerance = floatSlot(e.values, Slot::WeldTolerance);
    const float printable = commandCode == Command::MakePrintable ? printableTolerance(e) : 0.0f;
    const RepairReport report = busy(e, "Repair", [&] {
        switch (commandCode) {
            case Command::Weld: return weldVertices(m, r, weldTolerance);
            case Command::RemoveBad: return removeDegenerateDuplicatesFins(m, r);
            case Command::UnifyOrientation: return unifyOrientation(m, r);
            case Command::FillHoles: return fillHoles(m, r, largestHole);
            default: return makePrintable(m, r, printable, largestHole);
        }
    });
    showFigures(e.values, report.figures);
    storeSlot(e.values, Slot::RepairChanged, static_cast<double>(report.changed));
    storeSlot(e.values, Slot::HolesLeft, static_cast<double>(report.holesLeft));
    LoopState& L = e.loop;
    L.overlayRequest = kRedrawFrame;
    if (commandCode == Command::MakePrintable || report.result == RepairResult::Improved)
        L.statusMessage = verdict(report.figures);
    else
        L.statusMessage = report.result == RepairResult::Restored ? Status::RepairPutBack : Status::NothingToRepair;
    if (report.changed > 0) return geometryChanged(e);
    return Next::Bookkeeping;
}

// The vertex editor's commands act on pick 2, the vertex last pointed at.
Next vertexCommand(Editor& e, Command commandCode) {
    LoopState& L = e.loop;
    Model& m = e.model;
    switch (commandCode) {
        case Command::MoveToAbsolute:
            if (moveVertexTo(m, L.pick[2], readPoint(e.values, Slot::X1))) return geometryChanged(e);
            break;
        case Command::MoveToOffset:
            if (moveVertexBy(m, L.pick[2], readPoint(e.values, Slot::X5))) return geometryChanged(e);
            if (isVertex(m, L.pick[2])) {  // without a picked vertex nothing is said
                L.statusMessage = Status::NotFinite;
                L.overlayRequest = kRedrawFrame;
            }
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
        default: break;
    }
    return Next::Bookkeeping;
}

// After a cut: the count of chains the cap could not close, or the refusal.
Next cutDone(Editor& e, const CutReport& report) {
    if (!report.done) {
        e.loop.statusMessage = Status::NotFinite;
        e.loop.overlayRequest = kRedrawFrame;
        return Next::Bookkeeping;
    }
    if (report.openChains > 0) {
        e.loop.statusMessage = Status::OpenCutChains;
        e.loop.statusNumber = report.openChains;
    }
    return geometryChanged(e);
}

Next slice(Editor& e, Axis axis, int slot) {
    const float at = floatSlot(e.values, slot);
    const bool cap = optionSet(e.values, Flag::CapCut);
    const CutReport report = busy(e, "Cutting", [&] { return ::slice(e.model, axis, at, cap); });
    return cutDone(e, report);
}

// The plane through P1, P2, P3 (X1..Z3); the positive side ends up selected.
Next planeCut(Editor& e) {
    CutPlane plane;
    if (!planeThrough(readPoint(e.values, Slot::X1), readPoint(e.values, Slot::X2), readPoint(e.values, Slot::X3),
                      plane)) {
        e.loop.statusMessage = Status::PlaneNotDefined;
        e.loop.overlayRequest = kRedrawFrame;
        return Next::Bookkeeping;
    }
    const bool cap = optionSet(e.values, Flag::CapCut);
    const CutReport report = busy(e, "Cutting", [&] { return cutByPlane(e.model, plane, Coplanar::ByFacing, cap); });
    return cutDone(e, report);
}

// P2 and P3 set one unit from P1 along the other two axes, in the order that
// makes the plane's normal point along +axis: the plane x = X1 (or y = Y1, z = Z1).
Next planeAt(Editor& e, Axis axis) {
    const Vec3 p = readPoint(e.values, Slot::X1);
    const auto step = [&p](Axis along) {
        Vec3 q = p;
        coordinateOf(q, along) = coordinateOf(q, along) + 1.0f;
        return q;
    };
    const Axis second = axis == Axis::X ? Axis::Y : axis == Axis::Y ? Axis::Z : Axis::X;
    const Axis third = axis == Axis::X ? Axis::Z : axis == Axis::Y ? Axis::X : Axis::Y;
    storePoint(e.values, Slot::X2, step(second));
    storePoint(e.values, Slot::X3, step(third));
    e.loop.overlayRequest = kRedrawFrame;
    return Next::ToolStep;
}

// " reCovery copy": the copy an editor that ended left behind becomes the model, with
// the name of its file; it is not that file's saved state, so the title shows the
// unsaved mark until it is saved.
Next recoverCommand(Editor& e) {
    if (e.recovery.found.empty()) {
        e.loop.statusMessage = Status::NoRecoveryCopy;
        return fileWritten(e);
    }
    DocumentState document;
    const Status status = busy(e, "Loading", [&] { return loadRecoveryCopy(e.recovery, e.model, document); });
    if (status == Status::FileLoaded) {
        e.currentFileName = document.fileName;
        e.currentFilePath = document.filePath;
        setOption(e.values, Flag::ModelColors, document.modelColours);
    }
    e.loop.statusMessage = status == Status::FileLoaded ? Status::RecoveryLoaded : status;
    return geometryChanged(e);
}

// The camera's fixed view for one of the six view commands (only those come here).
ViewPreset viewPresetOf(Command commandCode) {
    switch (commandCode) {
        case Command::BackView: return ViewPreset::Back;
        case Command::TopView: return ViewPreset::Top;
        case Command::BottomView: return ViewPreset::Bottom;
        case Command::LeftSideView: return ViewPreset::LeftSide;
        case Command::RightSideView: return ViewPreset::RightSide;
        case Command::FrontView:
        default: return ViewPreset::Front;
    }
}

}  // namespace

void fitViewToModel(Editor& e) {
    ViewBox box;
    if (!viewBox(e.model, box)) return;
    // In the projection the next frame is drawn with, which the option decides.
    e.camera.orthographic = optionSet(e.values, Flag::Orthographic);
    fitView(e.camera, box.lo, box.hi, optionSet(e.values, Flag::QuickRender));
    e.loop.renderRequest = true;
}

Next runCommand(Editor& e, Command commandCode) {
    LoopState& L = e.loop;
    switch (commandCode) {
        case Command::Quit: throw QuitRequest{};
        case Command::FilenameEntry: return promptOpen(e);
        case Command::Save: saveCurrentFile(e); return fileWritten(e);
        case Command::SaveAs: return saveAs(e);
        case Command::Close:
            closeMenu(e.menus, e.menus.activeMenu);
            L.overlayRequest = kRedrawFrame;
            return Next::ToolStep;
        case Command::FrontView:
        case Command::BackView:
        case Command::TopView:
        case Command::BottomView:
        case Command::LeftSideView:
        case Command::RightSideView:
            applyViewPreset(e.camera, viewPresetOf(commandCode));
            L.renderRequest = true;
            return Next::Bookkeeping;
        case Command::ExportStl: return exportModel(e, "   export - enter filename    ", exportStl);
        case Command::ExportAs: return exportModel(e, "  export as - .stl .obj .ply  ", exportByExtension);
        case Command::New:
            clearModel(e.model);
            L.statusMessage = Status::ModelCleared;
            return geometryChanged(e);
        case Command::PartGroup:
            stepGroupSelector(e.menus, e.menus.activeMenu, e.menus.hitSide);
            L.overlayRequest = kRedrawFrame;
            return Next::ToolStep;
        case Command::ReassignTo:
            reassignSelected(e.model, e.menus.groupSelector[kMenuActions]);
            L.overlayRequest = kRedrawFrame;
            return Next::ToolStep;
        case Command::Create: return busy(e, "Creating", [&] { return createCommand(e); });
        case Command::SelectAll:
        case Command::ClearSelection:
            if (commandCode == Command::SelectAll)
                selectAll(e.model);
            else
                clearSelection(e.model);
            L.renderRequest = true;
            return Next::ToolStep;
        case Command::FlipX: return busy(e, "Flipping", [&] { return flipCommand(e, Axis::X); });
        case Command::FlipY: return busy(e, "Flipping", [&] { return flipCommand(e, Axis::Y); });
        case Command::FlipZ: return busy(e, "Flipping", [&] { return flipCommand(e, Axis::Z); });
        case Command::Confirm: return busy(e, "Working", [&] { return confirmCommand(e); });
        case Command::SelectionCenter:
            storePoint(e.values, Slot::X1, e.selection.centre);
            L.overlayRequest = kRedrawFrame;
            return Next::ToolStep;
        case Command::ReverseFaces:
            busy(e, "Working", [&] { reverseFaces(e.model); });
            e.model.modelChanged = true;
            return Next::ToolStep;
        case Command::Rainbow:
            busy(e, "Working", [&] { rainbowSelection(e.model); });
            L.renderRequest = true;
            return Next::ToolStep;
        case Command::LoadPart: return loadPartFile(e);
        case Command::SavePart: return saveSelectionAsPart(e);
        case Command::Benchmark:
            L.fpsStart = e.display->seconds();
            L.fpsFrames = 0.0;
            L.activeTool = Tool::Fps;
            L.renderRequest = true;
            return Next::Bookkeeping;
        case Command::SaveScreenshot:
            L.statusMessage = saveScreenshot(e.buffers, L.screenshotCounter);
            L.overlayRequest = kRedrawOverlay;  // the message goes over the picture on screen
            return Next::Bookkeeping;
        case Command::LoadBackdrop: return loadBackdropFile(e);
        case Command::MouseLight:
            L.activeTool = Tool::MouseLight;
            L.overlayRequest = kRedrawFrame;
            return Next::Bookkeeping;
        case Command::DeleteLastVert: return deleted(e, deleteLastVertex(e.model));
        case Command::DeleteLastTri: return deleted(e, deleteLastTriangle(e.model));
        case Command::DeleteLastLine: return deleted(e, deleteLastLine(e.model));
        case Command::ManualTriangle: return startTool(e, Tool::ManualTriangle);
        case Command::ManualFan: return startTool(e, Tool::ManualFan);
        case Command::AutoTriangle: return startTool(e, Tool::AutoTriangle);
        case Command::MoveToAbsolute:
        case Command::MoveToOffset:
        case Command::DeleteVert:
        case Command::CreateAtOffset:
        case Command::VertCleanup: return busy(e, "Cleanup", [&] { return vertexCommand(e, commandCode); });
        case Command::SliceXy: return slice(e, Axis::Z, Slot::Z1);
        case Command::SliceYz: return slice(e, Axis::X, Slot::X1);
        case Command::SliceXz: return slice(e, Axis::Y, Slot::Y1);
        case Command::PlaneCut: return planeCut(e);
        case Command::PlaneAtX: return planeAt(e, Axis::X);
        case Command::PlaneAtY: return planeAt(e, Axis::Y);
        case Command::PlaneAtZ: return planeAt(e, Axis::Z);
        case Command::FitView: fitViewToModel(e); return Next::Bookkeeping;
        case Command::PrevNextPage: return pageFileList(e);
        case Command::CurrentPath: return askFileListPath(e);
        case Command::Recover: return recoverCommand(e);
        case Command::SelectConnected:
            if (busy(e, "Working", [&] { return selectConnected(e.model); }) == 0) {
                L.statusMessage = Status::NothingSelected;
                L.overlayRequest = kRedrawFrame;
            }
            L.renderRequest = true;
            return Next::ToolStep;
        case Command::SplitShells:
            if (busy(e, "Working", [&] { return splitShells(e.model).groupsRanOut; }))
                L.statusMessage = Status::GroupsRanOut;
            L.overlayRequest = kRedrawFrame;
            return Next::ToolStep;
        case Command::PickPoints:
            // Each start measures afresh.
            e.measure.picks = MeasurePicks{};
            return startTool(e, Tool::Measure);
        case Command::CheckModel: return busy(e, "Checking", [&] { return checkCommand(e); });
        case Command::SelectProblems: return busy(e, "Checking", [&] { return selectProblemsCommand(e); });
        case Command::Weld:
        case Command::RemoveBad:
        case Command::UnifyOrientation:
        case Command::FillHoles:
        case Command::MakePrintable: return repairCommand(e, commandCode);
        case Command::Chizel:
            // Offered in the menu without a handler: it only redraws the menus.
            L.overlayRequest = kRedrawFrame;
            return Next::ToolStep;
    }
    return Next::ToolStep;
}

void openModelFileCommand(Editor& e, const std::string& name) {
    Display& d = *e.display;
    const auto& ui = e.colours.uiColour;
    // The STL import shows its progress on the status row and stops on Esc. It asks
    // every 128 triangles, but drawing the row and reading an event cost far more
    // than merging 128 triangles: after the first steps, which answer at once as
    // they always did (a small file shows every step, an Esc typed ahead stops it
    // where it always stopped), the clock is read every kClockSteps steps and the
    // row drawn and an event read once kPollSeconds have passed.
    constexpr int32_t kEagerSteps = 32;
    constexpr int32_t kClockSteps = 32;
    constexpr double kPollSeconds = 0.05;
    int32_t step = 0;
    double lastPoll = d.seconds();
    const ImportProgress progress = [&](int32_t index, int32_t count) {
        ++step;
        if (step > kEagerSteps) {
            if (step % kClockSteps != 0) return false;
            const double now = d.seconds();
            if (now - lastPoll < kPollSeconds) return false;
            lastPoll = now;
        }
        char text[80];
        std::snprintf(text, sizeof text, "importing stl... %s%d/%s%d (ESC to cancel)", index < 0 ? "" : " ", index,
                      count < 0 ? "" : " ", count);
        d.setColours(ui[kUiStatusText], ui[kUiText]);
        d.locate(kStatusRow, 1);
        d.print(text);
        return takeKey(d) == Key::kEsc;
    };
    bool modelColours = optionSet(e.values, Flag::ModelColors);
    std::string loadedName;  // set only by a KV load: the model is then that file's
    if (isExchangeModelFile(name)) {
        // Read whole and parsed without a progress of their own: beside the loop's
        // thread, which shows the moving bar.
        e.loop.statusMessage =
            busy(e, "Loading", [&] { return openModelFile(e.model, modelColours, loadedName, name, {}); });
    } else {
        e.loop.statusMessage =
            openModelFile(e.model, modelColours, loadedName, name, progress, statusRowProgress(e, "Loading"));
        // A binary STL streams into the model; a read that fails part-way leaves the
        // records before it there, and the model goes back to its recorded state.
        if (e.loop.statusMessage == Status::CantOpenFile) restoreRecordedState(e.history, e.model);
    }
    setOption(e.values, Flag::ModelColors, modelColours);
    if (!loadedName.empty()) {
        setCurrentFile(e, loadedName);
        markSaved(e.history);
    }
}
