// The real display: an SDL window of exactly the mode's size. The frame buffer stays
// in the depth asked for in a Surface; showing it converts it to 32-bit and uploads
// one streaming texture. Input events become key texts and mouse readings here.
// This is the only file that includes SDL.
#include <SDL.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/keys.h"
#include "platform/sdl_keys.h"
#include "platform/surface.h"

namespace {

constexpr uint64_t kUnlockedShowMs = 20;

constexpr int kScanCtrl = 29;

// Set-1 scan code of a key the editor reads as held, or 0.
int heldScanCode(const SDL_Keysym& key) {
    switch (key.scancode) {
        case SDL_SCANCODE_LSHIFT: return kScanLeftShift;
        case SDL_SCANCODE_RSHIFT: return kScanRightShift;
        case SDL_SCANCODE_LALT: return kScanAlt;
        // AltGr of international layouts types characters; it is not the Alt key.
        case SDL_SCANCODE_RALT: return key.sym == SDLK_MODE ? 0 : kScanAlt;
        case SDL_SCANCODE_LCTRL:
        case SDL_SCANCODE_RCTRL: return kScanCtrl;
        default: return 0;
    }
}

// Set-1 scan code of a navigation key; the keypad counts only with Num Lock off
// (with it on, the keypad types digits through text input).
int navigationCode(const SDL_Keysym& key) {
    switch (key.sym) {
        case SDLK_HOME: return 71;
        case SDLK_UP: return 72;
        case SDLK_PAGEUP: return 73;
        case SDLK_LEFT: return 75;
        case SDLK_RIGHT: return 77;
        case SDLK_END: return 79;
        case SDLK_DOWN: return 80;
        case SDLK_PAGEDOWN: return 81;
        case SDLK_INSERT: return 82;
        case SDLK_DELETE: return 83;
        default: break;
    }
    if (key.mod & KMOD_NUM) return 0;
    switch (key.scancode) {
        case SDL_SCANCODE_KP_7: return 71;
        case SDL_SCANCODE_KP_8: return 72;
        case SDL_SCANCODE_KP_9: return 73;
        case SDL_SCANCODE_KP_4: return 75;
        case SDL_SCANCODE_KP_6: return 77;
        case SDL_SCANCODE_KP_1: return 79;
        case SDL_SCANCODE_KP_2: return 80;
        case SDL_SCANCODE_KP_3: return 81;
        case SDL_SCANCODE_KP_0: return 82;
        case SDL_SCANCODE_KP_PERIOD: return 83;
        default: return 0;
    }
}

// Ctrl+Z undoes, Ctrl+Y and Ctrl+Shift+Z redo (by the letter the layout gives the
// key); with Alt as well they are not ours. Empty for every other key.
std::string undoKeyText(const SDL_Keysym& key) {
    if (!(key.mod & KMOD_CTRL) || (key.mod & KMOD_ALT)) return {};
    if (key.sym == SDLK_z) return (key.mod & KMOD_SHIFT) ? Key::kRedo : Key::kUndo;
    if (key.sym == SDLK_y) return Key::kRedo;
    return {};
}

// The text of a key that types no character, or empty for keys the editor does not
// know (typing keys arrive separately as text input).
std::string keyDownText(const SDL_Keysym& key) {
    if (std::string undo = undoKeyText(key); !undo.empty()) return undo;
    switch (key.sym) {
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return Key::kEnter;
        case SDLK_ESCAPE: return Key::kEsc;
        case SDLK_TAB: return Key::kTab;
        case SDLK_BACKSPACE: return Key::kBackspace;
        default: break;
    }
    if (key.sym >= SDLK_F1 && key.sym <= SDLK_F10) {
        // The PC keyboard's function-key codes: F1 59 plain, 84 with Shift, 94 with
        // Ctrl (Ctrl+F4 97), 104 with Alt (Alt+F4 107, the close key).
        const int n = static_cast<int>(key.sym - SDLK_F1);
        const int base = (key.mod & KMOD_ALT) ? 104 : (key.mod & KMOD_CTRL) ? 94 : (key.mod & KMOD_SHIFT) ? 84 : 59;
        return Key::extended(base + n);
    }
    const int code = navigationCode(key);
    return code != 0 ? Key::extended(code) : std::string{};
}

void queueKey(SdlInput& input, std::string key) {
    if (key == Key::kClose) {
        // Closing discards whatever is still queued, so it need not wait its turn.
        if (input.keys.empty() || input.keys.front() != Key::kClose) input.keys.push_front(std::move(key));
        return;
    }
    if (input.keys.size() < kKeyQueueLimit) input.keys.push_back(std::move(key));
}

// Printable ASCII characters of a UTF-8 text, one key each; others are ignored
// because the font and the file names know only those. A "z" or "y" typed with Ctrl
// held (some input methods send one) is the undo or redo key, already queued.
void queueText(SdlInput& input, const char* text) {
    if (input.down[kScanCtrl] && text[0] != 0 && text[1] == 0 && std::strchr("zZyY", text[0]) != nullptr) return;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
        if (*p >= 32 && *p <= 126) queueKey(input, std::string(1, static_cast<char>(*p)));
        // Bytes of a multi-byte character are all 0x80 or above and are skipped.
    }
}

