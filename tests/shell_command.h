// A shell command run from a test: its exit status and everything it printed.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

// Runs `command` through /bin/sh with stderr joined to stdout; the exit status,
// or -1 when it could not be run or did not exit.
inline int runShell(const std::string& command, std::string& output) {
    output.clear();
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return -1;
    char block[4096];
    size_t n = 0;
    while ((n = std::fread(block, 1, sizeof block, pipe)) > 0) output.append(block, n);
    const int status = ::pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
