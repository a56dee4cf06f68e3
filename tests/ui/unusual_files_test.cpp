// The file commands driven by keys through the frame loop on names that are not
// plain files, and on files that promise more than they hold or hold a kind the
// readers do not take: the message each shows, saves that never put a plain file
// in place of a pipe or a device, loads that never wait for a pipe's writer, and
// reads and memory bounded by what the file really holds.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

#include "app/loop.h"
#include "model/test_files.h"
#include "platform/keys.h"
#include "screen_reading.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using memdisplay::pushKey;
using memdisplay::pushText;
using screen::showsText;
using testfiles::bmpHeader;

constexpr uint32_t kBlack = 0x000000, kStatus = 0x80C080;
constexpr const char* kCantOpen = "Error: can't open file   ";
constexpr const char* kInvalid = "Error: invalid file      ";
constexpr const char* kNotKv = "Error: not an KV file    ";
constexpr const char* kLoaded = "File loaded.             ";

enum class FileCommand { SaveAs, ExportStl, SavePart, Open, LoadPart, LoadBackdrop };

const char* commandName(FileCommand c) {
    switch (c) {
        case FileCommand::SaveAs: return "save As";
        case FileCommand::ExportStl: return "exPort stl";
        case FileCommand::SavePart: return "save To file";
        case FileCommand::Open: return "Open";
        case FileCommand::LoadPart: return "Load part from";
        case FileCommand::LoadBackdrop: return "lOad backdrop";
    }
    return "?";
}

struct FileSession {
    TempDir dir;
    InDirectory inside{dir.path};
    TestEditor t;
    Editor& e = t.editor;
    Display& d = t.display;

    // The command from its menu, as a user reaches it, answered with `name`.
    void give(FileCommand command, const std::string& name) {
        switch (command) {
            case FileCommand::SaveAs:
            case FileCommand::ExportStl:
                openFileMenu(d);
                pushKey(d, command == FileCommand::SaveAs ? "a" : "p");
                break;
            case FileCommand::SavePart:
                pushKey(d, Key::kF6);  // everything selected
                pressAlt(d);
                pushKey(d, Key::kF4);  // "Actions"
                pushKey(d, "t");
                break;
            case FileCommand::Open:
                openFileMenu(d);
                pushKey(d, "o");
                pushKey(d, "e");  // "filename Entry"
                break;
            case FileCommand::LoadPart:
                pressAlt(d);
                pushKey(d, Key::kRight);  // "  Edit"
                pushKey(d, Key::kDown);
                pushKey(d, "l");
                break;
            case FileCommand::LoadBackdrop:
                pressAlt(d);
                pushKey(d, "v");
                pushKey(d, "o");
                break;
        }
        pushText(d, name + "\r");
        runLoop(e);
    }
    testing::AssertionResult says(const char* message) { return showsText(d, 23, 1, message, kStatus, kBlack); }
};

// Watches a named pipe for a reader: a writer is opened (without waiting) as soon
// as someone has the pipe open for reading, which also ends a read that was
// waiting for a writer, so a faulty load is caught instead of hanging the test.
class PipeWatch {
public:
    explicit PipeWatch(std::string path) : path_(std::move(path)), thread_([this] { watch(); }) {}
    ~PipeWatch() {
        stop_ = true;
        thread_.join();
    }
    bool sawReader() const { return sawReader_; }

private:
    void watch() {
        while (!stop_) {
            const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                sawReader_ = true;
                ::close(fd);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    std::string path_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> sawReader_{false};
    std::thread thread_;
};

enum class Special { Pipe, LinkToPipe, Device, LinkToDevice };

// Makes `name` (and, for a link, the "target" it leads to) in the working
// directory; false where this process may not make device nodes.
bool makeSpecial(Special kind, const std::string& name) {
    const bool link = kind == Special::LinkToPipe || kind == Special::LinkToDevice;
    const std::string node = link ? "target" : name;
    const bool pipe = kind == Special::Pipe || kind == Special::LinkToPipe;
    const int made = pipe ? ::mkfifo(node.c_str(), 0666) : ::mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3));
    if (made != 0) return false;
    if (link) fs::create_symlink(node, name);
    return true;
}

TEST(UnusualFiles, SavesOntoPipesAndDevicesAreRefusedAndLeaveThem) {
    const struct {
        FileCommand command;
        Special target;
    } cases[] = {
        {FileCommand::SaveAs, Special::Pipe},         {FileCommand::ExportStl, Special::Pipe},
        {FileCommand::SavePart, Special::Pipe},       {FileCommand::SaveAs, Special::LinkToPipe},
        {FileCommand::SavePart, Special::LinkToPipe}, {FileCommand::ExportStl, Special::Device},
        {FileCommand::SaveAs, Special::LinkToDevice},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << commandName(c.command) << " onto kind " << static_cast<int>(c.target));
        FileSession s;
        if (!makeSpecial(c.target, "out.kv")) {
            ASSERT_TRUE(c.target == Special::Device || c.target == Special::LinkToDevice);
            continue;  // no device nodes for this user
        }
        const fs::file_type kind = fs::status("out.kv").type();
        s.give(c.command, "out.kv");
        EXPECT_TRUE(s.says(kCantOpen));
        EXPECT_EQ(fs::status("out.kv").type(), kind) << "the pipe or device is still there";
        const bool link = c.target == Special::LinkToPipe || c.target == Special::LinkToDevice;
        EXPECT_EQ(fs::is_symlink("out.kv"), link);
        EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), link ? 2 : 1)
            << "no temporary file left";
    }
}

