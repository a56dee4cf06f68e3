// Camera: start values, key steps and their folding into 0..2pi, presets, reset,
// mouse look, the vertex transform and the reverse mapping of a mouse pixel.
#include "render/camera.h"

#include "app/camera_keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "platform/keys.h"

namespace {

constexpr float kTwoPi = 2.0f * kPi;
// A step of pi / 90 is two degrees.
constexpr float kStep = kPi / 90.0f;

Camera startCamera() {
    Camera c;
    initCamera(c, 800, 600, 1.0f);
    return c;
}

// The angle is rounded to whole degrees, so 3pi / 2 shows as 270.
int shownDegrees(float angle) { return static_cast<int>(std::nearbyint(180.0f * angle / kPi)); }

TEST(Camera, StartValuesAt800x600) {
    Camera c = startCamera();
    // At render width 800 and render scale 1, scaling is half the width.
    EXPECT_EQ(c.scaling, 400.0f);
    EXPECT_EQ(c.panX, 0.0f);
    // The start pan is 75 pixels down, stored divided by scaling.
    EXPECT_EQ(c.panY, 75.0f / 400.0f);
    EXPECT_EQ(c.cxy, 0.0f);
    EXPECT_EQ(c.cxz, 0.0f);
    EXPECT_EQ(c.cyz, 4.0f);
    EXPECT_EQ(c.distance, 250.0f);
    // The centre is computed here from scaling and the pans: 300 + (75 / 400) * 400 = 375 rows,
    // and 400 + 0 columns.
    beginRedraw(c, 0.0f, 0.0f);
    EXPECT_EQ(c.centreX, 400);
    EXPECT_EQ(c.centreY, 375);
}

TEST(Camera, StartScalingIsHalfTheScreenAtEveryDetailLevel) {
    struct Case {
        int32_t renderWidth;
        float renderScale;
        int32_t centreX;
    };
    // In all three cases scaling is render width / 2 / render scale, so it stays 400. The centre
    // column is half the render width.
    for (const Case& k : {Case{400, 0.5f, 200}, Case{800, 1.0f, 400}, Case{1600, 2.0f, 800}}) {
        Camera c;
        initCamera(c, k.renderWidth, 600, k.renderScale);
        EXPECT_EQ(c.scaling, 400.0f) << k.renderWidth;
        beginRedraw(c, 0.0f, 0.0f);
        EXPECT_EQ(c.centreX, k.centreX);
    }
}

TEST(Camera, CentreRoundsHalvesToEven) {
    Camera c = startCamera();
    c.scaling = 2.0f;
    c.panX = 0.25f;  // 400.5 -> 400
    c.panY = 0.75f;  // 301.5 -> 302
    // The centre is 400 + 2 * 0.25 = 400.5 and 300 + 2 * 0.75 = 301.5; both halves go to the even
    // neighbour.
    beginRedraw(c, 0.0f, 0.0f);
    EXPECT_EQ(c.centreX, 400);
    EXPECT_EQ(c.centreY, 302);
}

// The rule both roundings state: clamp to +-2^30 (NaN to the low end), then round
// to nearest with halves to even. Worked out in double, apart from either form.
int32_t roundingRule(float v) {
    constexpr double kLimit = 1073741824.0;
    // NaN of either sign maps to -2^30.
    if (std::isnan(v)) return static_cast<int32_t>(-kLimit);
    const double clamped = std::clamp(static_cast<double>(v), -kLimit, kLimit);
    // Under the default rounding mode, nearbyint rounds halves to even.
    return static_cast<int32_t>(std::nearbyint(clamped));
}

TEST(Camera, BothRoundingsGiveTheRuleForEveryKindOfFloat) {
    // The list covers signed zeros, halves that must go to even, 0.49999997 (the float just below
    // 0.5), 8388607.5 (a large float that still has a half), 2^30 and the next float past it on
    // each side, values far beyond int32, the extremes, denormals, infinities and NaNs of both
    // signs.
    std::vector<float> values = {0.0f,
                                 -0.0f,
                                 0.5f,
                                 -0.5f,
                                 1.5f,
                                 -1.5f,
                                 2.5f,
                                 -2.5f,
                                 0.49999997f,
                                 -0.49999997f,
                                 8388607.5f,
                                 -8388607.5f,
                                 8388608.0f,
                                 16777216.0f,
                                 1073741760.0f,
                                 1073741824.0f,
                                 -1073741824.0f,
                                 1073741952.0f,
                                 -1073741952.0f,
                                 3.0e9f,
                                 -3.0e9f,
                                 1.0e38f,
                                 std::numeric_limits<float>::max(),
                                 std::numeric_limits<float>::lowest(),
                                 std::numeric_limits<float>::denorm_min(),
                                 -std::numeric_limits<float>::denorm_min(),
                                 std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity(),
                                 std::numeric_limits<float>::quiet_NaN(),
                                 -std::numeric_limits<float>::quiet_NaN()};
    // Every half from -4096.5 to 4096.5 and the floats either side of it.
    for (int32_t k = -8193; k <= 8193; k += 2) {
        const float half = static_cast<float>(k) / 2.0f;
        // The floats next to each half must round to the nearer whole number and not follow the
        // half's tie rule.
        values.insert(values.end(), {half, std::nextafter(half, -INFINITY), std::nextafter(half, INFINITY)});
    }
    // A spread over all bit patterns: both signs, every exponent, NaNs included.
    for (uint64_t bits = 0; bits <= 0xFFFFFFFFu; bits += 4099)
        values.push_back(std::bit_cast<float>(static_cast<uint32_t>(bits)));

    for (const float v : values) {
        const int32_t rule = roundingRule(v);
        // Both forms must agree with the rule on every value. ASSERT stops at the first mismatch,
        // and the message prints the bit pattern because NaNs and signed zeros print alike.
        ASSERT_EQ(roundToInt(v), rule) << v << " bits " << std::bit_cast<uint32_t>(v);
        ASSERT_EQ(roundToIntLane(v), rule) << v << " bits " << std::bit_cast<uint32_t>(v);
    }
}

TEST(Camera, EachKeyChangesItsFieldByItsStep) {
    const Camera base = startCamera();
    const float s = base.scaling;
    struct Case {
        std::string key;
        float Camera::*field;
        float expected;
    };
    // Each expectation is one step from the start value, folded by one 2pi when it falls below 0.
    // The brace keys turn by pi / 8. Pan keys move 10 or 100 pixels divided by scaling, so 10 /
    // 400 = 0.025. Page keys change distance by 10, and Home and End multiply or divide scaling by
    // 1.1.
    const Case cases[] = {
        {"]", &Camera::cxz, 0.0f + kStep},
        {"[", &Camera::cxz, (0.0f - kStep) + kTwoPi},
        {"}", &Camera::cxz, 0.0f + kPi / 8.0f},
        {"{", &Camera::cxz, (0.0f - kPi / 8.0f) + kTwoPi},
        {"w", &Camera::panY, base.panY - 10.0f / s},
        {"a", &Camera::panX, 0.0f - 10.0f / s},
        {"s", &Camera::panY, base.panY + 10.0f / s},
        {"d", &Camera::panX, 0.0f + 10.0f / s},
        {"W", &Camera::panY, base.panY - 100.0f / s},
        {"A", &Camera::panX, 0.0f - 100.0f / s},
        {"S", &Camera::panY, base.panY + 100.0f / s},
        {"D", &Camera::panX, 0.0f + 100.0f / s},
        {Key::kLeft, &Camera::cxy, (0.0f - kStep) + kTwoPi},
        {Key::kRight, &Camera::cxy, 0.0f + kStep},
        {Key::kUp, &Camera::cyz, 4.0f - kStep},
        {Key::kDown, &Camera::cyz, 4.0f + kStep},
        {Key::kPgUp, &Camera::distance, 240.0f},
        {Key::kPgDn, &Camera::distance, 260.0f},
        {Key::kHome, &Camera::scaling, s * 1.1f},
        {Key::kEnd, &Camera::scaling, s / 1.1f},
    };
    for (const Case& k : cases) {
        Camera c = base;
        // The snapshot is taken before the key and handed to cameraKey along with the camera.
        const CameraSnapshot snap = takeSnapshot(c, 0.0f, 0.0f);
        bool render = false;
        EXPECT_TRUE(cameraKey(c, snap, k.key, render)) << k.key;
        EXPECT_TRUE(render) << k.key;
        EXPECT_EQ(c.*k.field, k.expected) << k.key;
    }
}

TEST(Camera, OtherKeysAreNotCameraKeys) {
    Camera c = startCamera();
    const CameraSnapshot snap = takeSnapshot(c, 0.0f, 0.0f);
    bool render = false;
    // The empty string is among the non-camera keys, and none of them may set render.
    for (const std::string& key :
         {std::string("x"), std::string("q"), Key::kEsc, Key::kF1, Key::kDelete, std::string()})
        EXPECT_FALSE(cameraKey(c, snap, key, render));
    EXPECT_FALSE(render);
}

TEST(Camera, ZoomKeyAtTheFloorOfScalingRequestsNoRender) {
    Camera c = startCamera();
    c.scaling = 1.0f;
    const CameraSnapshot snap = takeSnapshot(c, 0.0f, 0.0f);
    bool render = false;
    // Dividing 1 by 1.1 goes below the floor of 1 and is raised back to 1. The camera then equals
    // its snapshot, so the key counts as handled but asks for no render.
    EXPECT_TRUE(cameraKey(c, snap, Key::kEnd, render));
    EXPECT_EQ(c.scaling, 1.0f);
    EXPECT_FALSE(render);
}

TEST(Camera, OneEightyRightPressesComeBackToTheStart) {
    Camera c = startCamera();
    for (int i = 0; i < 180; ++i) {
        const CameraSnapshot snap = takeSnapshot(c, 0.0f, 0.0f);
        bool render = false;
        ASSERT_TRUE(cameraKey(c, snap, Key::kRight, render));
        // After every press, cxy stays between 0 and 2pi, both ends included.
        ASSERT_GE(c.cxy, 0.0f);
        ASSERT_LE(c.cxy, kTwoPi);
    }
    // Within rounding: either just above 0 or just below 2pi.
    const float offset = std::min(c.cxy, kTwoPi - c.cxy);
    EXPECT_LT(offset, 1e-4f);
}

TEST(Camera, NormaliseFoldsOnceAndKeepsScalingAtLeastOne) {
    struct Case {
        float before;
        float after;
    };
    // Only one 2pi is added or taken away. 15 folds to about 8.72, which is still above 2pi, and
    // exactly 2pi is left alone. 6.2 + pi / 8 is about 6.59, above 2pi, so it folds.
    const Case cases[] = {
        {0.0f - kStep, (0.0f - kStep) + kTwoPi},            // 2 degrees down from 0
        {6.2f + kPi / 8.0f, (6.2f + kPi / 8.0f) - kTwoPi},  // pi/8 up from 6.2
        {kTwoPi, kTwoPi},                                   // exactly 2pi stays
        {15.0f, 15.0f - kTwoPi},                            // more than one turn: folded once
        {-7.0f, -7.0f + kTwoPi},
        {3.0f, 3.0f},
    };
    for (const Case& k : cases) {
        Camera c = startCamera();
        c.cxy = k.before;
        c.cyz = k.before;
        c.cxz = k.before;
        normaliseCamera(c, takeSnapshot(startCamera(), 0.0f, 0.0f));
        EXPECT_EQ(c.cxy, k.after) << k.before;
        EXPECT_EQ(c.cyz, k.after) << k.before;
        EXPECT_EQ(c.cxz, k.after) << k.before;
    }
    Camera c = startCamera();
    const CameraSnapshot snap = takeSnapshot(c, 0.0f, 0.0f);
    // The result says whether the camera differs from the snapshot; it is unchanged here, so the
    // result is false.
    EXPECT_FALSE(normaliseCamera(c, snap));
    c.scaling = 0.25f;
    // A scaling of 0.25 is raised to 1, which makes the camera differ from the snapshot.
    EXPECT_TRUE(normaliseCamera(c, snap));
    EXPECT_EQ(c.scaling, 1.0f);
    // Pans are not part of the comparison.
    Camera p = startCamera();
    p.panX = 3.0f;
    // A changed pan alone still returns false.
    EXPECT_FALSE(normaliseCamera(p, snap));
}

TEST(Camera, ViewPresetsSetTheShownAngles) {
    struct Case {
        ViewPreset view;
        int cxy;
        int cyz;
    };
    // Front and Back differ by 180 degrees in cxy, and the side views are 90 and 270. Top sets cyz
    // to 180, Bottom to 0, and the others to 270.
    const Case cases[] = {{ViewPreset::Front, 0, 270},     {ViewPreset::Back, 180, 270},
                          {ViewPreset::Top, 0, 180},       {ViewPreset::Bottom, 0, 0},
                          {ViewPreset::LeftSide, 90, 270}, {ViewPreset::RightSide, 270, 270}};
    for (const Case& k : cases) {
        Camera c = startCamera();
        c.cxz = 1.0f;
        c.distance = 123.0f;
        c.scaling = 77.0f;
        applyViewPreset(c, k.view);
        EXPECT_EQ(shownDegrees(c.cxy), k.cxy) << static_cast<int>(k.view);
        EXPECT_EQ(shownDegrees(c.cyz), k.cyz) << static_cast<int>(k.view);
        // Every preset zeroes cxz and leaves distance and scaling as they were.
        EXPECT_EQ(c.cxz, 0.0f);
        EXPECT_EQ(c.distance, 123.0f);
        EXPECT_EQ(c.scaling, 77.0f);
    }
}

TEST(Camera, ResetKeepsTheAnglesAndZeroesThePans) {
    Camera c;
    initCamera(c, 1600, 600, 2.0f);
    c.cxy = 1.0f;
    c.cyz = 2.0f;
    c.cxz = 3.0f;
    c.distance = 12.0f;
    c.scaling = 3000.0f;
    c.panX = 5.0f;
    // Distance goes back to 250 and scaling to 400, which is recomputed from width 1600 at render
    // scale 2. Angles are kept.
    resetView(c);
    EXPECT_EQ(c.cxy, 1.0f);
    EXPECT_EQ(c.cyz, 2.0f);
    EXPECT_EQ(c.cxz, 3.0f);
    EXPECT_EQ(c.distance, 250.0f);
    EXPECT_EQ(c.scaling, 400.0f);
    EXPECT_EQ(c.panX, 0.0f);
    EXPECT_EQ(c.panY, 0.0f);  // not the start pan
}

TEST(Camera, MouseLookPansTurnsAndZooms) {
    const Camera base = startCamera();
    const CameraSnapshot snap = takeSnapshot(base, 0.0f, 0.0f);

    // Both buttons pan and move the last position.
    Camera c = base;
    int32_t lastX = 100, lastY = 100;
    // Buttons value 3 pans by the mouse delta over scaling, 40 / 400 across and -20 / 400 down,
    // and moves the last position to the mouse.
    EXPECT_TRUE(mouseLook(c, snap, 140, 80, lastX, lastY, 3));
    EXPECT_EQ(c.panX, 0.0f + 40.0f / 400.0f);
    EXPECT_EQ(c.panY, base.panY + -20.0f / 400.0f);
    EXPECT_EQ(lastX, 140);
    EXPECT_EQ(lastY, 80);
    EXPECT_EQ(c.cxy, base.cxy);

    // Left drag across the whole width turns once around (folded back into range).
    c = base;
    lastX = 800;
    lastY = 300;
    mouseLook(c, snap, 0, 300, lastX, lastY, 1);
    // Button 1 turns cxy by dx * 2pi / width. Here dx = -800 gives -2pi, and one fold adds 2pi
    // back.
    EXPECT_EQ(c.cxy, (0.0f - 800.0f * kTwoPi / 800.0f) + kTwoPi);
    EXPECT_EQ(c.cyz, 0.0f * kTwoPi / 600.0f + 4.0f);
    EXPECT_EQ(lastX, 800);  // only the pan moves it

    // Left drag up by 30 rows turns cyz.
    c = base;
    lastX = 400;
    lastY = 300;
    // Moving up 30 rows raises cyz by 30 * 2pi / 600, about 0.314.
    EXPECT_TRUE(mouseLook(c, snap, 400, 270, lastX, lastY, 1));
    EXPECT_EQ(c.cyz, 30.0f * kTwoPi / 600.0f + 4.0f);

    // Right drag: right enlarges, down moves away; scaling never below 1.
    c = base;
    // The last position is still (400, 300), so dx = 40 and dy = 60. Scaling becomes 400 * (1 + 2
    // * 40 / 800) = 440, and distance becomes 250 * (1 + 60 / 600) = 275.
    EXPECT_TRUE(mouseLook(c, snap, 440, 360, lastX, lastY, 2));
    EXPECT_EQ(c.scaling, (1.0f - 2.0f * -40.0f / 800.0f) * 400.0f);
    EXPECT_EQ(c.distance, (1.0f - -60.0f / 600.0f) * 250.0f);
    c = base;
    // dx = -400 makes the factor 1 - 2 * 400 / 800 = 0, and scaling is then held at 1.
    mouseLook(c, snap, 0, 300, lastX, lastY, 2);
    EXPECT_EQ(c.scaling, 1.0f);

    // No button: nothing.
    c = base;
    // With no button pressed, the call returns false and leaves the camera unchanged.
    EXPECT_FALSE(mouseLook(c, snap, 10, 10, lastX, lastY, 0));
    EXPECT_EQ(c.cxy, base.cxy);
}

// A camera with no rotation, so camera space is model space shifted by the distance.
Camera straightCamera() {
    Camera c = startCamera();
    c.cyz = 0.0f;
    c.distance = 0.0f;
    c.panY = 0.0f;
    // With every angle, the distance and the pan at 0, the centre is (400, 300).
    beginRedraw(c, 0.0f, 0.0f);
    return c;
}

TEST(Camera, TransformProjectsFromDepthOne) {
    Model m;
    m.vertices = {{10.0f, 20.0f, 1.0f}, {10.0f, 20.0f, 0.999f}, {-8.0f, 4.0f, 2.0f}};
    m.projected.assign(3, Vec3{7.0f, 7.0f, 7.0f});
    m.vertexCount = 3;
    Camera c = straightCamera();
    // Projection is scaling * coordinate / depth: 400 * 10 / 1 = 4000 and 400 * 20 / 1 = 8000. The
    // third vertex gives 400 * -8 / 2 = -1600 and 400 * 4 / 2 = 800.
    transformVertices(c, m, true);
    EXPECT_EQ(m.projected[0].x, 4000.0f);
    EXPECT_EQ(m.projected[0].y, 8000.0f);
    EXPECT_EQ(m.projected[0].z, 1.0f);
    EXPECT_EQ(m.projected[1].z, 0.999f);  // only its depth means anything
    EXPECT_EQ(m.projected[2].x, -1600.0f);
    EXPECT_EQ(m.projected[2].y, 800.0f);

    // The eye shift moves camera x; render scale widens x only.
    c.eyeShift = 2.0f;
    c.renderScale = 0.5f;
    // The eye shift adds 2 to x, giving -6. Render scale 0.5 multiplies x only, so x is 400 * 0.5
    // * -6 / 2 = -600 while y stays 800.
    transformVertices(c, m, true);
    EXPECT_EQ(m.projected[2].x, 400.0f * 0.5f * -6.0f / 2.0f);
    EXPECT_EQ(m.projected[2].y, 800.0f);
}

TEST(Camera, QuickRenderLeavesOutTheXzTurn) {
    Model m;
    m.vertices = {{10.0f, 0.0f, 50.0f}};
    m.projected.assign(1, Vec3{});
    m.vertexCount = 1;
    Camera c = straightCamera();
    c.cxz = 0.5f;
    // beginRedraw is called again after changing cxz, so that cosXZ and sinXZ follow the new
    // angle.
    beginRedraw(c, 0.0f, 0.0f);
    transformVertices(c, m, true);
    EXPECT_EQ(m.projected[0].z, 50.0f);
    const Vec3 r = rotatePoint(c, m.vertices[0], false);
    EXPECT_EQ(r.x, c.cosXZ * 10.0f - c.sinXZ * 50.0f);
    EXPECT_EQ(r.z, c.cosXZ * 50.0f + c.sinXZ * 10.0f);
    // Without quick render, the projected depth is the depth of the xz-turned point.
    transformVertices(c, m, false);
    EXPECT_EQ(m.projected[0].z, r.z);
}

TEST(Camera, UnprojectWithoutQuickRenderGivesTheOrigin) {
    Camera c = startCamera();
    const Vec3 q = unprojectMouse(c, 123, 45, 0.01f, 1000000.0f, false);
    EXPECT_EQ(q.x, 0.0f);
    EXPECT_EQ(q.y, 0.0f);
    EXPECT_EQ(q.z, 0.0f);
}

TEST(Camera, UnprojectOverEmptyBackgroundMeetsThePlaneUnderTheMouse) {
    Camera c = startCamera();
    c.cyz = 0.0f;
    beginRedraw(c, 0.0f, 0.0f);
    const float drawdepth = 1000000.0f;
    // The camera centre is (400, 375). A depth value of 1 / drawdepth marks empty background, so
    // the ray is met with the plane z = 0. That plane lies at camera depth 250. Mouse offset (100,
    // -40) gives x = 100 * 250 / 400 = 62.5 and y = -40 * 250 / 400 = -25.
    const Vec3 q = unprojectMouse(c, 500, 335, 1.0f / drawdepth, drawdepth, true);
    EXPECT_EQ(q.z, 0.0f);
    // Projecting the point again lands on the mouse pixel at camera depth `distance`.
    Model m;
    m.vertices = {q};
    m.projected.assign(1, Vec3{});
    m.vertexCount = 1;
    transformVertices(c, m, true);
    EXPECT_EQ(m.projected[0].z, 250.0f);
    EXPECT_EQ(roundToInt(static_cast<float>(c.centreX) + m.projected[0].x), 500);
    EXPECT_EQ(roundToInt(static_cast<float>(c.centreY) + m.projected[0].y), 335);
    EXPECT_FLOAT_EQ(q.x, 62.5f);
    EXPECT_FLOAT_EQ(q.y, -25.0f);
}

TEST(Camera, UnprojectOverASurfaceUsesItsDepth) {
    Camera c = startCamera();
    c.cyz = 0.0f;
    beginRedraw(c, 0.0f, 0.0f);
    // Depth value 1/200: camera depth 200, model z = 200 - 250.
    const Vec3 q = unprojectMouse(c, 600, 375, 1.0f / 200.0f, 1000000.0f, true);
    EXPECT_FLOAT_EQ(q.x, 100.0f);
    EXPECT_FLOAT_EQ(q.y, 0.0f);
    EXPECT_FLOAT_EQ(q.z, -50.0f);
}

}  // namespace
