/*
 * Checks how the settings file is found, created and parsed. readSettingsFile writes the default
 * lines only into a missing or empty file and leaves the bytes of any other file alone.
 * parseSettings gets hand-made texts and must either yield the expected mode, cdep and rdet or
 * refuse values beyond 32 bits. The location tests build an installed layout with a read-only
 * program folder. They run settingsFilesFor and readSettingsFile in a child process as an ordinary
 * user, which reports the mode through its exit status, and the parent then checks which file was
 * read and what was written where.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/settings.h"
#include "ordinary_user.h"
#include "test_support.h"

namespace {

// Reads the whole file as bytes; a file that cannot be opened comes back as an empty string.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// The exact bytes a freshly created file must hold: every default line ended by CR LF, the last
// one included.
std::string defaultFileText() {
    std::string text;
    for (const char* line : kDefaultSettingsLines) text += std::string(line) + "\r\n";
    return text;
}

TEST(SettingsFile, MissingFileIsCreatedWithTheTwentyDefaultLines) {
    TempDir dir;
    Settings s;
    std::string error;
    ASSERT_TRUE(readSettingsFile(dir.file("KORVEN.INI"), s, error));
    const std::string text = readFile(dir.file("KORVEN.INI"));
    EXPECT_EQ(text, defaultFileText());
    // Twenty LF bytes means twenty lines, since each default line ends in CR LF; mode 19, cdep 32
    // and rdet 1 are the defaults the later tests fall back to.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 20);
    EXPECT_EQ(text.substr(0, 31), "'''' settings file for KORVEN\r\n");
    EXPECT_EQ(s.mode, 19);
    EXPECT_EQ(s.cdep, 32);
    EXPECT_EQ(s.rdet, 1);
}

TEST(SettingsFile, EmptyFileIsFilledAndTheDefaultsReadBack) {
    TempDir dir;
    writeFile(dir.file("KORVEN.INI"), "");
    Settings s;
    std::string error;
    ASSERT_TRUE(readSettingsFile(dir.file("KORVEN.INI"), s, error));
    EXPECT_EQ(readFile(dir.file("KORVEN.INI")), defaultFileText());
    Settings parsed;
    ASSERT_TRUE(parseSettings(defaultFileText(), parsed, error));
    EXPECT_EQ(parsed.mode, 19);
    EXPECT_EQ(parsed.cdep, 32);
    EXPECT_EQ(parsed.rdet, 1);
}

TEST(SettingsFile, NonEmptyFileIsReadAndNeverWritten) {
    TempDir dir;
    // The explicit length keeps the NUL byte inside the string; built from the literal alone, the
    // text would end at "garbage ".
    const std::string text = std::string("mode=13\ncdep = 4\nrdet = 2\ngarbage \0 with NUL\rand CR", 48);
    writeFile(dir.file("KORVEN.INI"), text);
    Settings s;
    std::string error;
    ASSERT_TRUE(readSettingsFile(dir.file("KORVEN.INI"), s, error));
    // Compared byte for byte: a non-empty file, even one holding NUL and CR, must come back
    // unchanged.
    EXPECT_EQ(readFile(dir.file("KORVEN.INI")), text);
    EXPECT_EQ(s.mode, 13);
    EXPECT_EQ(s.cdep, 4);
    EXPECT_EQ(s.rdet, 0) << "depth 4 forces detail 0";
}

TEST(SettingsFile, ReadOnlyFileIsStillRead) {
    if (::geteuid() == 0) GTEST_SKIP() << "root can write any file";
    TempDir dir;
    writeFile(dir.file("KORVEN.INI"), "mode = 18\r\n");
    ::chmod(dir.file("KORVEN.INI").c_str(), 0444);
    Settings s;
    std::string error;
    // Mode 0444 leaves the file unwritable for this user, so this passes only if reading needs no
    // write access.
    ASSERT_TRUE(readSettingsFile(dir.file("KORVEN.INI"), s, error));
    EXPECT_EQ(s.mode, 18);
}

TEST(SettingsFile, UnwritableDirectoryKeepsTheDefaults) {
    Settings s;
    std::string error;
    // A folder that does not exist still counts as success, and the defaults already in Settings
    // stay in force.
    EXPECT_TRUE(readSettingsFile("/nonexistent-dir/KORVEN.INI", s, error));
    EXPECT_EQ(s.mode, 19);
    EXPECT_EQ(s.cdep, 32);
    EXPECT_EQ(s.rdet, 1);
}

// One parse input and the three values it must yield; values the text does not set keep their
// defaults of 19, 32 and 1.
struct ParseCase {
    const char* name;
    std::string text;
    int32_t mode, cdep;
    int rdet;
};

TEST(SettingsParse, Cases) {
    // Worked rows: "rdet = 258" keeps 258 & 0xFF = 2; "cdep = -16" gives 16 because the minus is
    // skipped; in "mode = 13\rcdep = 8\r" a lone CR does not end a line, so the cdep text belongs
    // to the mode line and cdep stays 32; in the NUL row the digit run stops at the NUL, giving 1.
    const ParseCase cases[] = {
        {"no blanks", "mode=11520864\r\n", 11520864, 32, 1},
        {"comment after number", "mode = 6400400 ' small\r\n", 6400400, 32, 1},
        {"capital key ignored", "Mode = 13\r\n", 19, 32, 1},
        {"key without digits gives 0", "mode\r\ncdep\r\nrdet\r\n", 0, 0, 0},
        {"empty line before key", "\r\nmode = 20\r\n", 20, 32, 1},
        {"later line wins", "mode = 13\r\nmode = 14\r\n", 14, 32, 1},
        {"sign skipped", "cdep = -16\r\n", 19, 16, 1},
        {"first digit run only", "cdep = 8 or 16\r\n", 19, 8, 1},
        {"rdet keeps low 8 bits", "rdet = 258\r\n", 19, 32, 2},
        {"LF only", "mode = 15\ncdep = 8\n", 15, 8, 1},
        {"no newline at end", "mode = 16", 16, 32, 1},
        {"CR-only ends make one line", "mode = 13\rcdep = 8\r", 13, 32, 1},
        {"short lines ignored", "mo\r\nm\r\n", 19, 32, 1},
        {"NUL bytes",
         std::string("mode = 1\0"
                     "7\r\n",
                     12),
         1, 32, 1},
        {"garbage", "\xff\xfe\x01 random ~~~ mode = 3\r\n", 19, 32, 1},
    };
    for (const ParseCase& c : cases) {
        Settings s;
        std::string error;
        EXPECT_TRUE(parseSettings(c.text, s, error)) << c.name;
        EXPECT_EQ(s.mode, c.mode) << c.name;
        EXPECT_EQ(s.cdep, c.cdep) << c.name;
        EXPECT_EQ(s.rdet, c.rdet) << c.name;
    }
}

TEST(SettingsParse, ValuesTooLargeForThirtyTwoBitsAreRefused) {
    // 2147483648 is one past the largest int32_t. rdet is refused at 4294967296 even though it
    // keeps only the low 8 bits, which would be 0, so the 32-bit check comes before that
    // truncation.
    for (const char* text : {"mode = 2147483648\r\n", "cdep = 99999999999999999999\r\n", "rdet = 4294967296"}) {
        Settings s;
        std::string error;
        EXPECT_FALSE(parseSettings(text, s, error)) << text;
        EXPECT_FALSE(error.empty());
    }
    Settings s;
    std::string error;
    // The largest int32_t itself is accepted, which pins the limit at exactly 32 signed bits.
    EXPECT_TRUE(parseSettings("mode = 2147483647\r\n", s, error));
    EXPECT_EQ(s.mode, 2147483647);
}

// The folders of an installed program: `bin` holding the program (made read-only
// by the test), `home` and `config` for the user; all reachable by the user the
// test runs the program's side as.
struct InstalledFolders {
    TempDir root;
    std::string bin = root.file("bin"), home = root.file("home"), config = root.file("config");
    // The temporary root is opened to 0755 so that the other user can reach the three folders
    // inside it.
    InstalledFolders() {
        ::chmod(root.path.c_str(), 0755);
        for (const std::string& d : {bin, home, config}) std::filesystem::create_directory(d);
    }
    ~InstalledFolders() {
        // Writable again, so that the temporary folder can be removed.
        ::chmod(bin.c_str(), 0755);
        ::chmod(home.c_str(), 0755);
    }
};

// Runs `resolveAndRead` in a child process as an ordinary user: as "nobody" when
// the tests run as root, since root may write into any directory; `bin` is made
// read-only and home and config are given to that user. The child's exit status
// is its result, or -1 when it could not become that user.
int asOrdinaryUser(const InstalledFolders& f, int (*resolveAndRead)(const InstalledFolders&)) {
    uid_t uid = 0;
    gid_t gid = 0;
    // With no ordinary user, or a folder that cannot be handed over, the result is -1 before any
    // child runs.
    if (!ordinaryUser(uid, gid)) return -1;
    for (const std::string& d : {f.home, f.config})
        if (::chown(d.c_str(), uid, gid) != 0) return -1;
    ::chmod(f.bin.c_str(), 0555);
    // bin was made 0555 just above, in this process, so the child sees a program folder it cannot
    // write.
    return runAsUser(uid, gid, [&] { return resolveAndRead(f); });
}

// The installed start-up: settings located from the folders, then read; the exit
// status is the mode read (200 when the settings were refused).
int startUpMode(const InstalledFolders& f, const char* xdgConfigHome) {
    const SettingsFiles files = settingsFilesFor(f.bin, xdgConfigHome, f.home.c_str());
    Settings s;
    std::string error;
    // 200 marks a refused file, a value no case expects as a mode.
    return readSettingsFile(files.path, s, error, files.systemDefaults) ? s.mode : 200;
}
// These are three named functions rather than capturing lambdas because asOrdinaryUser takes a
// plain function pointer. Each passes a different XDG_CONFIG_HOME: the config folder, none at all,
// or a relative path.
int startUpModeWithXdg(const InstalledFolders& f) { return startUpMode(f, f.config.c_str()); }
int startUpModeWithHome(const InstalledFolders& f) { return startUpMode(f, nullptr); }
int startUpModeWithRelativeXdg(const InstalledFolders& f) { return startUpMode(f, "relative/config"); }

TEST(SettingsLocation, WritableProgramFolderKeepsTheFileBesideTheProgram) {
    TempDir bin;
    // A writable program folder wins over both the XDG and the home value, which point nowhere
    // here.
    const SettingsFiles files = settingsFilesFor(bin.path.string(), "/nowhere/config", "/nowhere/home");
    EXPECT_EQ(files.path, bin.file("KORVEN.INI"));
    EXPECT_EQ(files.systemDefaults, "");
    EXPECT_TRUE(bin.entries().empty()) << "the trial file is removed";
}

TEST(SettingsLocation, FolderThatCannotBeWrittenEvenByRootIsNotTheProgramFolder) {
    // /proc refuses new files even to root, so this holds whoever runs the tests.
    EXPECT_FALSE(canCreateFileIn("/proc"));
    EXPECT_FALSE(canCreateFileIn("/nonexistent-dir"));
    const SettingsFiles files = settingsFilesFor("/nonexistent-dir", nullptr, nullptr);
    EXPECT_EQ(files.path, "/nonexistent-dir/KORVEN.INI") << "without a home the program's file is the only choice";
}

TEST(SettingsLocation, ReadOnlyProgramFolderGivesTheUsersFileWithTheDefaultBytes) {
    struct Case {
        const char* name;
        int (*run)(const InstalledFolders&);
        // Which InstalledFolders member holds the expected file, applied with .* to each fresh set
        // of folders.
        std::string InstalledFolders::*base;
        const char* under;
    };
    // A relative XDG_CONFIG_HOME is passed over for HOME/.config, the same as having no value.
    const Case cases[] = {
        {"XDG_CONFIG_HOME", startUpModeWithXdg, &InstalledFolders::config, "korven/KORVEN.INI"},
        {"HOME", startUpModeWithHome, &InstalledFolders::home, ".config/korven/KORVEN.INI"},
        {"relative XDG_CONFIG_HOME", startUpModeWithRelativeXdg, &InstalledFolders::home, ".config/korven/KORVEN.INI"},
    };
    for (const Case& c : cases) {
        // Fresh folders for each case, since every run leaves a user file behind.
        InstalledFolders f;
        const int mode = asOrdinaryUser(f, c.run);
        SKIP_WITHOUT_ORDINARY_USER(mode);
        EXPECT_EQ(mode, 19) << c.name;
        EXPECT_EQ(readFile(f.*c.base + "/" + c.under), defaultFileText()) << c.name;
        // Nothing may be left in the read-only program folder, not even a trial file.
        EXPECT_TRUE(std::filesystem::is_empty(f.bin)) << c.name;
    }
}

TEST(SettingsLocation, FileBesideAnInstalledProgramIsTheSystemWideDefault) {
    InstalledFolders f;
    const std::string system = "mode = 18\r\ncdep = 16\r\n";
    // The test writes this file before asOrdinaryUser makes bin read-only.
    writeFile(f.bin + "/KORVEN.INI", system);
    const std::string user = f.config + "/korven/KORVEN.INI";

    // No user file: it is made as a copy of the system-wide one, which is in force.
    const int first = asOrdinaryUser(f, startUpModeWithXdg);
    SKIP_WITHOUT_ORDINARY_USER(first);
    EXPECT_EQ(first, 18);
    EXPECT_EQ(readFile(user), system);

    // The user's own file wins and is never rewritten; the system file is untouched.
    writeFile(user, "mode = 15\n");
    // Second run: the user file now holds mode 15, which must beat the system file's 18.
    EXPECT_EQ(asOrdinaryUser(f, startUpModeWithXdg), 15);
    EXPECT_EQ(readFile(user), "mode = 15\n");
    EXPECT_EQ(readFile(f.bin + "/KORVEN.INI"), system);
}

TEST(SettingsLocation, UnwritableHomeStillStartsWithTheDefaults) {
    InstalledFolders f;
    // A captureless lambda converts to the function pointer asOrdinaryUser needs; the chmod runs
    // in the child, as the user who now owns home.
    const int mode = asOrdinaryUser(f, [](const InstalledFolders& g) {
        ::chmod(g.home.c_str(), 0555);
        return startUpMode(g, nullptr);
    });
    SKIP_WITHOUT_ORDINARY_USER(mode);
    EXPECT_EQ(mode, 19);
    // Home cannot be written, so no user file is made, yet the start still yields mode 19.
    EXPECT_TRUE(std::filesystem::is_empty(f.home));
}

}  // namespace
