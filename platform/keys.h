// Key texts as the display layer delivers them, and the one way every wait reads
// keys: the close button and Alt+F4 end the program from wherever input is read.
#pragma once

#include <string>

class Display;

namespace Key {
inline const std::string kEsc = "\x1b";
inline const std::string kEnter = "\r";
inline const std::string kTab = "\t";
inline const std::string kBackspace = "\b";
inline std::string extended(int code) { return std::string{'\xff', static_cast<char>(code)}; }
inline const std::string kF1 = extended(59);
inline const std::string kF2 = extended(60);
inline const std::string kF3 = extended(61);
inline const std::string kF4 = extended(62);
inline const std::string kF5 = extended(63);
inline const std::string kF6 = extended(64);
inline const std::string kF8 = extended(66);
inline const std::string kHome = extended(71);
inline const std::string kUp = extended(72);
inline const std::string kPgUp = extended(73);
inline const std::string kLeft = extended(75);
inline const std::string kRight = extended(77);
inline const std::string kEnd = extended(79);
inline const std::string kDown = extended(80);
inline const std::string kPgDn = extended(81);
inline const std::string kDelete = extended(83);
inline const std::string kCtrlF4 = extended(97);
// Undo (Ctrl+Z) and redo (Ctrl+Y, Ctrl+Shift+Z): codes of their own, apart from the
// typed letters, so they never reach a hotkey, a camera key or a typed field.
inline const std::string kUndo = extended(26);
inline const std::string kRedo = extended(25);
inline const std::string kClose = extended(107);  // Alt+F4 or the window's close button
}  // namespace Key

constexpr int kScanLeftShift = 42;
constexpr int kScanRightShift = 54;
constexpr int kScanAlt = 56;

// Thrown when the user closes the window or presses Alt+F4, or the process is told
// to end (SIGTERM, SIGHUP); main (or a test's runner) catches it and the program
// ends without saving (its unsaved work goes to a recovery copy).
struct QuitRequest {};

// From now on SIGTERM and SIGHUP end the program the way the close key does, at
// the next key read. A signal handler can only set a flag, so this is the one piece
// of process-wide state of the input layer.
void watchEndSignals();
// Whether an end signal arrived since watchEndSignals (or the last clear).
bool endSignalled();
void clearEndSignal();

// The next key from the display's queue (empty when none). Throws QuitRequest
// for the close key or an end signal, so every nested wait ends the program the
// same way.
std::string takeKey(Display& display);