int buttonBit(uint8_t button) {
    if (button == SDL_BUTTON_LEFT) return kLeftButton;
    if (button == SDL_BUTTON_RIGHT) return kRightButton;
    return 0;
}

bool pointerAvailable(const SdlInput& input) {
    return input.pointerInside && input.mouse.x >= 0 && input.mouse.y >= 0 && input.mouse.x < input.width &&
           input.mouse.y < input.height;
}

SdlEventEffect translateWindowEvent(const SDL_WindowEvent& event, SdlInput& input) {
    switch (event.event) {
        case SDL_WINDOWEVENT_CLOSE: queueKey(input, Key::kClose); break;
        case SDL_WINDOWEVENT_ENTER: input.pointerInside = true; break;
        case SDL_WINDOWEVENT_LEAVE: input.pointerInside = false; break;
        // Keys released while another window has the keyboard send no key-up here.
        case SDL_WINDOWEVENT_FOCUS_LOST: input.down = {}; break;
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_RESTORED: return SdlEventEffect::Redraw;
        default: break;
    }
    return SdlEventEffect::None;
}

void translateButton(const SDL_MouseButtonEvent& event, SdlInput& input) {
    const int bit = buttonBit(event.button);
    if (bit == 0) return;
    input.mouse.x = unscaledCoordinate(event.x, input.scale);
    input.mouse.y = unscaledCoordinate(event.y, input.scale);
    if (event.state == SDL_PRESSED) {
        if (!pointerAvailable(input)) return;  // presses outside the window are not ours
        input.mouse.buttons |= bit;
        input.pressed |= bit;
    } else {
        input.mouse.buttons &= ~bit;  // a release always counts, so no button sticks
    }
}

}  // namespace

SdlEventEffect translateSdlEvent(const SDL_Event& event, SdlInput& input) {
    switch (event.type) {
        case SDL_QUIT: queueKey(input, Key::kClose); break;
        case SDL_WINDOWEVENT: return translateWindowEvent(event.window, input);
        case SDL_KEYDOWN: {
            const int held = heldScanCode(event.key.keysym);
            if (held != 0) {
                input.down[held] = true;
                input.tapped[held] = true;
            }
            std::string text = keyDownText(event.key.keysym);
            if (!text.empty()) queueKey(input, std::move(text));
            break;
        }
        case SDL_KEYUP: {
            const int held = heldScanCode(event.key.keysym);
            if (held != 0) input.down[held] = false;
            break;
        }
        case SDL_TEXTINPUT: queueText(input, event.text.text); break;
        case SDL_MOUSEMOTION:
            // Motion comes only while the pointer is over the window or the window
            // holds it during a drag; the bounds test sorts out the latter.
            input.pointerInside = true;
            input.mouse.x = unscaledCoordinate(event.motion.x, input.scale);
            input.mouse.y = unscaledCoordinate(event.motion.y, input.scale);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: translateButton(event.button, input); break;
        case SDL_DROPFILE:
            if (event.drop.file != nullptr) {
                input.dropped.emplace_back(event.drop.file);
                SDL_free(event.drop.file);
            }
            break;
        case SDL_MOUSEWHEEL: {
            // A notch away from the user counts +1, whatever the system's scroll setting.
            const int notches = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
            input.mouse.wheel += notches;
            break;
        }
        default: break;
    }
    return SdlEventEffect::None;
}

