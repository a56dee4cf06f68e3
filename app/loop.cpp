// The frame loop and the handling of one input event: global keys, menu keys and
// clicks, camera keys, mouse look, the mouse tools, the end-of-event bookkeeping
// that makes each drag step apply only the movement since the last, and undo: after
// every event that may have changed the model the history records the change.
#include "app/loop.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <string_view>

#include "app/camera_keys.h"
#include "app/recovery_keeper.h"
#include "model/history.h"
#include "platform/display.h"
#include "platform/keys.h"
#include "render/present.h"
#include "tools/selection.h"
#include "ui/commands.h"
#include "ui/editor.h"
#include "ui/file_browser.h"
#include "ui/measure.h"
#include "ui/mouse_tools.h"
#include "ui/navigation.h"
#include "ui/overlay.h"
#include "ui/problem_marks.h"

namespace {

constexpr int kIdleSleepMs = 40;
// The camera key that fits the view to the model (or the selection).
constexpr std::string_view kFitKey = "f";

int32_t degrees(float angle) { return roundToInt(180.0f * angle / kPi); }

bool mouseUnchanged(const LoopState& L) {
    return L.mouseX == L.prevMouseX && L.mouseY == L.prevMouseY && L.wheel == L.prevWheel && L.buttons == L.prevButtons;
}

void refreshShownValues(Editor& e) {
    Values& v = e.values;
    const Camera& c = e.camera;
    v.intSlots[Slot::VertexCount] = e.model.vertexCount;
    v.intSlots[Slot::TriangleCount] = e.model.triangleCount;
    v.intSlots[Slot::LineCount] = e.model.lineCount;
    v.intSlots[Slot::Cxy] = degrees(c.cxy);
    v.intSlots[Slot::Cxz] = degrees(c.cxz);
    v.intSlots[Slot::Cyz] = degrees(c.cyz);
    v.intSlots[Slot::Distance] = roundToInt(c.distance);
    v.intSlots[Slot::Scaling] = roundToInt(c.scaling);
    v.intSlots[Slot::HOffset] = c.centreX;
    v.intSlots[Slot::VOffset] = c.centreY;
    for (int slot = Slot::ChangeRed; slot <= Slot::DefaultBlue; ++slot)
        v.intSlots[slot] = std::clamp(v.intSlots[slot], 0, 31);
    updateCurrentColour(e.model, v.intSlots[Slot::DefaultRed], v.intSlots[Slot::DefaultGreen],
                        v.intSlots[Slot::DefaultBlue]);
    refreshMeasureFields(e);
}

void bookkeeping(Editor& e) {
    LoopState& L = e.loop;
    L.lastMouseX = L.mouseX;
    L.lastMouseY = L.mouseY;
    L.anchorX = L.rawX;
    L.anchorY = L.rawY;
    L.cameraSnapshot = takeSnapshot(e.camera, floatSlot(e.values, Slot::Lxy), floatSlot(e.values, Slot::Lyz));
    L.selectLatch = false;
}

// Runs continuations until the event is finished; NextPass skips the bookkeeping.
void finishEvent(Editor& e, Next next) {
    // A plot click clears itself before its menu activation asks for the tool step
    // again, so this runs at most twice.
    while (next == Next::ToolStep) next = toolStep(e);
    if (next != Next::NextPass) bookkeeping(e);
}

void waitForAnyKey(Display& d) {
    while (takeKey(d).empty()) d.sleepMs(kIdleSleepMs);
}

DocumentState documentOf(const Editor& e) {
    return DocumentState{e.currentFileName, optionSet(e.values, Flag::ModelColors), e.currentFilePath};
}

// "KORVEN - name", with " *" while the model differs from the file last opened or saved.
void showTitle(Editor& e) {
    std::string title = "KORVEN - " + e.currentFileName;
    if (hasUnsavedChanges(e.history)) title += " *";
    e.display->setTitle(title);
}

// Ctrl+Z and Ctrl+Y: a change not yet recorded becomes a step of its own first, so
// the step undone is always the last one the user made.
void undoOrRedo(Editor& e, bool redo) {
    LoopState& L = e.loop;
    recordChange(e.history, e.model, documentOf(e));
    DocumentState document = documentOf(e);
    const bool done = redo ? redoChange(e.history, e.model, document) : undoChange(e.history, e.model, document);
    if (done) {
        // Picked vertices may be gone or mean other points now: a triangle tool
        // starts its corners again, and once the vertex table changed no pick is
        // kept (an index may now name another point, which the vertex editor would
        // move or delete).
        if (replayChanged(e.history, HistoryTable::Vertices))
            for (int32_t& pick : L.pick) pick = -1;
        L.pickCount = 0;
        e.currentFileName = document.fileName;
        e.currentFilePath = document.filePath;
        setOption(e.values, Flag::ModelColors, document.modelColours);
        L.statusMessage = redo ? Status::Redone : Status::Undone;
    } else {
        L.statusMessage = redo ? Status::NothingToRedo : Status::NothingToUndo;
    }
    if (L.statusMessage != Status::None) L.overlayRequest = kRedrawFrame;
}

// Whether the event may have changed the model: any key, click, button release or
// wheel turn. Plain pointer moves and drags with the buttons unchanged (turning the
// model) are not compared; what a drag changes is recorded at its release.
bool mayChangeModel(const LoopState& L, const std::string& key) {
    return !key.empty() || L.leftClick || L.rightClick || L.buttons != L.prevButtons || L.wheel != L.prevWheel;
}

void handleEvent(Editor& e, const std::string& key, const std::string& dropped);

// Handles the event (a key, the mouse, or a path dropped on the window) and records
// what it changed in the history. A command that runs out of memory half-way is
// undone from the history's copy of the model as last recorded, so the editor goes
// on with the model as it was.
void handleAndRecord(Editor& e, const std::string& key, const std::string& dropped = {}) {
    const bool compare = mayChangeModel(e.loop, key) || !dropped.empty();
    e.loop.viewOnlyEvent = false;
    try {
        handleEvent(e, key, dropped);
    } catch (const std::bad_alloc&) {
        restoreRecordedState(e.history, e.model);
        e.loop.statusMessage = Status::OutOfMemory;
        e.loop.renderRequest = true;
        e.loop.overlayRequest = kRedrawFrame;
        bookkeeping(e);
    }
    // A turn of the view or a move about the menus skips the comparison (a pass
    // over the whole model).
    if (compare && !e.loop.viewOnlyEvent) {
        // Not every change of the triangles sets modelChanged (a delete only moves
        // rows); the history's stamps see them all, so the problem marks follow them.
        const uint64_t shape =
            tableStamp(e.history, HistoryTable::Vertices) + tableStamp(e.history, HistoryTable::Corners);
        recordChange(e.history, e.model, documentOf(e));
        if (tableStamp(e.history, HistoryTable::Vertices) + tableStamp(e.history, HistoryTable::Corners) != shape)
            e.marks.current = false;
    }
    showTitle(e);
    dropRecoveryWhenSaved(e);
}

// Handles one event, in the fixed order of the bindings; a dropped path is opened
// as the file browser opens a row.
void handleEvent(Editor& e, const std::string& key, const std::string& dropped) {
    LoopState& L = e.loop;
    if (!dropped.empty()) return finishEvent(e, openDroppedPath(e, dropped));
    MenuState& menus = e.menus;
    const bool leftHeld = (L.buttons & kLeftButton) != 0;
    const bool rightHeld = (L.buttons & kRightButton) != 0;

    if (!leftHeld) e.fileList.autoRepeat = false;
    if (L.leftClick || L.rightClick) {
        L.lastMouseX = L.mouseX;
        L.lastMouseY = L.mouseY;
    }

    if (key == Key::kUndo || key == Key::kRedo) {
        undoOrRedo(e, key == Key::kRedo);
        return finishEvent(e, Next::Bookkeeping);
    }
    if (key == Key::kF1) {
        showHelp(e);
        waitForAnyKey(*e.display);
        L.overlayRequest = kRedrawFrame;
        return;
    }
    static constexpr struct {
        const std::string* key;
        int menu;
    } kMenuKeys[] = {{&Key::kF2, kMenuCreatePrimitive},
                     {&Key::kF3, kMenuSelection},
                     {&Key::kF4, kMenuActions},
                     {&Key::kF5, kMenuMisc}};
    for (const auto& mk : kMenuKeys)
        if (key == *mk.key) {
            L.viewOnlyEvent = toolStepKeepsModel(L);
            return finishEvent(e, openMenu(e, mk.menu));
        }
    if (key == Key::kF6 || key == Key::kF8) {
        if (key == Key::kF6)
            invertSelection(e.model);
        else
            clearSelection(e.model);
        L.renderRequest = true;
        return finishEvent(e, Next::Bookkeeping);
    }
    if (key == Key::kEsc) {
        resetView(e.camera);
        L.renderRequest = true;
        return finishEvent(e, Next::Bookkeeping);
    }
    if (key == Key::kCtrlF4) {
        if (menus.keyFocus > 0) {
            closeMenu(menus, menus.keyFocus);
            L.overlayRequest = kRedrawFrame;
        }
        L.viewOnlyEvent = toolStepKeepsModel(L);
        return finishEvent(e, Next::ToolStep);
    }
    if (L.wheel != L.prevWheel) {
        const int entry = findEntryAt(menus, L.rawX, L.rawY, e.settings.rowHeight);
        if (entry >= 0) {
            scrollEntry(e, entry);
            L.overlayRequest |= kRedrawOverlay;
            return finishEvent(e, Next::ToolStep);
        }
    }
    if (!key.empty()) {
        if (std::optional<Next> next = handleMenuKey(e, key)) return finishEvent(e, *next);
    }
    if (!leftHeld) L.pressActivatedEntry = false;

    if (!key.empty() && !optionSet(e.values, Flag::LockView) && menus.keyFocus == -1) {
        if (key == kFitKey) {
            fitViewToModel(e);
            L.viewOnlyEvent = L.activeTool == Tool::MouseLook;
            return finishEvent(e, Next::ToolStep);
        }
        bool render = false;
        if (cameraKey(e.camera, L.cameraSnapshot, key, render) && render) {
            L.renderRequest = true;
            // Mouse look's tool step turns the view too, and changes nothing else.
            L.viewOnlyEvent = L.activeTool == Tool::MouseLook;
            return finishEvent(e, Next::ToolStep);
        }
    }

    if (leftHeld) {
        if (e.fileList.thumbDrag) {
            if (thumbDragStep(e)) L.overlayRequest |= kRedrawOverlay;
            return;  // next pass directly
        }
        if (L.leftClick) {
            const int entry = findEntryAt(menus, L.rawX, L.rawY, e.settings.rowHeight);
            if (entry >= 0 && startThumbDrag(e, entry)) return finishEvent(e, Next::Bookkeeping);
        }
    } else {
        e.fileList.thumbDrag = false;
    }

    if (rightHeld) {
        if (menus.menuDrag != 0) {
            menuDragStep(e);
            return;  // next pass directly
        }
        if (L.rightClick) {
            const int entry = findEntryAt(menus, L.rawX, L.rawY, e.settings.rowHeight);
            if (entry >= 0 && startMenuDrag(e, entry)) return finishEvent(e, Next::Bookkeeping);
        }
    } else {
        menus.menuDrag = 0;
    }

    if (L.leftClick) {
        const int entry = findEntryAt(menus, L.rawX, L.rawY, e.settings.rowHeight);
        if (entry >= 0) {
            L.pressActivatedEntry = true;
            return finishEvent(e, activateEntry(e, entry));
        }
    }
    finishEvent(e, Next::ToolStep);
}

// The benchmark tool redraws every pass; a right click or any key ends it.
void fpsToolPoll(Editor& e, const std::string& key) {
    LoopState& L = e.loop;
    L.renderRequest = true;
    const double now = e.display->seconds();
    if (now > L.fpsStart + 4.0) {
        L.fpsStart = now;
        L.fpsFrames = 0.0;
    }
    if (L.rightClick || !key.empty()) L.activeTool = Tool::MouseLook;
}

// Waits for one event and handles it; returns to start the next pass.
void waitForEvent(Editor& e) {
    LoopState& L = e.loop;
    Display& d = *e.display;
    for (;;) {
        pollMouse(e);
        std::string key = takeKey(d);
        if (L.activeTool == Tool::Fps) return fpsToolPoll(e, key);

        const bool altHeld = d.keyHeld(kScanAlt);
        if (altHeld && !L.altWasHeld) {
            L.overlayRequest = kRedrawOverlay;
            e.menus.highlight = -1;
            e.menus.keyFocus = e.menus.keyFocus != 0 ? 0 : -1;
        }
        L.altWasHeld = altHeld;
        if (L.overlayRequest != 0) return;

        if (key.empty()) {
            const std::string dropped = d.takeDroppedPath();
            if (!dropped.empty()) return handleAndRecord(e, key, dropped);
        }
        if (key.empty() && mouseUnchanged(L)) {
            recoverWhileIdle(e);
            d.sleepMs(kIdleSleepMs);
            if (e.fileList.autoRepeat) {
                L.leftClick = true;  // holding the button on a scroll arrow keeps scrolling
                return handleAndRecord(e, key);
            }
            continue;
        }
        return handleAndRecord(e, key);
    }
}

}  // namespace

