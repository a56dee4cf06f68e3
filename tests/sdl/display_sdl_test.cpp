// The SDL display on its own: the event translation fed with synthetic SDL events
// (no window needed), and the window itself on SDL's dummy video driver, whose
// window surface shows what the layer put on the screen.
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ostream>
#include <string>
#include <thread>

#include "platform/display.h"
#include "platform/keys.h"
#include "platform/sdl_keys.h"

namespace {

// Sets the type both on the event and inside its key part, and derives the pressed state from it,
// so code that reads any of the three sees one consistent key event. Symbol and scancode are set
// apart because the tests pair them freely; the AltGr test sends the mode symbol on the right Alt
// scancode.
SDL_Event keyEvent(Uint32 type, SDL_Keycode sym, SDL_Scancode scancode, Uint16 mod = KMOD_NONE) {
    SDL_Event e{};
    e.type = type;
    e.key.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = sym;
    e.key.keysym.scancode = scancode;
    e.key.keysym.mod = mod;
    return e;
}

// SDL_strlcpy cuts the string to the fixed text buffer and always ends it with a terminator, so a
// long string is truncated and cannot overrun the event.
SDL_Event textEvent(const char* text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    SDL_strlcpy(e.text.text, text, sizeof e.text.text);
    return e;
}

// Only the event id is set; the window id and the data fields stay zero from the value-initialised
// event.
SDL_Event windowEvent(SDL_WindowEventID id) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = static_cast<Uint8>(id);
    return e;
}

// Coordinates are raw window pixels: any scaling and the check against the window's edges are left
// to the translation, which the scaled-window and outside tests rely on.
SDL_Event motionEvent(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    return e;
}

// The press or release carries its own position, and the mouse tests expect that position to
// replace the last one (a press at 30, 40 reads 30, 40).
SDL_Event buttonEvent(bool down, Uint8 button, int x, int y) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.button = button;
    e.button.x = x;
    e.button.y = y;
    return e;
}

// Direction defaults to normal; the wheel test passes the flipped direction to check natural
// scrolling.
SDL_Event wheelEvent(int y, Uint32 direction = SDL_MOUSEWHEEL_NORMAL) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = y;
    e.wheel.direction = direction;
    return e;
}

// An empty queue gives the empty string, the same value a KeyCase uses for "no key", so such a
// case passes only when nothing was queued.
std::string nextKey(SdlInput& input) {
    if (input.keys.empty()) return {};
    std::string key = input.keys.front();
    input.keys.pop_front();
    return key;
}

// A 640 x 480 window with the pointer inside at 10, 20.
SdlInput inputWithPointer() {
    // Width and height are set before the motion, so 10, 20 is checked against a 640 x 480 window.
    // The enter event comes first because the mouse tests expect no reading until the pointer is
    // known to be inside.
    SdlInput input;
    input.width = 640;
    input.height = 480;
    translateSdlEvent(windowEvent(SDL_WINDOWEVENT_ENTER), input);
    translateSdlEvent(motionEvent(10, 20), input);
    return input;
}

// One row of the key table. Its name doubles as the gtest parameter name, so each name must be
// unique and a valid identifier.
struct KeyCase {
    const char* name;
    SDL_Keycode sym;
    SDL_Scancode scancode;
    Uint16 mod;
    std::string expected;  // empty: the key is left to text input or ignored
};

// gtest finds this by argument-dependent lookup and uses it in failure messages, which then show
// the case name instead of a dump of the struct's bytes.
void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.name; }

class KeyDownText : public testing::TestWithParam<KeyCase> {};

// Both the down and the up of the key are sent; only the down may queue text, so after one nextKey
// the queue must be empty and the up must have added nothing.
TEST_P(KeyDownText, GivesTheEditorsKeyText) {
    const KeyCase& c = GetParam();
    SdlInput input;
    translateSdlEvent(keyEvent(SDL_KEYDOWN, c.sym, c.scancode, c.mod), input);
    translateSdlEvent(keyEvent(SDL_KEYUP, c.sym, c.scancode, c.mod), input);
    EXPECT_EQ(nextKey(input), c.expected);
    EXPECT_TRUE(input.keys.empty());
}

