// The real editor in a real window, for the tests that run it: a virtual X server,
// a copy of the korven binary in a temporary directory, xdotool to type and click,
// and xwd to read the window's picture back. Skipped when the X tools are missing.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "temp_dir.h"

extern char** environ;

namespace e2e {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Full path of a program found on PATH, or empty.
inline std::string findOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

// A child process; killed (if still running) and reaped when the guard ends, so a
// failing test leaves nothing behind.
struct Child {
    pid_t pid = -1;
    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() { stop(); }
    void stop() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        pid = -1;
    }
    bool running() {
        if (pid <= 0) return false;
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == 0) return true;
        pid = -1;
        return false;
    }
    // The wait status once the process has ended, or -1 if it is still running
    // after `seconds`.
    int waitExit(double seconds) {
        const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
        while (pid > 0) {
            int status = 0;
            const pid_t done = waitpid(pid, &status, WNOHANG);
            if (done == pid) {
                pid = -1;
                return status;
            }
            if (Clock::now() > deadline) return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }
};

// Starts a program with the given environment in dir, output to logPath; keepFd
// (if not -1) stays open in the child.
inline void spawn(Child& child, const std::vector<std::string>& args, const std::vector<std::string>& env,
                  const std::string& dir, const std::string& logPath, int keepFd = -1) {
    std::vector<char*> argv, envp;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
    const pid_t pid = fork();
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec.
        if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(126);
        if (null >= 0) dup2(null, 0);
        if (log >= 0) {
            dup2(log, 1);
            dup2(log, 2);
        }
        if (keepFd >= 0) fcntl(keepFd, F_SETFD, 0);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    if (log >= 0) close(log);
    if (null >= 0) close(null);
    child.pid = pid;
}

// This process's environment with DISPLAY and the SDL video driver replaced.
inline std::vector<std::string> environmentFor(const std::string& display) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        if (entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("SDL_VIDEODRIVER=", 0) == 0) continue;
        env.push_back(entry);
    }
    env.push_back("DISPLAY=" + display);
    env.push_back("SDL_VIDEODRIVER=x11");
    return env;
}

// Starts Xvfb on a display number it picks itself; returns ":N" or empty.
inline std::string startXServer(Child& server, const std::string& xvfb, const std::string& logPath) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return {};
    spawn(server, {xvfb, "-displayfd", std::to_string(fds[1]), "-screen", "0", "1024x768x24", "-nolisten", "tcp"},
          environmentFor(":0"), "", logPath, fds[1]);
    close(fds[1]);
    std::string number;
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < deadline) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 200) <= 0) continue;
        char c = 0;
        if (read(fds[0], &c, 1) != 1) break;
        if (c == '\n') break;
        number += c;
    }
    close(fds[0]);
    return number.empty() ? std::string{} : ":" + number;
}

// Runs a shell command line with DISPLAY set, at most 20 seconds; returns its output.
inline std::string runWithDisplay(const std::string& display, const std::string& command) {
    const std::string line = "DISPLAY=" + display + " timeout 20 " + command + " 2>/dev/null";
    FILE* pipe = popen(line.c_str(), "r");
    if (pipe == nullptr) return {};
    std::string out;
    char buffer[256];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
    return out;
}

inline std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;  // 0x00RRGGBB
    uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    bool operator==(const Picture&) const = default;
};

