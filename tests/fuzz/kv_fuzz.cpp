// Fuzz target for the KV model loader: any bytes go through the check and, when
// accepted, the commit into a start-up model. A refused file must leave the model
// byte for byte as it was; an accepted one must leave only in-range indices and
// save back to bytes that load into the same model.
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz_support.h"
#include "model/kv_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> file(data, size);
    Model m = fuzz::freshModel();
    bool modelColours = (size & 1) != 0;  // either option state, chosen by the input
    const std::vector<uint8_t> before = fuzz::snapshot(m, modelColours);

    const std::optional<KvLayout> layout = checkKv(file);
    if (!layout) {
        FUZZ_CHECK(fuzz::snapshot(m, modelColours) == before);
        return 0;
    }
    FUZZ_CHECK(hasKvMagic(file));
    commitKv(m, modelColours, file, *layout);
    fuzz::checkTables(m);
    FUZZ_CHECK(m.vertexCount == layout->header.vertexCount && m.triangleCount == layout->header.triangleCount &&
               m.lineCount == layout->header.lineCount);
    FUZZ_CHECK(modelColours == (layout->header.colourFlag == 1));

    // What the editor saves loads back into the same model.
    const std::vector<uint8_t> saved = fuzz::snapshot(m, modelColours);
    const std::optional<KvLayout> again = checkKv(saved);
    FUZZ_CHECK(again.has_value());
    Model reloaded = fuzz::freshModel();
    bool reloadedColours = !modelColours;
    commitKv(reloaded, reloadedColours, saved, *again);
    FUZZ_CHECK(reloadedColours == modelColours);
    FUZZ_CHECK(fuzz::snapshot(reloaded, reloadedColours) == saved);
    return 0;
}
