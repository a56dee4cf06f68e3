// The picture does not depend on the number of render threads: random scenes drawn
// with one thread and with several give the same colour and depth buffers, bit for
// bit, in every drawing pass and option the threads take part in.
#include "render/rasterizer.h"
#include "ui/values.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <iterator>
#include <limits>
#include <random>
#include <vector>

namespace {

// A model of many small triangles (as in a dense mesh) mixed with large ones, some
// reaching far above and beside the buffers, some with a corner nearer than depth
// 1 or at a NaN position, random normals, colours and selection.
Model randomModel(std::mt19937& random, int triangles) {
    auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); };
    Model m;
    for (int t = 0; t < triangles; ++t) {
        const int kind = static_cast<int>(random() % 16);
        const float cx = uniform(-10, 90), cy = uniform(-10, 70);
        for (int k = 0; k < 3; ++k) {
            Vec3 p;
            if (kind == 0) {
                p = {uniform(-300, 300), uniform(-200000, 300), uniform(1, 50)};  // tall, from far above
            } else if (kind == 1) {
                p = {uniform(-100, 180), uniform(-60, 120), uniform(1, 50)};  // large
            } else {
                const float size = kind == 2 ? 6.0f : 1.5f;
                p = {cx + uniform(-size, size), cy + uniform(-size, size), uniform(1, 50)};
            }
            if (kind == 3 && k == 1) p.z = 0.5f;  // in front of the near limit
            if (kind == 4 && k == 2) p.x = std::numeric_limits<float>::quiet_NaN();
            if (kind == 5 && k == 0) p.y = std::nearbyint(p.y) + 0.5f;  // a half: rounds to even
            m.vertices.push_back(p);
            m.projected.push_back(p);
            m.vertexMark.push_back(0);
            ++m.vertexCount;
        }
        const int32_t v = m.vertexCount - 3;
        // Shared corners as in a mesh: now and then reuse the previous triangle's.
        const int32_t first = (t > 0 && random() % 3 == 0) ? v - 2 : v;
        m.corner.push_back(TriCorners{{first, v + 1, v + 2}});
        const Vec3 n{uniform(-1, 1), uniform(-1, 1), uniform(-1, 1)};
        m.normal.push_back(n);
        m.attr.push_back(static_cast<uint8_t>(random() % 8 == 0 ? kSelectedBit : 0));
        m.colour.push_back(static_cast<ColourWord>(random() & 0x7FFF));
        ++m.triangleCount;
    }
    return m;
}

struct Drawn {
    std::vector<uint32_t> colour;
    std::vector<float> depth;
};

std::vector<uint32_t> depthBits(const std::vector<float>& depth) {
    std::vector<uint32_t> bits;
    for (const float d : depth) bits.push_back(std::bit_cast<uint32_t>(d));
    return bits;
}

