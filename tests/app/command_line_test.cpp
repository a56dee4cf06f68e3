// The command line of korven and stl2kv: which argument texts ask for help or the
// version, and the programs answering them without a display.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include "model/command_line.h"

namespace {

struct LineCase {
    std::vector<const char*> args;  // after the program name
    CommandLineAction action;
    const char* fileName;
};

TEST(CommandLine, OnlyALoneOptionIsAnOptionAndDashDashOpensTheRest) {
    const LineCase cases[] = {
        {{}, CommandLineAction::Open, ""},
        {{"--help"}, CommandLineAction::Help, ""},
        {{"--version"}, CommandLineAction::Version, ""},
        {{"--", "--help"}, CommandLineAction::Open, "--help"},
        {{"--", "-", "-", "x.kv"}, CommandLineAction::Open, "- - x.kv"},
        {{"--", "my", "part.kv"}, CommandLineAction::Open, "my part.kv"},
        {{"--"}, CommandLineAction::Open, ""},
        {{"--help", "me.kv"}, CommandLineAction::Open, "--help me.kv"},
        {{"my", "--version"}, CommandLineAction::Open, "my --version"},
        {{"-h"}, CommandLineAction::Open, "-h"},
        {{"--HELP"}, CommandLineAction::Open, "--HELP"},
        {{"--versions"}, CommandLineAction::Open, "--versions"},
        {{"model.stl"}, CommandLineAction::Open, "model.stl"},
        {{"a", "--", "b"}, CommandLineAction::Open, "a -- b"},
    };
    for (const LineCase& c : cases) {
        std::vector<const char*> argv = {"korven"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const CommandLine line = parseCommandLine(static_cast<int>(argv.size()), argv.data());
        const std::string shown = joinArguments(static_cast<int>(argv.size()), argv.data());
        EXPECT_EQ(line.action, c.action) << shown;
        EXPECT_EQ(line.fileName, c.fileName) << shown;
    }
}

struct ProgramRun {
    int status = -1;
    std::string output;
};

// Runs `command` through the shell with no display in its environment.
ProgramRun runWithoutDisplay(const std::string& command) {
    ProgramRun run;
    FILE* pipe = ::popen(("env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER " + command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return run;
    char block[4096];
    size_t n = 0;
    while ((n = std::fread(block, 1, sizeof block, pipe)) > 0) run.output.append(block, n);
    const int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TEST(CommandLine, BothProgramsPrintHelpAndVersionWithoutADisplay) {
    struct Case {
        const char* program;
        const char* option;
        const char* startsWith;
    };
    const std::string version = KORVEN_VERSION;
    const Case cases[] = {
        {KORVEN_BINARY, "--help", "Usage: korven [FILE]\n"},
        {KORVEN_BINARY, "--version", "korven "},
        {STL2KV_BINARY, "--help", "Usage: stl2kv NAME\n"},
        {STL2KV_BINARY, "--version", "stl2kv (KORVEN) "},
    };
    for (const Case& c : cases) {
        const ProgramRun run = runWithoutDisplay(std::string(c.program) + " " + c.option);
        EXPECT_EQ(run.status, 0) << c.program << " " << c.option << ": " << run.output;
        EXPECT_EQ(run.output.rfind(c.startsWith, 0), 0u) << run.output;
        if (std::string(c.option) == "--version") {
            EXPECT_EQ(run.output.substr(run.output.size() - version.size() - 1), version + "\n");
        }
    }
}

}  // namespace
