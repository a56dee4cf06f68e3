// The one file name that the editor and the converter take on their command line.
#include "model/command_line.h"

std::string joinArguments(int argc, const char* const* argv) {
    std::string name;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) name += ' ';
        name += argv[i];
    }
    return name;
}