TEST(RenderThreads, EveryThreadCountDrawsTheSamePicture) {
    std::mt19937 random(20240613);
    for (int scene = 0; scene < 24; ++scene) {
        Model model = randomModel(random, 1500 + scene * 40);
        Values values;
        initValues(values);
        setOption(values, Flag::Backface, scene % 3 == 1);
        setOption(values, Flag::ModelColors, scene % 2 == 1);
        setOption(values, Flag::HideSelected, scene % 4 == 2);
        setOption(values, Flag::QuickRender, scene % 5 != 3);
        RenderOptions options = renderOptions(values);
        options.lxy = 0.3f * static_cast<float>(scene);
        options.lyz = 0.2f;
        Camera camera;
        initCamera(camera, 96, 64, 1.0f);
        camera.cxy = 0.1f * static_cast<float>(scene);
        camera.cyz = 0.7f;
        // Odd heights and a narrowed window.
        const int height = 64 - scene % 3;
        std::vector<Drawn> drawn;
        for (const int threads : {1, 2, 3, 8}) {
            RenderBuffers buf;
            initRenderBuffers(buf, 96, height);
            setRenderThreads(buf, threads);
            std::fill(buf.colour.begin(), buf.colour.end(), 0u);
            std::fill(buf.depth.begin(), buf.depth.end(), 1.0f / options.drawdepth);
            beginRedraw(camera, options.lxy, options.lyz);
            camera.centreX = 0;
            camera.centreY = 0;
            if (scene % 4 == 3) {
                buf.clipLeft = 7;
                buf.clipRight = 80;
                buf.clipTop = 5;
                buf.clipBottom = 50;
            }
            if (scene % 6 == 5)
                idPickPass(buf, camera, model, options);
            else
                trianglePass(buf, camera, model, options);
            drawn.push_back({buf.colour, buf.depth});
        }
        for (size_t i = 1; i < drawn.size(); ++i) {
            EXPECT_EQ(drawn[i].colour, drawn[0].colour) << "scene " << scene << ", run " << i;
            EXPECT_EQ(depthBits(drawn[i].depth), depthBits(drawn[0].depth)) << "scene " << scene << ", run " << i;
        }
    }
}

// The whole render step (clear, transform, grid, triangles) of a turned model, also
// as a stereo pair.
TEST(RenderThreads, RenderStepIsTheSameWithOneAndTwoThreads) {
    std::mt19937 random(7);
    Model model = randomModel(random, 5000);
    for (int32_t v = 0; v < model.vertexCount; ++v) {
        Vec3& p = model.vertices[v];
        p = {p.x - 40.0f, std::fmod(p.y, 100.0f) - 30.0f, p.z * 2.0f};
    }
    for (const bool stereo : {false, true}) {
        Values values;
        initValues(values);
        setOption(values, Flag::StereoView, stereo);
        Backdrop backdrop;
        std::vector<Drawn> drawn;
        for (const int threads : {1, 2}) {
            RenderBuffers buf;
            initRenderBuffers(buf, 200, 150);
            setRenderThreads(buf, threads);
            Camera camera;
            initCamera(camera, 200, 150, 1.0f);
            camera.distance = 120.0f;
            renderStep(buf, camera, model, renderOptions(values), backdrop, false);
            drawn.push_back({buf.colour, buf.depth});
        }
        EXPECT_EQ(drawn[1].colour, drawn[0].colour) << stereo;
        EXPECT_EQ(depthBits(drawn[1].depth), depthBits(drawn[0].depth)) << stereo;
    }
}

// Many threads, each with a run of triangles of its own: the same triangles appear
// twice, far apart in the model and in another colour, so that every pixel they
// cover sees two equal depths from different threads; the first drawn must stay.
// The buffers hold a picture before the pass (as the grid or a backdrop leaves one).
TEST(RenderThreads, EqualDepthsFromDifferentThreadsKeepTheFirstDrawn) {
    std::mt19937 random(99);
    Model model = randomModel(random, 6000);
    const int32_t half = model.triangleCount;
    for (int32_t t = 0; t < half; ++t) {
        model.corner.push_back(model.corner[t]);
        model.normal.push_back(model.normal[t]);
        model.attr.push_back(model.attr[t]);
        model.colour.push_back(static_cast<ColourWord>(model.colour[t] ^ 0x5555));
        ++model.triangleCount;
    }
    Values values;
    initValues(values);
    setOption(values, Flag::ModelColors, true);
    const RenderOptions options = renderOptions(values);
    Camera camera;
    initCamera(camera, 96, 64, 1.0f);
    beginRedraw(camera, options.lxy, options.lyz);
    camera.centreX = 0;
    camera.centreY = 0;
    std::vector<Drawn> drawn;
    for (const int threads : {1, 2, 3, 8}) {
        RenderBuffers buf;
        initRenderBuffers(buf, 96, 64);
        setRenderThreads(buf, threads);
        for (size_t i = 0; i < buf.colour.size(); ++i) {
            buf.colour[i] = static_cast<uint32_t>(i * 2654435761u) & 0xFFFFFFu;
            buf.depth[i] = (i % 7 == 0) ? 0.5f : 1.0f / options.drawdepth;
        }
        trianglePass(buf, camera, model, options);
        drawn.push_back({buf.colour, buf.depth});
    }
    for (size_t i = 1; i < drawn.size(); ++i) {
        EXPECT_EQ(drawn[i].colour, drawn[0].colour) << "run " << i;
        EXPECT_EQ(depthBits(drawn[i].depth), depthBits(drawn[0].depth)) << "run " << i;
    }
}

