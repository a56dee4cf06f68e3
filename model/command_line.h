// The command line of both programs: everything after the program name is one
// file name, so that a name with blanks needs no quotes. The only exceptions are
// a lone "--help" or "--version", the editor's "--convert [--repair] IN OUT" and
// "--check [--json] FILE...", and "--" in front of a name that looks like an option.
#pragma once

#include <string>
#include <vector>

// The command-line arguments after the program name joined by single blanks.
std::string joinArguments(int argc, const char* const* argv);

enum class CommandLineAction { Open, Help, Version, Convert, Check };

struct CommandLine {
    CommandLineAction action = CommandLineAction::Open;
    std::string fileName;            // Open: the joined arguments (empty when there are none); Convert: IN
    std::string output;              // Convert: OUT
    bool repair = false;             // Convert: make the model printable between reading and writing
    bool json = false;               // Check: one JSON object a line
    std::vector<std::string> files;  // Check: the files, each argument one name
};

// "--help" or "--version" as the only argument asks for that text; a first
// argument "--" is dropped and the rest joined as the file name; any other
// arguments are joined into the file name as joinArguments does. With
// `acceptHeadless`, "--convert" followed by exactly two arguments (or "--repair"
// and two) asks for a conversion of the first into the second, and "--check"
// followed by one or more arguments (after an optional "--json") asks for the
// check of each; with fewer names than these need, the text is a file name again.
CommandLine parseCommandLine(int argc, const char* const* argv, bool acceptHeadless = false);
