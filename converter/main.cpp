// STL2KV command line: all arguments joined by blanks name B; reads B.stl and
// writes B.kv. Exit status 0 on success, 1 on any failure or without arguments.
// A lone "--help" or "--version" prints its text and exits 0; "--" first takes
// the rest as B even when it looks like an option.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "converter/stl2kv.h"
#include "model/command_line.h"

namespace {

void printUsage() {
    std::fputs(
        "STL2KV version 0.93b\n"
        "USAGE:\n"
        "\n"
        "STL2KV filename\n"
        "     (reads filename.STL and writes filename.KV)\n"
        "\n",
        stdout);
}

void printHelp() {
    std::fputs(
        "Usage: stl2kv NAME\n"
        "       stl2kv -- NAME\n"
        "       stl2kv --help | --version\n"
        "\n"
        "Converts NAME.stl (binary or ASCII STL) into the KV model file NAME.kv.\n"
        "Every argument is part of the one name; \"--\" first takes a name that looks\n"
        "like an option. Exit status 0 on success, 1 on any failure.\n"
        "\n"
        "  --help     print this text and exit\n"
        "  --version  print the version and exit\n",
        stdout);
}

}  // namespace

int main(int argc, char** argv) {
    const CommandLine line = parseCommandLine(argc, argv);
    if (line.action == CommandLineAction::Help) {
        printHelp();
        return 0;
    }
    if (line.action == CommandLineAction::Version) {
        std::printf("stl2kv (KORVEN) %s\n", KORVEN_VERSION);
        return 0;
    }
    if (argc < 2) {
        printUsage();
        return 1;
    }
    const std::string& base = line.fileName;
    // The progress row is drawn in place on a terminal; redirected output gets no
    // progress, so logs hold only the messages.
    ConvertProgress progress;
    if (::isatty(STDOUT_FILENO)) {
        progress = [](int32_t index, int32_t count) {
            std::printf("\x1b[23;1Himporting stl...  %d/ %d ", index, count);
        };
    }
    Conversion conv;
    ConvertResult result = readStlSource(base + ".stl", conv, progress);
    if (result == ConvertResult::Done) {
        const std::string output = base + ".kv";
        std::printf("saving %s ...\n", output.c_str());
        result = writeConversion(conv, output);
    }
    if (result != ConvertResult::Done) std::printf("%s\n", resultMessage(result));
    return result == ConvertResult::Done ? 0 : 1;
}