// The table covers plain editing keys, a modifier that leaves the key unchanged (Shift with Right
// still gives Right), Ctrl and Alt with F4, Z and Y, keypad keys with NumLock off and on, and keys
// that queue nothing because they arrive as text input or have no mapping. The lambda gives each
// instance its case's name.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyDownText,
    testing::Values(KeyCase{"F1", SDLK_F1, SDL_SCANCODE_F1, KMOD_NONE, Key::kF1},
                    KeyCase{"F2", SDLK_F2, SDL_SCANCODE_F2, KMOD_NONE, Key::kF2},
                    KeyCase{"F3", SDLK_F3, SDL_SCANCODE_F3, KMOD_NONE, Key::kF3},
                    KeyCase{"F4", SDLK_F4, SDL_SCANCODE_F4, KMOD_NONE, Key::kF4},
                    KeyCase{"F5", SDLK_F5, SDL_SCANCODE_F5, KMOD_NONE, Key::kF5},
                    KeyCase{"F6", SDLK_F6, SDL_SCANCODE_F6, KMOD_NONE, Key::kF6},
                    KeyCase{"F8", SDLK_F8, SDL_SCANCODE_F8, KMOD_NONE, Key::kF8},
                    KeyCase{"Home", SDLK_HOME, SDL_SCANCODE_HOME, KMOD_NONE, Key::kHome},
                    KeyCase{"Up", SDLK_UP, SDL_SCANCODE_UP, KMOD_NONE, Key::kUp},
                    KeyCase{"PgUp", SDLK_PAGEUP, SDL_SCANCODE_PAGEUP, KMOD_NONE, Key::kPgUp},
                    KeyCase{"Left", SDLK_LEFT, SDL_SCANCODE_LEFT, KMOD_NONE, Key::kLeft},
                    KeyCase{"Right", SDLK_RIGHT, SDL_SCANCODE_RIGHT, KMOD_NONE, Key::kRight},
                    KeyCase{"End", SDLK_END, SDL_SCANCODE_END, KMOD_NONE, Key::kEnd},
                    KeyCase{"Down", SDLK_DOWN, SDL_SCANCODE_DOWN, KMOD_NONE, Key::kDown},
                    KeyCase{"PgDn", SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN, KMOD_NONE, Key::kPgDn},
                    KeyCase{"Delete", SDLK_DELETE, SDL_SCANCODE_DELETE, KMOD_NONE, Key::kDelete},
                    KeyCase{"ShiftRight", SDLK_RIGHT, SDL_SCANCODE_RIGHT, KMOD_LSHIFT, Key::kRight},
                    KeyCase{"Enter", SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_NONE, Key::kEnter},
                    KeyCase{"KeypadEnter", SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, KMOD_NONE, Key::kEnter},
                    KeyCase{"Esc", SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, KMOD_NONE, Key::kEsc},
                    KeyCase{"Tab", SDLK_TAB, SDL_SCANCODE_TAB, KMOD_NONE, Key::kTab},
                    KeyCase{"Backspace", SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, KMOD_NONE, Key::kBackspace},
                    KeyCase{"CtrlF4", SDLK_F4, SDL_SCANCODE_F4, KMOD_LCTRL, Key::kCtrlF4},
                    KeyCase{"AltF4", SDLK_F4, SDL_SCANCODE_F4, KMOD_LALT, Key::kClose},
                    KeyCase{"CtrlAltF4", SDLK_F4, SDL_SCANCODE_F4, KMOD_LALT | KMOD_RCTRL, Key::kClose},
                    KeyCase{"CtrlZUndoes", SDLK_z, SDL_SCANCODE_Z, KMOD_LCTRL, Key::kUndo},
                    KeyCase{"CtrlYRedoes", SDLK_y, SDL_SCANCODE_Y, KMOD_RCTRL, Key::kRedo},
                    KeyCase{"CtrlShiftZRedoes", SDLK_z, SDL_SCANCODE_Z, KMOD_LCTRL | KMOD_LSHIFT, Key::kRedo},
                    KeyCase{"CtrlAltZIsNotUndo", SDLK_z, SDL_SCANCODE_Z, KMOD_LCTRL | KMOD_LALT, ""},
                    KeyCase{"ShiftF1", SDLK_F1, SDL_SCANCODE_F1, KMOD_RSHIFT, Key::extended(84)},
                    KeyCase{"KeypadUpNumLockOff", SDLK_KP_8, SDL_SCANCODE_KP_8, KMOD_NONE, Key::kUp},
                    KeyCase{"KeypadPgDnNumLockOff", SDLK_KP_3, SDL_SCANCODE_KP_3, KMOD_NONE, Key::kPgDn},
                    KeyCase{"KeypadDigitNumLockOn", SDLK_KP_8, SDL_SCANCODE_KP_8, KMOD_NUM, ""},
                    KeyCase{"LetterComesAsText", SDLK_a, SDL_SCANCODE_A, KMOD_NONE, ""},
                    KeyCase{"SpaceComesAsText", SDLK_SPACE, SDL_SCANCODE_SPACE, KMOD_NONE, ""},
                    KeyCase{"UnknownCapsLock", SDLK_CAPSLOCK, SDL_SCANCODE_CAPSLOCK, KMOD_NONE, ""},
                    KeyCase{"UnknownF12", SDLK_F12, SDL_SCANCODE_F12, KMOD_NONE, ""},
                    KeyCase{"ShiftAloneTypesNothing", SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, KMOD_NONE, ""}),
    [](const testing::TestParamInfo<KeyCase>& param) { return param.param.name; });