bool takeHeld(SdlInput& input, int scanCode) {
    if (scanCode < 0 || scanCode >= static_cast<int>(input.down.size())) return false;
    const bool held = input.down[scanCode] || input.tapped[scanCode];
    input.tapped[scanCode] = false;
    return held;
}

bool takeMouse(SdlInput& input, MouseReading& reading) {
    if (!pointerAvailable(input)) return false;
    reading = input.mouse;
    reading.buttons |= input.pressed;
    input.pressed = 0;
    return true;
}

struct Display::Impl {
    Surface surface;
    SdlInput input;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    std::vector<uint32_t> rgb;  // 32-bit copy of the frame for depths that need converting
    int askedScale = 1;
    int scale = 1;      // the texture and window are scale times the frame buffer each way
    std::string title;  // the title shown, so an unchanged one costs no window-system call
    bool videoStarted = false;
    bool locked = false;
    bool dirty = false;      // drawn while unlocked and not shown yet
    uint64_t lastShown = 0;  // SDL ticks of the last frame shown
    uint64_t clockStart = SDL_GetPerformanceCounter();
    double clockPeriod = 1.0 / static_cast<double>(SDL_GetPerformanceFrequency());

    ~Impl() { close(); }

    void close() {
        if (texture != nullptr) SDL_DestroyTexture(texture);
        if (renderer != nullptr) SDL_DestroyRenderer(renderer);
        if (window != nullptr) SDL_DestroyWindow(window);
        texture = nullptr;
        renderer = nullptr;
        window = nullptr;
        // SDL_Quit also ends the helpers SDL started with the video system (its
        // D-Bus connection among them), so nothing is left behind at exit.
        if (videoStarted) SDL_Quit();
        videoStarted = false;
    }

    bool fail(const char* what, std::string& error) {
        error = std::string(what) + ": " + SDL_GetError();
        close();
        return false;
    }

    // Puts the last uploaded frame on the screen again.
    void presentTexture() {
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        SDL_RenderCopy(renderer, texture, nullptr, nullptr);
        SDL_RenderPresent(renderer);
    }

    // Converts the frame buffer to 32-bit, uploads it and shows it.
    void show() {
        dirty = false;
        lastShown = SDL_GetTicks64();
        if (texture == nullptr) return;
        const Surface& s = surface;
        if (scale > 1) {
            // Each pixel written as a square straight into the texture's memory.
            const uint32_t* picture = reinterpret_cast<const uint32_t*>(s.pixels.data());
            if (!rgb.empty()) {
                surfaceToRgb(s, rgb.data());
                picture = rgb.data();
            }
            void* texels = nullptr;
            int pitch = 0;
            if (SDL_LockTexture(texture, nullptr, &texels, &pitch) == 0) {
                scalePicture(picture, s.width, s.height, scale, static_cast<uint32_t*>(texels),
                             pitch / static_cast<int>(sizeof(uint32_t)));
                SDL_UnlockTexture(texture);
            }
        } else if (rgb.empty()) {
            // Depth 32 rows are already the texture's bytes: B, G, R, unused.
            SDL_UpdateTexture(texture, nullptr, s.pixels.data(), s.width * 4);
        } else {
            surfaceToRgb(s, rgb.data());
            SDL_UpdateTexture(texture, nullptr, rgb.data(), s.width * 4);
        }
        presentTexture();
    }

