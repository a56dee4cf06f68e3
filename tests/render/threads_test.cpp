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

}  // namespace
