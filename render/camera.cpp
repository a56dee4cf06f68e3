// The camera: start values, the per-redraw sine/cosine cache, the vertex transform
// into the projected table, view presets and mouse look, and the reverse
// mapping of a mouse pixel. Every step is one 32-bit float operation, in order.
#include "render/camera.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <limits>

#include "platform/display.h"

namespace {

constexpr float kTwoPi = 2.0f * kPi;
constexpr float kHalfPi = kPi / 2.0f;

// Quarter turns of cxy and cyz for each fixed view.
struct QuarterTurns {
    int xy, yz;
};
constexpr QuarterTurns kViewTurns[] = {{0, 3}, {2, 3}, {0, 2}, {0, 0}, {1, 3}, {3, 3}};
static_assert(std::size(kViewTurns) == static_cast<size_t>(ViewPreset::RightSide) + 1,
              "one row per view, in ViewPreset's order");

// Folds one angle into 0..2pi by a single turn; exactly 2pi stays.
void foldAngle(float& angle) {
    if (angle > kTwoPi)
        angle = angle - kTwoPi;
    else if (angle < 0.0f)
        angle = angle + kTwoPi;
}

float startScaling(const Camera& camera) { return static_cast<float>(camera.renderWidth / 2) / camera.renderScale; }

// The transform for both camera forms and both projections; the XZ step is
// compiled out of the quick form, the division out of the parallel projection.
template <bool kQuick, bool kOrtho>
void transformAll(const Camera& c, Model& model, int32_t begin, int32_t end) {
    const Vec3* __restrict in = model.vertices.data();
    Vec3* __restrict out = model.projected.data();
    const float cxy = c.cosXY, sxy = c.sinXY, cyz = c.cosYZ, syz = c.sinYZ, cxz = c.cosXZ, sxz = c.sinXZ;
    const float eyeShift = c.eyeShift, distance = c.distance;
    const float scaleX = kOrtho ? orthoFactorX(c) : c.scaling * c.renderScale;
    const float scaleY = kOrtho ? orthoFactorY(c) : c.scaling;
    for (int32_t i = begin; i < end; ++i) {
        const float x = in[i].x, y = in[i].y, z = in[i].z;
        const float x1 = cxy * x - sxy * y;
        const float y1 = cxy * y + sxy * x;
        float z2 = cyz * z - syz * y1;
        const float y2 = cyz * y1 + syz * z;
        float x3 = x1;
        if constexpr (!kQuick) {
            x3 = cxz * x1 - sxz * z2;
            z2 = cxz * z2 + sxz * x1;
        }
        const float xc = x3 + eyeShift;
        const float zc = z2 + distance;
        // Rows nearer than depth 1 get their depth only; px, py are then written too
        // but mean nothing, and every reader tests pz first.
        if constexpr (kOrtho) {
            out[i].x = scaleX * xc;
            out[i].y = scaleY * y2;
        } else {
            out[i].x = scaleX * xc / zc;
            out[i].y = scaleY * y2 / zc;
        }
        out[i].z = zc;
    }
}

}  // namespace

void initCamera(Camera& camera, int32_t renderWidth, int32_t screenHeight, float renderScale) {
    camera = Camera{};
    camera.renderWidth = renderWidth;
    camera.screenHeight = screenHeight;
    camera.renderScale = renderScale;
    camera.scaling = startScaling(camera);
    camera.panX = 0.0f;
    camera.panY = static_cast<float>(screenHeight / 8) / camera.scaling;
    beginRedraw(camera, 0.0f, 0.0f);
}

CameraSnapshot takeSnapshot(const Camera& camera, float lxy, float lyz) {
    return CameraSnapshot{camera.cxy, camera.cxz, camera.cyz, camera.distance, camera.scaling, lxy, lyz};
}

void beginRedraw(Camera& camera, float lxy, float lyz) {
    camera.centreX = roundToInt(camera.scaling * camera.panX + static_cast<float>(camera.renderWidth / 2));
    camera.centreY = roundToInt(camera.scaling * camera.panY + static_cast<float>(camera.screenHeight / 2));
    camera.cosXY = cosOf(camera.cxy);
    camera.sinXY = sinOf(camera.cxy);
    camera.cosYZ = cosOf(camera.cyz);
    camera.sinYZ = sinOf(camera.cyz);
    camera.cosXZ = cosOf(camera.cxz);
    camera.sinXZ = sinOf(camera.cxz);
    camera.cosLXY = cosOf(lxy);
    camera.sinLXY = sinOf(lxy);
    camera.cosLYZ = cosOf(lyz);
    camera.sinLYZ = sinOf(lyz);
}