// Frames in a row on the same buffers, so that every frame after the first splits
// the triangles by the work measured in the one before, also when that frame was
// drawn differently (another angle, the hidden half shown): with one, two and three
// threads, every frame is the one-thread picture, bit for bit. Half of the model is
// hidden or moved off the buffers, as one run of the triangle order, so that the
// runs are far from even in count.
TEST(RenderThreads, SplitByTheLastFramesWorkDrawsTheSamePicture) {
    enum Scene { HalfHidden, HalfOffScreen, Both };
    for (const Scene scene : {HalfHidden, HalfOffScreen, Both}) {
        std::mt19937 random(31 + scene);
        Model model = randomModel(random, 12000);
        const int32_t half = model.triangleCount / 2;
        if (scene != HalfOffScreen) {
            for (int32_t t = 0; t < half; ++t) model.attr[t] |= kSelectedBit;
        }
        if (scene != HalfHidden) {
            // The corners of the later half (their rows follow the earlier half's).
            for (int32_t v = model.corner[half].v[1]; v < model.vertexCount; ++v) {
                model.vertices[v].x += 500.0f;
                model.projected[v].x += 500.0f;
            }
        }
        struct Frame {
            float turn;
            bool hideSelected;
        };
        const Frame frames[] = {{0.0f, true}, {0.0f, true}, {0.05f, true}, {0.05f, false}, {0.05f, true}};
        std::vector<std::vector<Drawn>> drawn(std::size(frames));
        int64_t firstRunFilled = 0, secondRunFilled = 0;
        for (const int threads : {1, 2, 3}) {
            RenderBuffers buf;
            initRenderBuffers(buf, 96, 64);
            setRenderThreads(buf, threads);
            for (size_t f = 0; f < std::size(frames); ++f) {
                Values values;
                initValues(values);
                setOption(values, Flag::HideSelected, frames[f].hideSelected);
                const RenderOptions options = renderOptions(values);
                Camera camera;
                initCamera(camera, 96, 64, 1.0f);
                camera.cxy = frames[f].turn;
                beginRedraw(camera, options.lxy, options.lyz);
                camera.centreX = 0;
                camera.centreY = 0;
                std::fill(buf.colour.begin(), buf.colour.end(), 0u);
                std::fill(buf.depth.begin(), buf.depth.end(), 1.0f / options.drawdepth);
                trianglePass(buf, camera, model, options);
                drawn[f].push_back({buf.colour, buf.depth});
                if (threads == 2 && f == 1) {
                    firstRunFilled = buf.lastSplit.filled[0];
                    secondRunFilled = buf.lastSplit.filled[1];
                }
            }
        }
        for (size_t f = 0; f < std::size(frames); ++f) {
            for (size_t i = 1; i < drawn[f].size(); ++i) {
                EXPECT_EQ(drawn[f][i].colour, drawn[f][0].colour) << "scene " << scene << ", frame " << f;
                EXPECT_EQ(depthBits(drawn[f][i].depth), depthBits(drawn[f][0].depth))
                    << "scene " << scene << ", frame " << f;
            }
        }
        // Split by count, one of the two runs would fill nothing (with both halves
        // gone there is nothing to share).
        if (scene != Both) {
            EXPECT_GT(firstRunFilled * 3, secondRunFilled) << "scene " << scene;
            EXPECT_GT(secondRunFilled * 3, firstRunFilled) << "scene " << scene;
        }
    }
}