TEST(UnusualFiles, LoadsRefuseAPipeWithoutWaitingForAWriter) {
    const struct {
        FileCommand command;
        Special source;
    } cases[] = {
        {FileCommand::Open, Special::Pipe},
        {FileCommand::LoadPart, Special::Pipe},
        {FileCommand::LoadBackdrop, Special::Pipe},
        {FileCommand::Open, Special::LinkToPipe},
        {FileCommand::LoadBackdrop, Special::LinkToPipe},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << commandName(c.command) << " from kind " << static_cast<int>(c.source));
        FileSession s;
        ASSERT_TRUE(makeSpecial(c.source, "in.kv"));
        {
            const PipeWatch watch(c.source == Special::Pipe ? "in.kv" : "target");
            s.give(c.command, "in.kv");
            EXPECT_FALSE(watch.sawReader()) << "the pipe was opened, so the load would wait for a writer";
        }
        EXPECT_TRUE(s.says(kCantOpen));
        EXPECT_EQ(s.e.model.vertexCount, 9) << "the start-up model is kept";
        EXPECT_EQ(s.e.currentFileName, "default.kv");
        EXPECT_FALSE(s.e.backdrop.loaded);
    }
}

// The bytes this process has read from files so far.
uint64_t bytesRead() {
    std::ifstream io("/proc/self/io");
    std::string key;
    uint64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:") return value;
    return 0;
}

// `head`, then zeros (a hole, no disk space) up to `length` bytes.
void writeSparse(const std::string& name, const std::vector<uint8_t>& head, uint64_t length) {
    std::ofstream(name, std::ios::binary)
        .write(reinterpret_cast<const char*>(head.data()), static_cast<std::streamsize>(head.size()));
    fs::resize_file(name, std::max<uint64_t>(length, head.size()));
}

std::vector<uint8_t> withPixels(std::vector<uint8_t> header, size_t bytes) {
    header.resize(header.size() + bytes, 0x5A);
    return header;
}

TEST(UnusualFiles, HeadersAreCheckedBeforeTheBodyIsReadOrRoomMade) {
    constexpr uint64_t kBig = uint64_t{64} << 20;
    constexpr uint64_t kSmall = 1 << 20;                     // far more than any header takes
    std::vector<uint8_t> korvCounts = {'K', 'O', 'R', 'V'};  // counts a 64 MB file cannot hold
    korvCounts.resize(20, 0);
    bytes::storeI32(korvCounts.data() + 4, 3000000);
    bytes::storeI32(korvCounts.data() + 8, 3000000);
    bytes::storeI32(korvCounts.data() + 16, 1);
    const struct {
        const char* what;
        FileCommand command;
        std::vector<uint8_t> head;
        uint64_t length;
        const char* message;
        uint64_t mostRead;
    } cases[] = {
        {"a 64 MB file that is no picture", FileCommand::LoadBackdrop, {'P', 'K', 3, 4}, kBig, kInvalid, kSmall},
        {"a palette picture over 64 MB", FileCommand::LoadBackdrop, bmpHeader(8192, 8192, 8), kBig, kInvalid, kSmall},
        {"48 bits per pixel", FileCommand::LoadBackdrop, withPixels(bmpHeader(4, 4, 48), 96), 0, kInvalid, kSmall},
        {"17 bits per pixel", FileCommand::LoadBackdrop, withPixels(bmpHeader(4, 4, 17), 64), 0, kInvalid, kSmall},
        {"run-length coded", FileCommand::LoadBackdrop, withPixels(bmpHeader(4, 4, 24, 1), 48), 0, kInvalid, kSmall},
        {"24 bits in bit fields", FileCommand::LoadBackdrop, withPixels(bmpHeader(4, 4, 24, 3), 48), 0, kInvalid,
         kSmall},
        {"16 bits, coded", FileCommand::LoadBackdrop, withPixels(bmpHeader(4, 4, 16, 2), 32), 0, kInvalid, kSmall},
        {"a wrong signature",
         FileCommand::LoadBackdrop,
         {'B', 'N', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         200,
         kInvalid,
         kSmall},
        {"a part whose counts outrun 64 MB", FileCommand::LoadPart, korvCounts, kBig, kInvalid, kSmall},
        {"a 64 MB part that is no KV file", FileCommand::LoadPart, {'P', 'K', 3, 4}, kBig, kNotKv, kSmall},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FileSession s;
        writeSparse("in.bin", c.head, c.length);
        const uint64_t before = bytesRead();
        s.give(c.command, "in.bin");
        EXPECT_LT(bytesRead() - before, c.mostRead) << "the file was read beyond its header";
        EXPECT_TRUE(s.says(c.message));
        EXPECT_FALSE(s.e.backdrop.loaded);
        EXPECT_EQ(s.e.model.vertexCount, 9);
    }
}

TEST(UnusualFiles, ABackdropTakesRoomOnlyForTheRowsItsFileHolds) {
    // An 8192 x 8192 header with 46 bytes of pixels: one row, the picture's
    // bottom one, part black; the top-left corner on the screen is all black.
    FileSession s;
    for (int flag : {Flag::ShowGrid, Flag::ShowTris, Flag::ShowLines}) setOption(s.e.values, flag, false);
    writeSparse("huge.bmp", withPixels(bmpHeader(8192, 8192, 24), 46), 0);
    s.give(FileCommand::LoadBackdrop, "huge.bmp");
    EXPECT_TRUE(s.says(kLoaded));
    ASSERT_TRUE(s.e.backdrop.loaded);
    EXPECT_LE(s.e.backdrop.pixels.capacity(), size_t{8192}) << "room for the one row the file reaches";
    EXPECT_TRUE(std::all_of(s.e.buffers.colour.begin(), s.e.buffers.colour.end(), [](uint32_t c) { return c == 0; }));
}

}  // namespace