Vec3 rotatePoint(const Camera& c, Vec3 p, bool quickRender) {
    const float x1 = c.cosXY * p.x - c.sinXY * p.y;
    const float y1 = c.cosXY * p.y + c.sinXY * p.x;
    const float z2 = c.cosYZ * p.z - c.sinYZ * y1;
    const float y2 = c.cosYZ * y1 + c.sinYZ * p.z;
    if (quickRender) return Vec3{x1, y2, z2};
    const float x3 = c.cosXZ * x1 - c.sinXZ * z2;
    const float z3 = c.cosXZ * z2 + c.sinXZ * x1;
    return Vec3{x3, y2, z3};
}

void transformVertices(const Camera& camera, Model& model, bool quickRender) {
    transformVertexRange(camera, model, quickRender, 0, model.vertexCount);
}

void transformVertexRange(const Camera& camera, Model& model, bool quickRender, int32_t begin, int32_t end) {
    if (camera.orthographic) {
        if (quickRender)
            transformAll<true, true>(camera, model, begin, end);
        else
            transformAll<false, true>(camera, model, begin, end);
    } else if (quickRender) {
        transformAll<true, false>(camera, model, begin, end);
    } else {
        transformAll<false, false>(camera, model, begin, end);
    }
}

void applyViewPreset(Camera& camera, ViewPreset view) {
    const auto index = static_cast<size_t>(view);
    assert(index < std::size(kViewTurns) && "applyViewPreset takes one of the six views");
    camera.cxy = static_cast<float>(kViewTurns[index].xy) * kHalfPi;
    camera.cyz = static_cast<float>(kViewTurns[index].yz) * kHalfPi;
    camera.cxz = 0.0f;
}

namespace {

// The model point of camera-space point (xc, yc, zc - distance): the YZ turn undone
// with -cyz, then the XY turn with -cxy; on the model plane z is 0 exactly.
Vec3 undoTurns(const Camera& c, float xc, float yc, float zc, bool planeHit) {
    const float cosYz = cosOf(-c.cyz), sinYz = sinOf(-c.cyz);
    float qz = cosYz * zc - sinYz * yc;
    const float y1 = cosYz * yc + sinYz * zc;
    const float cosXy = cosOf(-c.cxy), sinXy = sinOf(-c.cxy);
    const float qx = cosXy * xc - sinXy * y1;
    const float qy = cosXy * y1 + sinXy * xc;
    if (planeHit) qz = 0.0f;
    return Vec3{qx, qy, qz};
}

// The parallel projection's unprojectMouse: the ray through a pixel runs along
// camera z, so x and y come from the pixel alone and only the depth from the buffer.
Vec3 unprojectParallel(const Camera& c, int32_t mx, int32_t my, float d, float drawdepth) {
    const float xc = static_cast<float>(mx - c.centreX) / orthoFactorX(c);
    const float yc = static_cast<float>(my - c.centreY) / orthoFactorY(c);
    float zc = depthOfValue(c, d) - c.distance;
    const bool planeHit = d == depthValue(c, drawdepth);
    if (planeHit) {
        // Nothing drawn here: meet the model plane z = 0 along the ray, where
        // cos(cyz) zc + sin(cyz) yc = 0.
        const float cosYz = cosOf(c.cyz);
        if (cosYz == 0.0f) return Vec3{0.0f, 0.0f, 0.0f};
        zc = -(yc * sinOf(c.cyz) / cosYz);
    }
    return undoTurns(c, xc, yc, zc, planeHit);
}

}  // namespace

Vec3 unprojectMouse(const Camera& c, int32_t mx, int32_t my, float d, float drawdepth, bool quickRender) {
    // Only the two-rotation camera can be undone.
    if (!quickRender) return Vec3{0.0f, 0.0f, 0.0f};
    if (c.orthographic) return unprojectParallel(c, mx, my, d, drawdepth);
    float z = 1.0f / d;
    bool planeHit = false;
    if (d == 1.0f / drawdepth) {
        // Nothing drawn here: meet the model plane z = 0 along the ray through the pixel.
        const float cosYz = cosOf(c.cyz);
        if (cosYz == 0.0f) return Vec3{0.0f, 0.0f, 0.0f};
        const float slope = static_cast<float>(my - c.centreY) * sinOf(c.cyz) / cosYz / c.scaling;
        z = c.distance / (slope + 1.0f);
        planeHit = true;
    }
    const float xc = static_cast<float>(mx - c.centreX) * z / (c.renderScale * c.scaling);
    const float yc = static_cast<float>(my - c.centreY) * z / c.scaling;
    const float zc = z - c.distance;
    return undoTurns(c, xc, yc, zc, planeHit);
}

bool normaliseCamera(Camera& camera, const CameraSnapshot& snapshot) {
    foldAngle(camera.cxy);
    foldAngle(camera.cyz);
    foldAngle(camera.cxz);
    if (camera.scaling < 1.0f) camera.scaling = 1.0f;
    return camera.cxy != snapshot.cxy || camera.cyz != snapshot.cyz || camera.cxz != snapshot.cxz ||
           camera.distance != snapshot.distance || camera.scaling != snapshot.scaling;
}