// Only single-byte printable characters are expected from text events. In the second event the
// multi-byte characters are dropped while the x between them survives, so the queue ends after
// five keys.
TEST(SdlTextInput, QueuesEachPrintableCharacterAndSkipsOthers) {
    SdlInput input;
    translateSdlEvent(textEvent("aZ ~"), input);
    translateSdlEvent(textEvent("\xc3\xa9x\xe2\x82\xac"), input);  // e-acute, x, euro sign
    for (const char* expected : {"a", "Z", " ", "~", "x"}) EXPECT_EQ(nextKey(input), expected);
    EXPECT_TRUE(input.keys.empty());
}

// The z text that arrives while Ctrl is held must be dropped so Ctrl+Z counts once, as undo; after
// the Ctrl key-up the same text is an ordinary letter again. The release has to come before the
// second text event for that.
TEST(SdlTextInput, ALetterTypedWithCtrlHeldIsOnlyTheUndoKey) {
    SdlInput input;
    translateSdlEvent(keyEvent(SDL_KEYDOWN, SDLK_LCTRL, SDL_SCANCODE_LCTRL, KMOD_LCTRL), input);
    translateSdlEvent(keyEvent(SDL_KEYDOWN, SDLK_z, SDL_SCANCODE_Z, KMOD_LCTRL), input);
    translateSdlEvent(textEvent("z"), input);  // as some input methods send it
    translateSdlEvent(keyEvent(SDL_KEYUP, SDLK_LCTRL, SDL_SCANCODE_LCTRL), input);
    translateSdlEvent(textEvent("z"), input);
    EXPECT_EQ(nextKey(input), Key::kUndo);
    EXPECT_EQ(nextKey(input), "z");
    EXPECT_TRUE(input.keys.empty());
}

// Each close source is sent twice after two queued letters; exactly one close key is expected,
// placed at the front, with the letters still after it in their order.
TEST(SdlCloseKey, CloseButtonAndQuitJumpAheadOfQueuedKeysOnce) {
    // SDL_Event{SDL_QUIT} sets only the first member, the type, and zeroes the rest.
    for (SDL_Event close : {windowEvent(SDL_WINDOWEVENT_CLOSE), SDL_Event{SDL_QUIT}}) {
        SdlInput input;
        translateSdlEvent(textEvent("ab"), input);
        translateSdlEvent(close, input);
        translateSdlEvent(close, input);
        EXPECT_EQ(nextKey(input), Key::kClose);
        EXPECT_EQ(nextKey(input), "a");
        EXPECT_EQ(nextKey(input), "b");
        EXPECT_TRUE(input.keys.empty());
    }
}

