// The one-line text prompt: a framed field over the picture, edited with the
// cursor keys, ended by Enter (the text) or Esc (an empty answer).
#pragma once

#include <string>

struct Editor;

// Shows the framed prompt titled `title` (30 characters) and returns the line typed.
std::string askText(Editor& editor, const std::string& title);