// Appends a UV sphere of `stacks` rings, drawn straight from its projected rows:
// centre (cx, cy) on screen at depth cz, radius r, tilted so that its near and far
// sides alternate along the triangle order, in `colour`.
void appendSphere(Model& m, int32_t stacks, float cx, float cy, float cz, float r, ColourWord colour) {
    const int32_t slices = 2 * stacks, first = m.vertexCount;
    auto addVertex = [&](double theta, double phi) {
        const double x = std::sin(theta) * std::cos(phi), y = std::sin(theta) * std::sin(phi), z = std::cos(theta);
        const double c = std::cos(1.1), s = std::sin(1.1);
        const Vec3 p{cx + r * static_cast<float>(x), cy + r * static_cast<float>(y * c - z * s),
                     cz + r * static_cast<float>(y * s + z * c)};
        m.vertices.push_back(p);
        m.projected.push_back(p);
        m.vertexMark.push_back(0);
        ++m.vertexCount;
    };
    for (int32_t i = 0; i <= stacks; ++i)
        for (int32_t j = 0; j < slices; ++j) addVertex(3.14159265 * i / stacks, 2 * 3.14159265 * j / slices);
    auto at = [&](int32_t i, int32_t j) { return first + i * slices + j % slices; };
    auto add = [&](int32_t a, int32_t b, int32_t c) {
        m.corner.push_back(TriCorners{{a, b, c}});
        m.normal.push_back(Vec3{0.0f, 0.0f, -1.0f});
        m.attr.push_back(0);
        m.colour.push_back(colour);
        ++m.triangleCount;
    };
    for (int32_t i = 0; i < stacks; ++i) {
        for (int32_t j = 0; j < slices; ++j) {
            add(at(i, j), at(i + 1, j), at(i + 1, j + 1));
            add(at(i, j), at(i + 1, j + 1), at(i, j + 1));
        }
    }
}

// Appends a slightly tilted grid of cols x rows cells of one pixel and a bit, over the
// buffers, with the depths of its rows scaled by `scale`, in `colour`.
void appendGrid(Model& m, int32_t cols, int32_t rows, float scale, ColourWord colour) {
    const int32_t first = m.vertexCount;
    for (int32_t i = 0; i <= rows; ++i) {
        for (int32_t j = 0; j <= cols; ++j) {
            const float x = 2.3f + 1.37f * static_cast<float>(j), y = 1.7f + 1.21f * static_cast<float>(i);
            const Vec3 p{x, y, (30.0f + 0.00011f * x + 0.00007f * y) * scale};
            m.vertices.push_back(p);
            m.projected.push_back(p);
            m.vertexMark.push_back(0);
            ++m.vertexCount;
        }
    }
    auto at = [&](int32_t i, int32_t j) { return first + i * (cols + 1) + j; };
    for (int32_t i = 0; i < rows; ++i) {
        for (int32_t j = 0; j < cols; ++j) {
            for (const TriCorners k : {TriCorners{{at(i, j), at(i + 1, j), at(i + 1, j + 1)}},
                                       TriCorners{{at(i, j), at(i + 1, j + 1), at(i, j + 1)}}}) {
                m.corner.push_back(k);
                m.normal.push_back(Vec3{0.0f, 0.0f, -1.0f});
                m.attr.push_back(0);
                m.colour.push_back(colour);
                ++m.triangleCount;
            }
        }
    }
}

