// The command line of korven and stl2kv: which argument texts ask for help or the
// version, and the programs answering them without a display.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/command_line.h"
#include "shell_command.h"

namespace {

// fileName is the name expected from an Open parse: the arguments joined by single spaces.
struct LineCase {
    std::vector<const char*> args;  // after the program name
    CommandLineAction action;
    const char* fileName;
};

// Help and Version come only from --help or --version as the sole argument. Case changes, short
// forms, extra arguments or a leading "--" make the whole line a file name. "--" is dropped only
// in first place ("a -- b" keeps it), and "--" alone gives an empty name, as no arguments do.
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
        {{"--convert", "a.stl", "b.kv"}, CommandLineAction::Open, "--convert a.stl b.kv"},
    };
    for (const LineCase& c : cases) {
        // The parser takes argv as main gets it, so the program name comes first.
        std::vector<const char*> argv = {"korven"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const CommandLine line = parseCommandLine(static_cast<int>(argv.size()), argv.data());
        // The joined text is used only to label failures.
        const std::string shown = joinArguments(static_cast<int>(argv.size()), argv.data());
        EXPECT_EQ(line.action, c.action) << shown;
        EXPECT_EQ(line.fileName, c.fileName) << shown;
    }
}

// With the editor's options (the third argument true), --convert needs exactly two names after it,
// with an optional --repair only directly after --convert. Anything else makes the whole line a
// file name, and the names after --convert are never read as options.
TEST(CommandLine, TheEditorsConvertTakesExactlyTwoNames) {
    struct ConvertCase {
        std::vector<const char*> args;
        CommandLineAction action;
        const char *fileName, *output;
    };
    const ConvertCase cases[] = {
        {{"--convert", "in put.stl", "out.kv"}, CommandLineAction::Convert, "in put.stl", "out.kv"},
        {{"--convert", "--help", "--"}, CommandLineAction::Convert, "--help", "--"},
        {{"--convert", "a.stl"}, CommandLineAction::Open, "--convert a.stl", ""},
        {{"--convert", "a", "b", "c"}, CommandLineAction::Open, "--convert a b c", ""},
        {{"--", "--convert", "a", "b"}, CommandLineAction::Open, "--convert a b", ""},
        {{"--help"}, CommandLineAction::Help, "", ""},
        {{"--convert", "--repair", "a.stl", "b.kv"}, CommandLineAction::Convert, "a.stl", "b.kv"},
        {{"--convert", "--repair", "a.stl"}, CommandLineAction::Open, "--convert --repair a.stl", ""},
        {{"--convert", "a.stl", "--repair", "b.kv"}, CommandLineAction::Open, "--convert a.stl --repair b.kv", ""},
        {{"--check"}, CommandLineAction::Open, "--check", ""},
        {{"--check", "--json"}, CommandLineAction::Open, "--check --json", ""},
    };
    for (const ConvertCase& c : cases) {
        std::vector<const char*> argv = {"korven"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const CommandLine line = parseCommandLine(static_cast<int>(argv.size()), argv.data(), true);
        const std::string shown = joinArguments(static_cast<int>(argv.size()), argv.data());
        EXPECT_EQ(line.action, c.action) << shown;
        EXPECT_EQ(line.fileName, c.fileName) << shown;
        EXPECT_EQ(line.output, c.output) << shown;
        // c.args[1] is read only when the action is Convert, and every Convert case has at least
        // two arguments; the && keeps the one-argument Help case from reaching it.
        EXPECT_EQ(line.repair, c.action == CommandLineAction::Convert && std::string(c.args[1]) == "--repair") << shown;
    }
}

// Every argument after --check is a file. Only one --json directly after --check is an option, so
// a second --json, or a --json or "--" after a file, is a name.
TEST(CommandLine, TheEditorsCheckTakesEveryNameThatFollows) {
    struct CheckCase {
        std::vector<const char*> args;
        bool json;
        std::vector<std::string> files;
    };
    const CheckCase cases[] = {
        {{"--check", "a.stl"}, false, {"a.stl"}},
        {{"--check", "--json", "a b.stl", "c.kv"}, true, {"a b.stl", "c.kv"}},
        {{"--check", "--json", "--json"}, true, {"--json"}},
        {{"--check", "x.kv", "--json", "--"}, false, {"x.kv", "--json", "--"}},
    };
    for (const CheckCase& c : cases) {
        std::vector<const char*> argv = {"korven"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const CommandLine line = parseCommandLine(static_cast<int>(argv.size()), argv.data(), true);
        const std::string shown = joinArguments(static_cast<int>(argv.size()), argv.data());
        EXPECT_EQ(line.action, CommandLineAction::Check) << shown;
        EXPECT_EQ(line.json, c.json) << shown;
        EXPECT_EQ(line.files, c.files) << shown;
        // Without the editor's options it is a file name, as for stl2kv.
        EXPECT_EQ(parseCommandLine(static_cast<int>(argv.size()), argv.data()).fileName, shown);
    }
}

TEST(CommandLine, BothProgramsPrintHelpAndVersionWithoutADisplay) {
    struct Case {
        const char* program;
        const char* option;
        const char* startsWith;
    };
    // The version text comes from the build, so the test only compares the end of the output with
    // it.
    const std::string version = KORVEN_VERSION;
    const Case cases[] = {
        {KORVEN_BINARY, "--help", "Usage: korven [FILE]\n"},
        {KORVEN_BINARY, "--version", "korven "},
        {STL2KV_BINARY, "--help", "Usage: stl2kv NAME\n"},
        {STL2KV_BINARY, "--version", "stl2kv (KORVEN) "},
    };
    for (const Case& c : cases) {
        // No display in the environment: the answer must not need one.
        std::string output;
        // DISPLAY, WAYLAND_DISPLAY and SDL_VIDEODRIVER are removed, so a program that tried to
        // open a window would fail here.
        const int status = runShell(
            "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER " + std::string(c.program) + " " + c.option, output);
        EXPECT_EQ(status, 0) << c.program << " " << c.option << ": " << output;
        // rfind with position 0 matches only at the start, so this checks a prefix.
        EXPECT_EQ(output.rfind(c.startsWith, 0), 0u) << output;
        if (std::string(c.option) == "--version") {
            // A version answer must end with the build's version and a newline.
            EXPECT_EQ(output.substr(output.size() - version.size() - 1), version + "\n");
        }
    }
}

}  // namespace
