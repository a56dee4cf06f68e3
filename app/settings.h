// The settings file KORVEN.INI and the display values derived once the display is up.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ui/display_settings.h"

// The 20 lines written into a missing or empty settings file (without line ends).
extern const char* const kDefaultSettingsLines[20];

// Reads the settings from the file's bytes: CR LF or LF lines, case-sensitive keys
// at the start of a line, first digit run after the key, later lines win. The
// optional key "scale" takes 1 to 4 or "auto" after spaces or "=".
// Returns false when a value does not fit in 32 bits or a scale is none of those
// (reason in `error`).
bool parseSettings(std::string_view text, Settings& settings, std::string& error);
// Opens or creates the file at path; a missing or empty file gets the default
// bytes, a non-empty one is read and never written. The default bytes are those
// of the file `systemDefaults` when it names a non-empty file (read as the
// settings too), else the default lines. cdep 4 forces rdet 0.
bool readSettingsFile(const std::string& path, Settings& settings, std::string& error,
                      const std::string& systemDefaults = {});

// Where the settings are read and written: `path` as readSettingsFile takes it,
// and the system-wide defaults (empty when there are none).
struct SettingsFiles {
    std::string path;
    std::string systemDefaults;
};
// KORVEN.INI beside the program when a file can be created in its directory (the
// portable case). Otherwise the user's own configHome/korven/KORVEN.INI, with
// configHome from $XDG_CONFIG_HOME (when absolute) or else $HOME/.config; the
// folder is made here, and the file beside the program, when there is one, is the
// system-wide default. Without either variable the file beside the program is used.
SettingsFiles settingsFilesFor(const std::string& programDirectory, const char* xdgConfigHome, const char* home);
// The directory holding the running program.
std::string programDirectory(const char* argv0);
// True when a file can be made in `directory`: found by making one and removing
// it, because permission bits do not stop root and say nothing of read-only mounts.
bool canCreateFileIn(const std::string& directory);
