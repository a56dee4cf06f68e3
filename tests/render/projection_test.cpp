// The parallel projection beside the perspective one, and fitting the view: a table
// of models fitted at several angles in both projections must lie inside the
// picture and fill it; on random models and cameras the triangle drawn at a pixel
// is the one a plain ray cast in the test finds there, the one the click pick
// selects, and the surface point the mouse mapping returns.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "model/status.h"
#include "render/rasterizer.h"
#include "test_support.h"
#include "tools/selection.h"
#include "tools/view_box.h"
#include "ui/commands.h"
#include "ui/navigation.h"
#include "ui/values.h"

namespace {

// Camera-space point of model point p as a plain reference: the three plane turns
// written out, quick form (no XZ turn), then the distance.
Vec3 cameraSpace(const Camera& c, Vec3 p) {
    const double sxy = std::sin(c.cxy), cxy = std::cos(c.cxy), syz = std::sin(c.cyz), cyz = std::cos(c.cyz);
    const double x1 = cxy * p.x - sxy * p.y, y1 = cxy * p.y + sxy * p.x;
    const double z2 = cyz * p.z - syz * y1, y2 = cyz * y1 + syz * p.z;
    return Vec3{static_cast<float>(x1), static_cast<float>(y2), static_cast<float>(z2 + c.distance)};
}

// Render position of a camera-space point in either projection.
void screenOf(const Camera& c, Vec3 v, double& x, double& y) {
    const double depth = c.orthographic ? std::max(c.distance, 1.0f) : v.z;
    x = c.centreX + static_cast<double>(c.scaling) * c.renderScale * v.x / depth;
    y = c.centreY + static_cast<double>(c.scaling) * v.y / depth;
}

struct FitCase {
    const char* name;
    std::vector<Vec3> points;  // triangles, three points each; a lone point when one
    bool selectFirst;          // select the first triangle only
};

Model modelOf(const FitCase& k) {
    Model m;
    initModel(m);
    clearModel(m);
    if (k.points.size() == 1) addVertex(m, k.points[0]);
    for (size_t i = 0; i + 2 < k.points.size(); i += 3) addTriangle(m, k.points[i], k.points[i + 1], k.points[i + 2]);
    if (k.selectFirst) m.attr[0] |= kSelectedBit;
    return m;
}

std::vector<Vec3> boxTriangles(Vec3 lo, Vec3 hi) {
    return {lo, Vec3{hi.x, lo.y, lo.z}, Vec3{hi.x, hi.y, lo.z}, Vec3{lo.x, lo.y, hi.z}, hi, Vec3{lo.x, hi.y, hi.z}};
}

// Fitted in both projections at a few angles, the box of what was fitted lies in
// the picture and its drawing covers at least half of the picture's shorter side.
TEST(FitView, EveryModelOfTheTableFillsThePictureInBothProjections) {
    std::vector<FitCase> cases = {
        {"one millimetre part", boxTriangles({0, 0, 0}, {0.001f, 0.001f, 0.001f}), false},
        {"ten kilometre part", boxTriangles({-5000, -5000, 0}, {5000, 5000, 300}), false},
        {"far from the origin", boxTriangles({1e5f, -2e5f, 3e4f}, {1e5f + 20, -2e5f + 35, 3e4f + 10}), false},
        {"flat part", boxTriangles({0, 0, 0}, {50, 20, 0}), false},
        {"one point", {{12, -7, 3}}, false},
    };
    std::vector<Vec3> two = boxTriangles({-100, -100, -100}, {100, 100, 100});
    const std::vector<Vec3> small = {{10, 10, 0}, {12, 10, 0}, {10, 13, 1}};
    two.insert(two.begin(), small.begin(), small.end());
    cases.push_back({"selection of one triangle", two, true});

    const float angles[][2] = {{0.0f, 4.0f}, {0.0f, 3.0f * kPi / 2.0f}, {0.7f, 1.1f}, {kPi / 2.0f, kPi}};
    for (bool ortho : {false, true}) {
        for (const auto& a : angles) {
            for (const FitCase& k : cases) {
                TestEditor t;
                Editor& e = t.editor;
                e.model = modelOf(k);
                e.camera.cxy = a[0];
                e.camera.cyz = a[1];
                setOption(e.values, Flag::Orthographic, ortho);
                fitViewToModel(e);
                ASSERT_TRUE(e.loop.renderRequest) << k.name;
                beginRedraw(e.camera, 0.0f, 0.0f);
                ViewBox box;
                ASSERT_TRUE(viewBox(e.model, box));
                const Camera& c = e.camera;
                double x0 = 1e30, x1 = -1e30, y0 = 1e30, y1 = -1e30;
                for (int corner = 0; corner < 8; ++corner) {
                    const Vec3 p{(corner & 1) ? box.hi.x : box.lo.x, (corner & 2) ? box.hi.y : box.lo.y,
                                 (corner & 4) ? box.hi.z : box.lo.z};
                    const Vec3 v = cameraSpace(c, p);
                    ASSERT_GE(v.z, 1.0f) << k.name << ": a corner in front of the near limit";
                    double x, y;
                    screenOf(c, v, x, y);
                    x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
                }
                const std::string where = std::string(k.name) + (ortho ? ", parallel" : ", perspective") + " at " +
                                          std::to_string(a[0]) + ", " + std::to_string(a[1]);
                EXPECT_GE(x0, 0.0) << where;
                EXPECT_LE(x1, c.renderWidth - 1.0) << where;
                EXPECT_GE(y0, 0.0) << where;
                EXPECT_LE(y1, c.screenHeight - 1.0) << where;
                if (k.points.size() > 1) {
                    EXPECT_GE(std::max(x1 - x0, y1 - y0), 0.5 * std::min(c.renderWidth, c.screenHeight)) << where;
                }
                // Centred: the middle of the drawing near the middle of the picture.
                EXPECT_NEAR((x0 + x1) / 2.0, c.renderWidth / 2.0, 0.1 * c.renderWidth) << where;
                EXPECT_NEAR((y0 + y1) / 2.0, c.screenHeight / 2.0, 0.1 * c.screenHeight) << where;
            }
        }
    }
}

TEST(FitView, TheStartUpModelFillsThePictureAndTheEmptyModelChangesNothing) {
    TestEditor t;
    Editor& e = t.editor;
    ViewBox box;
    ASSERT_TRUE(viewBox(e.model, box));
    fitViewToModel(e);
    beginRedraw(e.camera, 0.0f, 0.0f);
    transformVertices(e.camera, e.model, true);
    float x0 = 1e9f, x1 = -1e9f;
    for (int32_t v = 0; v < e.model.vertexCount; ++v) {
        const float x = e.model.projected[v].x + static_cast<float>(e.camera.centreX);
        x0 = std::min(x0, x), x1 = std::max(x1, x);
    }
    EXPECT_GE(x0, 0.0f);
    EXPECT_LE(x1, 799.0f);
    EXPECT_GE(x1 - x0, 300.0f);

    clearModel(e.model);
    const Camera before = e.camera;
    e.loop.renderRequest = false;
    fitViewToModel(e);
    EXPECT_FALSE(e.loop.renderRequest);
    EXPECT_EQ(e.camera.distance, before.distance);
    EXPECT_EQ(e.camera.scaling, before.scaling);
    EXPECT_EQ(e.camera.panX, before.panX);
    EXPECT_EQ(e.camera.panY, before.panY);
}

// A cube seen from the front in the parallel projection is a square: the drawn
// pixels of its front face are as wide as high, and its back face hides behind it.
TEST(Orthographic, TheFrontViewOfACubeIsASquare) {
    TestEditor t;
    Editor& e = t.editor;
    clearModel(e.model);
    const Vec3 lo{-40, -40, -40}, hi{40, 40, 40};
    const Vec3 p[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z},
                       {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}};
    addQuad(e.model, p[0], p[3], p[2], p[1], Winding::A);
    addQuad(e.model, p[4], p[5], p[6], p[7], Winding::A);
    addQuad(e.model, p[0], p[1], p[5], p[4], Winding::A);
    addQuad(e.model, p[1], p[2], p[6], p[5], Winding::A);
    addQuad(e.model, p[2], p[3], p[7], p[6], Winding::A);
    addQuad(e.model, p[3], p[0], p[4], p[7], Winding::A);
    computeNormals(e.model);
    applyViewPreset(e.camera, ViewPreset::Front);
    for (bool ortho : {false, true}) {
        RenderOptions options = renderOptions(e.values);
        options.showGrid = false;
        options.orthographic = ortho;
        renderStep(e.buffers, e.camera, e.model, options, e.backdrop, false);
        int x0 = 1 << 20, x1 = -1, y0 = 1 << 20, y1 = -1;
        for (int y = 0; y < e.buffers.height; ++y)
            for (int x = 0; x < e.buffers.width; ++x)
                if (e.buffers.colour[static_cast<size_t>(y) * e.buffers.width + x] != 0)
                    x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        if (ortho) {
            EXPECT_EQ(x1 - x0, y1 - y0) << "a square";
            // 80 units at distance 250 and scaling 400: 128 pixels across.
            EXPECT_NEAR(x1 - x0, 80.0 * 400.0 / 250.0, 1.0);
        } else {
            EXPECT_GT(x1 - x0, 80.0 * 400.0 / 250.0 + 5.0) << "the near face is drawn larger in perspective";
        }
    }
}