void fitView(Camera& camera, Vec3 lo, Vec3 hi, bool quickRender) {
    Camera c = camera;
    beginRedraw(c, 0.0f, 0.0f);  // the sines and cosines of the current angles
    const Vec3 mid{lo.x / 2.0f + hi.x / 2.0f, lo.y / 2.0f + hi.y / 2.0f, lo.z / 2.0f + hi.z / 2.0f};
    const double ex = static_cast<double>(hi.x) - lo.x, ey = static_cast<double>(hi.y) - lo.y;
    const double ez = static_cast<double>(hi.z) - lo.z;
    // Radius of the ball around the box; a point is fitted as a ball of radius 1.
    double radius = std::sqrt(ex * ex + ey * ey + ez * ez) / 2.0;
    if (!(radius > 0.0)) radius = 1.0;
    const Vec3 centre = rotatePoint(c, mid, quickRender);
    // Three radii away shows the box with a mild perspective; at least two units
    // beyond the radius keeps a small box clear of the near limit at depth 1. A box
    // off the camera's axis (the pans only shift the picture) is moved at least
    // twice its offset away, so that it is seen within about 27 degrees of the axis
    // and its depths keep their precision beside the large offset.
    const double offAxis = std::hypot(static_cast<double>(centre.x), static_cast<double>(centre.y));
    const double away = std::max({3.0 * radius, radius + 2.0, 2.0 * offAxis});
    c.distance = static_cast<float>(away - centre.z);
    c.eyeShift = 0.0f;
    // Offsets of the corners from the centre's projection, per unit of scaling.
    const float centreDepth = centre.z + c.distance;
    const float unit = c.scaling;
    c.scaling = 1.0f;
    const float midX = projectX(c, centre.x, centreDepth), midY = projectY(c, centre.y, centreDepth);
    double spreadX = 0.0, spreadY = 0.0;
    for (int k = 0; k < 8; ++k) {
        const Vec3 corner{(k & 1) ? hi.x : lo.x, (k & 2) ? hi.y : lo.y, (k & 4) ? hi.z : lo.z};
        const Vec3 r = rotatePoint(c, corner, quickRender);
        const float z = r.z + c.distance;
        spreadX = std::max(spreadX, std::fabs(static_cast<double>(projectX(c, r.x, z)) - midX));
        spreadY = std::max(spreadY, std::fabs(static_cast<double>(projectY(c, r.y, z)) - midY));
    }
    // The corner farthest out reaches 90 % of the way from the middle to the edge.
    constexpr double kFill = 0.9;
    const double halfWidth = c.renderWidth / 2, halfHeight = c.screenHeight / 2;
    double scaling = unit;
    if (spreadX > 0.0 || spreadY > 0.0) {
        scaling = std::numeric_limits<double>::max();
        if (spreadX > 0.0) scaling = std::min(scaling, kFill * halfWidth / spreadX);
        if (spreadY > 0.0) scaling = std::min(scaling, kFill * halfHeight / spreadY);
    }
    c.scaling = static_cast<float>(std::clamp(scaling, 1.0, 1e30));
    // The pans put the centre's projection in the middle of the buffers.
    camera.distance = c.distance;
    camera.scaling = c.scaling;
    camera.panX = -projectX(c, centre.x, centreDepth) / c.scaling;
    camera.panY = -projectY(c, centre.y, centreDepth) / c.scaling;
}

void resetView(Camera& camera) {
    camera.distance = 250.0f;
    camera.scaling = startScaling(camera);
    camera.panX = 0.0f;
    camera.panY = 0.0f;
}

bool mouseLook(Camera& c, const CameraSnapshot& snapshot, int32_t x, int32_t y, int32_t& lastX, int32_t& lastY,
               int buttons) {
    const bool left = (buttons & kLeftButton) != 0;
    const bool right = (buttons & kRightButton) != 0;
    if (left && right) {
        c.panX = c.panX + static_cast<float>(x - lastX) / c.scaling;
        c.panY = c.panY + static_cast<float>(y - lastY) / c.scaling;
        lastX = x;
        lastY = y;
        return true;
    }
    if (!left && !right) return false;
    const float width = static_cast<float>(c.renderWidth);
    const float height = static_cast<float>(c.screenHeight);
    const float moveX = static_cast<float>(lastX - x);
    const float moveY = static_cast<float>(lastY - y);
    if (left) {
        // A drag across the whole width turns the model once around.
        c.cxy = snapshot.cxy - moveX * kTwoPi / width;
        c.cyz = moveY * kTwoPi / height + snapshot.cyz;
    }
    if (right) {
        c.scaling = (1.0f - 2.0f * moveX / width) * snapshot.scaling;
        c.distance = (1.0f - moveY / height) * snapshot.distance;
    }
    return normaliseCamera(c, snapshot);
}
