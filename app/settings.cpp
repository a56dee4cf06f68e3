// The settings file KORVEN.INI: read once at start-up, written with commented
// defaults only when it is missing or empty, never rewritten.
#include "app/settings.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <span>

#include <stdlib.h>
#include <unistd.h>

#include "model/file_io.h"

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

// The value of a "scale" line: "auto" (0) or a whole factor 1 to 4. False for
// anything else.
bool scaleValue(std::string_view line, int32_t& scale) {
    std::string_view rest = line.substr(5);
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t' || rest.front() == '=')) rest.remove_prefix(1);
    if (rest.starts_with("auto")) {
        scale = 0;
        return true;
    }
    if (rest.empty() || rest.front() < '1' || rest.front() > '4') return false;
    if (rest.size() > 1 && rest[1] >= '0' && rest[1] <= '9') return false;
    scale = rest.front() - '0';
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
        if (line.starts_with("scale")) {
            if (!scaleValue(line, s.scale)) {
                error = "settings: \"scale\" must be 1, 2, 3, 4 or auto";
                return false;
            }
            continue;
        }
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

bool readSettingsFile(const std::string& path, Settings& s, std::string& error, const std::string& systemDefaults) {
    bool ok = true;
    FileBytes file;
    const bool exists = readWholeFile(path, file);
    if (exists && file.size > 0) {
        ok = parseSettings(std::string_view(reinterpret_cast<const char*>(file.data.get()), file.size), s, error);
    } else {
        // A missing or empty file gets the defaults: a copy of the system-wide file
        // when there is one, else the commented default lines. The defaults are in
        // force either way, so a file that cannot be written is only reported.
        std::string defaults;
        FileBytes system;
        if (!systemDefaults.empty() && readWholeFile(systemDefaults, system) && system.size > 0) {
            defaults.assign(reinterpret_cast<const char*>(system.data.get()), system.size);
            ok = parseSettings(defaults, s, error);
        } else {
            for (const char* line : kDefaultSettingsLines) defaults += std::string(line) + "\r\n";
        }
        const auto* bytes = reinterpret_cast<const uint8_t*>(defaults.data());
        if (!replaceFile(path, std::span<const uint8_t>(bytes, defaults.size())))
            std::fprintf(stderr, "korven: cannot write the default settings to %s\n", path.c_str());
    }
    if (s.cdep == 4) s.rdet = 0;
    return ok;
}

std::string programDirectory(const char* argv0) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path program = fs::read_symlink("/proc/self/exe", ec);
    if (ec || program.empty()) program = fs::absolute(argv0 ? argv0 : "korven", ec);
    return program.parent_path().string();
}

bool canCreateFileIn(const std::string& directory) {
    std::string probe = directory + "/.korven-XXXXXX";
    const int fd = ::mkstemp(probe.data());
    if (fd < 0) return false;
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

SettingsFiles settingsFilesFor(const std::string& programDirectory, const char* xdgConfigHome, const char* home) {
    namespace fs = std::filesystem;
    const std::string beside = (fs::path(programDirectory) / "KORVEN.INI").string();
    if (canCreateFileIn(programDirectory)) return {beside, {}};
    fs::path configHome;
    if (xdgConfigHome != nullptr && xdgConfigHome[0] == '/')
        configHome = xdgConfigHome;  // a relative value is ignored, as the base-directory rules say
    else if (home != nullptr && home[0] != '\0')
        configHome = fs::path(home) / ".config";
    else
        return {beside, {}};
    const fs::path folder = configHome / "korven";
    std::error_code ec;
    if (fs::create_directories(folder, ec)) fs::permissions(folder, fs::perms::owner_all, ec);
    std::string systemDefaults;
    if (fs::is_regular_file(beside, ec)) systemDefaults = beside;
    return {(folder / "KORVEN.INI").string(), systemDefaults};
}