    void drawn() {
        if (!locked) dirty = true;
    }

    void handle(const SDL_Event& event) {
        if (translateSdlEvent(event, input) == SdlEventEffect::Redraw && texture != nullptr) presentTexture();
    }

    // Shows what was drawn while unlocked, then reads every waiting event. Before a
    // wait the drawing is always shown; a plain poll shows it at most every 20 ms,
    // so a progress row printed thousands of times does not present as many frames.
    void pump(bool waiting = false) {
        if (dirty && (waiting || SDL_GetTicks64() - lastShown >= kUnlockedShowMs)) show();
        if (!videoStarted) return;
        SDL_Event event;
        while (SDL_PollEvent(&event) != 0) handle(event);
    }
};

Display::Display() : impl_(std::make_unique<Impl>()) {}
Display::~Display() = default;

bool Display::open(int width, int height, int depth, std::string& error) {
    Impl& d = *impl_;
    d.close();
    // The surface checks depth and size first, so no window of a bad size is ever made.
    Surface fresh;
    if (!openSurface(fresh, width, height, depth, error)) return false;

    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    // The picture is drawn in software: a GL-backed window framebuffer would only
    // cost start-up time (about 45 ms of loading a GL driver here).
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // A Wayland connection needs XDG_RUNTIME_DIR; without it the Wayland library
    // would print its own complaint before SDL moves on, so it is not tried.
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    const char* runtimeDir = SDL_getenv("XDG_RUNTIME_DIR");
    if ((asked == nullptr || *asked == '\0') && (runtimeDir == nullptr || *runtimeDir == '\0'))
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        if (asked == nullptr || *asked == '\0') {
            error = "no display to open a window on (is DISPLAY set?)";
            return false;
        }
        return d.fail("cannot start the video system", error);
    }
    d.videoStarted = true;
    // Without a reachable display SDL falls back to a driver that draws nowhere;
    // the editor would then run with no window at all. Such drivers are used only
    // when they are asked for by name (the tests ask for "dummy").
    const char* driver = SDL_GetCurrentVideoDriver();
    const bool invisible =
        driver != nullptr && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
    if (invisible && (asked == nullptr || *asked == '\0')) {
        d.close();
        error = "no display to open a window on (is DISPLAY set?)";
        return false;
    }
    d.scale = d.askedScale;
    if (d.scale == kAutoWindowScale) {
        SDL_Rect usable{0, 0, width, height};
        SDL_GetDisplayUsableBounds(0, &usable);
        d.scale = fittingWindowScale(width, height, usable.w, usable.h);
    }
    const int windowWidth = width * d.scale, windowHeight = height * d.scale;
    SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
    d.window = SDL_CreateWindow("KORVEN", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, windowWidth, windowHeight, 0);
    if (d.window == nullptr) return d.fail("cannot open the window", error);
    d.title = "KORVEN";
    // Software rendering works everywhere; one full-frame copy per shown frame is cheap.
    d.renderer = SDL_CreateRenderer(d.window, -1, SDL_RENDERER_SOFTWARE);
    if (d.renderer == nullptr) return d.fail("cannot draw into the window", error);
    // Should a window manager still resize the window, the picture is scaled and
    // mouse positions are mapped back to frame-buffer pixels.
    SDL_RenderSetLogicalSize(d.renderer, windowWidth, windowHeight);
    d.texture =
        SDL_CreateTexture(d.renderer, SDL_PIXELFORMAT_XRGB8888, SDL_TEXTUREACCESS_STREAMING, windowWidth, windowHeight);
    if (d.texture == nullptr) return d.fail("cannot create the frame texture", error);
    SDL_SetTextureBlendMode(d.texture, SDL_BLENDMODE_NONE);

    d.surface = std::move(fresh);
    const bool direct = depth == 32 && std::endian::native == std::endian::little;
    d.rgb.assign(direct ? 0 : static_cast<size_t>(width) * height, 0);
    d.input = SdlInput{};
    d.input.width = width;
    d.input.height = height;
    d.input.scale = d.scale;
    d.locked = false;
    SDL_StartTextInput();
    d.show();
    d.pump();
    // A pointer already over the window when it opens sends no enter event.
    if (SDL_GetMouseFocus() == d.window) {
        d.input.pointerInside = true;
        int x = 0, y = 0;
        SDL_GetMouseState(&x, &y);
        d.input.mouse.x = unscaledCoordinate(x, d.scale);
        d.input.mouse.y = unscaledCoordinate(y, d.scale);
    }
    // The window tests cannot drag a file from a file manager; they name one here
    // and it arrives as the window system's drop event would.
    if (const char* drop = SDL_getenv("KORVEN_TEST_DROP"); drop != nullptr && *drop != '\0') {
        SDL_Event event{};
        event.type = SDL_DROPFILE;
        event.drop.file = SDL_strdup(drop);
        event.drop.windowID = SDL_GetWindowID(d.window);
        SDL_PushEvent(&event);
    }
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

