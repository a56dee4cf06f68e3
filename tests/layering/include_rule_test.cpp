// The folders depend on each other in one direction only: platform/ and model/ at
// the bottom, then render/, then tools/, then the shell: ui/ (the editor record,
// menus and commands) and above it app/ (start-up and the loop); converter/
// stands beside them on model/ alone, and desktop/ (the icon drawn at build time)
// on render/. Every project include of every source file
// is read and checked against that picture, and SDL stays inside platform/.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::map<std::string, std::set<std::string>> kMayInclude = {
    {"platform", {"platform"}},
    {"model", {"model"}},
    {"render", {"render", "model", "platform"}},
    {"tools", {"tools", "render", "model", "platform"}},
    {"ui", {"ui", "tools", "render", "model", "platform"}},
    {"app", {"app", "ui", "tools", "render", "model", "platform"}},
    {"converter", {"converter", "model"}},
    {"desktop", {"desktop", "render", "model", "platform"}},
};

struct Include {
    fs::path file;
    int line;
    std::string target;
};

std::vector<Include> includesIn(const fs::path& file) {
    static const std::regex quoted(R"re(^\s*#\s*include\s*["<]([^">]+)[">])re");
    std::vector<Include> found;
    std::ifstream in(file);
    std::string text;
    for (int line = 1; std::getline(in, text); ++line) {
        std::smatch m;
        if (std::regex_search(text, m, quoted)) found.push_back({file, line, m[1].str()});
    }
    return found;
}

std::vector<fs::path> sourcesIn(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string ext = entry.path().extension().string();
        if (entry.is_regular_file() && (ext == ".h" || ext == ".cpp")) files.push_back(entry.path());
    }
    return files;
}

TEST(IncludeRule, FoldersIncludeOnlyTheFoldersBelowThem) {
    const fs::path root = KORVEN_SOURCE_DIR;
    int checked = 0;
    for (const auto& [folder, allowed] : kMayInclude) {
        ASSERT_TRUE(fs::is_directory(root / folder)) << folder;
        for (const fs::path& file : sourcesIn(root / folder)) {
            for (const Include& inc : includesIn(file)) {
                const size_t slash = inc.target.find('/');
                if (slash == std::string::npos) continue;  // a system header
                const std::string target = inc.target.substr(0, slash);
                if (!kMayInclude.count(target)) continue;  // SDL2/..., gtest/..., benchmark/...
                ++checked;
                EXPECT_TRUE(allowed.count(target))
                    << fs::relative(inc.file, root).string() << ":" << inc.line << " includes " << inc.target;
            }
        }
    }
    EXPECT_GT(checked, 100) << "the source folders were not found or read";
}

TEST(IncludeRule, OnlyTheSdlDisplayIncludesSdl) {
    const fs::path root = KORVEN_SOURCE_DIR;
    for (const auto& [folder, allowed] : kMayInclude) {
        for (const fs::path& file : sourcesIn(root / folder)) {
            const std::string name = fs::relative(file, root).string();
            for (const Include& inc : includesIn(file)) {
                if (inc.target.rfind("SDL", 0) != 0) continue;
                EXPECT_EQ(name, "platform/display_sdl.cpp") << name << ":" << inc.line << " includes " << inc.target;
            }
        }
    }
}

}  // namespace