void refreshScreen(Editor& e) {
    LoopState& L = e.loop;
    Display& d = *e.display;
    refreshShownValues(e);
    perFrameToolWork(e);
    e.values.intSlots[Slot::SelectedCount] = countSelected(e.model);

    d.lock();
    if ((L.overlayRequest | (L.messageShown ? kRedrawFrame : 0)) != kRedrawOverlay) {
        present(e.buffers, e.colours, d.frameBuffer(), e.settings.screenWidth, e.settings.screenHeight,
                e.settings.colourDepth, e.settings.rdet);
        L.messageShown = false;
    }
    drawOverlay(e);
    if (L.statusMessage != Status::None) {
        printStatus(e, L.statusMessage);
        L.messageShown = true;
    }
    d.unlock();
    L.statusMessage = Status::None;
    L.overlayRequest = 0;
}

void loopPass(Editor& e) {
    LoopState& L = e.loop;
    if (!e.history.started) {
        // The model as the loop first sees it (start-up scene or the file named on the
        // command line) is the saved state.
        startHistory(e.history, e.model, documentOf(e));
        showTitle(e);
    }
    if (e.model.modelChanged) {
        computeNormals(e.model);
        e.model.modelChanged = false;
        e.marks.current = false;
        L.renderRequest = true;
    }
    if (optionSet(e.values, Flag::StereoView) && L.activeTool != L.previousTool) L.renderRequest = true;
    L.previousTool = L.activeTool;
    if (L.renderRequest) {
        renderStep(e.buffers, e.camera, e.model, frameOptions(e), e.backdrop, L.activeTool != Tool::MouseLook);
        L.renderRequest = false;
        L.overlayRequest = kRedrawFrame;
        e.selection = computeSelectionCentre(e.model);
    }
    if (L.overlayRequest != 0) refreshScreen(e);
    waitForEvent(e);
}

void runLoop(Editor& e) {
    try {
        for (;;) loopPass(e);
    } catch (const QuitRequest&) { recoverOnEnd(e); }
}