// 100 presses overflow the queue, which is expected to hold exactly kKeyQueueLimit keys
// afterwards. The Alt+F4 close key must still get in while the queue is full and come out first,
// ahead of the kept Right keys.
TEST(SdlKeyQueue, DropsKeysBeyondTheLimitButNeverTheCloseKey) {
    SdlInput input;
    for (int i = 0; i < 100; ++i) translateSdlEvent(keyEvent(SDL_KEYDOWN, SDLK_RIGHT, SDL_SCANCODE_RIGHT), input);
    EXPECT_EQ(input.keys.size(), kKeyQueueLimit);
    translateSdlEvent(keyEvent(SDL_KEYDOWN, SDLK_F4, SDL_SCANCODE_F4, KMOD_LALT), input);
    EXPECT_EQ(nextKey(input), Key::kClose);
    EXPECT_EQ(nextKey(input), Key::kRight);
}

// takeHeld is asked by the program's scan codes, not SDL's, and both Alt keys map to the one
// kScanAlt. A key still down reads true on every call; codes outside the table, such as -1 and
// 1000, read false.
TEST(SdlHeldKeys, FollowKeyDownAndUpByScanCode) {
    SdlInput input;
    const struct {
        SDL_Keycode sym;
        SDL_Scancode scancode;
        int scanCode;
    } keys[] = {{SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, kScanLeftShift},
                {SDLK_RSHIFT, SDL_SCANCODE_RSHIFT, kScanRightShift},
                {SDLK_LALT, SDL_SCANCODE_LALT, kScanAlt},
                {SDLK_RALT, SDL_SCANCODE_RALT, kScanAlt}};
    for (const auto& k : keys) {
        SCOPED_TRACE(k.scanCode);
        EXPECT_FALSE(takeHeld(input, k.scanCode));
        translateSdlEvent(keyEvent(SDL_KEYDOWN, k.sym, k.scancode), input);
        EXPECT_TRUE(takeHeld(input, k.scanCode));
        EXPECT_TRUE(takeHeld(input, k.scanCode));  // still down
        translateSdlEvent(keyEvent(SDL_KEYUP, k.sym, k.scancode), input);
        EXPECT_FALSE(takeHeld(input, k.scanCode));
    }
    EXPECT_FALSE(takeHeld(input, -1));
    EXPECT_FALSE(takeHeld(input, 1000));
}

// A down and up that both happen before the first query must still read as held once and then
// clear; the tap marks no other key.
TEST(SdlHeldKeys, QuickTapBetweenTwoTestsCountsOnce) {
    SdlInput input;
    translateSdlEvent(keyEvent(SDL_KEYDOWN, SDLK_LALT, SDL_SCANCODE_LALT), input);
    translateSdlEvent(keyEvent(SDL_KEYUP, SDLK_LALT, SDL_SCANCODE_LALT), input);
    EXPECT_TRUE(takeHeld(input, kScanAlt));
    EXPECT_FALSE(takeHeld(input, kScanAlt));
    EXPECT_FALSE(takeHeld(input, kScanLeftShift));  // a tap of one key marks no other
}

// The mode symbol arrives on the right Alt scancode yet must not count as Alt, so the mapping has
// to look at the symbol as well as the scancode. Losing focus is expected to clear every held key.
TEST(SdlHeldKeys, AltGrIsNotAltAndFocusLossReleasesEverything) {
    SdlInput input;
    translateSdlEvent(keyEvent(SDL_KEYDOWN, SDLK_MODE, SDL_SCANCODE_RALT), input);
    EXPECT_FALSE(takeHeld(input, kScanAlt));

    translateSdlEvent(keyEvent(SDL_KEYDOWN, SDLK_LSHIFT, SDL_SCANCODE_LSHIFT), input);
    EXPECT_TRUE(takeHeld(input, kScanLeftShift));
    translateSdlEvent(windowEvent(SDL_WINDOWEVENT_FOCUS_LOST), input);
    EXPECT_FALSE(takeHeld(input, kScanLeftShift));
}

