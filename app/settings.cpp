// The settings file KORVEN.INI: read once at start-up, written with commented
// defaults only when it is missing or empty, never rewritten.
#include "app/settings.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <limits>

const char* const kDefaultSettingsLines[20] = {
    "'''' settings file for KORVEN",
    "''''",
    "'''' screen modes:",
    "''''",
    "''''    13 - 320x200    14 - 320x240    15 - 400x300",
    "''''    16 - 512x384    17 - 640x400    18 - 640x480",
    "''''    19 - 800x600    20 - 1024x768   21 - 1280x1024",
    "''''",
    "'''' or specify custom mode with 8 digits eg. 11520864",
    "''''",
    "mode = 19",
    "",
    "'''' color depth: 4,8,15,16,24 or 32",
    "''''",
    "cdep = 32",
    "",
    "'''' detail level: 0 = low, 1 = normal, 2 = antialiased",
    "''''",
    "rdet = 1",
    "",
};

namespace {

// The first run of decimal digits after the four key characters; 0 when none.
// Returns false when the number does not fit in 32 bits.
bool valueAfterKey(std::string_view line, int64_t& value) {
    size_t i = 4;
    while (i < line.size() && (line[i] < '0' || line[i] > '9')) ++i;
    value = 0;
    for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
        value = value * 10 + (line[i] - '0');
        if (value > std::numeric_limits<int32_t>::max()) return false;
    }
    return true;
}

std::string readAll(int fd) {
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    return text;
}

bool writeAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

bool parseSettings(std::string_view text, Settings& s, std::string& error) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        start = end + 1;
        if (line.size() < 4) continue;
        const std::string_view key = line.substr(0, 4);
        if (key != "mode" && key != "cdep" && key != "rdet") continue;
        int64_t value = 0;
        if (!valueAfterKey(line, value)) {
            error = "settings: the value of \"" + std::string(key) + "\" is too large";
            return false;
        }
        if (key == "mode")
            s.mode = static_cast<int32_t>(value);
        else if (key == "cdep")
            s.cdep = static_cast<int32_t>(value);
        else
            s.rdet = static_cast<uint8_t>(value & 0xFF);
    }
    return true;
}

bool readSettingsFile(const std::string& path, Settings& s, std::string& error) {
    bool ok = true;
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    bool writable = fd >= 0;
    if (fd < 0) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);  // a read-only file is still read
    if (fd >= 0) {
        const std::string text = readAll(fd);
        if (text.empty()) {
            if (writable) {
                std::string defaults;
                for (const char* line : kDefaultSettingsLines) defaults += std::string(line) + "\r\n";
                writeAll(fd, defaults);
            }
        } else {
            ok = parseSettings(text, s, error);
        }
        ::close(fd);
    }
    if (s.cdep == 4) s.rdet = 0;
    return ok;
}

std::string settingsPathFor(const char* argv0) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path program = fs::read_symlink("/proc/self/exe", ec);
    if (ec || program.empty()) program = fs::absolute(argv0 ? argv0 : "korven", ec);
    return (program.parent_path() / "KORVEN.INI").string();
}
