// The camera keys: turns, pans, distance and zoom bound to the keyboard.
#pragma once

#include <string_view>

#include "render/camera.h"

// Applies the camera key `key` (see README); true when it was a camera key.
// `render` is set when the view changed and needs a redraw.
bool cameraKey(Camera& camera, const CameraSnapshot& snapshot, std::string_view key, bool& render);
