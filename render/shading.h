// Flat shading of one triangle from its rotated normal: the colour it is drawn in
// and whether back-face culling drops it, branch-free so that the block loop can
// shade several triangles at once. For the triangle pass only; reads the camera's
// cached angles and the model's normals and colours, writes nothing.
#pragma once

#include <algorithm>
#include <cstdint>

#include "model/model.h"
#include "render/camera.h"
#include "render/rasterizer.h"

// Everything here has internal linkage (an unnamed namespace), like a file's own
// helpers, so that the compiler specialises each copy for the file that includes
// it: the block loop compiles as if this were written inside triangle_pass.cpp.
namespace {

// What the render pass needs to cull and shade a triangle.
struct Shading {
    bool backface, modelColours, quick;
    float contrast;
    float cxy, sxy, cyz, syz, cxz, sxz;
    float clxy, slxy, clyz, slyz;
    const Vec3* normals;
    const ColourWord* colours;
};

inline Shading makeShading(const Camera& cam, const Model& model, const RenderOptions& options) {
    return Shading{options.backface,    options.modelColours,
                   options.quickRender, static_cast<float>(options.contrast),
                   cam.cosXY,           cam.sinXY,
                   cam.cosYZ,           cam.sinYZ,
                   cam.cosXZ,           cam.sinXZ,
                   cam.cosLXY,          cam.sinLXY,
                   cam.cosLYZ,          cam.sinLYZ,
                   model.normal.data(), model.colour.data()};
}

// The pixel value of a triangle with normal n, without branches; `away` tells
// whether back-face culling drops it. Quick shading lights by the rotated normal's z.
template <bool kQuick>
inline uint32_t shadeLane(const Shading& s, float nx, float ny, float nzIn, bool selected, ColourWord colour,
                          bool& away) {
    // Rotated normal; its z is all that culling and quick shading need.
    const float x1 = s.cxy * nx - s.sxy * ny;
    const float y1 = s.cxy * ny + s.sxy * nx;
    float nz = s.cyz * nzIn - s.syz * y1;
    float lightZ = nz;
    if constexpr (!kQuick) {
        const float y2 = s.cyz * y1 + s.syz * nzIn;
        const float x3 = s.cxz * x1 - s.sxz * nz;
        nz = s.cxz * nz + s.sxz * x1;
        // Turn the normal by the light: XY plane, then YZ, keeping z.
        const float bY = s.clxy * y2 + s.slxy * x3;
        lightZ = s.clyz * nz - s.slyz * bY;
    }
    away = s.backface & (nz > 0.0f);  // faces away; perspective is ignored

    // Selected red, else the model's colour, else blue; chosen by masks.
    const int32_t model = -static_cast<int32_t>(s.modelColours), chosen = -static_cast<int32_t>(selected);
    int32_t red = ((colour >> 10) & 31) * 8 & model;
    int32_t green = ((colour >> 5) & 31) * 8 & model;
    int32_t blue = ((colour & 31) * 8 & model) | (240 & ~model);
    red = (224 & chosen) | (red & ~chosen);
    green &= ~chosen;
    blue &= ~chosen;
    // Brightness from the light-facing part of the normal: -80..+80 at contrast 160.
    float intensity = -lightZ;
    intensity = intensity < 0.0f ? 0.0f : intensity;
    // Huge products (and NaN) stay within +-2^30, where every channel saturates.
    const int32_t offset = roundToIntLane((intensity - 0.5f) * s.contrast);
    red = std::min(std::max(red + offset, 0), 255);
    green = std::min(std::max(green + offset, 0), 255);
    blue = std::min(std::max(blue + offset, 0), 255);
    return static_cast<uint32_t>(red * 65536 + green * 256 + blue);
}

// The pixel value of triangle t, or false when back-face culling drops it.
inline bool shade(const Shading& s, int32_t t, bool selected, uint32_t& value) {
    const Vec3 n = s.normals[t];
    bool away = false;
    value = s.quick ? shadeLane<true>(s, n.x, n.y, n.z, selected, s.colours[t], away)
                    : shadeLane<false>(s, n.x, n.y, n.z, selected, s.colours[t], away);
    return !away;
}

}  // namespace
