// Display in memory for tests and benchmarks: the frame buffer lives in a Surface,
// input comes from a script, the clock only moves when the editor sleeps or a
// test sets it. Each poll cycle (mouse poll, then key poll) consumes one event.
#include <deque>
#include <variant>

#include "platform/display.h"
#include "platform/display_memory.h"
#include "platform/keys.h"

namespace {
// Keeps a screen, keyboard, mouse and clock in memory for tests. Drawing goes into a Surface, and
// input comes from a queue of scripted events that the memdisplay helpers fill and inspect.
// pollMouse takes a non-key event from the front of the queue and flags it, so the next pollKey
// returns nothing. pollKey takes key events and applies any other event it meets. The clock moves
// only through sleepMs and setClock. When the queue is empty, pollKey reports Key::kClose, so an
// editor loop driven by a finished script ends instead of waiting.
struct KeyEvent {
    std::string key;
};
struct MouseEvent {
    MouseReading reading;
    bool available;
};
struct HeldEvent {
    int scanCode;
    bool held;
};
struct DropEvent {
    std::string path;
};
using Event = std::variant<KeyEvent, MouseEvent, HeldEvent, DropEvent>;
}  // namespace

struct Display::Impl {
    Surface surface;
    std::deque<Event> script;
    MouseReading mouse;
    bool pointerAvailable = true;
    // Indexed by scan code & 127, so codes above 127 wrap onto the same slots: 170 and 42 both
    // land on slot 42.
    bool heldKeys[128] = {};
    // Set when pollMouse has taken an event, so the following pollKey returns empty instead of
    // taking a second one.
    bool consumedByMousePoll = false;
    double clock = 0.0;
    int unlocks = 0;
    std::string title;
    int pumps = 0;
    int askedScale = 1;
    int scale = 1;
    int usableWidth = 1920, usableHeight = 1080;
    // Filled only by unlock and only while the scale is not 1; open clears it.
    std::vector<uint32_t> window;  // the picture as last shown, scale x scale per pixel
    std::deque<std::string> dropped;

    // Key events change no state here; an unavailable pointer keeps the last position, so a later
    // available reading replaces it whole.
    void apply(const Event& e) {
        if (auto* m = std::get_if<MouseEvent>(&e)) {
            pointerAvailable = m->available;
            if (m->available) mouse = m->reading;
        } else if (auto* h = std::get_if<HeldEvent>(&e)) {
            heldKeys[h->scanCode & 127] = h->held;
        } else if (auto* drop = std::get_if<DropEvent>(&e)) {
            dropped.push_back(drop->path);
        }
    }
};

Display::Display() : impl_(std::make_unique<Impl>()) {}
Display::~Display() = default;

bool Display::open(int width, int height, int depth, std::string& error) {
    Impl& d = *impl_;
    if (!openSurface(d.surface, width, height, depth, error)) return false;
    // The scale is fixed at open. The auto factor uses the usable area, which is 1920 by 1080
    // unless setUsableArea changed it first.
    d.scale = d.askedScale == kAutoWindowScale ? fittingWindowScale(width, height, d.usableWidth, d.usableHeight)
                                               : d.askedScale;
    d.window.clear();
    return true;
}
void Display::setWindowScale(int factor) { impl_->askedScale = factor; }
int Display::windowScale() const { return impl_->scale; }
void Display::setGrid(int columns, int rows) { setSurfaceGrid(impl_->surface, columns, rows); }
int Display::width() const { return impl_->surface.width; }
int Display::height() const { return impl_->surface.height; }
int Display::depth() const { return impl_->surface.depth; }
int Display::columns() const { return impl_->surface.columns; }
int Display::rows() const { return impl_->surface.rows; }
uint8_t* Display::frameBuffer() { return impl_->surface.pixels.data(); }
void Display::lock() {}
void Display::unlock() {
    Impl& d = *impl_;
    d.unlocks++;
    // The window as a real display would show it; at factor 1 it is the surface itself.
    if (d.scale == 1) return;
    const Surface& s = d.surface;
    std::vector<uint32_t> rgb(static_cast<size_t>(s.width) * s.height);
    surfaceToRgb(s, rgb.data());
    // The window has scale² entries per pixel, with rows s.width * scale long: 640x480 at factor 2
    // gives 1280x960 entries.
    d.window.resize(rgb.size() * d.scale * d.scale);
    scalePicture(rgb.data(), s.width, s.height, d.scale, d.window.data(), s.width * d.scale);
}
void Display::setPalette(int index, int red, int green, int blue) {
    // Both the index and each channel are masked to 0..255, so out-of-range values wrap rather
    // than write outside the palette.
    impl_->surface.palette[index & 255] =
        (static_cast<uint32_t>(red & 255) << 16) | ((green & 255) << 8) | (blue & 255);
}
void Display::setTitle(std::string_view title) { impl_->title = title; }
void Display::line(int x1, int y1, int x2, int y2, uint32_t colour) {
    surfaceLine(impl_->surface, x1, y1, x2, y2, colour);
}
void Display::setColours(uint32_t foreground, uint32_t background) {
    impl_->surface.foreground = foreground;
    impl_->surface.background = background;
}
void Display::locate(int row, int column) {
    impl_->surface.cursorRow = row;
    impl_->surface.cursorColumn = column;
}
void Display::print(std::string_view text) { surfacePrint(impl_->surface, text); }

