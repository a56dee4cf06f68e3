// The three coordinate axes, for the tools that work along one of them: the
// guillotine's plane lies across one, a flip mirrors along one. Plain values
// over the model's Vec3; nothing here touches a model.
#pragma once

#include <cstdint>

#include "model/model.h"

enum class Axis : uint8_t { X = 0, Y = 1, Z = 2 };

// The coordinate of `p` along `axis`, to be read or changed in place.
constexpr float& coordinateOf(Vec3& p, Axis axis) {
    switch (axis) {
        case Axis::X: return p.x;
        case Axis::Y: return p.y;
        default: return p.z;
    }
}

// The value of that coordinate, for a point that is only read.
constexpr float along(Vec3 p, Axis axis) { return coordinateOf(p, axis); }
