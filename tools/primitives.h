// Primitive creation: vertex, line, triangle, quad, cube, disc, cylinder, cone and
// ring appended to the model from plain points and sizes. Reads no menus or value
// slots; the command layer unpacks those into a PrimitiveInput.
#pragma once

#include <cstdint>

#include "model/model.h"

enum class PrimitiveKind { Vertex, Line, Triangle, Quad, Cube, Disc, Cylinder, Cone, Ring };

struct PrimitiveInput {
    Vec3 p1{0, 0, 0}, p2{0, 0, 0}, p3{0, 0, 0}, p4{0, 0, 0};
    float size = 0.0f;
    float radius1 = 10.0f;
    float radius2 = 0.0f;
    float height = 10.0f;
    int32_t sides = 18;
    int group = 0;  // part group of every new triangle (0..99); they start unselected
};

// Appends the primitive; triangles take `group` and the model's currentColour.
// Returns true for the kinds made of triangles (the caller sets modelChanged so the
// normals are rebuilt), false for the vertex and the line, which only need a redraw.
// Circle points run clockwise seen from +z from angle 0; sides below 1 add no
// triangle (the disc and the cone still add their centre or apex).
bool createPrimitive(Model& model, PrimitiveKind kind, const PrimitiveInput& input);
