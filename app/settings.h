// The settings file KORVEN.INI and the display values derived once the display is up.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ui/display_settings.h"

// The 20 lines written into a missing or empty settings file (without line ends).
extern const char* const kDefaultSettingsLines[20];

// Reads the settings from the file's bytes: CR LF or LF lines, case-sensitive keys
// at the start of a line, first digit run after the key, later lines win.
// Returns false when a value does not fit in 32 bits (reason in `error`).
bool parseSettings(std::string_view text, Settings& settings, std::string& error);
// Opens or creates the file at path; an empty file gets the default lines,
// a non-empty one is read and never written. cdep 4 forces rdet 0.
bool readSettingsFile(const std::string& path, Settings& settings, std::string& error);
// The directory holding the running program, plus "/KORVEN.INI".
std::string settingsPathFor(const char* argv0);
