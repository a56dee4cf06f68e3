// `korven --convert [--repair] IN OUT`: one model file into another without a window. The
// input is a KV or STL file, told apart by its contents; the output's format
// comes from its name's extension. Uses the model's file functions only.
#pragma once

#include <string>

#include "model/status.h"

// Exit statuses of the conversion.
constexpr int kConvertDone = 0;
constexpr int kConvertUsage = 1;      // the output's extension names no format
constexpr int kConvertFileError = 2;  // the input cannot be read or is no model, or the output cannot be written

// Converts IN into OUT (".kv" or ".stl", either case), writing OUT as " Save" and
// " exPort stl" do: a new file renamed over the old one only when complete. On
// failure `message` is one line naming the file and the reason, and OUT is not
// touched. With `repair`, "Make printable" runs on the model between the two.
int convertModel(const std::string& in, const std::string& out, std::string& message, bool repair = false);

// The reason for a failed open (`reading`) or write, as the status messages say it
// on screen, for a command-line error line.
const char* fileErrorReason(Status status, bool reading);
