// The installed program: `cmake --install` of this build into a temporary prefix
// puts every file where a Linux desktop looks for it, and the installed korven
// runs from a read-only program folder with an empty home.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/settings.h"
#include "ordinary_user.h"
#include "shell_command.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// One installation shared by the tests of this file, in a prefix every user can read.
class Installed : public testing::Test {
protected:
    static void SetUpTestSuite() {
        prefix_ = new TempDir("korven-install");
        ::chmod(prefix_->path.c_str(), 0755);
        status_ = runShell(
            std::string("cmake --install '") + KORVEN_BUILD_DIR + "' --prefix '" + prefix_->path.string() + "'", log_);
    }
    static void TearDownTestSuite() {
        ::chmod((prefix_->path / "bin").c_str(), 0755);
        delete prefix_;
    }
    static fs::path at(const std::string& relative) { return prefix_->path / relative; }

    static inline TempDir* prefix_ = nullptr;
    static inline int status_ = -1;
    static inline std::string log_;
};

TEST_F(Installed, EveryFileIsInItsPlace) {
    ASSERT_EQ(status_, 0) << log_;
    std::vector<std::string> files = {
        "bin/korven",
        "bin/stl2kv",
        "share/applications/korven.desktop",
        "share/mime/packages/korven-kv.xml",
        "share/man/man1/korven.1",
        "share/man/man1/stl2kv.1",
    };
    for (const char* size : {"16x16", "32x32", "48x48", "64x64", "128x128", "256x256"})
        files.push_back(std::string("share/icons/hicolor/") + size + "/apps/korven.png");
    for (const std::string& f : files) {
        EXPECT_TRUE(fs::is_regular_file(at(f))) << f;
        EXPECT_GT(fs::file_size(at(f)), 0u) << f;
    }
    for (const char* program : {"bin/korven", "bin/stl2kv"})
        EXPECT_NE(fs::status(at(program)).permissions() & fs::perms::others_exec, fs::perms::none) << program;

    const std::string icon = readFile(at("share/icons/hicolor/48x48/apps/korven.png"));
    EXPECT_EQ(icon.substr(1, 3), "PNG");
    EXPECT_EQ(icon.substr(16, 8), std::string("\0\0\0\x30\0\0\0\x30", 8)) << "48 x 48 in the header";

    const std::string entry = readFile(at("share/applications/korven.desktop"));
    for (const char* line : {"Exec=korven %f\n", "Icon=korven\n", "Type=Application\n"})
        EXPECT_NE(entry.find(line), std::string::npos) << line;
    for (const char* type : {"model/x-korven-kv;", "model/stl;", "model/obj;", "model/x-ply;", "model/3mf;"})
        EXPECT_NE(entry.find(type), std::string::npos) << type;
}

TEST_F(Installed, InstalledProgramsAnswerVersionAndHelp) {
    ASSERT_EQ(status_, 0) << log_;
    std::string out;
    EXPECT_EQ(runShell("env -u DISPLAY -u WAYLAND_DISPLAY '" + at("bin/korven").string() + "' --version", out), 0);
    EXPECT_EQ(out, std::string("korven ") + KORVEN_VERSION + "\n");
    EXPECT_EQ(runShell("'" + at("bin/stl2kv").string() + "' --version", out), 0);
    EXPECT_EQ(out, std::string("stl2kv (KORVEN) ") + KORVEN_VERSION + "\n");
    // Every option the programs take is in its manual page.
    for (const char* page : {"share/man/man1/korven.1", "share/man/man1/stl2kv.1"}) {
        const std::string text = readFile(at(page));
        for (const char* option : {"\\-\\-help", "\\-\\-version", ".B \\-\\-\n"})
            EXPECT_NE(text.find(option), std::string::npos) << page << ": " << option;
    }
    const std::string korven = readFile(at("share/man/man1/korven.1"));
    for (const char* option : {"\\-\\-convert", "\\-\\-repair", "\\-\\-check", "\\-\\-json"})
        EXPECT_NE(korven.find(option), std::string::npos) << option;
}

// The installed editor as an ordinary user, with bin/ read-only, an empty home
// and no display: the settings are read before the window is opened, so the run
// ends with "no display" but leaves the user's settings file behind.
TEST_F(Installed, ReadOnlyProgramFolderPutsTheSettingsInTheEmptyHome) {
    ASSERT_EQ(status_, 0) << log_;
    uid_t uid = 0;
    gid_t gid = 0;
    if (!ordinaryUser(uid, gid)) GTEST_SKIP() << "running as root and there is no user \"nobody\"";
    TempDir home("korven-home");
    ASSERT_EQ(::chown(home.path.c_str(), uid, gid), 0);
    ::chmod(at("bin").c_str(), 0555);
    const std::string korven = at("bin/korven").string();
    const std::string homeVariable = "HOME=" + home.path.string();
    const auto startKorven = [&] {
        // An unknown video driver makes the window fail at once, display or not.
        const char* const argv[] = {korven.c_str(), nullptr};
        const char* const envp[] = {homeVariable.c_str(), "SDL_VIDEODRIVER=none", "PATH=/usr/bin:/bin", nullptr};
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execve(korven.c_str(), const_cast<char* const*>(argv), const_cast<char* const*>(envp));
        return 127;
    };
    const int first = runAsUser(uid, gid, startKorven);
    SKIP_WITHOUT_ORDINARY_USER(first);
    EXPECT_EQ(first, 1) << "no window could be opened";
    const fs::path user = home.path / ".config/korven/KORVEN.INI";
    std::string defaults;
    for (const char* line : kDefaultSettingsLines) defaults += std::string(line) + "\r\n";
    EXPECT_EQ(readFile(user), defaults);
    EXPECT_FALSE(fs::exists(at("bin/KORVEN.INI")));

    // A file the user has changed is never rewritten.
    std::ofstream(user, std::ios::binary) << "mode = 18\n";  // closed at the end of the statement
    const fs::file_time_type written = fs::last_write_time(user);
    EXPECT_EQ(runAsUser(uid, gid, startKorven), 1);
    EXPECT_EQ(readFile(user), "mode = 18\n");
    EXPECT_EQ(fs::last_write_time(user), written);
}

}  // namespace