// Buttons are read as bits: left 1, right 2. The middle press adds nothing (3 after left, right
// and middle), and releasing left leaves 2.
TEST(SdlMouse, ReadsPositionAndButtonBits) {
    SdlInput input = inputWithPointer();
    MouseReading r;
    ASSERT_TRUE(takeMouse(input, r));
    EXPECT_EQ(r.x, 10);
    EXPECT_EQ(r.y, 20);
    EXPECT_EQ(r.buttons, 0);

    translateSdlEvent(buttonEvent(true, SDL_BUTTON_LEFT, 30, 40), input);
    ASSERT_TRUE(takeMouse(input, r));
    EXPECT_EQ(r.x, 30);
    EXPECT_EQ(r.y, 40);
    EXPECT_EQ(r.buttons, 1);
    translateSdlEvent(buttonEvent(true, SDL_BUTTON_RIGHT, 30, 40), input);
    translateSdlEvent(buttonEvent(true, SDL_BUTTON_MIDDLE, 30, 40), input);
    ASSERT_TRUE(takeMouse(input, r));
    EXPECT_EQ(r.buttons, 3);
    translateSdlEvent(buttonEvent(false, SDL_BUTTON_LEFT, 30, 40), input);
    ASSERT_TRUE(takeMouse(input, r));
    EXPECT_EQ(r.buttons, 2);
}

// In a window scaled by 3, every window pixel of a motion or a press reads as the
// frame-buffer pixel under it; left of the window stays outside.
TEST(SdlMouse, AScaledWindowsPositionsAreDividedBackExactly) {
    // With scale 3 each frame-buffer pixel covers three window pixels and positions divide back
    // with truncation: 5, 8 reads 1, 2. Steps of 7 reach every remainder modulo 3, and y runs from
    // the bottom edge (1439) upwards, wrapping, so x and y are sampled apart. Motion at x -1 must
    // read as outside, although -1 / 3 truncates to 0, so the edge check has to come before the
    // division.
    SdlInput input = inputWithPointer();
    input.scale = 3;
    MouseReading r;
    for (int x = 0; x < 3 * input.width; x += 7) {
        translateSdlEvent(motionEvent(x, 3 * input.height - 1 - x % (3 * input.height)), input);
        ASSERT_TRUE(takeMouse(input, r));
        EXPECT_EQ(r.x, x / 3);
        EXPECT_EQ(r.y, (3 * input.height - 1 - x % (3 * input.height)) / 3);
    }
    translateSdlEvent(buttonEvent(true, SDL_BUTTON_LEFT, 5, 8), input);
    ASSERT_TRUE(takeMouse(input, r));
    EXPECT_EQ(r.x, 1);
    EXPECT_EQ(r.y, 2);
    translateSdlEvent(motionEvent(-1, 8), input);
    EXPECT_FALSE(takeMouse(input, r));
}

// A file dropped on the window is queued by its path, in order.
TEST(SdlDrop, DroppedPathsAreQueuedInOrder) {
    // The first path has a space, to check that it is queued whole. Dropped paths go to
    // input.dropped, not to the key queue.
    SdlInput input = inputWithPointer();
    for (const char* path : {"/tmp/a model.kv", "/tmp/folder"}) {
        SDL_Event e{};
        e.type = SDL_DROPFILE;
        e.drop.file = SDL_strdup(path);
        translateSdlEvent(e, input);
    }
    ASSERT_EQ(input.dropped.size(), 2u);
    EXPECT_EQ(input.dropped[0], "/tmp/a model.kv");
    EXPECT_EQ(input.dropped[1], "/tmp/folder");
}

// A press and a release between two readings must show the button in the first reading and zero in
// the next.
TEST(SdlMouse, QuickClickBetweenTwoReadingsShowsOnce) {
    SdlInput input = inputWithPointer();
    translateSdlEvent(buttonEvent(true, SDL_BUTTON_LEFT, 10, 20), input);
    translateSdlEvent(buttonEvent(false, SDL_BUTTON_LEFT, 10, 20), input);
    MouseReading r;
    ASSERT_TRUE(takeMouse(input, r));
    EXPECT_EQ(r.buttons, 1);
    ASSERT_TRUE(takeMouse(input, r));
    EXPECT_EQ(r.buttons, 0);
}

