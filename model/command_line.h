// The command line of both programs: everything after the program name is one
// file name, so that a name with blanks needs no quotes.
#pragma once

#include <string>

// The command-line arguments after the program name joined by single blanks.
std::string joinArguments(int argc, const char* const* argv);
