// STL2KV command line: all arguments joined by blanks name B; reads B.stl and
// writes B.kv. Exit status 0 on success, 1 on any failure or without arguments.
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

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        printUsage();
        return 1;
    }
    const std::string base = joinArguments(argc, argv);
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