// Without an enter or motion event there is no reading. Leave stops readings and enter restores
// them. Inside means 0..width-1 and 0..height-1: 640 and 480 are one past the last pixel and read
// as outside, while 639, 479 reads exactly.
TEST(SdlMouse, UnavailableOutsideTheWindow) {
    SdlInput input;
    input.width = 640;
    input.height = 480;
    MouseReading r;
    EXPECT_FALSE(takeMouse(input, r));  // no pointer seen yet

    input = inputWithPointer();
    translateSdlEvent(windowEvent(SDL_WINDOWEVENT_LEAVE), input);
    EXPECT_FALSE(takeMouse(input, r));
    translateSdlEvent(windowEvent(SDL_WINDOWEVENT_ENTER), input);
    EXPECT_TRUE(takeMouse(input, r));

    // While a drag holds the pointer the window still gets motion beyond its edges.
    for (auto [x, y] : {std::pair{640, 10}, {-1, 10}, {10, 480}, {10, -5}}) {
        translateSdlEvent(motionEvent(x, y), input);
        EXPECT_FALSE(takeMouse(input, r)) << x << "," << y;
    }
    translateSdlEvent(motionEvent(639, 479), input);
    ASSERT_TRUE(takeMouse(input, r));
    EXPECT_EQ(r.x, 639);
    EXPECT_EQ(r.y, 479);
}

// A press at x 700, outside the 640-wide window, must set no bit. A release at x 900 must still
// clear the right button, so a drag that ends outside does not leave it down.
TEST(SdlMouse, PressOutsideIsIgnoredButReleaseOutsideCounts) {
    SdlInput input = inputWithPointer();
    translateSdlEvent(buttonEvent(true, SDL_BUTTON_LEFT, 700, 20), input);
    translateSdlEvent(motionEvent(100, 100), input);
    MouseReading r;
    ASSERT_TRUE(takeMouse(input, r));
    EXPECT_EQ(r.buttons, 0);

    translateSdlEvent(buttonEvent(true, SDL_BUTTON_RIGHT, 100, 100), input);
    ASSERT_TRUE(takeMouse(input, r));
    translateSdlEvent(buttonEvent(false, SDL_BUTTON_RIGHT, 900, 100), input);  // dragged out, let go
    translateSdlEvent(motionEvent(100, 100), input);
    ASSERT_TRUE(takeMouse(input, r));
    EXPECT_EQ(r.buttons, 0);
}

// Notches between two readings add up: 1 + 2 - 1 = 2.
TEST(SdlMouse, WheelAccumulatesNotchesAwayFromTheUserAsPositive) {
    SdlInput input = inputWithPointer();
    translateSdlEvent(wheelEvent(1), input);
    translateSdlEvent(wheelEvent(2), input);
    translateSdlEvent(wheelEvent(-1), input);
    MouseReading r;
    ASSERT_TRUE(takeMouse(input, r));
    EXPECT_EQ(r.wheel, 2);
    translateSdlEvent(wheelEvent(1, SDL_MOUSEWHEEL_FLIPPED), input);  // natural scrolling: up reads -1
    ASSERT_TRUE(takeMouse(input, r));
    EXPECT_EQ(r.wheel, 1);
}

// An exposed window gives Redraw so that the caller paints the frame again; ordinary motion gives
// None.
TEST(SdlWindowEvents, ExposureAsksForTheFrameAgain) {
    SdlInput input;
    EXPECT_EQ(translateSdlEvent(windowEvent(SDL_WINDOWEVENT_EXPOSED), input), SdlEventEffect::Redraw);
    EXPECT_EQ(translateSdlEvent(motionEvent(1, 1), input), SdlEventEffect::None);
}

// The real window on the dummy video driver.
class SdlWindow : public testing::Test {
protected:
    // The video driver is chosen through the environment before each test opens its display; the
    // overwrite flag 1 replaces a value left by an earlier test, such as the unknown driver below.
    SdlWindow() { setenv("SDL_VIDEODRIVER", "dummy", 1); }

    // Scans window ids 1 to 255 for any window. Null means no window exists, which the refusal
    // tests use to show that a failed open created none.
    static SDL_Window* findWindow() {
        for (Uint32 id = 1; id < 256; ++id)
            if (SDL_Window* w = SDL_GetWindowFromID(id)) return w;
        return nullptr;
    }

