// The file browser (menu 30).
#pragma once

#include <string>

struct Editor;
struct FileListState;
enum class Next;

// Thumb drag of the file list while the left button is held: a new left click on
// the thumb cell starts it (returns true); steps return true when they moved the list.
bool startThumbDrag(Editor& editor, int entryIndex);
bool thumbDragStep(Editor& editor);

// Draws the file-list row of entry `entryIndex` in the current text colours and
// stores the row index (plus 128 for an empty row) in its aux; the first row drawn
// reads the working directory when the page start changed since the last reading.
void drawFileRow(Editor& editor, int entryIndex);
// A click (or Enter) on a file-list row: the scroll column scrolls or pages,
// a directory becomes the working directory, a file is opened as the model.
Next activateFileRow(Editor& editor, int entryIndex);
// "<prev page next>": 14 files on or back by hitSide.
Next pageFileList(Editor& editor);
// A path dropped on the window: a folder becomes the browser's directory; anything
// else is opened as a click on its row opens a file (same loader and messages).
Next openDroppedPath(Editor& editor, const std::string& path);
// " (current path) ": asks for a path and makes it the working directory.
Next askFileListPath(Editor& editor);
// The wheel over the list: `notches` times 4 files, not before the first.
void scrollFileList(FileListState& fileList, int notches);
// Back to the first file and read again at the next display (filter or directory changed).
void markFileListStale(FileListState& fileList);