uint8_t* Display::frameBuffer() {
    impl_->drawn();  // whoever takes the address while unlocked may draw through it
    return impl_->surface.pixels.data();
}

void Display::lock() {
    impl_->locked = true;
    impl_->dirty = false;  // anything drawn unlocked until now shows with the coming unlock
}

void Display::unlock() {
    impl_->locked = false;
    impl_->show();
}

void Display::setPalette(int index, int red, int green, int blue) {
    impl_->surface.palette[index & 255] =
        (static_cast<uint32_t>(red & 255) << 16) | ((green & 255) << 8) | (blue & 255);
    impl_->drawn();
}

void Display::setTitle(std::string_view title) {
    Impl& d = *impl_;
    if (d.window == nullptr || title == d.title) return;
    d.title = title;
    SDL_SetWindowTitle(d.window, d.title.c_str());
}

void Display::line(int x1, int y1, int x2, int y2, uint32_t colour) {
    surfaceLine(impl_->surface, x1, y1, x2, y2, colour);
    impl_->drawn();
}

void Display::setColours(uint32_t foreground, uint32_t background) {
    impl_->surface.foreground = foreground;
    impl_->surface.background = background;
}

void Display::locate(int row, int column) {
    impl_->surface.cursorRow = row;
    impl_->surface.cursorColumn = column;
}

void Display::print(std::string_view text) {
    surfacePrint(impl_->surface, text);
    impl_->drawn();
}

std::string Display::pollKey() {
    Impl& d = *impl_;
    d.pump();
    if (d.input.keys.empty()) return {};
    std::string key = std::move(d.input.keys.front());
    d.input.keys.pop_front();
    return key;
}

bool Display::keyHeld(int scanCode) {
    impl_->pump();
    return takeHeld(impl_->input, scanCode);
}

bool Display::pollMouse(MouseReading& reading) {
    impl_->pump();
    return takeMouse(impl_->input, reading);
}

double Display::seconds() {
    return static_cast<double>(SDL_GetPerformanceCounter() - impl_->clockStart) * impl_->clockPeriod;
}

void Display::pumpEvents() { impl_->pump(); }

std::string Display::takeDroppedPath() {
    SdlInput& input = impl_->input;
    impl_->pump();
    if (input.dropped.empty()) return {};
    std::string path = std::move(input.dropped.front());
    input.dropped.pop_front();
    return path;
}

void Display::sleepMs(int ms) {
    Impl& d = *impl_;
    d.pump(true);
    if (!d.videoStarted) {
        SDL_Delay(static_cast<uint32_t>(ms > 0 ? ms : 0));
        return;
    }
    // Blocks in the event wait: the process sleeps until an event or the deadline.
    const uint64_t deadline = SDL_GetTicks64() + static_cast<uint64_t>(ms > 0 ? ms : 0);
    while (d.input.keys.empty() && d.input.dropped.empty()) {
        const uint64_t now = SDL_GetTicks64();
        if (now >= deadline) break;
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, static_cast<int>(deadline - now)) != 0) d.handle(event);
    }
}