    // The colour the window shows at x, y, as 0x00RRGGBB.
    static uint32_t shownPixel(int x, int y) {
        // Without a window or a surface it returns 0xDEAD, which no expectation in this file uses,
        // so the comparison fails instead of the test crashing.
        SDL_Window* window = findWindow();
        if (window == nullptr) return 0xDEAD;
        SDL_Surface* s = SDL_GetWindowSurface(window);
        if (s == nullptr) return 0xDEAD;
        // The row starts at y times pitch, since a row may be longer than width times bytes per
        // pixel. Copying only the pixel's bytes into a zeroed word also serves 2- and 3-byte
        // formats, and SDL_GetRGB then decodes the word by the surface's format.
        const auto* row = static_cast<const uint8_t*>(s->pixels) + y * s->pitch;
        uint32_t value = 0;
        SDL_memcpy(&value, row + x * s->format->BytesPerPixel, s->format->BytesPerPixel);
        Uint8 r, g, b;
        SDL_GetRGB(value, s->format, &r, &g, &b);
        return (r << 16) | (g << 8) | b;
    }

    Display display;
    std::string error;
};

// 320 x 200 gives 40 columns and 25 rows, cells of 8 by 8 pixels. The window must be exactly the
// asked size, carry the shown title and not be resizable.
TEST_F(SdlWindow, OpensAtExactlyTheAskedSizeAndDepth) {
    ASSERT_TRUE(display.open(320, 200, 16, error)) << error;
    EXPECT_EQ(display.width(), 320);
    EXPECT_EQ(display.height(), 200);
    EXPECT_EQ(display.depth(), 16);
    EXPECT_EQ(display.columns(), 40);
    EXPECT_EQ(display.rows(), 25);
    SDL_Window* window = findWindow();
    ASSERT_NE(window, nullptr);
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 200);
    EXPECT_STREQ(SDL_GetWindowTitle(window), "KORVEN");
    EXPECT_EQ(SDL_GetWindowFlags(window) & SDL_WINDOW_RESIZABLE, 0u);
}

