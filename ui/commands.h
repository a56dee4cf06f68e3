// Dispatch of command items (kind 3) by command code.
#pragma once

#include <string>

struct Editor;
enum class Next;

Next runCommand(Editor& editor, int commandCode);
// openModelFile with the status message set and the STL import's progress row.
void openModelFileCommand(Editor& editor, const std::string& name);
