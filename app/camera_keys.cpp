// The keyboard bindings of the camera. Pans redraw at once; turns and zooms only
// when the view really changed.
#include "app/camera_keys.h"

#include "platform/keys.h"

// Changes one field of `c` per bound key and returns true. Pan steps are divided by `c.scaling`,
// so with scaling 2 a 'w' moves panY by 5 rather than 10.
bool cameraKey(Camera& c, const CameraSnapshot& snapshot, std::string_view key, bool& render) {
    // Small turns are 2 degrees (pi/90) and big turns are 22.5 degrees (pi/8).
    const float step = kPi / 90.0f;
    const float bigStep = kPi / 8.0f;
    bool pan = false;
    if (key == "]") {
        c.cxz = c.cxz + step;
    } else if (key == "[") {
        c.cxz = c.cxz - step;
    } else if (key == "}") {
        c.cxz = c.cxz + bigStep;
    } else if (key == "{") {
        c.cxz = c.cxz - bigStep;
    } else if (key == "w" || key == "W") {
        c.panY = c.panY - (key == "w" ? 10.0f : 100.0f) / c.scaling;
        pan = true;
    } else if (key == "a" || key == "A") {
        c.panX = c.panX - (key == "a" ? 10.0f : 100.0f) / c.scaling;
        pan = true;
    } else if (key == "s" || key == "S") {
        c.panY = c.panY + (key == "s" ? 10.0f : 100.0f) / c.scaling;
        pan = true;
    } else if (key == "d" || key == "D") {
        c.panX = c.panX + (key == "d" ? 10.0f : 100.0f) / c.scaling;
        pan = true;
    } else if (key == Key::kLeft) {
        c.cxy = c.cxy - step;
    } else if (key == Key::kRight) {
        c.cxy = c.cxy + step;
    } else if (key == Key::kUp) {
        c.cyz = c.cyz - step;
    } else if (key == Key::kDown) {
        c.cyz = c.cyz + step;
    } else if (key == Key::kPgUp) {
        c.distance = c.distance - 10.0f;
    } else if (key == Key::kPgDn) {
        c.distance = c.distance + 10.0f;
    } else if (key == Key::kHome) {
        // Home multiplies and End divides by the same 1.1, so one of each gives back the scaling
        // up to float rounding.
        c.scaling = c.scaling * 1.1f;
    } else if (key == Key::kEnd) {
        c.scaling = c.scaling / 1.1f;
    } else {
        // An unbound key changes nothing and leaves `render` as it was.
        return false;
    }
    // Pans redraw at once; turns and zooms redraw when the view really changed.
    if (pan || normaliseCamera(c, snapshot)) render = true;
    // `render` is only ever set here, never cleared, so the caller must start it false.
    return true;
}