// Depth 7 must be refused with a message that names the 7. Zero and negative sizes must be refused
// with some message, and no window may remain after a failed open.
TEST_F(SdlWindow, RefusesBadDepthsAndSizesWithAReasonAndNoWindow) {
    EXPECT_FALSE(display.open(640, 480, 7, error));
    EXPECT_NE(error.find('7'), std::string::npos) << error;
    EXPECT_EQ(findWindow(), nullptr);
    for (auto [w, h] : {std::pair{0, 480}, {640, 0}, {-8, 480}}) {
        error.clear();
        EXPECT_FALSE(display.open(w, h, 32, error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(findWindow(), nullptr);
    }
}

// An unknown driver name makes video start fail; the message must contain "video".
TEST_F(SdlWindow, ReportsTheVideoSystemsReasonWhenItCannotStart) {
    setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
    EXPECT_FALSE(display.open(320, 200, 32, error));
    EXPECT_NE(error.find("video"), std::string::npos) << error;
}

// Each depth is shown through its own conversion: palette depths through the
// palette, the standard 16 colours in depth 4, the 5- and 6-bit channels widened.
TEST_F(SdlWindow, ShowsEveryDepthOnUnlockOnly) {
    // 16-bit: 0xFF8000 shows as 0xFF8200, since green 0x80 keeps 6 bits (32) and widening as 32 <<
    // 2 | 32 >> 4 gives 0x82. 15-bit: green keeps 5 bits (16), and 16 << 3 | 16 >> 2 gives 0x84.
    // Red 0xFF stays 0xFF and blue 0 stays 0. Depth 8 shows palette entry 7 as set below.
    const struct {
        int depth;
        uint32_t colour;
        uint32_t shown;
    } cases[] = {
        {32, 0x123456, 0x123456}, {24, 0x123456, 0x123456}, {16, 0xFF8000, 0xFF8200},
        {15, 0xFF8000, 0xFF8400}, {8, 7, 0x123456},         {4, 12, 0xFF5555},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.depth);
        // The same Display is opened again on each pass, once for each depth.
        ASSERT_TRUE(display.open(16, 8, c.depth, error)) << error;
        if (c.depth == 8) display.setPalette(7, 0x12, 0x34, 0x56);
        display.lock();
        display.line(0, 2, 15, 2, c.colour);
        // Polling for a key while the display is locked must show nothing: the pixel still reads 0
        // until unlock. Row 3 stays 0 after unlock, so the line is one pixel high.
        display.pollKey();  // waiting for input while locked shows nothing
        EXPECT_EQ(shownPixel(5, 2), 0u);
        display.unlock();
        EXPECT_EQ(shownPixel(5, 2), c.shown);
        EXPECT_EQ(shownPixel(5, 3), 0u);
    }
}

// The pixels sampled are the centres of the cells at x 16..23 and 24..31 in the row of cells at y
// 16..31. sleepMs(1) is the input wait before which the text must appear; pixel 4, 8, in the first
// cell, stays unpainted.
TEST_F(SdlWindow, TextDrawnWhileUnlockedAppearsBeforeTheNextInputWait) {
    ASSERT_TRUE(display.open(64, 32, 32, error)) << error;
    display.setGrid(8, 2);  // 8 x 16 cells
    display.setColours(0xFFFFFF, 0x0000FF);
    display.locate(2, 3);
    display.print("\xdb ");  // full block, then a blank cell in the background colour
    display.sleepMs(1);
    EXPECT_EQ(shownPixel(16 + 4, 16 + 8), 0xFFFFFFu);
    EXPECT_EQ(shownPixel(24 + 4, 16 + 8), 0x0000FFu);
    EXPECT_EQ(shownPixel(4, 8), 0u);
}

// Events pushed onto SDL's queue come out through the polls in order: F1, then the text q. The Alt
// down and up add no key, so the third poll is empty, and the tap shows once through keyHeld.
TEST_F(SdlWindow, DeliversQueuedEventsThroughThePolls) {
    ASSERT_TRUE(display.open(320, 200, 32, error)) << error;
    SDL_Event f1 = keyEvent(SDL_KEYDOWN, SDLK_F1, SDL_SCANCODE_F1);
    SDL_Event text = textEvent("q");
    SDL_Event alt = keyEvent(SDL_KEYDOWN, SDLK_LALT, SDL_SCANCODE_LALT);
    SDL_Event altUp = keyEvent(SDL_KEYUP, SDLK_LALT, SDL_SCANCODE_LALT);
    // SDL_PushEvent returns 1 when the event was queued; otherwise SDL_GetError explains why.
    for (SDL_Event* e : {&f1, &text, &alt, &altUp}) ASSERT_EQ(SDL_PushEvent(e), 1) << SDL_GetError();
    EXPECT_EQ(display.pollKey(), Key::kF1);
    EXPECT_EQ(display.pollKey(), "q");
    EXPECT_EQ(display.pollKey(), "");
    EXPECT_TRUE(display.keyHeld(kScanAlt));  // tapped since the last test
    EXPECT_FALSE(display.keyHeld(kScanAlt));
}

// The 60 ms sleep is checked against 55 ms to allow for a coarse timer. A second thread then
// pushes Esc after 50 ms; the 20-second sleep must end well under 10 s, and the key that ended it
// must still be queued for pollKey.
TEST_F(SdlWindow, SleepLastsItsTimeWithoutKeysAndEndsEarlyOnAKey) {
    ASSERT_TRUE(display.open(320, 200, 32, error)) << error;
    const double start = display.seconds();
    display.sleepMs(60);
    EXPECT_GE(display.seconds() - start, 0.055);

    std::thread presser([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        SDL_Event key = keyEvent(SDL_KEYDOWN, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
        SDL_PushEvent(&key);
    });
    const double before = display.seconds();
    display.sleepMs(20000);
    // The thread is joined before the checks so that it has pushed its key and finished before the
    // test ends.
    presser.join();
    EXPECT_LT(display.seconds() - before, 10.0);
    EXPECT_EQ(display.pollKey(), Key::kEsc);
}

}  // namespace
