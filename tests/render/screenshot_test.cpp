// Screenshot files: the counted names, skipping names already taken, and a file
// that cannot be written in full leaving nothing behind and the counter where it was.
#include "render/screenshot.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>

#include "model/file_io.h"
#include "render/rasterizer.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> entries(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(Screenshot, NamesCountInThreeLettersOfSixteen) {
    const struct {
        int32_t counter;
        const char* name;
    } cases[] = {{0, "imageAAA.bmp"},  {1, "imageAAB.bmp"},   {15, "imageAAP.bmp"},
                 {16, "imageABA.bmp"}, {255, "imageAPP.bmp"}, {256, "imageBAA.bmp"}};
    for (const auto& c : cases) EXPECT_EQ(screenshotName(c.counter), c.name);
}

struct ScreenshotFiles : testing::Test {
    TempDir dir;
    InDirectory inside{dir.path};
    RenderBuffers buffers;
    void SetUp() override {
        initRenderBuffers(buffers, 6, 5);
        for (size_t i = 0; i < buffers.colour.size(); ++i) buffers.colour[i] = static_cast<uint32_t>(i * 0x030201);
    }
};

TEST_F(ScreenshotFiles, TakenNamesAreSkippedAndNeverReplaced) {
    std::ofstream("imageAAA.bmp") << "kept";
    fs::create_directory("imageAAB.bmp");
    fs::create_symlink("nowhere", "imageAAC.bmp");
    int32_t counter = 0;
    EXPECT_EQ(saveScreenshot(buffers, counter), Status::ScreenshotSaved);
    EXPECT_EQ(counter, 4);
    EXPECT_EQ(fs::file_size("imageAAD.bmp"), 54u + 20 * 5);
    EXPECT_EQ(fs::file_size("imageAAA.bmp"), 4u);
    counter = 16;
    EXPECT_EQ(saveScreenshot(buffers, counter), Status::ScreenshotSaved);
    EXPECT_EQ(counter, 17);
    EXPECT_EQ(entries(dir.path), (std::vector<std::string>{"imageAAA.bmp", "imageAAB.bmp", "imageAAC.bmp",
                                                           "imageAAD.bmp", "imageABA.bmp"}));

    // The file appearing between the check and the rename is not replaced either.
    std::ofstream("late.bmp") << "first";
    EXPECT_EQ(createNewFile("late.bmp", std::vector<uint8_t>(10, 1)), NewFile::Exists);
    EXPECT_EQ(fs::file_size("late.bmp"), 5u);
    EXPECT_EQ(entries(dir.path).size(), 6u) << "no temporary file left";
}

TEST_F(ScreenshotFiles, AFailedWriteLeavesNoFileAndKeepsTheCounter) {
    // Files may grow to 60 bytes only: the header goes out, the rows do not.
    signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 60;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    int32_t counter = 2;
    const Status status = saveScreenshot(buffers, counter);
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_EQ(status, Status::CantOpenFile);
    EXPECT_EQ(counter, 2);
    EXPECT_TRUE(entries(dir.path).empty()) << "no partial picture, no temporary file";

    EXPECT_EQ(saveScreenshot(buffers, counter), Status::ScreenshotSaved);
    EXPECT_TRUE(fs::exists("imageAAC.bmp")) << "the next attempt uses the same name";

    // A working directory that has gone: nothing can be created.
    fs::create_directory("gone");
    fs::current_path("gone");
    fs::remove(dir.path / "gone");
    EXPECT_EQ(saveScreenshot(buffers, counter), Status::CantOpenFile);
    EXPECT_EQ(counter, 3);
}

}  // namespace
