// The mouse tools: reading the pointer, the work each tool does at every screen
// refresh (plotting, nearest vertices) and the tool step that lets the current
// tool see an event. The editing the tools trigger lives in tools/.
#include "ui/mouse_tools.h"

#include "platform/display.h"
#include "platform/keys.h"
#include "tools/picking.h"
#include "tools/selection.h"
#include "tools/triangle_tools.h"
#include "ui/editor.h"
#include "ui/measure.h"
#include "ui/menu_tables.h"

namespace {

// Mouse x in render pixels: halved at detail 0, doubled at detail 2.
int32_t renderX(const Settings& s, int32_t rawX) {
    if (s.rdet == 0) return rawX >> 1;
    if (s.rdet == 2) return rawX * 2;
    return rawX;
}

bool entryOfItemOpen(const MenuState& menus, int item) {
    for (int i = 0; i < menus.entryCount; ++i)
        if (menus.openEntries[i].item == item) return true;
    return false;
}

float depthUnderMouse(const Editor& e) {
    const RenderBuffers& b = e.buffers;
    const int32_t x = e.loop.mouseX, y = e.loop.mouseY;
    if (x < 0 || y < 0 || x >= b.width || y >= b.height)
        return depthValue(e.camera, floatSlot(e.values, Slot::Drawdepth));
    return b.depth[static_cast<size_t>(y) * b.width + x];
}

void runNearestVertex(Editor& e, int32_t& vertex) {
    nearestVertex(e.model, e.camera, e.loop.mouseX, e.loop.mouseY, floatSlot(e.values, Slot::Drawdepth), vertex);
}
void runNearestVertex(Editor& e) { runNearestVertex(e, e.loop.pick[2]); }

// The point the pointer plots: with Shift held the visible vertex nearest to it
// (`vertex` keeps the last one found, and is used while none qualifies), otherwise
// the surface under it as the last render's depth buffer has it, or the model
// plane z = 0 where nothing was drawn.
Vec3 plottedPoint(Editor& e, int32_t& vertex) {
    Display& d = *e.display;
    const bool shift = d.keyHeld(kScanLeftShift) || d.keyHeld(kScanRightShift);
    if (shift) runNearestVertex(e, vertex);
    if (shift && isVertex(e.model, vertex)) return e.model.vertices[vertex];
    return unprojectMouse(e.camera, e.loop.mouseX, e.loop.mouseY, depthUnderMouse(e),
                          floatSlot(e.values, Slot::Drawdepth), optionSet(e.values, Flag::QuickRender));
}

// The measure tool: a left click on the picture adds the point under the pointer
// to the picks; a right click, or the Measure menu closed, ends the tool.
void measureToolStep(Editor& e) {
    LoopState& L = e.loop;
    L.overlayRequest = kRedrawFrame;
    if (L.rightClick || !measureMenuOpen(e.menus)) {
        L.activeTool = Tool::MouseLook;
        return;
    }
    if (!L.leftClick) return;
    int32_t vertex = -1;
    addPick(e.measure.picks, plottedPoint(e, vertex));
}

// The selection tool: a left press starts the rubber band at the press position
// (the bookkeeping is skipped while the button is held, so the corner and the latch
// survive), the release picks the rectangle between press and release.
Next selectionToolStep(Editor& e) {
    LoopState& L = e.loop;
    if (L.rightClick) L.overlayRequest = kRedrawFrame;
    if ((L.buttons & kRightButton) != 0) return Next::Bookkeeping;
    if (L.leftClick) L.selectLatch = true;
    if ((L.buttons & kLeftButton) != 0) {
        L.overlayRequest = kRedrawFrame;
        return Next::NextPass;
    }
    if (L.selectLatch) {
        rectanglePick(e.buffers, e.camera, e.model, renderOptions(e.values),
                      PickRectangle{L.lastMouseX, L.lastMouseY, L.mouseX, L.mouseY},
                      optionSet(e.values, Flag::OnlySelect));
        // The pick overwrote the rectangle's pixels.
        L.renderRequest = true;
    }
    return Next::Bookkeeping;
}

// Mouse light: a right click ends the tool; a left drag turns the light, a drag
// across the whole width (height) once around in the XY (YZ) plane, from the
// angles of the snapshot. Every other event redraws too.
void mouseLightStep(Editor& e) {
    LoopState& L = e.loop;
    if (L.rightClick) {
        L.activeTool = Tool::MouseLook;
        L.overlayRequest = kRedrawFrame;
        return;
    }
    if ((L.buttons & kLeftButton) != 0) {
        const float twoPi = 2.0f * kPi;
        const float width = static_cast<float>(e.buffers.width);
        const float height = static_cast<float>(e.buffers.height);
        const float moveX = static_cast<float>(L.lastMouseX - L.mouseX);
        const float moveY = static_cast<float>(L.lastMouseY - L.mouseY);
        floatSlot(e.values, Slot::Lxy) = L.cameraSnapshot.lxy - moveX * twoPi / width;
        floatSlot(e.values, Slot::Lyz) = moveY * twoPi / height + L.cameraSnapshot.lyz;
    }
    L.renderRequest = true;
}

// Whether the plot is of the plane cut's P1, P2 and P3: in the menu with the plane
// cut, plotting one of them or, after P3, none.
bool plotsPlanePoint(const MenuState& menus) {
    const int target = menus.plotTarget;
    return layoutHasItem(menus.plotMenu, kItemPlaneCut) &&
           (target == -1 || target == Slot::X1 || target == Slot::X2 || target == Slot::X3);
}

}  // namespace