inline uint32_t bigEndian32(const std::string& data, size_t offset) {
    const auto* p = reinterpret_cast<const unsigned char*>(data.data() + offset);
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// 8-bit channel selected by mask from a pixel value.
inline uint32_t channel(uint32_t value, uint32_t mask) {
    if (mask == 0) return 0;
    int shift = 0;
    while (((mask >> shift) & 1) == 0) ++shift;
    const uint32_t bits = mask >> shift;
    const uint32_t v = (value & mask) >> shift;
    return bits == 0xFF ? v : v * 255 / bits;
}

// Reads an X window dump (ZPixmap, 24 or 32 bits per pixel, true colour): a header
// of big-endian 32-bit fields, the window name, the colour table, then the rows.
inline bool parseXwd(const std::string& data, Picture& picture, std::string& error) {
    const auto fail = [&error](const char* why) {
        error = why;
        return false;
    };
    if (data.size() < 100) return fail("dump too short");
    const uint32_t headerSize = bigEndian32(data, 0);
    const uint32_t format = bigEndian32(data, 8);
    const uint32_t width = bigEndian32(data, 16), height = bigEndian32(data, 20);
    const uint32_t byteOrder = bigEndian32(data, 28);
    const uint32_t bitsPerPixel = bigEndian32(data, 44), bytesPerLine = bigEndian32(data, 48);
    const uint32_t redMask = bigEndian32(data, 56), greenMask = bigEndian32(data, 60), blueMask = bigEndian32(data, 64);
    const uint32_t colours = bigEndian32(data, 76);
    if (bigEndian32(data, 4) != 7 || format != 2) return fail("not a ZPixmap dump");
    if (bitsPerPixel != 24 && bitsPerPixel != 32) return fail("unexpected pixel size");
    if (width == 0 || height == 0 || width > 8192 || height > 8192) return fail("bad size");
    const size_t start = static_cast<size_t>(headerSize) + static_cast<size_t>(colours) * 12;
    if (bytesPerLine < width * (bitsPerPixel / 8) || data.size() < start + size_t{bytesPerLine} * height)
        return fail("dump truncated");
    picture.width = static_cast<int>(width);
    picture.height = static_cast<int>(height);
    picture.pixels.resize(size_t{width} * height);
    const int bytes = static_cast<int>(bitsPerPixel / 8);
    for (uint32_t y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const unsigned char*>(data.data() + start + size_t{bytesPerLine} * y);
        for (uint32_t x = 0; x < width; ++x) {
            uint32_t value = 0;
            for (int b = 0; b < bytes; ++b) {
                const uint32_t byte = row[x * bytes + b];
                value |= byteOrder == 0 ? byte << (8 * b) : byte << (8 * (bytes - 1 - b));
            }
            picture.pixels[size_t{y} * width + x] =
                (channel(value, redMask) << 16) | (channel(value, greenMask) << 8) | channel(value, blueMask);
        }
    }
    return true;
}

inline bool grab(const std::string& display, const std::string& window, const fs::path& file, Picture& picture,
                 std::string& error) {
    std::error_code ignored;
    fs::remove(file, ignored);
    runWithDisplay(display, "xwd -silent -id " + window + " -out '" + file.string() + "'");
    return parseXwd(readFile(file), picture, error);
}

inline int countColour(const Picture& picture, uint32_t colour) {
    int n = 0;
    for (uint32_t p : picture.pixels) n += p == colour;
    return n;
}

// CPU seconds the process has used so far (user + system).
inline double cpuSeconds(pid_t pid) {
    std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) return 0.0;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stol(field);
        if (i == 15) stime = std::stol(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

const char* const kDefaultSettings[] = {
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

class KorvenWindow : public testing::Test {
protected:
    void SetUp() override {
        xvfb = findOnPath("Xvfb");
        if (xvfb.empty() || findOnPath("xdotool").empty() || findOnPath("xwd").empty())
            GTEST_SKIP() << "Xvfb, xdotool and xwd are needed (scripts/korven.sh test installs them)";
        scratch.emplace("korven-e2e");
        dir = scratch->path;
    }

    void TearDown() override {
        editor.stop();
        server.stop();
        if (!dir.empty()) {
            if (HasFailure()) {
                std::cerr << "korven output:\n"
                          << readFile(dir / "korven.log") << "\nXvfb output:\n"
                          << readFile(dir / "xvfb.log") << "\n";
            }
            scratch.reset();
        }
    }

    // Starts an X server (unless one runs) and a copy of korven in the test
    // directory, and waits for its window. Sets `display` and `window`; both stay
    // empty when something failed. Called again after the editor ended, it starts
    // the editor anew on the same server.
    void startEditorWindow() {
        const fs::path binary = dir / "korven";
        if (!fs::exists(binary)) {
            fs::copy_file(KORVEN_BINARY, binary);
            fs::permissions(binary, fs::perms::owner_all, fs::perm_options::add);
        }
        if (display.empty()) display = startXServer(server, xvfb, (dir / "xvfb.log").string());
        if (display.empty()) return;
        // Recovery copies go into the test directory, never the user's own.
        std::vector<std::string> env = environmentFor(display);
        std::erase_if(env, [](const std::string& entry) { return entry.rfind("XDG_STATE_HOME=", 0) == 0; });
        env.push_back("XDG_STATE_HOME=" + (dir / "state").string());
        env.insert(env.end(), extraEnvironment.begin(), extraEnvironment.end());
        spawn(editor, {binary.string()}, env, dir.string(), (dir / "korven.log").string());
        window = runWithDisplay(display, "xdotool search --sync --onlyvisible --name '^KORVEN( - .*)?$'");
        window = window.substr(0, window.find('\n'));
    }

    // Waits until the window shows the same picture twice in a row (at most
    // `seconds`): the editor has handled what was sent and drawn the result. The
    // mouse is read as a state, not queued, so a press has to be seen before the
    // next move; two reads of the window take longer than the editor's idle poll.
    bool settle(double seconds = 5.0) {
        const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
        Picture last, now;
        std::string error;
        if (!grab(display, window, dir / "settle.xwd", last, error)) return false;
        while (Clock::now() < deadline) {
            if (!grab(display, window, dir / "settle.xwd", now, error)) return false;
            if (now == last) return true;
            last = std::move(now);
        }
        return false;
    }
    // True once the window's title matches `pattern` (a regular expression), within 5 s.
    bool titleBecomes(const std::string& pattern) {
        const auto deadline = Clock::now() + std::chrono::seconds(5);
        do {
            const std::string found = runWithDisplay(display, "xdotool search --name '" + pattern + "'");
            if (found.substr(0, found.find('\n')) == window) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        } while (Clock::now() < deadline);
        return false;
    }
    // Key names for xdotool, paced as a user types them (the editor sees Alt as a
    // held key), then handled.
    void keys(const std::string& names) {
        runWithDisplay(display, "xdotool key --delay 150 " + names);
        settle();
    }
    void type(const std::string& text) {
        runWithDisplay(display, "xdotool type --delay 40 '" + text + "'");
        settle();
    }
    // Mouse actions for xdotool (mousemove, mousedown, click, ...), then handled.
    void mouse(const std::string& actions) {
        runWithDisplay(display, "xdotool " + actions);
        settle();
    }

    std::vector<std::string> extraEnvironment;  // NAME=value entries added for the editor
    std::string xvfb;
    std::optional<TempDir> scratch;
    fs::path dir;
    std::string display;
    std::string window;
    Child server;  // declared before the editor: the editor is stopped first
    Child editor;
};

// True once `path` exists with at least `size` bytes, waiting up to `seconds`.
inline bool waitForFile(const fs::path& path, uintmax_t size, double seconds) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        std::error_code ec;
        if (fs::exists(path, ec) && fs::file_size(path, ec) == size) return true;
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

}  // namespace e2e
