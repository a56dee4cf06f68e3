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

CommandLine parseCommandLine(int argc, const char* const* argv, bool acceptConvert) {
    CommandLine line;
    if (argc == 2 && std::string_view(argv[1]) == "--help") {
        line.action = CommandLineAction::Help;
    } else if (argc == 2 && std::string_view(argv[1]) == "--version") {
        line.action = CommandLineAction::Version;
    } else if (acceptConvert && argc == 4 && std::string_view(argv[1]) == "--convert") {
        line.action = CommandLineAction::Convert;
        line.fileName = argv[2];
        line.output = argv[3];
    } else if (argc >= 2 && std::string_view(argv[1]) == "--") {
        // The name after "--" is taken as it is, even "--help"; joining from the
        // second argument keeps blanks between the remaining ones as before.
        line.fileName = joinArguments(argc - 1, argv + 1);
    } else {
        line.fileName = joinArguments(argc, argv);
    }
    return line;
}
