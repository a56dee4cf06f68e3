// Screenshot names and files. The picture is encoded once; a name found taken,
// even by a file that appears while this one is written, is skipped over.
#include "render/screenshot.h"

#include <vector>

#include "model/bmp_file.h"
#include "model/file_io.h"
#include "render/rasterizer.h"

namespace {

// Counters whose first letter would go past '~': names stay printable ASCII.
constexpr int32_t kCounterLimit = ('~' - 'A' + 1) * 256;

}  // namespace

std::string screenshotName(int32_t counter) {
    std::string name = "imageAAA.bmp";
    name[5] = static_cast<char>(65 + (counter >> 8));
    name[6] = static_cast<char>(65 + ((counter >> 4) & 15));
    name[7] = static_cast<char>(65 + (counter & 15));
    return name;
}

Status saveScreenshot(const RenderBuffers& buffers, int32_t& counter) {
    std::vector<uint8_t> file;
    writeBmp24(buffers.colour, buffers.width, buffers.height, file);
    for (; counter >= 0 && counter < kCounterLimit; ++counter) {
        const std::string name = screenshotName(counter);
        if (nameTaken(name)) continue;
        switch (createNewFile(name, file)) {
            case NewFile::Created: ++counter; return Status::ScreenshotSaved;
            case NewFile::Exists: continue;  // taken since the check: on to the next name
            case NewFile::Failed: return Status::CantOpenFile;
        }
    }
    return Status::CantOpenFile;
}
