// korven_icon, run at build time: draws the start-up model with the editor's own
// renderer, headless, and writes it as the program's icon in the sizes desktops
// use, OUT/NxN/korven.png. Uses the renderer and the model only; no display.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "model/file_io.h"
#include "model/model.h"
#include "model/png_file.h"
#include "render/backdrop.h"
#include "render/camera.h"
#include "render/rasterizer.h"

namespace {

// Drawn large and averaged down, so that the small sizes get smooth edges.
constexpr int32_t kDrawSize = 1024;
constexpr int32_t kIconSizes[] = {16, 32, 48, 64, 128, 256};

struct Square {
    int32_t left = 0, top = 0, size = 0;
};

// The smallest square, with a margin of 1/16 of its side, around every pixel the
// model covered; covered pixels are those nearer than the cleared depth.
Square coveredSquare(const RenderBuffers& b, float cleared) {
    int32_t x0 = b.width, y0 = b.height, x1 = -1, y1 = -1;
    for (int32_t y = 0; y < b.height; ++y) {
        for (int32_t x = 0; x < b.width; ++x) {
            if (b.depth[static_cast<size_t>(y) * b.width + x] <= cleared) continue;
            x0 = std::min(x0, x);
            x1 = std::max(x1, x);
            y0 = std::min(y0, y);
            y1 = std::max(y1, y);
        }
    }
    if (x1 < 0) return {0, 0, b.width};
    const int32_t side = std::max(x1 - x0, y1 - y0) + 1;
    const int32_t size = side + side / 8;
    return {(x0 + x1 + 1) / 2 - size / 2, (y0 + y1 + 1) / 2 - size / 2, size};
}

// The square averaged down to n x n: each icon pixel takes the draw pixels whose
// centres fall inside it; alpha is the covered share, colour the mean of the
// covered pixels. Pixels outside the drawing count as uncovered.
std::vector<uint32_t> shrink(const RenderBuffers& b, float cleared, const Square& sq, int32_t n) {
    std::vector<uint32_t> out(static_cast<size_t>(n) * n);
    for (int32_t iy = 0; iy < n; ++iy) {
        for (int32_t ix = 0; ix < n; ++ix) {
            const int32_t sx0 = sq.left + ix * sq.size / n, sx1 = sq.left + (ix + 1) * sq.size / n;
            const int32_t sy0 = sq.top + iy * sq.size / n, sy1 = sq.top + (iy + 1) * sq.size / n;
            uint64_t r = 0, g = 0, bl = 0, covered = 0, all = 0;
            for (int32_t y = sy0; y < sy1; ++y) {
                for (int32_t x = sx0; x < sx1; ++x) {
                    ++all;
                    if (x < 0 || y < 0 || x >= b.width || y >= b.height) continue;
                    const size_t at = static_cast<size_t>(y) * b.width + x;
                    if (b.depth[at] <= cleared) continue;
                    const uint32_t c = b.colour[at];
                    r += (c >> 16) & 0xFF;
                    g += (c >> 8) & 0xFF;
                    bl += c & 0xFF;
                    ++covered;
                }
            }
            if (covered == 0) continue;
            const uint32_t alpha = static_cast<uint32_t>((covered * 255 + all / 2) / all);
            out[static_cast<size_t>(iy) * n + ix] = alpha << 24 | static_cast<uint32_t>(r / covered) << 16 |
                                                    static_cast<uint32_t>(g / covered) << 8 |
                                                    static_cast<uint32_t>(bl / covered);
        }
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: korven_icon OUTPUT-FOLDER\n", stderr);
        return 2;
    }
    Model model;
    initModel(model);
    computeNormals(model);
    Camera camera;
    initCamera(camera, kDrawSize, kDrawSize, 1.0f);
    RenderBuffers buffers;
    initRenderBuffers(buffers, kDrawSize, kDrawSize);
    RenderOptions options;
    options.showGrid = false;
    options.showLines = false;    // the thin frame would vanish at the small sizes
    options.quickRender = false;  // lit, as the editor shows it with quick render off
    const float cleared = 1.0f / options.drawdepth;
    renderStep(buffers, camera, model, options, Backdrop{}, false);

    // The start-up view shows the model small: zoom so that it fills the drawing,
    // about the middle of the picture (the pan is in model units, so it is moved
    // by the offset at the old scale), then draw again.
    const Square first = coveredSquare(buffers, cleared);
    const float half = static_cast<float>(kDrawSize / 2);
    camera.panX -= (static_cast<float>(first.left) + static_cast<float>(first.size) / 2 - half) / camera.scaling;
    camera.panY -= (static_cast<float>(first.top) + static_cast<float>(first.size) / 2 - half) / camera.scaling;
    camera.scaling *= static_cast<float>(kDrawSize) / static_cast<float>(first.size);
    renderStep(buffers, camera, model, options, Backdrop{}, false);
    const Square square = coveredSquare(buffers, cleared);
    for (const int32_t n : kIconSizes) {
        const std::vector<uint32_t> pixels = shrink(buffers, cleared, square, n);
        const std::vector<uint8_t> png = writePng(n, n, pixels);
        const std::filesystem::path folder =
            std::filesystem::path(argv[1]) / (std::to_string(n) + "x" + std::to_string(n));
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        const std::string name = (folder / "korven.png").string();
        if (!replaceFile(name, std::span<const uint8_t>(png))) {
            std::fprintf(stderr, "korven_icon: cannot write %s\n", name.c_str());
            return 1;
        }
    }
    return 0;
}
