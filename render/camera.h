// The camera: three plane rotations, a distance and one scale factor; transforms
// the model's vertices into the projected table and maps a mouse pixel back to a
// model point. All arithmetic in 32-bit floats, step by step.
#pragma once

#include <cmath>
#include <cstdint>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "model/model.h"

constexpr float kPi = 3.141593f;

// Cosine and sine of a float angle: computed in double and rounded once, so that
// every angle gives the correctly rounded float (the float library functions are
// one unit in the last place off for some angles).
inline float cosOf(float angle) { return static_cast<float>(std::cos(static_cast<double>(angle))); }
inline float sinOf(float angle) { return static_cast<float>(std::sin(static_cast<double>(angle))); }

// Float to integer, nearest with halves to even (the default rounding mode), the one
// conversion the renderer uses. The value is first clamped to +-2^30, NaN to the low
// end, so that positions far off the buffers stay safe in pixel arithmetic.
inline int32_t roundToInt(float v) {
    constexpr float kLimit = 1073741824.0f;
#if defined(__SSE2__)
    // max(v, -limit) keeps v only when v > -limit, so NaN goes to -limit; then
    // cvtss2si rounds in the current (nearest-even) mode.
    const __m128 x = _mm_min_ss(_mm_max_ss(_mm_set_ss(v), _mm_set_ss(-kLimit)), _mm_set_ss(kLimit));
    return _mm_cvtss_si32(x);
#else
    v = v > -kLimit ? v : -kLimit;
    v = v < kLimit ? v : kLimit;
    return static_cast<int32_t>(std::nearbyint(v));
#endif
}

// roundToInt in a form the compiler can apply to several values at once (the same
// bits: clamped to +-2^30 with NaN to the low end, then rounded to nearest even).
// For loops over many values; a single value is quicker with roundToInt.
inline int32_t roundToIntLane(float v) {
    constexpr float kLimit = 1073741824.0f;
    v = v > -kLimit ? v : -kLimit;
    v = v < kLimit ? v : kLimit;
    return static_cast<int32_t>(__builtin_nearbyintf(v));
}

struct Camera {
    float cxy = 0.0f;
    float cxz = 0.0f;
    float cyz = 4.0f;
    float distance = 250.0f;
    float scaling = 0.0f;
    float panX = 0.0f;
    float panY = 0.0f;
    float eyeShift = 0.0f;
    // The parallel projection: camera-space x and y scaled by scaling / distance
    // (the perspective picture's size at the camera's distance), depth kept for the
    // near limit, the draw depth and the depth test.
    bool orthographic = false;
    int32_t centreX = 0;
    int32_t centreY = 0;

    // The render viewport, fixed at start-up.
    int32_t renderWidth = 0;
    int32_t screenHeight = 0;
    float renderScale = 1.0f;

    // Cosines and sines cached by beginRedraw.
    float cosXY = 1, sinXY = 0, cosYZ = 1, sinYZ = 0, cosXZ = 1, sinXZ = 0;
    float cosLXY = 1, sinLXY = 0, cosLYZ = 1, sinLYZ = 0;
};

// Camera angles, distance, scaling and light angles at the end of the last handled event.
struct CameraSnapshot {
    float cxy = 0, cxz = 0, cyz = 0, distance = 0, scaling = 0, lxy = 0, lyz = 0;
};

// The depth at which the parallel projection draws the model at the perspective
// picture's size: the distance, kept at 1 or more so that the picture neither
// vanishes nor turns over while the distance is zoomed through 0.
inline float orthoDepth(const Camera& c) { return c.distance > 1.0f ? c.distance : 1.0f; }
// Render pixels per camera-space unit across and down in the parallel projection.
inline float orthoFactorX(const Camera& c) { return c.scaling * c.renderScale / orthoDepth(c); }
inline float orthoFactorY(const Camera& c) { return c.scaling / orthoDepth(c); }

// The depth buffer's value for camera depth z (larger is nearer). In perspective it
// is 1/z, which is linear across the screen and so interpolated exactly; in the
// parallel projection z itself is linear across the screen, and -z keeps the
// float's relative precision at every depth (a positive linear map of z would
// leave only absolute steps of the draw depth times 2^-24).
inline float depthValue(const Camera& c, float z) { return c.orthographic ? -z : 1.0f / z; }
// The camera depth of depth buffer value d.
inline float depthOfValue(const Camera& c, float d) { return c.orthographic ? -d : 1.0f / d; }
// Render offset from the centre of camera-space point (x, y, z), z >= 1, in the
// camera's projection: the same float steps as the vertex transform.
inline float projectX(const Camera& c, float x, float z) {
    return c.orthographic ? orthoFactorX(c) * x : c.scaling * c.renderScale * x / z;
}
inline float projectY(const Camera& c, float y, float z) {
    return c.orthographic ? orthoFactorY(c) * y : c.scaling * y / z;
}

// Start values: angles 0, 0, 4.0; distance 250; scaling (renderWidth div 2) / renderScale;
// panX 0; panY (screenHeight div 8) / scaling.
void initCamera(Camera& camera, int32_t renderWidth, int32_t screenHeight, float renderScale);
CameraSnapshot takeSnapshot(const Camera& camera, float lxy, float lyz);

// centreX, centreY and the sine/cosine cache (camera and light angles).
void beginRedraw(Camera& camera, float lxy, float lyz);
// XY, then YZ, then (unless quickRender) XZ, with the cached values.
Vec3 rotatePoint(const Camera& camera, Vec3 p, bool quickRender);
// Fills model.projected rows 0..vertexCount-1 (px, py offsets from the centre; pz depth).
void transformVertices(const Camera& camera, Model& model, bool quickRender);
// The same for rows begin .. end - 1 only (a render thread's share).
void transformVertexRange(const Camera& camera, Model& model, bool quickRender, int32_t begin, int32_t end);
// The six fixed views.
enum class ViewPreset { Front, Back, Top, Bottom, LeftSide, RightSide };
// Turns the camera to `view`: sets cxy and cyz to its quarter turns and cxz = 0;
// distance, scaling and pans are kept.
void applyViewPreset(Camera& camera, ViewPreset view);
// Model point under render pixel mx, my with DepthBuffer value d there.
Vec3 unprojectMouse(const Camera& camera, int32_t mx, int32_t my, float d, float drawdepth, bool quickRender);
// Folds the angles into 0..2pi once, keeps scaling >= 1; true when the view differs
// from the snapshot (the caller sets renderRequest).
bool normaliseCamera(Camera& camera, const CameraSnapshot& snapshot);
// Fit: for the box lo..hi (lo <= hi on every axis, finite) at the current angles,
// sets the distance so that the box lies well beyond the near limit, the pans so
// that its centre is drawn in the middle of the buffers and the scaling so that
// it fills most of the picture, in the camera's projection. Angles are kept.
void fitView(Camera& camera, Vec3 lo, Vec3 hi, bool quickRender);
// Esc: distance 250, start scaling, pans 0; angles unchanged.
void resetView(Camera& camera);
// Mouse look for the buttons held (bit 0 left, bit 1 right); returns true when a
// render is needed. With both buttons it pans and moves lastX/lastY to x, y.
bool mouseLook(Camera& camera, const CameraSnapshot& snapshot, int32_t x, int32_t y, int32_t& lastX, int32_t& lastY,
               int buttons);
