// Dispatch of command items by command code.
#pragma once

#include <cstdint>
#include <string>

struct Editor;
enum class Next;
enum class Command : uint8_t;

Next runCommand(Editor& editor, Command command);
// openModelFile with the status message set and the STL import's progress row.
void openModelFileCommand(Editor& editor, const std::string& name);
