// Frame-loop flags, mouse state and tool state.
#pragma once

#include <cstdint>

#include "render/camera.h"

struct LoopState {
    bool renderRequest = false;
    int overlayRequest = 0;  // 1 present and overlay, 2 overlay only (bits combined)
    int statusMessage = 0;
    bool messageShown = false;
    int activeTool = 0;
    int previousTool = 0;

    // Mouse, render coordinates unless raw.
    int32_t rawX = 0, rawY = 0, mouseX = 0, mouseY = 0, buttons = 0, wheel = 0;
    int32_t prevMouseX = 0, prevMouseY = 0, prevButtons = 0, prevWheel = 0;
    bool leftClick = false, rightClick = false;
    int32_t lastMouseX = 0, lastMouseY = 0, anchorX = 0, anchorY = 0;
    CameraSnapshot cameraSnapshot;
    bool altWasHeld = false;
    bool pressActivatedEntry = false;  // the current left press activated a menu entry
    bool selectLatch = false;

    int32_t pick[3] = {-1, -1, -1};
    int32_t pickCount = 0;  // corners chosen so far by the manual triangle tools
    double fpsStart = 0.0;
    double fpsFrames = 0.0;
    int32_t screenshotCounter = 0;
};
