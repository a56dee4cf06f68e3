// Fuzz target for what follows a load: any bytes are opened as the editor opens a
// model file (KV by its magic, else STL), and the accepted model is drawn with
// options chosen from the input, then picked by area, triangle and vertex, so
// that coordinates such as NaN, infinities or huge values in a file can never
// lead the renderer out of bounds.
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz_support.h"
#include "model/kv_file.h"
#include "model/status.h"
#include "model/stl_file.h"
#include "render/camera.h"
#include "render/rasterizer.h"
#include "tools/picking.h"
#include "ui/values.h"

namespace {

constexpr int32_t kWidth = 48;
constexpr int32_t kHeight = 36;

// FNV-1a of the input: the drawing options, independent of where bytes sit.
uint32_t inputHash(std::span<const uint8_t> file) {
    uint32_t h = 2166136261u;
    for (uint8_t b : file) h = (h ^ b) * 16777619u;
    return h;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> file(data, size);
    Model m = fuzz::freshModel();
    bool modelColours = false;
    if (hasKvMagic(file)) {
        const std::optional<KvLayout> layout = checkKv(file);
        if (!layout) return 0;
        commitKv(m, modelColours, file, *layout);
    } else {
        const Status status = importStl(m, file, nullptr);
        if (status != Status::FileLoaded) return 0;
    }
    fuzz::checkTables(m);
    computeNormals(m);

    RenderBuffers buffers;
    initRenderBuffers(buffers, kWidth, kHeight);
    Camera camera;
    initCamera(camera, kWidth, kHeight, 1.0f);
    Values values;
    initValues(values);
    Backdrop backdrop;
    renderStep(buffers, camera, m, renderOptions(values), backdrop, false);

    // Again with the options and a view taken from the input: stereo, wireframe,
    // vertex dots, back faces, model colours, hidden selection and a turned camera.
    const uint32_t h = inputHash(file);
    values.optionFlags = h & ((1u << 22) - 1);
    setOption(values, Flag::ModelColors, modelColours);
    camera.cxy = static_cast<float>(h >> 22 & 7) * 0.9f;
    camera.cyz = static_cast<float>(h >> 25 & 7) * 0.9f;
    camera.distance = (h >> 28 & 1) != 0 ? 1.0f : 250.0f;
    renderStep(buffers, camera, m, renderOptions(values), backdrop, (h >> 29) != 0);
    idPickPass(buffers, camera, m, renderOptions(values));
    areaPickPass(buffers, camera, m, renderOptions(values));
    fuzz::checkTables(m);

    // The vertex picks that the loop runs on every mouse move use the same table.
    const int32_t mouseX = static_cast<int32_t>(h % kWidth), mouseY = static_cast<int32_t>(h / kWidth % kHeight);
    int32_t pick = -1;
    nearestVertex(m, camera, mouseX, mouseY, 1000000.0f, pick);
    FUZZ_CHECK(pick >= -1 && pick < m.vertexCount);
    int32_t picks[3] = {7, 7, 7};  // all -1 when the model has no vertices
    nearestThree(m, camera, mouseX, mouseY, 1000000.0f, picks);
    for (int32_t p : picks) FUZZ_CHECK(p >= -1 && p < m.vertexCount);
    return 0;
}