std::string Display::pollKey() {
    Impl& d = *impl_;
    if (d.consumedByMousePoll) {
        d.consumedByMousePoll = false;
        return {};
    }
    if (d.script.empty()) return Key::kClose;
    Event e = std::move(d.script.front());
    d.script.pop_front();
    if (auto* k = std::get_if<KeyEvent>(&e)) return k->key;
    d.apply(e);  // a waiter that reads keys only still sees the pointer move
    return {};
}

bool Display::keyHeld(int scanCode) { return impl_->heldKeys[scanCode & 127]; }

bool Display::pollMouse(MouseReading& reading) {
    Impl& d = *impl_;
    // A key at the front is left for pollKey, so key order is kept.
    if (!d.script.empty() && !std::holds_alternative<KeyEvent>(d.script.front())) {
        d.apply(d.script.front());
        d.script.pop_front();
        d.consumedByMousePoll = true;
    }
    if (!d.pointerAvailable) return false;
    reading = d.mouse;
    // Scripted positions are taken in window pixels and mapped back by the scale, so the editor
    // sees frame-buffer pixels as the header promises.
    reading.x = unscaledCoordinate(reading.x, d.scale);
    reading.y = unscaledCoordinate(reading.y, d.scale);
    return true;
}

double Display::seconds() { return impl_->clock; }
// Unlike a real display, this never ends early on a key; it only advances the clock.
void Display::sleepMs(int ms) { impl_->clock += ms / 1000.0; }
// Nothing is read from the window system here; the count lets a test check that long work kept the
// window answering.
void Display::pumpEvents() { impl_->pumps++; }
std::string Display::takeDroppedPath() {
    Impl& d = *impl_;
    if (d.dropped.empty()) return {};
    std::string path = std::move(d.dropped.front());
    d.dropped.pop_front();
    return path;
}

namespace memdisplay {
void pushKey(Display& d, const std::string& key) { d.impl().script.push_back(KeyEvent{key}); }
void pushText(Display& d, std::string_view text) {
    // One key event per byte, so a multi-byte UTF-8 character becomes several keys.
    for (char c : text) pushKey(d, std::string(1, c));
}
void pushMouse(Display& d, int x, int y, int buttons, int wheel) {
    d.impl().script.push_back(MouseEvent{MouseReading{x, y, wheel, buttons}, true});
}
void pushPointerGone(Display& d) { d.impl().script.push_back(MouseEvent{MouseReading{}, false}); }
void pushHeld(Display& d, int scanCode, bool held) { d.impl().script.push_back(HeldEvent{scanCode, held}); }
size_t pending(Display& d) { return d.impl().script.size(); }
void setClock(Display& d, double seconds) { d.impl().clock = seconds; }
const Surface& surface(Display& d) { return d.impl().surface; }
Surface& mutableSurface(Display& d) { return d.impl().surface; }
int unlockCount(Display& d) { return d.impl().unlocks; }
const std::string& title(Display& d) { return d.impl().title; }
void pushDrop(Display& d, const std::string& path) { d.impl().script.push_back(DropEvent{path}); }
void setUsableArea(Display& d, int width, int height) {
    d.impl().usableWidth = width;
    d.impl().usableHeight = height;
}
std::vector<uint32_t> shownWindow(Display& d) {
    Display::Impl& m = d.impl();
    // At factor 1, window is never filled, so the picture is converted from the surface on each
    // call.
    if (m.scale != 1) return m.window;
    std::vector<uint32_t> rgb(static_cast<size_t>(m.surface.width) * m.surface.height);
    surfaceToRgb(m.surface, rgb.data());
    return rgb;
}
int pumpCount(Display& d) { return d.impl().pumps; }
}  // namespace memdisplay
