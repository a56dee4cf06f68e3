// Faults injected under the file writer: this test binary defines the system calls
// a save makes (openat, write, writev, fsync, linkat, renameat), which the linker
// prefers to the C library's; each forwards to the real call unless a fault is
// armed for it. " Save" is then run through the editor with each call failing in
// turn, on both ways a save takes (an unnamed file, or a named temporary where the
// file system has no unnamed files), and with the disk filling up half-way.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>

#include "app/loop.h"
#include "model/kv_file.h"
#include "platform/keys.h"
#include "screen_reading.h"
#include "test_support.h"

namespace {

enum class Call { Open, Write, Fsync, Link, Rename, Count };

// What fails: the `nth` call of a kind (counted from 0 once armed; -1 every call)
// with `error`; a write may first be cut short to `partial` bytes (a disk filling
// up). Unnamed files can be made to look unsupported by the file system.
struct FaultPlan {
    bool armed = false;
    Call call = Call::Count;
    int nth = 0;
    int error = 0;
    bool partialFirst = false;
    bool noUnnamedFiles = false;
    int seen[static_cast<int>(Call::Count)] = {};
};
FaultPlan plan;

// True when this call is to fail (errno set).
bool fails(Call call) {
    if (!plan.armed) return false;
    const int n = plan.seen[static_cast<int>(call)]++;
    if (call != plan.call || (plan.nth >= 0 && n != plan.nth)) return false;
    errno = plan.error;
    return true;
}

template <typename F>
F real(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

int openat(int dirFd, const char* path, int flags, ...) {
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list args;
        va_start(args, flags);
        mode = static_cast<mode_t>(va_arg(args, int));
        va_end(args);
    }
    static const auto next = real<int (*)(int, const char*, int, ...)>("openat");
    if (plan.armed && plan.noUnnamedFiles && (flags & O_TMPFILE) == O_TMPFILE) {
        errno = EOPNOTSUPP;
        return -1;
    }
    if ((flags & (O_WRONLY | O_RDWR)) != 0 && fails(Call::Open)) return -1;
    return next(dirFd, path, flags, mode);
}

ssize_t write(int fd, const void* data, size_t n) {
    static const auto next = real<ssize_t (*)(int, const void*, size_t)>("write");
    if (plan.armed && plan.partialFirst && plan.call == Call::Write && n > 1 &&
        plan.seen[static_cast<int>(Call::Write)] == plan.nth) {
        plan.partialFirst = false;
        return next(fd, data, n / 2);  // the disk fills up half-way; the next write fails
    }
    if (fails(Call::Write)) return -1;
    return next(fd, data, n);
}

ssize_t writev(int fd, const struct iovec* pieces, int count) {
    static const auto next = real<ssize_t (*)(int, const struct iovec*, int)>("writev");
    if (plan.armed && plan.partialFirst && plan.call == Call::Write && count > 0 && pieces[0].iov_len > 1 &&
        plan.seen[static_cast<int>(Call::Write)] == plan.nth) {
        plan.partialFirst = false;
        const struct iovec half = {pieces[0].iov_base, pieces[0].iov_len / 2};
        return next(fd, &half, 1);
    }
    if (fails(Call::Write)) return -1;
    return next(fd, pieces, count);
}

int fsync(int fd) {
    static const auto next = real<int (*)(int)>("fsync");
    if (fails(Call::Fsync)) return -1;
    return next(fd);
}

int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
    static const auto next = real<int (*)(int, const char*, int, const char*, int)>("linkat");
    if (fails(Call::Link)) return -1;
    return next(fromDir, from, toDir, to, flags);
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
    static const auto next = real<int (*)(int, const char*, int, const char*)>("renameat");
    if (fails(Call::Rename)) return -1;
    return next(fromDir, from, toDir, to);
}

}  // extern "C"

namespace {

namespace fs = std::filesystem;
using memdisplay::pushKey;
using memdisplay::pushText;

constexpr uint32_t kBlack = 0x000000, kStatus = 0x80C080;

struct Row {
    const char* what;
    Call call;
    int nth;
    int error;
    bool partialFirst;
    bool saved;  // the save still succeeds by another way
};

// The calls of one save, in the order they come. The second fsync is the
// directory's, after the rename: the new file is then in place, whole.
const Row kRows[] = {
    {"open fails", Call::Open, -1, EACCES, false, false},
    {"write fails", Call::Write, 0, EIO, false, false},
    {"disk fills up half-way", Call::Write, 0, ENOSPC, true, false},
    {"file fsync fails", Call::Fsync, 0, EIO, false, false},
    {"link fails: the named temporary is used", Call::Link, -1, EIO, false, true},
    {"rename fails", Call::Rename, -1, EIO, false, false},
    {"directory fsync fails", Call::Fsync, 1, EIO, false, false},
};

TEST(SaveFaults, EachFailingCallKeepsTheOldFileAndLeavesNothingBehind) {
    for (bool noUnnamedFiles : {false, true}) {
        for (const Row& row : kRows) {
            SCOPED_TRACE(std::string(row.what) + (noUnnamedFiles ? ", named temporary" : ", unnamed file"));
            TempDir dir;
            InDirectory inside{dir.path};
            TestEditor t;
            Editor& e = t.editor;
            Display& d = t.display;
            pressAlt(d);
            pushKey(d, Key::kDown);
            pushKey(d, "a");  // " save As"
            pushText(d, "a.kv\r");
            pushKey(d, "n");  // " New": the model now differs from the file
            runLoop(e);
            const std::string old = fileBytes("a.kv");
            ASSERT_FALSE(old.empty());

            plan = FaultPlan{true, row.call, row.nth, row.error, row.partialFirst, noUnnamedFiles, {}};
            pushKey(d, "s");  // " Save", the File menu still has the keyboard
            runLoop(e);
            const int calls = plan.seen[static_cast<int>(row.call)];
            plan = FaultPlan{};
            if (!(row.call == Call::Link && noUnnamedFiles)) {
                EXPECT_GT(calls, std::max(row.nth, 0)) << "the save made the call that was to fail";
            }

            EXPECT_EQ(e.model.vertexCount, 0) << "the model is unchanged";
            EXPECT_EQ(dir.entries(), std::vector<std::string>{"a.kv"}) << "no temporary file is left";
            const std::string now = fileBytes("a.kv");
            if (row.saved) {
                EXPECT_TRUE(screen::showsText(d, 23, 1, "File saved.              ", kStatus, kBlack));
                EXPECT_NE(now, old);
                EXPECT_EQ(memdisplay::title(d), "KORVEN - a.kv");
            } else {
                EXPECT_TRUE(screen::showsText(d, 23, 1, "Error: can't open file   ", kStatus, kBlack));
                EXPECT_EQ(memdisplay::title(d), "KORVEN - a.kv *") << "still unsaved";
                if (row.call == Call::Fsync && row.nth == 1) {
                    const std::vector<uint8_t> saved = writeKorv(e.model, false);
                    EXPECT_EQ(now, std::string(saved.begin(), saved.end()))
                        << "renamed before the directory's sync: the new file, whole";
                } else {
                    EXPECT_EQ(now, old) << "the old file is intact";
                }
            }
        }
    }
}

}  // namespace