// Blocks of a dense mesh drawn behind what is already drawn are skipped whole; the
// picture must stay that of filling every triangle. Three spheres a few units in
// the last place of depth apart, each hiding its own far side and the others in
// part, are drawn as they are and with a triangle behind the draw depth every few
// triangles: it covers the whole window, so no block's box is small enough to be
// skipped, and it can win no pixel, so the picture is the one without skipping.
// Then a slightly tilted grid drawn again a few units in the last place nearer, equal and
// farther: only the nearer copy may show through.
TEST(RenderThreads, BlocksSkippedBehindTheDrawnDepthLeaveThePictureUnchanged) {
    for (const bool orthographic : {false, true}) {
        Model model;
        const float depths[] = {40.0f, 40.0f * (1.0f + 0x1p-22f), 40.0f * (1.0f - 0x1p-22f)};
        for (int32_t copy = 0; copy < 3; ++copy)
            appendSphere(model, 40, 47.3f, 31.6f, depths[copy], 25.0f, static_cast<ColourWord>(0x1234 + 0x777 * copy));
        const float scales[] = {1.0f, 1.0f + 0x1p-21f, 1.0f, 1.0f - 0x1p-21f, 1.0f - 0x1p-23f};
        for (int32_t copy = 0; copy < 5; ++copy)
            appendGrid(model, 64, 48, scales[copy], static_cast<ColourWord>(0x0421 * (copy + 3)));
        Model blocked = model;
        blocked.corner.clear();
        blocked.normal.clear();
        blocked.attr.clear();
        blocked.colour.clear();
        blocked.triangleCount = 0;
        const int32_t far = blocked.vertexCount;
        for (const Vec3 p : {Vec3{-10, -10, 1e7f}, Vec3{300, -10, 1e7f}, Vec3{-10, 300, 1e7f}}) {
            blocked.vertices.push_back(p);
            blocked.projected.push_back(p);
            blocked.vertexMark.push_back(0);
            ++blocked.vertexCount;
        }
        for (int32_t t = 0; t < model.triangleCount; ++t) {
            if (t % 16 == 0) {
                blocked.corner.push_back(TriCorners{{far, far + 1, far + 2}});
                blocked.normal.push_back(Vec3{0.0f, 0.0f, -1.0f});
                blocked.attr.push_back(0);
                blocked.colour.push_back(0x7C00);
                ++blocked.triangleCount;
            }
            blocked.corner.push_back(model.corner[t]);
            blocked.normal.push_back(model.normal[t]);
            blocked.attr.push_back(model.attr[t]);
            blocked.colour.push_back(model.colour[t]);
            ++blocked.triangleCount;
        }
        Values values;
        initValues(values);
        setOption(values, Flag::ModelColors, true);
        setOption(values, Flag::Orthographic, orthographic);
        const RenderOptions options = renderOptions(values);
        Camera camera;
        initCamera(camera, 96, 64, 1.0f);
        camera.orthographic = orthographic;
        beginRedraw(camera, options.lxy, options.lyz);
        camera.centreX = 0;
        camera.centreY = 0;
        for (const int threads : {1, 2}) {
            std::vector<Drawn> drawn;
            int64_t filled = 0;
            for (const Model* m : {&model, &blocked}) {
                RenderBuffers buf;
                initRenderBuffers(buf, 96, 64);
                setRenderThreads(buf, threads);
                std::fill(buf.colour.begin(), buf.colour.end(), 0u);
                std::fill(buf.depth.begin(), buf.depth.end(), depthValue(camera, options.drawdepth));
                trianglePass(buf, camera, *m, options);
                drawn.push_back({buf.colour, buf.depth});
                if (m == &model) filled = buf.lastSplit.filled[0] + buf.lastSplit.filled[1];
            }
            EXPECT_EQ(drawn[0].colour, drawn[1].colour) << orthographic << " " << threads;
            EXPECT_EQ(depthBits(drawn[0].depth), depthBits(drawn[1].depth)) << orthographic << " " << threads;
            // Every triangle reaches the window: the blocks behind were skipped.
            if (threads == 2) { EXPECT_LT(filled, model.triangleCount) << orthographic; }
        }
    }
}

}  // namespace
