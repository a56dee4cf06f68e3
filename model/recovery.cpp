// The recovery store: a KORV copy of the model and a small name file per running
// editor, the lock that says the editor still runs, and the search for copies that
// editors which ended have left behind.
#include "model/recovery.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "model/file_io.h"
#include "model/model_files.h"

namespace {

constexpr std::string_view kPrefix = "recovery-";
constexpr std::string_view kNameMagic = "KORVEN recovery\n";

std::string copyPath(const std::string& base) { return base + ".kv"; }
std::string namePath(const std::string& base) { return base + ".name"; }
std::string lockPath(const std::string& base) { return base + ".lock"; }

// The name file: the magic line, then the file name, the save path and the colour
// flag, each text preceded by its length so that any byte of a name survives.
std::string nameFileText(const DocumentState& d) {
    std::string text(kNameMagic);
    for (const std::string* field : {&d.fileName, &d.filePath}) {
        text += std::to_string(field->size());
        text += '\n';
        text += *field;
        text += '\n';
    }
    text += d.modelColours ? "1\n" : "0\n";
    return text;
}

bool takeField(std::string_view& in, std::string& field) {
    const size_t end = in.find('\n');
    if (end == std::string_view::npos) return false;
    size_t length = 0;
    const auto [ptr, ec] = std::from_chars(in.data(), in.data() + end, length);
    if (ec != std::errc() || ptr != in.data() + end || length > in.size() - end - 1) return false;
    in.remove_prefix(end + 1);
    if (in.size() < length + 1 || in[length] != '\n') return false;
    field.assign(in.substr(0, length));
    in.remove_prefix(length + 1);
    return true;
}

bool parseNameFile(std::string_view in, DocumentState& d) {
    if (!in.starts_with(kNameMagic)) return false;
    in.remove_prefix(kNameMagic.size());
    if (!takeField(in, d.fileName) || !takeField(in, d.filePath)) return false;
    if (in != "0\n" && in != "1\n") return false;
    d.modelColours = in[0] == '1';
    return true;
}

// Takes the lock of `base` without waiting; -1 when another editor holds it. A
// missing lock file is made, so a copy whose editor never made one can be taken.
int tryLock(const std::string& base) {
    const int fd = ::open(lockPath(base).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void removeFiles(const std::string& base) {
    ::unlink(copyPath(base).c_str());
    ::unlink(namePath(base).c_str());
}

// The newest copy in the directory whose editor has ended (its lock is free).
std::string findLeftCopy(const RecoveryStore& store) {
    namespace fs = std::filesystem;
    std::error_code ec;
    std::string best;
    fs::file_time_type bestTime{};
    for (fs::directory_iterator it(store.directory, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& path = it->path();
        const std::string file = path.filename().string();
        if (!file.starts_with(kPrefix) || path.extension() != ".kv") continue;
        std::string base = (path.parent_path() / path.stem()).string();
        if (base == store.ownBase) continue;
        std::error_code timeError;
        const fs::file_time_type time = fs::last_write_time(path, timeError);
        if (timeError || (!best.empty() && time <= bestTime)) continue;
        const int fd = tryLock(base);
        if (fd < 0) continue;  // its editor still runs
        ::close(fd);
        best = std::move(base);
        bestTime = time;
    }
    return best;
}

}  // namespace

std::string recoveryDirectory(const char* xdgStateHome, const char* home) {
    if (xdgStateHome != nullptr && xdgStateHome[0] == '/') return std::string(xdgStateHome) + "/korven";
    if (home != nullptr && home[0] != '\0') return std::string(home) + "/.local/state/korven";
    return {};
}

bool openRecoveryStore(RecoveryStore& store, const std::string& directory, double now, std::string& error) {
    std::error_code ec;
    std::filesystem::create_directories(directory, ec);
    // The copies may hold work nobody else should read.
    if (!ec) std::filesystem::permissions(directory, std::filesystem::perms::owner_all, ec);
    if (ec || ::access(directory.c_str(), W_OK | X_OK) != 0) {
        error = "cannot write recovery copies into " + directory + ": " +
                (ec ? ec.message() : std::string(std::strerror(errno)));
        return false;
    }
    // The first name of this process and second that no editor holds and no copy
    // left behind uses.
    const std::string stem = directory + "/" + std::string(kPrefix) + std::to_string(::getpid()) + "-" +
                             std::to_string(static_cast<long long>(::time(nullptr))) + "-";
    for (int n = 0; n < 1000 && store.lockFd < 0; ++n) {
        std::string base = stem + std::to_string(n);
        if (::access(copyPath(base).c_str(), F_OK) == 0) continue;
        store.lockFd = tryLock(base);
        if (store.lockFd >= 0) store.ownBase = std::move(base);
    }
    if (store.lockFd < 0) {
        error = "cannot lock a recovery copy in " + directory;
        return false;
    }
    store.directory = directory;
    store.lastWrite = now;
    store.found = findLeftCopy(store);
    return true;
}

Status writeRecoveryCopy(RecoveryStore& store, const Model& model, const DocumentState& document, uint64_t state,
                         double now) {
    if (store.directory.empty()) return Status::CantOpenFile;
    store.lastWrite = now;
    const std::string text = nameFileText(document);
    const std::span<const uint8_t> nameBytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    if (saveModel(model, document.modelColours, copyPath(store.ownBase)) != Status::FileSaved ||
        !replaceFile(namePath(store.ownBase), nameBytes))
        return Status::CantOpenFile;
    store.written = true;
    store.writtenState = state;
    return Status::FileSaved;
}

void removeRecoveryCopy(RecoveryStore& store) {
    if (!store.written) return;
    removeFiles(store.ownBase);
    store.written = false;
}

void closeRecoveryStore(RecoveryStore& store) {
    if (store.directory.empty()) return;
    removeRecoveryCopy(store);
    ::unlink(lockPath(store.ownBase).c_str());
    ::close(store.lockFd);
    store.lockFd = -1;
    store.directory.clear();
}

Status loadRecoveryCopy(RecoveryStore& store, Model& model, DocumentState& document) {
    if (store.directory.empty() || store.found.empty()) return Status::CantOpenFile;
    const std::string base = store.found;
    // Another editor started beside this one may be loading the same copy.
    const int fd = tryLock(base);
    if (fd < 0) return Status::CantOpenFile;
    FileBytes nameBytes;
    DocumentState loaded;
    Status status = Status::InvalidFile;
    if (!readWholeFile(namePath(base), nameBytes)) {
        status = Status::CantOpenFile;
    } else if (parseNameFile({reinterpret_cast<const char*>(nameBytes.data.get()), nameBytes.size}, loaded)) {
        std::string ignoredName;
        bool modelColours = loaded.modelColours;
        status =
            openModelFile(model, modelColours, ignoredName, copyPath(base), [](int32_t, int32_t) { return false; });
        if (status == Status::FileLoaded) {
            loaded.modelColours = modelColours;
            document = loaded;
            removeFiles(base);
            ::unlink(lockPath(base).c_str());
        }
    }
    ::close(fd);
    if (status == Status::FileLoaded) store.found = findLeftCopy(store);
    return status;
}