// The parallel projection cannot be shown as a stereo pair: whichever of the two
// options is switched on second is refused with a message.
TEST(Orthographic, RefusedWhileTheStereoPairIsOnAndTheOtherWayRound) {
    for (int first : {Flag::StereoView, Flag::Orthographic}) {
        TestEditor t;
        Editor& e = t.editor;
        const int second = first == Flag::StereoView ? Flag::Orthographic : Flag::StereoView;
        const int secondItem = second == Flag::StereoView ? 148 : kItemOrthographic;
        setOption(e.values, first, true);
        openMenu(e, second == Flag::StereoView ? 4 : 3);
        for (int i = 0; i < e.menus.entryCount; ++i)
            if (e.menus.openEntries[i].item == secondItem) activateEntry(e, i);
        EXPECT_FALSE(optionSet(e.values, second));
        EXPECT_TRUE(optionSet(e.values, first));
        EXPECT_EQ(e.loop.statusMessage, Status::NotWithStereo);
    }
}

// Random triangles seen by random cameras, in both projections: at the drawn
// centre pixel of a triangle, the triangle the buffers hold is the nearest one a
// ray cast through the pixel centre meets (a plain reference over all triangles),
// the one-pixel click pick selects exactly it, and the mouse mapping gives a
// point on its plane that projects back to the same pixel.
TEST(Orthographic, PickedAtTheDrawnPixelInBothProjections) {
    std::mt19937 random(2317);
    std::uniform_real_distribution<float> coordinate(-60.0f, 60.0f), turn(0.0f, 2.0f * kPi);
    int checked[2] = {0, 0};
    for (int round = 0; round < 24; ++round) {
        const bool ortho = round % 2 == 1;
        TestEditor t;
        Editor& e = t.editor;
        Model& m = e.model;
        clearModel(m);
        for (int k = 0; k < 40; ++k) {
            const Vec3 c{coordinate(random), coordinate(random), coordinate(random)};
            auto near = [&] { return Vec3{c.x + coordinate(random) / 3, c.y + coordinate(random) / 3, c.z}; };
            const Vec3 a = near(), b = near(), d = near();
            addTriangle(m, a, b, Vec3{d.x, d.y, c.z + coordinate(random) / 4});
        }
        computeNormals(m);
        Camera& cam = e.camera;
        cam.cxy = turn(random);
        cam.cyz = turn(random);
        cam.distance = 200.0f + coordinate(random);
        cam.panX = coordinate(random) / 400.0f;
        RenderOptions options = renderOptions(e.values);
        options.showGrid = false;
        options.orthographic = ortho;
        renderStep(e.buffers, cam, m, options, e.backdrop, false);
        const Camera drawn = cam;

        for (int32_t tri = 0; tri < m.triangleCount; ++tri) {
            Vec3 v[3];
            double sx[3], sy[3];
            for (int k = 0; k < 3; ++k) {
                v[k] = cameraSpace(drawn, m.vertices[m.corner[tri].v[k]]);
                if (v[k].z < 1.0f) break;
                screenOf(drawn, v[k], sx[k], sy[k]);
            }
            if (v[0].z < 1.0f || v[1].z < 1.0f || v[2].z < 1.0f) continue;
            const int px = static_cast<int>(std::lround((sx[0] + sx[1] + sx[2]) / 3.0));
            const int py = static_cast<int>(std::lround((sy[0] + sy[1] + sy[2]) / 3.0));
            if (px < 1 || py < 1 || px >= e.buffers.width - 1 || py >= e.buffers.height - 1) continue;

            // The reference: the nearest triangle whose inside (with a margin, so no
            // edge pixel is judged) the ray through the pixel meets.
            int32_t nearest = -1;
            double nearestDepth = 1e30, secondDepth = 1e30;
            bool onEdge = false;
            for (int32_t u = 0; u < m.triangleCount; ++u) {
                Vec3 w[3];
                double wx[3], wy[3];
                bool usable = true;
                for (int k = 0; k < 3; ++k) {
                    w[k] = cameraSpace(drawn, m.vertices[m.corner[u].v[k]]);
                    usable = usable && w[k].z >= 1.0f;
                    screenOf(drawn, w[k], wx[k], wy[k]);
                }
                if (!usable) continue;
                const double area = (wx[1] - wx[0]) * (wy[2] - wy[0]) - (wx[2] - wx[0]) * (wy[1] - wy[0]);
                if (std::fabs(area) < 1.0) continue;
                // Barycentric weights, and the pixel's distance from each edge in pixels.
                double b[3], edge = 1e30;
                for (int k = 0; k < 3; ++k) {
                    const int i = (k + 1) % 3, j = (k + 2) % 3;
                    b[k] = ((wx[j] - wx[i]) * (py - wy[i]) - (px - wx[i]) * (wy[j] - wy[i])) / area;
                    edge = std::min(edge, b[k] * std::fabs(area) / std::hypot(wx[j] - wx[i], wy[j] - wy[i]));
                }
                // The fill rounds the corners to whole pixels: a pixel within two
                // pixels of an edge is not judged.
                if (edge < -2.0) continue;
                if (edge < 2.0) {
                    onEdge = true;
                    continue;
                }
                // Depth along the ray: linear in the screen for the parallel
                // projection, its reciprocal linear in perspective.
                double depth;
                if (drawn.orthographic)
                    depth = b[0] * w[0].z + b[1] * w[1].z + b[2] * w[2].z;
                else
                    depth = 1.0 / (b[0] / w[0].z + b[1] / w[1].z + b[2] / w[2].z);
                if (depth < nearestDepth) {
                    secondDepth = nearestDepth;
                    nearestDepth = depth;
                    nearest = u;
                } else {
                    secondDepth = std::min(secondDepth, depth);
                }
            }
            if (nearest != tri || onEdge || secondDepth - nearestDepth < 0.5) continue;
            ++checked[ortho ? 1 : 0];

            clearSelection(m);
            rectanglePick(e.buffers, e.camera, m, options, PickRectangle{px, py, px, py}, true);
            for (int32_t u = 0; u < m.triangleCount; ++u)
                EXPECT_EQ((m.attr[u] & kSelectedBit) != 0, u == tri) << "triangle " << u << " at " << px << ", " << py;

            // The surface point under the pixel, from the depth the frame drew there.
            renderStep(e.buffers, cam, m, options, e.backdrop, false);
            const float d = e.buffers.depth[static_cast<size_t>(py) * e.buffers.width + px];
            const Vec3 q = unprojectMouse(cam, px, py, d, options.drawdepth, true);
            double qx, qy;
            screenOf(cam, cameraSpace(cam, q), qx, qy);
            EXPECT_NEAR(qx, px, 0.05) << (ortho ? "parallel" : "perspective");
            EXPECT_NEAR(qy, py, 0.05) << (ortho ? "parallel" : "perspective");
            // The depth is the fill's, from corners rounded to whole pixels.
            EXPECT_NEAR(cameraSpace(cam, q).z, nearestDepth, 0.03 * nearestDepth);
        }
    }
    EXPECT_GT(checked[0], 40);
    EXPECT_GT(checked[1], 40);
}

}  // namespace
