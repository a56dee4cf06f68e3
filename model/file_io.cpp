// Whole-file reads and temp-file-and-rename writes over POSIX calls. A failed or
// interrupted write never leaves a half-written target or a stray temporary file
// behind.
#include "model/file_io.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>

#include "model/byte_sink.h"
#include "model/bytes.h"

namespace {

// Links followed from a save's name before giving up, as the kernel does.
constexpr int kMaxLinkHops = 40;
// Names tried before a save gives up on finding a free temporary name.
constexpr int kNameAttempts = 100;

bool writeAll(int fd, const uint8_t* p, size_t n) {
    while (n > 0) {
        const ssize_t done = ::write(fd, p, n);
        if (done < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += done;
        n -= static_cast<size_t>(done);
    }
    return true;
}

// Writes the pieces one after the other, as few calls as the system allows.
bool writeAll(int fd, FilePieces pieces) {
    constexpr size_t kMaxVectors = 16;
    iovec vectors[kMaxVectors];
    while (!pieces.empty()) {
        size_t count = 0;
        for (; count < pieces.size() && count < kMaxVectors; ++count)
            vectors[count] = {const_cast<uint8_t*>(pieces[count].data()), pieces[count].size()};
        ssize_t done = ::writev(fd, vectors, static_cast<int>(count));
        if (done < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // Skips what was written; a piece written in part is finished on its own.
        while (!pieces.empty() && static_cast<size_t>(done) >= pieces[0].size()) {
            done -= static_cast<ssize_t>(pieces[0].size());
            pieces = pieces.subspan(1);
        }
        if (done > 0) {
            const std::span<const uint8_t> rest = pieces[0].subspan(static_cast<size_t>(done));
            if (!writeAll(fd, rest.data(), rest.size())) return false;
            pieces = pieces.subspan(1);
        }
    }
    return true;
}

// Writes a new file's bytes to the open descriptor; false on any failure.
using WriteContent = std::function<bool(int fd)>;

// Hands a streaming writer's bytes straight to the file.
class DescriptorSink final : public ByteSink {
public:
    explicit DescriptorSink(int fd) : fd_(fd) {}
    bool write(std::span<const uint8_t> bytes) override { return writeAll(fd_, bytes.data(), bytes.size()); }

private:
    int fd_;
};

uint8_t* allocateBytes(size_t size) {
    auto* p = static_cast<uint8_t*>(std::malloc(size == 0 ? 1 : size));
    if (p != nullptr) {
        // The buffer is read into whole: its pages are mapped in ahead, together.
        bytes::adviseLargePages(p, size);
        bytes::populatePages(p, size);
    }
    return p;
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() { close(); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    // False when closing reports an error (a write that failed late).
    bool close() {
        const int fd = fd_;
        fd_ = -1;
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int fd_;
};

// Holds back the signals that end a program from the keyboard or a kill command
// while a finished temporary file is renamed over the target, so an interrupt
// cannot strand it under its temporary name.
class SignalHold {
public:
    SignalHold() {
        sigset_t set;
        sigemptyset(&set);
        for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&set, s);
        pthread_sigmask(SIG_BLOCK, &set, &previous_);
    }
    ~SignalHold() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    SignalHold(const SignalHold&) = delete;
    SignalHold& operator=(const SignalHold&) = delete;

private:
    sigset_t previous_;
};

// Where a save lands: the directory part of the path ("" for the current
// directory) and the name inside it.
struct SaveTarget {
    std::string directory;
    std::string base;
};

SaveTarget splitPath(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {"", path};
    return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

// The file a save replaces: `path` itself, or the file at the end of the chain of
// symbolic links that starts there (which need not exist yet), so that a save
// writes through a link instead of replacing it. Nothing for a chain that loops.
std::optional<std::string> followLinks(std::string path) {
    for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
        char link[PATH_MAX];
        const ssize_t n = ::readlink(path.c_str(), link, sizeof link);
        if (n <= 0 || static_cast<size_t>(n) == sizeof link) return std::nullopt;
        std::string next(link, static_cast<size_t>(n));
        // A relative link is relative to the directory that holds it.
        if (next[0] != '/') next = splitPath(path).directory + next;
        path = std::move(next);
    }
    return std::nullopt;
}

// Short temporary names, ".korven-" and eight hex digits, from a per-save sequence
// seeded by the process and the clock; a clash with an existing name is retried.
class TempNames {
public:
    TempNames() {
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        state_ = (static_cast<uint64_t>(::getpid()) << 32) ^ static_cast<uint64_t>(now.tv_sec) * 1000000007u ^
                 static_cast<uint64_t>(now.tv_nsec);
    }
    std::string next() {
        // splitmix64 step
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        static constexpr char kHex[] = "0123456789abcdef";
        std::string name = ".korven-";
        for (int k = 0; k < 8; ++k) name += kHex[(z >> (4 * k)) & 15];
        return name;
    }

private:
    uint64_t state_ = 0;
};

// Gives the new file the permission bits of the file it replaces, and its owner
// and group where this process may (another user's file simply becomes ours).
bool keepOwnerAndMode(int fd, const struct stat* old) {
    if (old == nullptr) return true;  // a new file: the usual mode under the umask
    if (::fchown(fd, old->st_uid, old->st_gid) != 0) {
        // Not allowed to give the file away; it stays this user's.
    }
    return ::fchmod(fd, old->st_mode & 0777) == 0;
}

// Forces a written file's data and size to the disk, so that a power cut after the
// rename finds the new file whole, not a renamed empty one. A file system that
// cannot sync (EINVAL) has nothing to force.
bool syncFile(int fd) {
    while (::fsync(fd) != 0) {
        if (errno == EINTR) continue;
        return errno == EINVAL;
    }
    return true;
}

// Forces the directory's entries to the disk after a rename or link into it, so
// that the new name survives a power cut. A directory opened only as a path
// (EBADF: the user may write into it but not list it) cannot be synced and is left
// to the system.
bool syncDirectory(int dirFd) {
    while (::fsync(dirFd) != 0) {
        if (errno == EINTR) continue;
        return errno == EINVAL || errno == EBADF;
    }
    return true;
}

// Renames the finished temporary file over the target, removing it on failure,
// and makes the new name durable.
bool renameOver(int dirFd, const std::string& tempName, const std::string& base) {
    if (::renameat(dirFd, tempName.c_str(), dirFd, base.c_str()) == 0) return syncDirectory(dirFd);
    ::unlinkat(dirFd, tempName.c_str(), 0);
    return false;
}

enum class Outcome { Done, Failed, Unsupported };

// An unnamed file in the directory, which the system discards if the process ends
// before it is linked in; -1 where the file system has no unnamed files.
int openUnnamedFile(int dirFd) { return ::openat(dirFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666); }

enum class Link { Done, Taken, Unsupported, Failed };

// Gives the complete unnamed file the name `name` in the directory (never
// replacing an existing name: Taken), then closes it; a close that reports a late
// write error removes the name again (Failed). Unsupported when the file cannot be
// linked by its /proc name.
Link linkUnnamedFile(FileDescriptor& file, int dirFd, const std::string& name) {
    const std::string procName = "/proc/self/fd/" + std::to_string(file.get());
    if (::linkat(AT_FDCWD, procName.c_str(), dirFd, name.c_str(), AT_SYMLINK_FOLLOW) != 0)
        return errno == EEXIST ? Link::Taken : Link::Unsupported;
    if (file.close()) return Link::Done;
    ::unlinkat(dirFd, name.c_str(), 0);
    return Link::Failed;
}

// Writes into an unnamed file in the directory, which the system discards if the
// process ends before it is linked in; links it under a short temporary name once
// complete and renames that over the target. Unsupported when the file system has
// no unnamed files or the file cannot be linked by its /proc name.
Outcome saveThroughUnnamedFile(int dirFd, const std::string& base, const WriteContent& content,
                               const struct stat* old) {
    FileDescriptor file(openUnnamedFile(dirFd));
    if (file.get() < 0) return Outcome::Unsupported;
    if (!content(file.get()) || !keepOwnerAndMode(file.get(), old) || !syncFile(file.get())) return Outcome::Failed;
    const SignalHold hold;
    TempNames names;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::string tempName = names.next();
        switch (linkUnnamedFile(file, dirFd, tempName)) {
            case Link::Done: return renameOver(dirFd, tempName, base) ? Outcome::Done : Outcome::Failed;
            case Link::Failed: return Outcome::Failed;
            case Link::Taken: continue;
            case Link::Unsupported: return Outcome::Unsupported;
        }
    }
    return Outcome::Unsupported;
}

// Writes the bytes into a new file under a short temporary name in the directory
// (the name in tempName). False on any failure, with nothing left behind.
bool writeNamedTemporary(int dirFd, const WriteContent& content, const struct stat* old, std::string& tempName) {
    TempNames names;
    int fd = -1;
    for (int attempt = 0; attempt < kNameAttempts && fd < 0; ++attempt) {
        tempName = names.next();
        fd = ::openat(dirFd, tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;
    FileDescriptor file(fd);
    bool ok = content(fd) && keepOwnerAndMode(fd, old) && syncFile(fd);
    ok = file.close() && ok;
    if (!ok) ::unlinkat(dirFd, tempName.c_str(), 0);
    return ok;
}

// The same with a named temporary file, for file systems without unnamed files.
bool saveThroughNamedFile(int dirFd, const std::string& base, const WriteContent& content, const struct stat* old) {
    std::string tempName;
    if (!writeNamedTemporary(dirFd, content, old, tempName)) return false;
    const SignalHold hold;
    return renameOver(dirFd, tempName, base);
}

// The directory a save lands in, opened once so that the temporary file and its
// final name meet in it whatever happens to the path meanwhile; for reading where
// allowed, so that it can be synced, else as a path only.
int openDirectory(const SaveTarget& where) {
    const char* path = where.directory.empty() ? "." : where.directory.c_str();
    const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return fd >= 0 ? fd : ::open(path, O_PATH | O_DIRECTORY | O_CLOEXEC);
}

}  // namespace

void FreeBytes::operator()(uint8_t* p) const { std::free(p); }

InputFile::~InputFile() {
    if (fd_ >= 0) ::close(fd_);
}

bool InputFile::open(const std::string& name) {
    // A named pipe or a device is refused before it is opened (opening some devices
    // acts on them), and opened without blocking, so that one swapped in after the
    // check cannot hold the open until a writer appears; regular files ignore the
    // flag. The descriptor's own kind decides.
    struct stat named {};
    if (::stat(name.c_str(), &named) != 0 || !S_ISREG(named.st_mode)) return false;
    const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return false;
    }
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
    size_ = static_cast<uint64_t>(info.st_size);
    read_ = 0;
    return true;
}

bool InputFile::read(std::span<const std::span<uint8_t>> pieces, size_t& got) {
    constexpr size_t kMaxVectors = 16;
    got = 0;
    size_t piece = 0;
    size_t into = 0;  // bytes of pieces[piece] already filled
    while (piece < pieces.size() && read_ < size_) {
        iovec vectors[kMaxVectors];
        int count = 0;
        uint64_t room = size_ - read_;  // never past the length the file had
        for (size_t k = piece; k < pieces.size() && count < static_cast<int>(kMaxVectors) && room > 0; ++k) {
            const size_t skip = k == piece ? into : 0;
            const size_t n = static_cast<size_t>(std::min<uint64_t>(pieces[k].size() - skip, room));
            vectors[count++] = {pieces[k].data() + skip, n};
            room -= n;
        }
        const ssize_t done = ::readv(fd_, vectors, count);
        if (done < 0 && errno == EINTR) continue;
        if (done < 0) return false;
        if (done == 0) break;  // the file shrank while being read: keep what is there
        got += static_cast<size_t>(done);
        read_ += static_cast<uint64_t>(done);
        // Steps over what was filled, ending inside the piece being filled.
        size_t left = static_cast<size_t>(done);
        while (piece < pieces.size() && left >= pieces[piece].size() - into) {
            left -= pieces[piece].size() - into;
            ++piece;
            into = 0;
        }
        into += left;
    }
    return true;
}

bool InputFile::seek(uint64_t offset) {
    if (::lseek(fd_, static_cast<off_t>(std::min<uint64_t>(offset, size_)), SEEK_SET) < 0) return false;
    read_ = std::min(offset, size_);
    return true;
}

bool InputFile::readRest(std::span<const uint8_t> head, FileBytes& out, uint64_t length) {
    const size_t size = static_cast<size_t>(std::min(length, size_));
    head = head.first(std::min(head.size(), size));
    // A file larger than the memory that can be had is one that cannot be read.
    out.data.reset(allocateBytes(size));
    if (!out.data) return false;
    if (!head.empty()) std::memcpy(out.data.get(), head.data(), head.size());
    const std::span<uint8_t> rest(out.data.get() + head.size(), size - head.size());
    size_t got = 0;
    if (!read(rest, got)) return false;
    out.size = head.size() + got;
    return true;
}

bool readWholeFile(const std::string& name, FileBytes& out) {
    InputFile file;
    return file.open(name) && file.readRest({}, out);
}

bool replaceFile(const std::string& name, std::span<const uint8_t> bytes, TempFile temp) {
    return replaceFile(name, FilePieces(&bytes, 1), temp);
}

namespace {

bool replaceWith(const std::string& name, const WriteContent& content, TempFile temp) {
    const std::optional<std::string> target = followLinks(name);
    if (!target) return false;
    const SaveTarget where = splitPath(*target);
    if (where.base.empty()) return false;
    const FileDescriptor dir(openDirectory(where));
    if (dir.get() < 0) return false;
    struct stat old {};
    const bool exists = ::fstatat(dir.get(), where.base.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
    // Only a regular file is replaced: renaming over a named pipe or a device node
    // (the link chain has been followed) would put a plain file in its place.
    if (exists && !S_ISREG(old.st_mode)) return false;
    const struct stat* keep = exists ? &old : nullptr;
    if (temp == TempFile::UnnamedWhereSupported) {
        const Outcome outcome = saveThroughUnnamedFile(dir.get(), where.base, content, keep);
        if (outcome != Outcome::Unsupported) return outcome == Outcome::Done;
    }
    return saveThroughNamedFile(dir.get(), where.base, content, keep);
}

}  // namespace

bool replaceFile(const std::string& name, FilePieces bytes, TempFile temp) {
    return replaceWith(
        name, [bytes](int fd) { return writeAll(fd, bytes); }, temp);
}

bool replaceFileFrom(const std::string& name, const std::function<bool(ByteSink&)>& content, TempFile temp) {
    return replaceWith(
        name,
        [&content](int fd) {
            DescriptorSink sink(fd);
            return content(sink);
        },
        temp);
}

namespace {

// Moves the finished temporary file to `base` unless that name exists, atomically
// where the file system allows it; a hard link and an unlink where renaming
// without replacing is not supported. The temporary file is gone afterwards.
NewFile moveIntoFreeName(int dirFd, const std::string& tempName, const std::string& base) {
    NewFile result = NewFile::Failed;
    if (::renameat2(dirFd, tempName.c_str(), dirFd, base.c_str(), RENAME_NOREPLACE) == 0)
        return syncDirectory(dirFd) ? NewFile::Created : NewFile::Failed;
    if (errno == EEXIST) {
        result = NewFile::Exists;
    } else if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP) {
        if (::linkat(dirFd, tempName.c_str(), dirFd, base.c_str(), 0) == 0)
            result = syncDirectory(dirFd) ? NewFile::Created : NewFile::Failed;
        else if (errno == EEXIST)
            result = NewFile::Exists;
    }
    ::unlinkat(dirFd, tempName.c_str(), 0);
    return result;
}

}  // namespace

NewFile createNewFile(const std::string& name, std::span<const uint8_t> bytes) {
    const SaveTarget where = splitPath(name);
    if (where.base.empty()) return NewFile::Failed;
    const FileDescriptor dir(openDirectory(where));
    if (dir.get() < 0) return NewFile::Failed;
    // An unnamed file is linked in under the name only when complete; linking never
    // replaces an existing name, and an interrupted write leaves nothing.
    {
        FileDescriptor file(openUnnamedFile(dir.get()));
        if (file.get() >= 0) {
            if (!writeAll(file.get(), bytes.data(), bytes.size()) || !syncFile(file.get())) return NewFile::Failed;
            const SignalHold hold;
            switch (linkUnnamedFile(file, dir.get(), where.base)) {
                case Link::Done: return syncDirectory(dir.get()) ? NewFile::Created : NewFile::Failed;
                case Link::Taken: return NewFile::Exists;
                case Link::Failed: return NewFile::Failed;
                case Link::Unsupported: break;
            }
        }
    }
    std::string tempName;
    const WriteContent content = [bytes](int fd) { return writeAll(fd, bytes.data(), bytes.size()); };
    if (!writeNamedTemporary(dir.get(), content, nullptr, tempName)) return NewFile::Failed;
    const SignalHold hold;
    return moveIntoFreeName(dir.get(), tempName, where.base);
}

bool nameTaken(const std::string& name) {
    struct stat info {};
    return ::lstat(name.c_str(), &info) == 0;
}
