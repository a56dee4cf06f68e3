// The one file name that the editor and the converter take on their command line,
// or the request for their help or version text.
#include "model/command_line.h"

#include <string_view>

std::string joinArguments(int argc, const char* const* argv) {
    std::string name;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) name += ' ';
        name += argv[i];
    }
    return name;
}

namespace {

// "--convert [--repair] IN OUT" and "--check [--json] FILE...", or false when the
// arguments are not one of these whole.
bool parseHeadless(int argc, const char* const* argv, CommandLine& result) {
    if (argc < 3) return false;
    CommandLine line;
    const std::string_view command = argv[1];
    if (command == "--convert") {
        line.repair = std::string_view(argv[2]) == "--repair";
        const int first = line.repair ? 3 : 2;
        if (argc != first + 2) return false;
        line.action = CommandLineAction::Convert;
        line.fileName = argv[first];
        line.output = argv[first + 1];
        result = line;
        return true;
    }
    if (command == "--check") {
        line.json = std::string_view(argv[2]) == "--json";
        const int first = line.json ? 3 : 2;
        if (argc <= first) return false;
        line.action = CommandLineAction::Check;
        line.files.assign(argv + first, argv + argc);
        result = line;
        return true;
    }
    return false;
}

}  // namespace

CommandLine parseCommandLine(int argc, const char* const* argv, bool acceptHeadless) {
    CommandLine line;
    if (acceptHeadless && parseHeadless(argc, argv, line)) return line;
    if (argc == 2 && std::string_view(argv[1]) == "--help") {
        line.action = CommandLineAction::Help;
    } else if (argc == 2 && std::string_view(argv[1]) == "--version") {
        line.action = CommandLineAction::Version;
    } else if (argc >= 2 && std::string_view(argv[1]) == "--") {
        // The name after "--" is taken as it is, even "--help"; joining from the
        // second argument keeps blanks between the remaining ones as before.
        line.fileName = joinArguments(argc - 1, argv + 1);
    } else {
        line.fileName = joinArguments(argc, argv);
    }
    return line;
}
