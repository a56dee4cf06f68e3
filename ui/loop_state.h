// Frame-loop flags, mouse state and tool state.
#pragma once

#include <cstdint>

#include "model/status.h"
#include "render/camera.h"

// The mouse tool that sees clicks and drags over the picture.
enum class Tool : uint8_t {
    MouseLook = 0,
    MousePlot = 1,
    Selection = 2,
    AutoTriangle = 3,
    ManualTriangle = 4,
    Fps = 5,
    VertexEdit = 6,
    ManualFan = 7,
    MouseLight = 8,
    Measure = 9,
};
constexpr int kToolCount = 10;

// What the next pass draws on the display (overlayRequest), as bits that combine:
// the picture presented again with the overlay over it, or only the overlay drawn
// over what the display shows. A one-shot status message that was shown makes the
// next overlay-only request present the picture again, to clear it.
constexpr int kRedrawFrame = 1;
constexpr int kRedrawOverlay = 2;

struct LoopState {
    bool renderRequest = false;
    int overlayRequest = 0;  // kRedrawFrame, kRedrawOverlay, both or none
    Status statusMessage = Status::None;
    int32_t statusNumber = 0;  // shown in a message that has a place for it
    bool messageShown = false;
    Tool activeTool = Tool::MouseLook;
    Tool previousTool = Tool::MouseLook;

    // Mouse, render coordinates unless raw.
    int32_t rawX = 0, rawY = 0, mouseX = 0, mouseY = 0, buttons = 0, wheel = 0;
    int32_t prevMouseX = 0, prevMouseY = 0, prevButtons = 0, prevWheel = 0;
    bool leftClick = false, rightClick = false;
    int32_t lastMouseX = 0, lastMouseY = 0, anchorX = 0, anchorY = 0;
    CameraSnapshot cameraSnapshot;
    bool altWasHeld = false;
    bool pressActivatedEntry = false;  // the current left press activated a menu entry
    bool selectLatch = false;
    // The event being handled only turned the view or moved about the menus (a
    // camera key under mouse look, opening a menu, moving the highlight): nothing the
    // history keeps can have changed, so the loop skips comparing the model.
    bool viewOnlyEvent = false;

    int32_t pick[3] = {-1, -1, -1};

    int32_t pickCount = 0;  // corners chosen so far by the manual triangle tools
    double fpsStart = 0.0;
    double fpsFrames = 0.0;
    int32_t screenshotCounter = 0;
};

// Whether the tool step that follows an event leaves the model as it is: mouse
// look only turns the view, and a click that activated a menu entry skips the step.
inline bool toolStepKeepsModel(const LoopState& L) { return L.activeTool == Tool::MouseLook || L.pressActivatedEntry; }
