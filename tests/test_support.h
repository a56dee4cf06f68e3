// Helpers shared by the test files: a started editor on the memory display, and
// a temporary directory that is removed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/display.h"
#include "platform/display_memory.h"
#include "app/editor.h"
#include "app/settings.h"
#include "app/startup.h"

// A fresh editor started on a fresh memory display with the given settings.
struct TestEditor {
    Display display;
    Editor editor;

    explicit TestEditor(Settings settings = {}, const std::string& commandLine = {}) {
        std::string error;
        const bool started = startEditorWith(editor, display, settings, commandLine, error);
        EXPECT_TRUE(started) << error;
    }
};

// A new empty directory under the system's temporary directory; removed with its
// contents when the object goes.
struct TempDir {
    std::filesystem::path path;
    TempDir() {
        const auto base = std::filesystem::temp_directory_path();
        for (int i = 0;; ++i) {
            path = base / ("korven-test-" + std::to_string(::getpid()) + "-" + std::to_string(i));
            if (std::filesystem::create_directory(path)) break;
        }
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string file(const std::string& name) const { return (path / name).string(); }
};

// Makes `dir` the working directory for the object's lifetime.
struct InDirectory {
    std::filesystem::path saved = std::filesystem::current_path();
    explicit InDirectory(const std::filesystem::path& dir) { std::filesystem::current_path(dir); }
    ~InDirectory() { std::filesystem::current_path(saved); }
};
