// KORVEN: reads its settings, opens the window, loads the model named on the
// command line and runs the frame loop until the user quits. "--help",
// "--version", "--convert" and "--check" do their work and end before any settings
// file or display is touched.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>

#include "app/check_files.h"
#include "app/convert.h"
#include "app/loop.h"
#include "app/recovery_keeper.h"
#include "app/startup.h"
#include "model/command_line.h"
#include "model/recovery.h"
#include "platform/display.h"
#include "platform/keys.h"
#include "ui/editor.h"

namespace {

// The program ends at once, leaving the window to the window system. Tearing SDL
// down could only race with its own last wake-up message to the window, sent on a
// second X connection: when the window is destroyed first, that message fails and
// Xlib ends the process with status 1. Start-up failures end the same way.
[[noreturn]] void endProgram(int status) {
    std::fflush(nullptr);
    std::_Exit(status);
}

void printHelp() {
    std::fputs(
        "Usage: korven [FILE]\n"
        "       korven -- FILE\n"
        "       korven --convert [--repair] IN OUT\n"
        "       korven --check [--json] FILE...\n"
        "       korven --help | --version\n"
        "\n"
        "Opens the KV or STL model FILE in the editor, or the start-up model without FILE.\n"
        "Every argument after the program name is part of the one file name, so\n"
        "\"korven my model.kv\" opens \"my model.kv\"; \"--\" first opens a name that\n"
        "looks like an option.\n"
        "\n"
        "  --convert IN OUT  convert the model file IN (KV or STL) into OUT, in the format\n"
        "                    its extension names (.kv or .stl); no window is opened.\n"
        "                    Exit status 0 when done, 1 for an unknown OUT type,\n"
        "                    2 when IN cannot be read or OUT cannot be written\n"
        "  --repair          with --convert: run Make printable on the model before\n"
        "                    writing it (weld, remove bad triangles, fill holes, orient)\n"
        "  --check FILE...   print the check's figures of each model file, one line each;\n"
        "                    no window is opened. Exit status 0 when every model is\n"
        "                    closed, 1 when any is not, 2 when any file cannot be read\n"
        "  --json            with --check: each line is one JSON object with the fields\n"
        "                    file, triangles, shells, open_edges, nonmanifold_edges,\n"
        "                    flipped_edges, degenerate, duplicates, area, volume, closed\n"
        "  --help            print this text and exit\n"
        "  --version         print the version and exit\n"
        "\n"
        "Settings are read from KORVEN.INI beside the program, or from\n"
        "$XDG_CONFIG_HOME/korven/KORVEN.INI when that directory is not writable.\n"
        "F1 in the editor shows the keys; see also korven(1).\n",
        stdout);
}

}  // namespace

int main(int argc, char** argv) {
    const CommandLine line = parseCommandLine(argc, argv, /*acceptConvert=*/true);
    if (line.action == CommandLineAction::Help) {
        printHelp();
        return 0;
    }
    if (line.action == CommandLineAction::Version) {
        std::printf("korven %s\n", KORVEN_VERSION);
        return 0;
    }
    if (line.action == CommandLineAction::Convert) {
        std::string message;
        const int status = convertModel(line.fileName, line.output, message, line.repair);
        if (status != kConvertDone) std::fprintf(stderr, "korven: %s\n", message.c_str());
        return status;
    }
    if (line.action == CommandLineAction::Check) return checkModelFiles(line.files, line.json, std::cout, std::cerr);
    auto display = std::make_unique<Display>();
    auto editor = std::make_unique<Editor>();
    try {
        std::string error;
        const SettingsFiles settingsFiles =
            settingsFilesFor(programDirectory(argv[0]), std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
        if (!startEditor(*editor, *display, settingsFiles, line.fileName, error)) {
            std::fprintf(stderr, "korven: %s\n", error.c_str());
            endProgram(1);
        }
        startRecovery(*editor, recoveryDirectory(std::getenv("XDG_STATE_HOME"), std::getenv("HOME")));
        watchEndSignals();
        runLoop(*editor);
    } catch (const QuitRequest&) {}
    endProgram(0);
}
