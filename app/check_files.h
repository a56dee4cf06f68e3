// `korven --check [--json] FILE...`: the check's figures of model files without a
// window, one line per file, for scripts. Reads the files and the check only;
// knows nothing of the display or the menus.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tools/mesh_check.h"

// Exit statuses of the check; an unreadable file outranks an open model.
constexpr int kCheckAllClosed = 0;
constexpr int kCheckNotClosed = 1;   // some model is not closed
constexpr int kCheckUnreadable = 2;  // some file could not be read as a model

// One file's figures as one line without its newline. Plain: "NAME: 12 triangles,
// 1 shells, ... area 6, volume 1, closed" with control characters of the name
// shown as '?'. JSON: an object with the fields file, triangles, shells,
// open_edges, nonmanifold_edges, flipped_edges, degenerate, duplicates, area,
// volume and closed; numbers in their shortest form that reads back to the same
// value.
std::string checkLine(std::string_view file, const CheckFigures& figures, bool json);

// `text` as a JSON string with its quotes. UTF-8 sequences are kept; a byte that
// is not part of one becomes the lone surrogate \udcXX (XX the byte), as
// Python's "surrogateescape" reads and writes names that are not UTF-8.
std::string jsonString(std::string_view text);

// Opens each file as File, Open does and checks it: its line to `out`, or, when it
// cannot be read, "korven: NAME: reason" to `errors`. Returns the exit status.
int checkModelFiles(const std::vector<std::string>& files, bool json, std::ostream& out, std::ostream& errors);
