// Whole-file reads and temp-file-and-rename writes over POSIX calls. A failed
// write never leaves a half-written target or a stray temporary file behind.
#include "model/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "model/bytes.h"

namespace {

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

// Creates a file that did not exist before, next to `name`, so that an unrelated
// file of the same name is never overwritten.
int createTemp(const std::string& name, std::string& tempName) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempName = name + ".korven-tmp" + (attempt == 0 ? std::string() : std::to_string(attempt));
        const int fd = ::open(tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

uint8_t* allocateBytes(size_t size) {
    auto* p = static_cast<uint8_t*>(std::malloc(size == 0 ? 1 : size));
    if (p != nullptr) bytes::adviseLargePages(p, size);
    return p;
}

}  // namespace

void FreeBytes::operator()(uint8_t* p) const { std::free(p); }

bool readWholeFile(const std::string& name, FileBytes& out) {
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return false;
    }
    const size_t size = static_cast<size_t>(info.st_size);
    // A file larger than the memory that can be had is one that cannot be read.
    out.data.reset(allocateBytes(size));
    if (!out.data) {
        ::close(fd);
        return false;
    }
    size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, out.data.get() + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return false;
        }
        if (n == 0) break;  // the file shrank while being read: keep what is there
        got += static_cast<size_t>(n);
    }
    out.size = got;
    ::close(fd);
    return true;
}

bool replaceFile(const std::string& name, std::span<const uint8_t> bytes) {
    std::string tempName;
    const int fd = createTemp(name, tempName);
    if (fd < 0) return false;
    bool ok = writeAll(fd, bytes.data(), bytes.size());
    ok = (::close(fd) == 0) && ok;
    ok = ok && std::rename(tempName.c_str(), name.c_str()) == 0;
    if (!ok) ::unlink(tempName.c_str());
    return ok;
}

namespace {

// Moves `from` to `to` unless `to` exists, atomically where the file system
// allows it; a hard link and an unlink where renaming without replacing is not
// supported.
NewFile moveIntoFreeName(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return NewFile::Created;
    if (errno == EEXIST) return NewFile::Exists;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return NewFile::Failed;
    if (::link(from.c_str(), to.c_str()) != 0) return errno == EEXIST ? NewFile::Exists : NewFile::Failed;
    ::unlink(from.c_str());
    return NewFile::Created;
}

}  // namespace

NewFile createNewFile(const std::string& name, std::span<const uint8_t> bytes) {
    std::string tempName;
    const int fd = createTemp(name, tempName);
    if (fd < 0) return NewFile::Failed;
    bool ok = writeAll(fd, bytes.data(), bytes.size());
    ok = (::close(fd) == 0) && ok;
    const NewFile result = ok ? moveIntoFreeName(tempName, name) : NewFile::Failed;
    if (result != NewFile::Created) ::unlink(tempName.c_str());
    return result;
}

bool nameTaken(const std::string& name) {
    struct stat info {};
    return ::lstat(name.c_str(), &info) == 0;
}
