// Dispatch of command items by command code.
#pragma once

#include <cstdint>
#include <string>

struct Editor;
enum class Next;
enum class Command : uint8_t;

Next runCommand(Editor& editor, Command command);
// Fit: distance, scaling and pans that fill the picture with the selection, or the
// whole model when nothing is selected, at the current angles; sets renderRequest.
// An empty model leaves the camera as it is.
void fitViewToModel(Editor& editor);
// openModelFile with the status message set and the STL import's progress row.
void openModelFileCommand(Editor& editor, const std::string& name);