void pollMouse(Editor& e) {
    LoopState& L = e.loop;
    L.leftClick = false;
    L.rightClick = false;
    L.prevMouseX = L.mouseX;
    L.prevMouseY = L.mouseY;
    L.prevWheel = L.wheel;
    L.prevButtons = L.buttons;
    MouseReading r;
    if (!e.display->pollMouse(r)) return;  // pointer outside: keep the old values, no clicks
    L.rawX = r.x;
    L.rawY = r.y;
    L.wheel = r.wheel;
    L.buttons = r.buttons;
    L.mouseX = renderX(e.settings, r.x);
    L.mouseY = r.y;
    L.leftClick = (r.buttons & kLeftButton) && !(L.prevButtons & kLeftButton);
    L.rightClick = (r.buttons & kRightButton) && !(L.prevButtons & kRightButton);
}

void perFrameToolWork(Editor& e) {
    LoopState& L = e.loop;
    const float drawdepth = floatSlot(e.values, Slot::Drawdepth);
    switch (L.activeTool) {
        case Tool::MousePlot: {
            intSlot(e.values, Slot::ScreenX) = L.mouseX;
            intSlot(e.values, Slot::ScreenY) = L.mouseY;
            const int target = e.menus.plotTarget;
            if (target == -1) break;
            storePoint(e.values, target, plottedPoint(e, L.pick[2]));
            break;
        }
        case Tool::AutoTriangle: nearestThree(e.model, e.camera, L.mouseX, L.mouseY, drawdepth, L.pick); break;
        case Tool::ManualTriangle:
        case Tool::ManualFan: runNearestVertex(e); break;
        case Tool::VertexEdit:
            runNearestVertex(e);
            if (isVertex(e.model, L.pick[2])) storePoint(e.values, Slot::X1, e.model.vertices[L.pick[2]]);
            break;
        default: break;
    }
}

Next toolStep(Editor& e) {
    LoopState& L = e.loop;
    if (L.pressActivatedEntry) return Next::Bookkeeping;
    switch (L.activeTool) {
        case Tool::MouseLook:
            if (!optionSet(e.values, Flag::LockView) &&
                mouseLook(e.camera, L.cameraSnapshot, L.mouseX, L.mouseY, L.lastMouseX, L.lastMouseY, L.buttons))
                L.renderRequest = true;
            return Next::Bookkeeping;
        case Tool::MousePlot: {
            Next next = Next::Bookkeeping;
            if (!entryOfItemOpen(e.menus, kItemMousePlot)) {
                setOption(e.values, Flag::MousePlot, false);
                L.activeTool = Tool::MouseLook;
            } else if (L.leftClick && plotsPlanePoint(e.menus)) {
                // The plane cut's P1, P2, P3 in turn: the click keeps the point in
                // the field that followed the pointer and moves on to the next.
                // After P3 no field follows, so the plane stays while the pointer
                // goes to "Plane cut"; the next click starts again at P1.
                L.leftClick = false;
                const int target = e.menus.plotTarget == -1 ? Slot::X1 : e.menus.plotTarget;
                storePoint(e.values, target, plottedPoint(e, L.pick[2]));
                e.menus.plotTarget = target == Slot::X3 ? -1 : target + 3;
            } else if (L.leftClick) {
                // A click on the model creates or confirms through the plot menu's "." entry.
                L.leftClick = false;
                e.menus.keyFocus = static_cast<int16_t>(e.menus.plotMenu);
                e.menus.highlight = -1;
                next = handleMenuKey(e, ".").value_or(Next::Bookkeeping);
            } else if (L.rightClick || !optionSet(e.values, Flag::MousePlot)) {
                L.activeTool = Tool::MouseLook;
            }
            L.overlayRequest = kRedrawFrame;
            return next;
        }
        case Tool::Selection: return selectionToolStep(e);
        case Tool::AutoTriangle:
        case Tool::ManualTriangle:
        case Tool::ManualFan:
            L.overlayRequest = kRedrawFrame;
            if (L.rightClick) {
                L.activeTool = Tool::MouseLook;
            } else if (L.leftClick) {
                // A click with no candidate vertex (or fewer than three) makes nothing.
                const bool added = L.activeTool == Tool::AutoTriangle
                                       ? autoClick(e.model, L.pick)
                                       : manualClick(e.model, L.pick, L.pickCount, L.activeTool == Tool::ManualFan);
                if (added) L.renderRequest = true;
            }
            return Next::Bookkeeping;
        case Tool::VertexEdit:
            // Pointing ends with a click on the picture, the option switched off or
            // its menu closed; the vertex last pointed at stays pick 2.
            if (L.leftClick || L.rightClick || !optionSet(e.values, Flag::VertSelectr) ||
                !entryOfItemOpen(e.menus, kItemVertSelectr)) {
                setOption(e.values, Flag::VertSelectr, false);
                L.activeTool = Tool::MouseLook;
            }
            // Refreshed at every event, so the marker and X1..Z1 follow the mouse.
            L.overlayRequest = kRedrawFrame;
            return Next::Bookkeeping;
        case Tool::MouseLight: mouseLightStep(e); return Next::Bookkeeping;
        case Tool::Measure: measureToolStep(e); return Next::Bookkeeping;
        default: return Next::Bookkeeping;
    }
}
