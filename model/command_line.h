// The command line of both programs: everything after the program name is one
// file name, so that a name with blanks needs no quotes. The only exceptions are
// a lone "--help" or "--version", the editor's "--convert IN OUT", and "--" in
// front of a name that looks like an option.
#pragma once

#include <string>

// The command-line arguments after the program name joined by single blanks.
std::string joinArguments(int argc, const char* const* argv);

enum class CommandLineAction { Open, Help, Version, Convert };

struct CommandLine {
    CommandLineAction action = CommandLineAction::Open;
    std::string fileName;  // Open: the joined arguments (empty when there are none); Convert: IN
    std::string output;    // Convert: OUT
};

// "--help" or "--version" as the only argument asks for that text; a first
// argument "--" is dropped and the rest joined as the file name; any other
// arguments are joined into the file name as joinArguments does. With
// `acceptConvert`, "--convert" followed by exactly two arguments asks for a
// conversion of the first into the second.
CommandLine parseCommandLine(int argc, const char* const* argv, bool acceptConvert = false);
